// File access of the settings file store on Windows, where the store serves tests and tools (the program
// itself keeps its settings in the registry). The files lie in folders of the user's own, whose access
// rights already keep other users out.

#include <windows.h>

#include "base/os/settings_file_io.h"

namespace base::os {
namespace {

namespace fs = std::filesystem;

std::string Reason(DWORD code) {
  return "Fehler " + std::to_string(code);
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE Get() const { return handle_; }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Closes now; false when closing failed.
  bool Close() {
    const BOOL closed = ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed != FALSE;
  }

 private:
  HANDLE handle_;
};

}  // namespace

std::optional<std::string> ReadSettingsFile(const fs::path& file) {
  Handle handle(::CreateFileW(file.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.Valid()) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::nullopt;
    throw SettingsError("Die Einstellungsdatei \"" + file.string() +
                        "\" kann nicht gelesen werden: " + Reason(code));
  }
  std::string bytes;
  char buffer[8192];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(handle.Get(), buffer, sizeof buffer, &got, nullptr)) {
      throw SettingsError("Die Einstellungsdatei \"" + file.string() +
                          "\" kann nicht gelesen werden: " + Reason(::GetLastError()));
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  return bytes;
}

void EnsureSettingsFolder(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return;
  fs::create_directories(folder, ec);
  if (ec && !fs::is_directory(folder)) {
    throw SettingsError("Der Ordner \"" + folder.string() + "\" kann nicht angelegt werden: " + ec.message());
  }
}

void ReplaceSettingsFile(const fs::path& file, const std::string& content) {
  static LONG counter = 0;
  const fs::path temporary = file.string() + "." + std::to_string(::GetCurrentProcessId()) + "-" +
                             std::to_string(::InterlockedIncrement(&counter)) + ".tmp";
  Handle handle(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
  if (!handle.Valid()) {
    throw SettingsError("Die Einstellungsdatei \"" + file.string() +
                        "\" kann nicht geschrieben werden: " + Reason(::GetLastError()));
  }
  bool ok = true;
  size_t done = 0;
  while (ok && done < content.size()) {
    const size_t rest = content.size() - done;
    const DWORD chunk = rest > 0x10000000u ? 0x10000000u : static_cast<DWORD>(rest);
    DWORD written = 0;
    ok = ::WriteFile(handle.Get(), content.data() + done, chunk, &written, nullptr) && written > 0;
    done += written;
  }
  if (ok) ok = ::FlushFileBuffers(handle.Get()) != FALSE;
  DWORD code = ok ? 0 : ::GetLastError();
  if (!handle.Close() && ok) {
    ok = false;
    code = ::GetLastError();
  }
  if (ok &&
      !::MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    code = ::GetLastError();
  }
  if (!ok) {
    ::DeleteFileW(temporary.c_str());
    throw SettingsError("Die Einstellungsdatei \"" + file.string() +
                        "\" kann nicht geschrieben werden: " + Reason(code));
  }
}

SettingsFileLock::SettingsFileLock(const fs::path& file) {
  EnsureSettingsFolder(file.parent_path());
  const fs::path lockName = file.string() + ".lock";
  const HANDLE handle =
      ::CreateFileW(lockName.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    throw SettingsError("Die Sperrdatei \"" + lockName.string() +
                        "\" kann nicht angelegt werden: " + Reason(::GetLastError()));
  }
  OVERLAPPED whole{};
  if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
    const DWORD code = ::GetLastError();
    ::CloseHandle(handle);
    throw SettingsError("Die Sperrdatei \"" + lockName.string() +
                        "\" kann nicht gesperrt werden: " + Reason(code));
  }
  handle_ = handle;
}

SettingsFileLock::~SettingsFileLock() {
  OVERLAPPED whole{};
  ::UnlockFileEx(static_cast<HANDLE>(handle_), 0, 1, 0, &whole);
  ::CloseHandle(static_cast<HANDLE>(handle_));
}

}  // namespace base::os
