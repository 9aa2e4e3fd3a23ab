#include "base/os/process_list.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "base/xc_core.h"
#include "support/temp_dir.h"

extern char** environ;

namespace base {
namespace {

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

TEST(ProcessListTest, ListsTheOwnProcess) {
  const auto processes = os::ListProcesses();
  const auto self = std::find_if(processes.begin(), processes.end(),
                                 [](const os::ProcessEntry& e) { return e.id == os::CurrentProcessId(); });
  ASSERT_NE(self, processes.end());
  EXPECT_EQ(self->exePath, std::filesystem::read_symlink("/proc/self/exe").string());
  EXPECT_FALSE(TerminateProcessesByName(""));
  EXPECT_FALSE(TerminateProcessesByName("no-such-program-brantel.exe"));
}

}  // namespace
}  // namespace base
