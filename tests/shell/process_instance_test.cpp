// Real competing processes: the instance probe (the program's process start without a window) and the
// program Strelio itself on the offscreen platform. The harness starts children the POSIX way.
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/os/settings_store.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A child process with its standard input and output on pipes.
class Child {
 public:
  Child(const fs::path& program, const std::vector<std::string>& args,
        const std::map<std::string, std::string>& env) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);

    std::vector<std::string> argvText = {program.string()};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::map<std::string, std::string> merged;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::size_t eq = entry.find('=');
      if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : env) merged[name] = value;
    std::vector<std::string> envText;
    for (const auto& [name, value] : merged) envText.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    if (posix_spawn(&pid_, argvText[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }

  ~Child() {
    CloseInput();
    if (stdout_ >= 0) ::close(stdout_);
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  void CloseInput() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
  }

  // The first line the child writes, or nullopt when it ends (or the time runs out) without one.
  std::optional<std::string> ReadLine(milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    ::fcntl(stdout_, F_SETFL, O_NONBLOCK);
    while (std::chrono::steady_clock::now() < deadline) {
      char c;
      const ssize_t got = ::read(stdout_, &c, 1);
      if (got == 1) {
        if (c == '\n') return line;
        line.push_back(c);
      } else if (got == 0) {
        return std::nullopt;
      } else {
        std::this_thread::sleep_for(milliseconds(10));
      }
    }
    return std::nullopt;
  }

  // The wait status once the child has ended within the time, else nullopt.
  std::optional<int> Wait(milliseconds timeout) {
    if (status_) return status_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        return status_;
      }
      std::this_thread::sleep_for(milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  std::optional<int> status_;
};

bool ExitedWithZero(const std::optional<int>& status) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

bool WaitFor(const fs::path& file, bool present, milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    if (fs::exists(file, ec) == present) return true;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return false;
}

const fs::path kBinDir = BRANTEL_BIN_DIR;
constexpr milliseconds kGenerous = seconds(20);  // a bound for a hung child, not a speed requirement

TEST(InstanceProbe, SecondInstanceEndsSilentlyUnlessMultiSwitch) {
  const fs::path probe = kBinDir / "instance_probe";
  if (!fs::exists(probe)) GTEST_SKIP() << "instance_probe is not built";
  testsupport::TempDir runtime;  // a lock folder of our own, apart from any real instance
  const std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", runtime.Path().string()}};

  Child first(probe, {}, env);
  ASSERT_TRUE(first.Started());
  ASSERT_EQ(first.ReadLine(kGenerous), "running");

  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"/copy", "/debug"}, {"-m"}, {"/mx"}}) {
    Child second(probe, args, env);
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.ReadLine(kGenerous), std::nullopt);
    EXPECT_TRUE(ExitedWithZero(second.Wait(kGenerous)));
  }

  Child multi(probe, {"/M"}, env);
  ASSERT_TRUE(multi.Started());
  EXPECT_EQ(multi.ReadLine(kGenerous), "running");
  multi.CloseInput();
  EXPECT_TRUE(ExitedWithZero(multi.Wait(kGenerous)));

  // Once the first instance has ended the lock is free again.
  first.CloseInput();
  EXPECT_TRUE(ExitedWithZero(first.Wait(kGenerous)));
  Child next(probe, {}, env);
  EXPECT_EQ(next.ReadLine(kGenerous), "running");
}

