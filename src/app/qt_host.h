#pragma once
// base::Host for the Qt program: the activity log list, message boxes, the folder dialog, the event loop
// and posting work to the user-interface thread.

#include <QListWidget>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "base/host.h"

namespace app {

class QtHost : public base::Host {
 public:
  // `window` parents the dialogs and runs posted work; `log` is the activity log list.
  QtHost(QWidget* window, QListWidget* log);

  void AppendLog(const std::string& line) override;
  void AddLogDirect(const std::string& line) override;
  void ShowMessage(const std::string& text) override;
  bool AskYesNo(const std::string& text) override;
  // A message box with its own caption and the information icon; the script's message answers it too.
  void ShowInformation(const std::string& text, const std::string& caption);
  std::optional<std::string> ChooseFolder(const base::FolderChoice& choice) override;
  void ProcessMessages() override;
  void Post(std::function<void()> work) override;
  void PostAndWait(std::function<void()> work) override;

  // Answers for the modal boxes instead of a person (GUI tests): each one that is set replaces its box.
  struct ModalScript {
    std::function<void(const std::string&)> message;
    std::function<bool(const std::string&)> question;
    std::function<std::optional<std::string>(const base::FolderChoice&)> folder;
  };
  void SetModalScript(ModalScript script) { script_ = std::move(script); }

  // The log keeps at most this many lines when lines are appended.
  static constexpr int kLogLineLimit = 100;

 private:
  QWidget* window_;  // owns this host, so it outlives it
  QListWidget* log_;
  ModalScript script_;
};

}  // namespace app
