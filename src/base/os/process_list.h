#pragma once
// The running processes, for ending every instance of a program by its executable name.

#include <cstdint>
#include <string>
#include <vector>

namespace base::os {

struct ProcessEntry {
  std::int64_t id = 0;
  std::string exeFileName;  // file name of the executable, without folder
  std::string exePath;      // full path of the executable when known, else empty
};

std::vector<ProcessEntry> ListProcesses();
std::int64_t CurrentProcessId();
// Ends another process at once with exit code 0 where the system allows choosing it. True when
// the request was accepted.
bool TerminateProcessById(std::int64_t id);
// Ends the own process with exit code 0, worker threads included; does not return.
[[noreturn]] void TerminateCurrentProcess();

}  // namespace base::os
