// Twindow_main: the update banner's link opens the release notes; their dialog downloads and installs
// the new build.

#include <QProcess>
#include <QString>
#include <QThread>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/dlg_history.h"
#include "app/window_main.h"
#include "service/release_notes.h"
#include "shell/fixed_admin_base.h"
#include "shell/update_keys.h"

#ifndef BRANTEL_VERSION
#define BRANTEL_VERSION "0.0.0.0"
#endif

void Twindow_main::CreateHistoryDialog() {
  Tdialog_history::Inputs inputs;
  inputs.programVersion = BRANTEL_VERSION;
  inputs.host = host_.get();
  inputs.updateEnvironment = [this] {
    service::UpdateEnvironment environment;
    environment.programFile = paths_.ExecutablePath;
    // The download goes to the production service whatever "/debug" says; the setting moves it.
    environment.downloadUrl = service::UpdateDownloadUrl(shell::LoadFixedAdminBase(*store_));
    environment.trustedKeys = shell::TrustedUpdateKeys(*store_);
    // The dialog's own client: the defaults, no proxy.
    environment.newClient = [] { return service::NewHttpClient({BRANTEL_VERSION, "", 0}); };
    environment.wait = [](std::chrono::milliseconds pause) { QThread::msleep(pause.count()); };
    environment.startProgram = [](const std::filesystem::path& program) {
      if (!QProcess::startDetached(QString::fromStdWString(program.wstring()), {}))
        throw std::runtime_error("Das Programm " + program.string() + " kann nicht gestartet werden.");
    };
    // At once, without the closing steps: the new program is already starting.
    environment.endProgram = [] { std::_Exit(0); };
    return environment;
  };
  dialog_history = new Tdialog_history(std::move(inputs), this);
}

void Twindow_main::Label5Click() {
  // The notes come from AdminBase (which "/debug" moves), without proxy; any failure ends silently.
  const std::optional<std::string> reply = service::RequestReleaseNotes(serviceContext_.access);
  if (!reply) return;
  dialog_history->ShowNotes(*reply);
  dialog_history->exec();
}
