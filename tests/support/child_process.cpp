#include "support/child_process.h"

#ifdef _WIN32

#include <windows.h>

#include <stdexcept>

namespace testsupport {

namespace {

// Every argument in double quotes; the tests pass paths and words, which hold no quote and do not end in a
// backslash, so no further escaping is needed.
std::wstring CommandLine(const std::filesystem::path& program, const std::vector<std::wstring>& args) {
  std::wstring line = L"\"" + program.wstring() + L"\"";
  for (const std::wstring& arg : args) line += L" \"" + arg + L"\"";
  return line;
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::wstring>& args) {
  std::wstring line = CommandLine(program, args);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
    throw std::runtime_error("cannot start " + program.string() + " (error " +
                             std::to_string(::GetLastError()) + ")");
  }
  ::CloseHandle(info.hThread);
  process_ = info.hProcess;
  id_ = info.dwProcessId;
}

ChildProcess::~ChildProcess() {
  if (process_ == nullptr) return;
  if (::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    ::TerminateProcess(process_, 99);
    ::WaitForSingleObject(process_, 10000);
  }
  ::CloseHandle(process_);
}

std::optional<unsigned long> ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
  if (::WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
    return std::nullopt;
  DWORD code = 0;
  if (!::GetExitCodeProcess(process_, &code)) return std::nullopt;
  return code;
}

unsigned long RunToEnd(const std::filesystem::path& program, const std::vector<std::wstring>& args) {
  ChildProcess child(program, args);
  const std::optional<unsigned long> code = child.WaitForExit(std::chrono::minutes(1));
  if (!code) throw std::runtime_error(program.string() + " did not end within a minute");
  return *code;
}

std::filesystem::path OsProbePath() {
  std::wstring buffer(32768, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  buffer.resize(length);
  return std::filesystem::path(buffer).parent_path() / "brantel_os_probe.exe";
}

}  // namespace testsupport

#endif  // _WIN32
