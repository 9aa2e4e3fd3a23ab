#include "window_test_env.h"

#include <httplib.h>

#include <QDir>
#include <thread>

#include "base/os/settings_store.h"
#include "demo_show/demo_show.h"
#include "shell/settings.h"

namespace apptest {

namespace fs = std::filesystem;

WindowFixture::WindowFixture() {
  demo_show::Options show;
  show.outDir = temp_ / "show";
  show.vnr = kVnr;
  demo_show::Generate(show);
  fs::create_directories(temp_ / "bin");
  fs::create_directories(temp_ / "tmp");
}

WindowFixture::~WindowFixture() {
  window_.reset();
  sim_.Stop();
}

std::string WindowFixture::StartSimulator() {
  return sim_.Start(fs::path(BRANTEL_BIN_DIR) / "velkaro-sim", temp_ / "sim", temp_.Path());
}

Twindow_main& WindowFixture::OpenWindow(const WindowOptions& options) {
  {
    auto store = base::os::OpenFileSettingsStore(SettingsFolder());
    auto key = store->OpenKey(base::os::Hive::CurrentUser, shell::kSettingsKey, base::os::Access::Write);
    key->WriteInteger("source", 2);
    key->WriteText("toris_data",
                   options.torisData.empty() ? (temp_ / "show" / "Daten").string() : options.torisData);
    key->WriteText("user", "demo");
    key->WriteInteger("toris_refresh", options.refreshInterval);
  }
  shell::ProcessOptions process;
  process.DebugMode = options.debugMode;
  const std::string host = "127.0.0.1:" + std::to_string(sim_.Running() ? sim_.Port() : 9);
  process.AdminBase = host + "/ajax";
  process.ApiHost = host;

  WindowEnvironment environment;
  environment.paths = shell::ProgramPathsFor(temp_ / "bin" / "Strelio", temp_ / "tmp");
  environment.store = base::os::OpenFileSettingsStore(SettingsFolder());
  environment.terminate = [this] {
    ++terminateCalls;
    return true;
  };
  environment.modalScript.message = [this](const std::string& text) { messages.push_back(text); };
  environment.modalScript.question = [](const std::string&) { return false; };
  environment.modalScript.folder = [](const base::FolderChoice&) { return std::nullopt; };
  window_ = std::make_unique<Twindow_main>(process, std::move(environment));
  window_->show();
  if (options.waitForGrid) WaitUntil([this] { return !window_->Grid().rows.empty(); });
  return *window_;
}

bool WindowFixture::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void WindowFixture::SaveScreenshot(QWidget& widget, const std::string& name) {
  const QString folder = QString::fromStdString(BRANTEL_SCREENSHOT_DIR);
  QDir().mkpath(folder);
  widget.grab().save(folder + "/" + QString::fromStdString(name) + ".png");
}

std::string WindowFixture::SimPost(const std::string& command, const std::string& jsonBody) {
  httplib::Client client("127.0.0.1", sim_.Port());
  auto reply = client.Post(("/_sim/" + command).c_str(), jsonBody, "application/json");
  return reply ? reply->body : "<transport error>";
}

std::string WindowFixture::SimGet(const std::string& target) {
  httplib::Client client("127.0.0.1", sim_.Port());
  auto reply = client.Get(target.c_str());
  return reply ? reply->body : "<transport error>";
}

}  // namespace apptest
