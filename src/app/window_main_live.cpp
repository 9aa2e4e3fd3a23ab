// The live side of the main window: the cycle and its timers, the grid's row buttons, LIVE Automatik,
// "Alle Übertragungen stoppen", the upload watcher and the upload worker.
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "app/class_grid.h"
#include "app/dlg_class.h"
#include "app/markup_log.h"
#include "app/text_convert.h"
#include "app/window_main.h"
#include "shell/fixed_admin_base.h"
#include "shell/service_secrets.h"
#include "shell/settings.h"

using app::FromCp1252;

std::string Twindow_main::UploadViewOnWindow::StatusCaption() const {
  return window_.live_->View().statusCaption;
}

void Twindow_main::UploadViewOnWindow::SetStatusCaption(const std::string& caption) {
  window_.SetStatusCaption(caption);
}

void Twindow_main::UploadViewOnWindow::SetSentBytesCaption(const std::string& caption) {
  window_.Label_SentBytes->setText(FromCp1252(caption));
}

void Twindow_main::UploadViewOnWindow::RepaintLog() {
  window_.Log->repaint();
}

Twindow_main::~Twindow_main() {
  EndUploadWorker();
  EndEntriesWorkers();
  // The grid model is a member and goes before the widgets do.
  ClassGrid->Bind(nullptr, nullptr);
}

void Twindow_main::CreateUploadWorker(const service::HttpClientFactory& newClient) {
  uploadView_ = std::make_unique<UploadViewOnWindow>(*this);
  workerContext_.host = host_.get();
  workerContext_.view = uploadView_.get();
  workerContext_.uploadFolder = paths_.UploadFolder;
  workerContext_.uploadPassword = shell::LoadServiceSecrets(*store_).UploadPassword;
  workerContext_.newClient = newClient;
  workerContext_.sentBytes = &sentBytes_;
  // The new colours are posted to the user-interface thread; the repaint posted after them shows them.
  workerContext_.refreshServerState =
      [refresh = shell::WorkerServerStateRefresh(state_, torisView_.grid, serviceContext_), this] {
        refresh();
        host_->Post([this] { RepaintGrid(); });
      };
  worker_ = std::make_unique<service::WorkerThread>([this](const std::atomic<bool>& terminate) {
    service::UploadWorkerContext context = workerContext_;
    context.terminate = &terminate;
    service::ProcessUploadJobs(context);
  });
}

void Twindow_main::CreateLiveCycle() {
  shell::LiveContext context;
  context.state = &state_;
  context.grid = &torisView_.grid;
  context.host = host_.get();
  context.loadSettings = [this] {
    try {
      const shell::LoadSettingsResult loaded = shell::LoadSettings(state_, *store_);
      if (loaded.startOnline) BitBtn2->setVisible(*loaded.startOnline);
    } catch (...) {
      // What was read stays.
    }
  };
  context.refreshCache = [this] { shell::RefreshCache(state_, torisContext_); };
  context.exportCompetition = [this](const std::string& number, const std::string& section, bool headerOnly,
                                     bool final) { ExportCompetition(number, section, headerOnly, final); };
  context.colourGridRows = [this] {
    shell::ColourGridRows(state_, torisView_.grid);
    RepaintGrid();
  };
  context.fileStamp = shell::NotifyStamp;
  context.now = now_;
  context.repaintGrid = [this] { RepaintGrid(); };
  context.viewChanged = [this] { ShowLiveView(); };
  context.openWebSettings = [this](const std::string& number, const std::string& section,
                                   const std::string& heading) {
    Tdialog_class::Inputs inputs;
    // The web settings always go to the fixed administration address, whatever "/debug" says.
    inputs.service = {shell::LoadFixedAdminBase(*store_), BRANTEL_VERSION, serviceContext_.access.newClient};
    inputs.target = {state_.UserName, state_.Password, state_.ProjectId, number, section};
    inputs.heading = heading;
    inputs.programFolder = paths_.ProgramFolder;
    inputs.host = host_.get();
    inputs.repaintLog = [this] { Log->repaint(); };
    inputs.now = now_;
    Tdialog_class dialog(std::move(inputs), this);
    dialog.exec();
  };
  live_ = std::make_unique<shell::LiveCycle>(std::move(context));
}

void Twindow_main::ExportCompetition(const std::string& number, const std::string& section, bool headerOnly,
                                     bool final) {
  results::ExportRun run = shell::ExportCompetition(exportContext_, number, section, headerOnly, final);
  if (run.document) currentDocument_ = std::move(run.document);
}

void Twindow_main::ClassGridButtonClick(int column, int row) {
  live_->ClassGridButtonClick(column, row);
  RepaintGrid();
  ShowLiveView();
}

void Twindow_main::MenuStartStopClick() {
  live_->MenuStartStopClick();
  ShowLiveView();
}

void Twindow_main::Button_StopClick() {
  live_->Button_StopClick();
  RepaintGrid();
  ShowLiveView();
}

void Twindow_main::Timer1Timer() {
  live_->Timer1Timer();
  ShowLiveView();
}

void Twindow_main::TimerStartStopTimer() {
  live_->TimerStartStopTimer();
  RepaintGrid();
  ShowLiveView();
}

void Twindow_main::ShowLiveView() {
  const shell::LiveView& view = live_->View();
  // A timer is restarted only when it changes, so that a running countdown keeps its beat.
  if (Timer1->interval() != view.timer1.intervalMs) Timer1->setInterval(view.timer1.intervalMs);
  if (view.timer1.enabled != Timer1->isActive()) view.timer1.enabled ? Timer1->start() : Timer1->stop();
  if (view.timerStartStopEnabled != TimerStartStop->isActive())
    view.timerStartStopEnabled ? TimerStartStop->start() : TimerStartStop->stop();
  Button_Stop->setEnabled(view.stopAllEnabled);
  ButtonStartStop->setChecked(state_.AutoStart);
  MenuStartStop->setChecked(state_.AutoStart);
  const QString caption = FromCp1252(view.statusCaption);
  if (GroupBox3->title() != caption) GroupBox3->setTitle(caption);
}

// --- Upload watcher and worker
// -------------------------------------------------------------------------------

void Twindow_main::SwitchWatcherOn() {
  if (!Timer2->isActive()) Timer2->start();
}

void Twindow_main::StartUploadWorker() {
  if (!worker_->IsActive()) worker_->Start();
}

void Twindow_main::Timer2Timer() {
  const service::WatcherTick tick = watcher_.Tick(
      paths_.UploadFolder, torisView_.grid, live_->View().statusCaption, [this] { StartUploadWorker(); });
  Label6->setText(FromCp1252(tick.counterText));
  Label6->setVisible(tick.counterVisible);
  if (tick.counterVisible) PlaceQueueCounter();
  if (tick.animate) ClassGrid->SetPictures(tick.pictures);
  if (tick.statusCaption) SetStatusCaption(*tick.statusCaption);
  if (tick.startFailed) {
    live_->View().timer1.enabled = true;
    ShowLiveView();
  }
}

void Twindow_main::EndUploadWorker() {
  for (QTimer* timer : {TimerStart, Timer1, Timer2, Timer3, TimerStartStop}) timer->stop();
  if (!worker_) return;
  worker_->Terminate();
  // The worker may wait for the user-interface thread (a message, a blocking post): let it run until the
  // worker has ended.
  while (worker_->IsActive()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  worker_->WaitFor();
  worker_.reset();
}
