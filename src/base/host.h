#pragma once
// The core's only way to reach the person at the screen. The Qt program implements it with
// widgets; tests use a recording host with scripted answers. All texts are Windows-1252 bytes.

#include <functional>
#include <optional>
#include <string>

namespace base {

struct FolderChoice {
  std::string caption;      // window caption of the folder dialog
  std::string title;        // explanatory text shown in the dialog
  std::string startFolder;  // folder the dialog opens at
};

class Host {
 public:
  virtual ~Host() = default;

  // Adds a line to the activity log: keeps the newest 100 lines, scrolls the new one into view,
  // repaints and lets pending window messages run. User-interface thread only.
  virtual void AppendLog(const std::string& line) = 0;
  // Adds a line to the log list directly, without trimming or scrolling.
  virtual void AddLogDirect(const std::string& line) = 0;
  // A modal message box with an OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  // A modal yes/no question; true for yes.
  virtual bool AskYesNo(const std::string& text) = 0;
  // A folder-selection dialog; empty when the person cancels.
  virtual std::optional<std::string> ChooseFolder(const FolderChoice& choice) = 0;
  // Lets pending window messages run during long work on the user-interface thread.
  virtual void ProcessMessages() = 0;
  // Runs work on the user-interface thread, in the order posted. Callable from any thread.
  virtual void Post(std::function<void()> work) = 0;
  // As Post, but returns only after the work has run (a message box a worker must wait for).
  virtual void PostAndWait(std::function<void()> work) = 0;
};

}  // namespace base
