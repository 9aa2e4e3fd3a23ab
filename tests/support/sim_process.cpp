#include "support/sim_process.h"

#ifndef _WIN32

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace testsupport {

SimProcess::~SimProcess() {
  Stop();
}

std::string SimProcess::Start(const std::filesystem::path& executable,
                              const std::filesystem::path& dataFolder,
                              const std::filesystem::path& workFolder,
                              const std::vector<std::string>& extra) {
  const std::filesystem::path portFile = workFolder / "port";
  std::filesystem::remove(portFile);
  std::vector<std::string> args = {
      executable.string(), "--port", "0", "--port-file", portFile.string(), "--data", dataFolder.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Its start line goes to a file, not between the test results.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string logFile = (workFolder / "sim.out").string();
  posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // The simulator is a peer, not the code under test: under ThreadSanitizer it would report the races
  // of the uninstrumented HTTP library it is built on and stop, so its own reports are switched off.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (std::string(*entry).rfind("TSAN_OPTIONS=", 0) != 0) environment.emplace_back(*entry);
  environment.emplace_back("TSAN_OPTIONS=report_bugs=0");
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return "velkaro-sim could not be started";
  pid_ = pid;
  for (int i = 0; i < 1000 && !std::filesystem::exists(portFile); ++i) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != 0) {
      pid_ = -1;
      return "velkaro-sim ended at start";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::ifstream in(portFile);
  std::ostringstream text;
  text << in.rdbuf();
  try {
    port_ = std::stoi(text.str());
  } catch (const std::exception&) {
    Stop();
    return "velkaro-sim did not start";
  }
  return {};
}

bool SimProcess::Stop() {
  if (pid_ <= 0) return true;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testsupport

#else

namespace testsupport {

// The simulator tests start it the POSIX way; on Windows they are skipped.
SimProcess::~SimProcess() = default;

std::string SimProcess::Start(const std::filesystem::path&, const std::filesystem::path&,
                              const std::filesystem::path&, const std::vector<std::string>&) {
  return "velkaro-sim is started the POSIX way only";
}

bool SimProcess::Stop() {
  return true;
}

}  // namespace testsupport

#endif  // _WIN32
