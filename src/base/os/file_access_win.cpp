#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "base/os/file_access.h"

namespace base::os {
namespace {

// 100-ns intervals between 1601-01-01 (FILETIME) and 1970-01-01.
constexpr std::int64_t kFileTimeUnixOffset = 116444736000000000LL;

class WinReadFile final : public SharedReadFile {
 public:
  explicit WinReadFile(HANDLE handle) : handle_(handle) {}
  ~WinReadFile() override { ::CloseHandle(handle_); }
  WinReadFile(const WinReadFile&) = delete;
  WinReadFile& operator=(const WinReadFile&) = delete;

  std::optional<std::size_t> Read(void* buffer, std::size_t size) override {
    // Fills the buffer unless the end of the file comes first, so a short count means the end.
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
      const std::size_t rest = size - done;
      const DWORD chunk = rest > 0x40000000u ? 0x40000000u : static_cast<DWORD>(rest);
      DWORD got = 0;
      if (!::ReadFile(handle_, bytes + done, chunk, &got, nullptr)) return std::nullopt;
      if (got == 0) break;
      done += got;
    }
    return done;
  }

  std::optional<double> LastWriteUnixUtc() const override {
    FILETIME written{};
    if (!::GetFileTime(handle_, nullptr, nullptr, &written)) return std::nullopt;
    ULARGE_INTEGER value{};
    value.LowPart = written.dwLowDateTime;
    value.HighPart = written.dwHighDateTime;
    const auto ticks = static_cast<std::int64_t>(value.QuadPart) - kFileTimeUnixOffset;
    return static_cast<double>(ticks / 10000000) + static_cast<double>(ticks % 10000000) / 1e7;
  }

  std::optional<std::int64_t> Size() const override {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle_, &size)) return std::nullopt;
    return static_cast<std::int64_t>(size.QuadPart);
  }

 private:
  HANDLE handle_;
};

class WinWriteFile final : public ExclusiveWriteFile {
 public:
  explicit WinWriteFile(HANDLE handle) : handle_(handle) {}
  ~WinWriteFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  WinWriteFile(const WinWriteFile&) = delete;
  WinWriteFile& operator=(const WinWriteFile&) = delete;

  bool Write(const void* buffer, std::size_t size) override {
    const auto* bytes = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
      const std::size_t rest = size - done;
      const DWORD chunk = rest > 0x40000000u ? 0x40000000u : static_cast<DWORD>(rest);
      DWORD written = 0;
      if (!::WriteFile(handle_, bytes + done, chunk, &written, nullptr) || written == 0) return false;
      done += written;
    }
    return true;
  }

  bool Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return true;
    const BOOL closed = ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed != FALSE;
  }

 private:
  HANDLE handle_;
};

}  // namespace

std::unique_ptr<SharedReadFile> OpenSharedRead(const std::filesystem::path& path) {
  // Full sharing: Toris may go on reading, writing, renaming or deleting the file meanwhile.
  const HANDLE handle =
      ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    return nullptr;
  }
  return std::make_unique<WinReadFile>(handle);
}

std::unique_ptr<ExclusiveWriteFile> CreateExclusive(const std::filesystem::path& path) {
  const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<WinWriteFile>(handle);
}

std::optional<std::int64_t> FileSizeOf(const std::filesystem::path& path) {
  // The directory entry answers even for a file another program holds open exclusively.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
  ULARGE_INTEGER size{};
  size.LowPart = data.nFileSizeLow;
  size.HighPart = data.nFileSizeHigh;
  return static_cast<std::int64_t>(size.QuadPart);
}

FileLook LookAtFile(const std::filesystem::path& path) {
  return LookAtFile(path.c_str());
}

FileLook LookAtFile(const std::filesystem::path::value_type* nativePath) {
  FileLook look;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(nativePath, GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return look;
  look.exists = true;
  ULARGE_INTEGER size{};
  size.LowPart = data.nFileSizeLow;
  size.HighPart = data.nFileSizeHigh;
  look.size = static_cast<std::int64_t>(size.QuadPart);
  if (const auto file = OpenSharedRead(std::filesystem::path(nativePath))) {
    if (const std::optional<double> written = file->LastWriteUnixUtc()) {
      look.timeRead = true;
      look.lastWriteUnixUtc = *written;
    }
  }
  return look;
}

}  // namespace base::os
