#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// tlhelp32.h needs the types of windows.h first.
#include <tlhelp32.h>

#include "base/os/process_list.h"

namespace base::os {
namespace {

// Process names come as UTF-16; the program's texts are Windows-1252.
std::string ToAnsi(const wchar_t* text) {
  const int length = ::WideCharToMultiByte(1252, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string result(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(1252, 0, text, -1, result.data(), length, nullptr, nullptr);
  result.resize(static_cast<std::size_t>(length - 1));
  return result;
}

std::string FullImagePath(DWORD id) {
  const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  if (process == nullptr) return {};
  wchar_t buffer[MAX_PATH * 4];
  DWORD size = static_cast<DWORD>(sizeof buffer / sizeof buffer[0]);
  std::string path;
  if (::QueryFullProcessImageNameW(process, 0, buffer, &size)) {
    buffer[size] = L'\0';
    path = ToAnsi(buffer);
  }
  ::CloseHandle(process);
  return path;
}

}  // namespace

std::vector<ProcessEntry> ListProcesses() {
  std::vector<ProcessEntry> result;
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return result;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == 0) continue;  // the idle process
    ProcessEntry process;
    process.id = static_cast<std::int64_t>(entry.th32ProcessID);
    process.exeFileName = ToAnsi(entry.szExeFile);
    process.exePath = FullImagePath(entry.th32ProcessID);
    result.push_back(std::move(process));
  }
  ::CloseHandle(snapshot);
  return result;
}

std::int64_t CurrentProcessId() {
  return static_cast<std::int64_t>(::GetCurrentProcessId());
}

bool TerminateProcessById(std::int64_t id) {
  const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(id));
  if (process == nullptr) return false;
  const BOOL ended = ::TerminateProcess(process, 0);
  ::CloseHandle(process);
  return ended != FALSE;
}

void TerminateCurrentProcess() {
  ::TerminateProcess(::GetCurrentProcess(), 0);
  ::ExitProcess(0);  // not reached; keeps the promise not to return
}

}  // namespace base::os
