#pragma once
// A main window on a generated demo show, with its own settings file, temporary folders and a close that
// leaves the test process alone; optionally logged into the velkaro simulator.

#include <QApplication>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/window_main.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace apptest {

inline constexpr char kVnr[] = "312405017";

struct WindowOptions {
  bool debugMode = false;
  int refreshInterval = 30;  // toris_refresh
  std::string torisData;     // toris_data; empty: the demo show's tables
  bool waitForGrid = true;
};

class WindowFixture {
 public:
  WindowFixture();
  ~WindowFixture();

  // Starts the simulator; empty on success, else why not.
  std::string StartSimulator();
  // Makes and shows the window and waits for the delayed start to have filled the grid.
  Twindow_main& OpenWindow(const WindowOptions& options = {});

  template <typename T>
  T* Find(const char* name) {
    return window_->findChild<T*>(name);
  }

  // Runs the event loop until `done` or the time is up; true when done.
  static bool WaitUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Writes a picture of the widget into the screenshot folder.
  static void SaveScreenshot(QWidget& widget, const std::string& name);

  // The simulator's control API.
  std::string SimPost(const std::string& command, const std::string& jsonBody);
  std::string SimGet(const std::string& target);

  Twindow_main& Window() { return *window_; }
  const std::filesystem::path& Folder() const { return temp_.Path(); }
  std::filesystem::path SettingsFolder() const { return temp_ / "config"; }
  std::vector<std::string> messages;
  int terminateCalls = 0;

 private:
  testsupport::TempDir temp_;
  testsupport::SimProcess sim_;
  std::unique_ptr<Twindow_main> window_;
};

}  // namespace apptest