// Strelio runs from a copy with a name of its own: closing the program ends every process of its name,
// which must not reach another test's or a person's running program.
class StrelioProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path original = kBinDir / "Strelio";
    if (!fs::exists(original)) GTEST_SKIP() << "Strelio is not built";
    std::random_device random;
    program_ = dir_ / "bin" / ("Strelio_" + std::to_string(random() % 1000000));
    fs::create_directories(program_.parent_path());
    fs::copy_file(original, program_);
    fs::create_directories(dir_ / "runtime");
    fs::create_directories(dir_ / "config");
    fs::create_directories(dir_ / "tmp");
    fs::create_directories(dir_ / "toris");
    env_ = {{"QT_QPA_PLATFORM", "offscreen"},
            {"XDG_RUNTIME_DIR", (dir_ / "runtime").string()},
            {"XDG_CONFIG_HOME", (dir_ / "config").string()},
            {"HOME", dir_.Path().string()},
            {"TMPDIR", (dir_ / "tmp").string()},
            {"http_proxy", ""},
            {"HTTP_PROXY", ""}};
    // A Toris folder that exists, so that the first show does not end the program.
    auto store = base::os::OpenFileSettingsStore(dir_ / "config" / "brantel");
    auto key =
        store->OpenKey(base::os::Hive::CurrentUser, "Software\\DRELLIX\\Fennilo", base::os::Access::Write);
    key->WriteInteger("source", 2);
    key->WriteText("toris_data", (dir_ / "toris").string());
    key->WriteText("user", "tester");
  }

  fs::path UploadFolder() const { return dir_ / "tmp" / "velkaro" / "upload"; }

  std::string StoredUser() {
    auto store = base::os::OpenFileSettingsStore(dir_ / "config" / "brantel");
    auto key =
        store->OpenKey(base::os::Hive::CurrentUser, "Software\\DRELLIX\\Fennilo", base::os::Access::Read);
    return key ? key->ReadText("user") : "";
  }

  testsupport::TempDir dir_;
  fs::path program_;
  std::map<std::string, std::string> env_;
};

TEST_F(StrelioProcess, StartsShowsAndClosesOnTerminationRequest) {
  std::ofstream(dir_ / "bin" / (program_.filename().string() + "_updated")) << "old program";
  Child app(program_, {}, env_);
  ASSERT_TRUE(app.Started());
  // The first show writes the guard file: the window is up.
  ASSERT_TRUE(WaitFor(UploadFolder() / "dont_delete.dat", true, kGenerous));
  EXPECT_FALSE(fs::exists(dir_ / "bin" / (program_.filename().string() + "_updated")));
  std::this_thread::sleep_for(milliseconds(300));  // past the delayed start
  EXPECT_FALSE(app.Wait(milliseconds(0)));

  ::kill(app.Pid(), SIGTERM);
  EXPECT_TRUE(ExitedWithZero(app.Wait(kGenerous)));
  // The close stored the window's settings.
  EXPECT_EQ(StoredUser(), "tester");
  auto store = base::os::OpenFileSettingsStore(dir_ / "config" / "brantel");
  auto key =
      store->OpenKey(base::os::Hive::CurrentUser, "Software\\DRELLIX\\Fennilo", base::os::Access::Read);
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->HasValue("HookTorisOnline"));
}

TEST_F(StrelioProcess, SecondCopyEndsSilentlyAndOneWithMultiSwitchRuns) {
  Child first(program_, {}, env_);
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(WaitFor(UploadFolder() / "dont_delete.dat", true, kGenerous));

  // No window, no output, code 0; the first copy's upload folder is left alone.
  std::ofstream(UploadFolder() / "marker.job") << "x";
  Child second(program_, {"/DEBUG"}, env_);
  EXPECT_TRUE(ExitedWithZero(second.Wait(kGenerous)));
  EXPECT_TRUE(fs::exists(UploadFolder() / "marker.job"));

  // With "/m" the copy starts for real: its first show empties the upload folder.
  Child multi(program_, {"/m"}, env_);
  ASSERT_TRUE(multi.Started());
  EXPECT_TRUE(WaitFor(UploadFolder() / "marker.job", false, kGenerous));
  EXPECT_FALSE(multi.Wait(milliseconds(0)));

  // Closing either window ends both.
  ::kill(multi.Pid(), SIGTERM);
  EXPECT_TRUE(ExitedWithZero(multi.Wait(kGenerous)));
  EXPECT_TRUE(first.Wait(kGenerous).has_value());
}

}  // namespace
#endif
