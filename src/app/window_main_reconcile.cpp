// The data reconcile of the main window: "Datenabgleich" with its send-all dialog, and the schedule
// banner's link, which runs the same per-row export without asking.
#include <QComboBox>
#include <QFrame>
#include <QPushButton>
#include <memory>

#include "app/dlg_sendall.h"
#include "app/markup_log.h"
#include "app/window_main.h"
#include "shell/service_secrets.h"

shell::DataReconcileContext Twindow_main::ReconcileContext() {
  shell::DataReconcileContext context;
  context.state = &state_;
  context.grid = &torisView_.grid;
  context.host = host_.get();
  context.toris = torisContext_;
  context.exporting = exportContext_;
  context.access = serviceContext_.access;
  context.uploadPassword = shell::LoadServiceSecrets(*store_).UploadPassword;
  context.repaintLog = [this] { Log->repaint(); };
  context.projectSelected = [this] { return ComboBox1->count() > 0 && ComboBox1->currentIndex() >= 0; };
  context.disableButtons = [this] {
    loginView_.dataReconcileEnabled = false;
    loginView_.liveAutomaticEnabled = false;
    Button2->setEnabled(false);
    ButtonStartStop->setEnabled(false);
  };
  context.showDialog = [this]() -> std::optional<shell::ReconcileChoice> {
    const int selected = ComboBox1->currentIndex();
    const bool known = selected >= 0 && static_cast<std::size_t>(selected) < loginView_.projects.size();
    const std::string projectName = known ? loginView_.projects[static_cast<std::size_t>(selected)].name : "";
    return dialog_sendall->Ask(state_.CurrentEventName, projectName);
  };
  context.showInformation = [this](const std::string& text, const std::string& caption) {
    host_->ShowInformation(text, caption);
  };
  context.hideScheduleBanner = [this] {
    // Also in the login view, so that redrawing it does not bring the banner back.
    loginView_.scheduleBannerVisible = false;
    PanelUploadSchedule->hide();
  };
  return context;
}

void Twindow_main::Button2Click() {
  // Not a second time while it runs: the exports let window messages through after each row.
  Button2->setEnabled(false);
  const std::unique_ptr<Twindow_main, void (*)(Twindow_main*)> enableAgain(this, [](Twindow_main* window) {
    window->Button2->setEnabled(window->loginView_.dataReconcileEnabled);
  });
  shell::RunDataReconcile(ReconcileContext());
  RepaintGrid();
}

void Twindow_main::Label8Click() {
  shell::UploadScheduleFromBanner(ReconcileContext());
  RepaintGrid();
}
