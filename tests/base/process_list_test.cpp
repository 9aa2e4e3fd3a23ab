#include "base/os/process_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>

#include "base/os/files.h"
#include "base/xc_core.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include "support/child_process.h"
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace base {
namespace {

#ifdef _WIN32
// A copy of the test helper program under a name no other process has, started to sleep.
class SleeperTest : public ::testing::Test {
 protected:
  using Child = std::unique_ptr<testsupport::ChildProcess>;

  void SetUp() override {
    name_ = "brantelsleeper" + std::to_string(std::random_device{}()) + ".exe";
    program_ = dir_ / name_;
    std::filesystem::copy_file(testsupport::OsProbePath(), program_);
  }

  testsupport::ChildProcess& Start() {
    children_.push_back(
        std::make_unique<testsupport::ChildProcess>(program_, std::vector<std::wstring>{L"sleep", L"60"}));
    testsupport::ChildProcess& child = *children_.back();
    for (int i = 0; i < 500 && !Listed(child); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(Listed(child));
    return child;
  }

  bool Listed(const testsupport::ChildProcess& child) const {
    const auto processes = os::ListProcesses();
    return std::any_of(processes.begin(), processes.end(), [&](const os::ProcessEntry& e) {
      return e.id == static_cast<std::int64_t>(child.Id()) && e.exeFileName == name_ &&
             e.exePath == program_.string();
    });
  }

  // Ended from outside with exit code 0 (on its own it ends with 3, after a minute).
  static bool Terminated(testsupport::ChildProcess& child) {
    return child.WaitForExit(std::chrono::seconds(10)) == std::optional<unsigned long>(0);
  }

  testsupport::TempDir dir_;
  std::string name_;
  std::filesystem::path program_;
  std::vector<Child> children_;  // after dir_: ended before the folder is removed
};

TEST_F(SleeperTest, EndsEveryProcessWithTheFileNameIgnoringCase) {
  testsupport::ChildProcess& first = Start();
  testsupport::ChildProcess& second = Start();
  std::string upper = name_;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  EXPECT_TRUE(TerminateProcessesByName(upper));
  EXPECT_TRUE(Terminated(first));
  EXPECT_TRUE(Terminated(second));
  EXPECT_FALSE(Listed(first));
  EXPECT_FALSE(TerminateProcessesByName(name_));  // nothing left to end
}

TEST_F(SleeperTest, MatchesTheFullExecutablePath) {
  testsupport::ChildProcess& child = Start();
  EXPECT_FALSE(TerminateProcessesByName(dir_.Path().string()));  // a folder is not the program
  EXPECT_TRUE(Listed(child));
  EXPECT_TRUE(TerminateProcessesByName(program_.string()));
  EXPECT_TRUE(Terminated(child));
}
#else

// A copy of the system's sleep program under a name no other process has.
class SleeperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = "brantelsleeper" + std::to_string(std::random_device{}()) + std::to_string(::getpid());
    program_ = dir_ / name_;
    std::filesystem::copy_file(SleepProgram(), program_);
    std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
  }

  void TearDown() override {
    for (pid_t child : children_) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
  }

  static std::filesystem::path SleepProgram() {
    for (const char* candidate : {"/bin/sleep", "/usr/bin/sleep"}) {
      if (std::filesystem::exists(candidate)) return candidate;
    }
    return {};
  }

  pid_t Start() {
    const std::string path = program_.string();
    char arg0[256];
    char arg1[] = "60";
    std::snprintf(arg0, sizeof arg0, "%s", path.c_str());
    char* argv[] = {arg0, arg1, nullptr};
    pid_t child = 0;
    EXPECT_EQ(posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, environ), 0);
    children_.push_back(child);
    // Wait until the child runs the copied program (right after the spawn it may not yet).
    for (int i = 0; i < 500 && !Listed(child); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(Listed(child));
    return child;
  }

  bool Listed(pid_t id) const {
    const auto processes = os::ListProcesses();
    return std::any_of(processes.begin(), processes.end(), [&](const os::ProcessEntry& e) {
      return e.id == id && e.exeFileName == name_ && e.exePath == program_.string();
    });
  }

  // Reaps the child and tells whether it was ended by a signal.
  bool EndedBySignal(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
    return WIFSIGNALED(status);
  }

  testsupport::TempDir dir_;
  std::string name_;
  std::filesystem::path program_;
  std::vector<pid_t> children_;
};

TEST_F(SleeperTest, EndsEveryProcessWithTheFileNameIgnoringCase) {
  if (SleepProgram().empty()) GTEST_SKIP() << "no sleep program";
  const pid_t first = Start();
  const pid_t second = Start();
  std::string upper = name_;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  EXPECT_TRUE(TerminateProcessesByName(upper));
  EXPECT_TRUE(EndedBySignal(first));
  EXPECT_TRUE(EndedBySignal(second));
  EXPECT_FALSE(Listed(first));
  EXPECT_FALSE(TerminateProcessesByName(name_));  // nothing left to end
}

TEST_F(SleeperTest, MatchesTheFullExecutablePath) {
  if (SleepProgram().empty()) GTEST_SKIP() << "no sleep program";
  const pid_t child = Start();
  EXPECT_FALSE(TerminateProcessesByName(dir_.Path().string()));  // a folder is not the program
  EXPECT_TRUE(Listed(child));
  EXPECT_TRUE(TerminateProcessesByName(program_.string()));
  EXPECT_TRUE(EndedBySignal(child));
}
#endif

TEST(ProcessListTest, ListsTheOwnProcess) {
  const auto processes = os::ListProcesses();
  const auto self = std::find_if(processes.begin(), processes.end(),
                                 [](const os::ProcessEntry& e) { return e.id == os::CurrentProcessId(); });
  ASSERT_NE(self, processes.end());
#ifdef _WIN32
  EXPECT_EQ(self->exePath, os::ExecutablePath().string());
#else
  EXPECT_EQ(self->exePath, std::filesystem::read_symlink("/proc/self/exe").string());
#endif
  EXPECT_FALSE(TerminateProcessesByName(""));
  EXPECT_FALSE(TerminateProcessesByName("no-such-program-brantel.exe"));
}

}  // namespace
}  // namespace base
