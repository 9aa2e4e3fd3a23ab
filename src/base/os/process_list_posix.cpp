#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/os/process_list.h"

namespace base::os {
namespace {

std::string ReadSmallFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string FileNamePart(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A process that has ended but is not yet reaped still has a /proc entry; it is no longer running.
bool IsZombie(const std::filesystem::path& procDir) {
  const std::string stat = ReadSmallFile(procDir / "stat");
  // "pid (comm) S ...": the state follows the last ')' since comm may hold anything.
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

}  // namespace

std::vector<ProcessEntry> ListProcesses() {
  std::vector<ProcessEntry> result;
  std::error_code error;
  for (const auto& dir : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = dir.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (IsZombie(dir.path())) continue;
    ProcessEntry entry;
    entry.id = std::strtoll(name.c_str(), nullptr, 10);
    std::error_code linkError;
    std::string exe = std::filesystem::read_symlink(dir.path() / "exe", linkError).string();
    if (!linkError && !exe.empty()) {
      static constexpr std::string_view kDeleted = " (deleted)";
      if (exe.size() > kDeleted.size() &&
          exe.compare(exe.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
        exe.resize(exe.size() - kDeleted.size());
      }
      entry.exePath = exe;
      entry.exeFileName = FileNamePart(exe);
    } else {
      // Another user's process: fall back to the program named on its command line, then to the
      // (possibly shortened) command name.
      const std::string cmdline = ReadSmallFile(dir.path() / "cmdline");
      const std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
      if (!argv0.empty()) {
        entry.exeFileName = FileNamePart(argv0);
      } else {
        std::string comm = ReadSmallFile(dir.path() / "comm");
        while (!comm.empty() && comm.back() == '\n') comm.pop_back();
        entry.exeFileName = comm;
      }
    }
    if (entry.exeFileName.empty()) continue;
    result.push_back(std::move(entry));
  }
  return result;
}

std::int64_t CurrentProcessId() {
  return static_cast<std::int64_t>(::getpid());
}

bool TerminateProcessById(std::int64_t id) {
  // POSIX cannot set another process's exit code; SIGKILL ends it at once, as on Windows.
  if (id <= 0) return false;
  return ::kill(static_cast<pid_t>(id), SIGKILL) == 0;
}

void TerminateCurrentProcess() {
  ::_exit(0);
}

}  // namespace base::os
