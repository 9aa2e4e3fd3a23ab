#pragma once
// A second process for the Windows tests: locks, the instance mutex and the process list need another
// process to show what they do. The POSIX tests fork instead.

#ifdef _WIN32

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
 public:
  // Starts `program` with `args` (each passed as one argument); throws std::runtime_error when it
  // cannot be started.
  ChildProcess(const std::filesystem::path& program, const std::vector<std::wstring>& args);
  // Ends the process when it still runs and waits for it, so that its files can be deleted.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  unsigned long Id() const { return id_; }
  // The exit code once the process has ended; nothing when it still runs after `timeout`.
  std::optional<unsigned long> WaitForExit(std::chrono::milliseconds timeout);

 private:
  void* process_ = nullptr;  // HANDLE
  unsigned long id_ = 0;
};

// Runs `program` with `args` to its end (a minute at most) and returns its exit code.
unsigned long RunToEnd(const std::filesystem::path& program, const std::vector<std::wstring>& args);

// The helper program brantel_os_probe.exe beside the running test executable (tests/probe/os_probe.cpp).
std::filesystem::path OsProbePath();

}  // namespace testsupport

#endif  // _WIN32
