// The online-entries side of the main window: the waiting-entries poll behind the tray badge, the tray
// icon, the entries button and the entries window, and what the login starts for them.
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/dlg_smo.h"
#include "app/tray_badges.h"
#include "app/window_main.h"
#include "entries/entries_sync.h"
#include "shell/service_secrets.h"
#include "shell/settings.h"

#ifndef BRANTEL_VERSION
#define BRANTEL_VERSION "0.0.0.0"
#endif

void Twindow_main::CreateEntriesWindow() {
  pollRuns_ = std::make_unique<entries::DetachedRuns>();
  Tdialog_smo::Hooks hooks;
  hooks.host = host_.get();
  hooks.newClient = serviceContext_.access.newClient;
  hooks.applyContext = [this] { return EntriesAnswerContext(); };
  hooks.syncShort = [this] { SyncEntriesDatabase(false); };
  dialog_smo = new Tdialog_smo(std::move(hooks), this);

  serviceContext_.syncEntriesDatabase = [this] { SyncEntriesDatabase(true); };
  serviceContext_.startEntriesPoller = [this] {
    // The connect shows the "?" badge until the first answer; a run still going on finishes on its own.
    trayBadgeName_ = "?";
    TrayIcon1->setIcon(app::TrayBadgeIcon(trayBadgeName_));
    StartEntriesPoll();
  };
  serviceContext_.hideEntriesWindow = [this] { dialog_smo->hide(); };

  TrayIcon1->setIcon(app::TrayBadgeIcon(trayBadgeName_));
  connect(BitBtn2, &QPushButton::clicked, this, Guard(&Twindow_main::BitBtn2Click));
  connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) Guarded([this] { TrayIcon1DblClick(); });
  });
}

void Twindow_main::EndEntriesWorkers() {
  // Cancels what still runs and waits for it, before the window the runs post to is gone.
  delete dialog_smo;
  dialog_smo = nullptr;
  pollRuns_.reset();
}

entries::EntriesService Twindow_main::EntriesServiceNow() const {
  return {options_.ApiHost, state_.CurrentVnr, state_.ProjectId};
}

entries::EntriesApplyContext Twindow_main::EntriesAnswerContext() {
  entries::EntriesApplyContext context;
  context.host = host_.get();
  context.newClient = serviceContext_.access.newClient;
  context.apiHost = options_.ApiHost;
  context.accessToken = shell::LoadServiceSecrets(*store_).AccessToken;
  context.vnr = state_.CurrentVnr;
  context.projectId = state_.ProjectId;
  context.startSetToris = state_.StartSetToris;
  context.torisDataFolder = state_.TorisDataFolder;
  context.grid = &torisView_.grid;
  return context;
}

void Twindow_main::SyncEntriesDatabase(bool full) {
  entries::EntriesSyncContext context;
  context.host = host_.get();
  context.apiHost = options_.ApiHost;
  context.accessToken = shell::LoadServiceSecrets(*store_).AccessToken;
  context.vnr = state_.CurrentVnr;
  context.projectId = state_.ProjectId;
  context.torisDataFolder = state_.TorisDataFolder;
  context.cacheFolder = paths_.CacheFolder;
  context.newClient = serviceContext_.access.newClient;
  context.countSentBytes = [this](std::int64_t bytes) { CountSentBytes(bytes); };
  context.now = now_;
  entries::SyncEntriesDatabase(context, full);
}

void Twindow_main::Timer3Timer() {
  if (live_->Timer3Timer(pollRuns_->Running())) StartEntriesPoll();
}

void Twindow_main::StartEntriesPoll() {
  entries::PollContext context;
  context.host = host_.get();
  // Read once, when the run starts.
  context.service = EntriesServiceNow();
  context.newClient = serviceContext_.access.newClient;
  context.countSentBytes = [this](std::int64_t bytes) { CountSentBytes(bytes); };
  context.showTrayCount = [this](const std::string& name) { Guarded([&] { ShowTrayCount(name); }); };
  context.finished = [this] { Guarded([this] { ThreadStarterOnlineFinished(); }); };
  pollRuns_->Start(
      [context](const std::atomic<bool>& cancel) { entries::PollWaitingEntries(context, &cancel); });
}

void Twindow_main::ThreadStarterOnlineFinished() {
  // Armed by a connect with start_startup; from then on every poll brings the window up, whatever the
  // count and whether or not the button is enabled.
  if (loginView_.openEntriesAtStart) BitBtn2Click();
}

void Twindow_main::ShowTrayCount(const std::string& name) {
  entries::TrayBadge tray{loginView_.trayIconVisible, trayBadgeName_};
  entries::ShowTrayCount(tray, name);
  loginView_.trayIconVisible = tray.visible;
  if (tray.name != trayBadgeName_) {
    trayBadgeName_ = tray.name;
    TrayIcon1->setIcon(app::TrayBadgeIcon(trayBadgeName_));
  }
  if (QSystemTrayIcon::isSystemTrayAvailable()) TrayIcon1->setVisible(tray.visible);
}

void Twindow_main::TrayIcon1DblClick() {
  if (BitBtn2->isEnabled()) BitBtn2Click();
}

void Twindow_main::BitBtn2Click() {
  shell::ReadEntriesWindowSettings(*store_, dialog_smo->StayOnTop, dialog_smo->AlignRight);
  dialog_smo->CurrentVnr = state_.CurrentVnr;
  dialog_smo->ProjectId = state_.ProjectId;
  dialog_smo->ApiHost = options_.ApiHost;
  dialog_smo->ShowWindow();
  dialog_smo->StartTimer1();
}
