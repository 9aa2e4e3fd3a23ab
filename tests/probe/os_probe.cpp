// Helper program of the Windows tests: does the one thing that needs a second process and tells the
// outcome by its exit code (2 for wrong arguments or a failure).
//   lock <file> <offset>              0: took the exclusive one-byte lock at offset; 1: another holder has it
//   hold <file> <offset> <marker>     takes that lock (else exits 1), creates the file marker, then sleeps
//                                     until it is ended
//   mutex <name>                      0: the instance lock was new; 1: another process holds it
//   sleep <seconds>                   sleeps, then exits with 3 (ending it by TerminateProcess gives its
//   code)

#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "base/os/shared_file.h"
#include "base/os/single_instance.h"

namespace {

std::vector<std::wstring> Arguments() {
  int count = 0;
  wchar_t** list = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::wstring> args;
  for (int i = 1; i < count; ++i) args.emplace_back(list[i]);
  ::LocalFree(list);
  return args;
}

std::uint64_t Number(const std::wstring& text) {
  return static_cast<std::uint64_t>(std::stoull(text));
}

int Run(const std::vector<std::wstring>& args) {
  const std::wstring what = args.empty() ? L"" : args[0];
  if (what == L"lock" && args.size() == 3) {
    base::os::SharedFile file = base::os::SharedFile::Open(args[1], base::os::SharedFile::Access::ReadWrite);
    return file.TryLock(Number(args[2]), 1) ? 0 : 1;
  }
  if (what == L"hold" && args.size() == 4) {
    base::os::SharedFile file = base::os::SharedFile::Open(args[1], base::os::SharedFile::Access::ReadWrite);
    if (!file.TryLock(Number(args[2]), 1)) return 1;
    std::ofstream(std::filesystem::path(args[3])) << "locked";
    ::Sleep(INFINITE);
    return 0;
  }
  if (what == L"mutex" && args.size() == 2) {
    const std::string name(args[1].begin(), args[1].end());  // lock names are ASCII
    const base::os::SingleInstance instance(name);
    return instance.AlreadyExisted() ? 1 : 0;
  }
  if (what == L"sleep" && args.size() == 2) {
    ::Sleep(static_cast<DWORD>(Number(args[1]) * 1000));
    return 3;
  }
  return 2;
}

}  // namespace

int main() {
  try {
    return Run(Arguments());
  } catch (...) {
    return 2;
  }
}
