#include <windows.h>

#include <string>

#include "base/os/shared_file.h"

namespace base::os {

namespace {

std::string SystemText(DWORD code) {
  char* buffer = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text;
  if (length != 0 && buffer != nullptr) {
    text.assign(buffer, length);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
      text.pop_back();
    }
  }
  if (buffer != nullptr) ::LocalFree(buffer);
  if (text.empty()) text = "Fehler " + std::to_string(code);
  return text;
}

// The path in the ANSI code page; characters it lacks become "?" instead of failing the message.
std::string PathText(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  if (wide.empty()) return {};
  const int length = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
  if (length <= 0) return {};
  std::string text(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr,
                        nullptr);
  return text;
}

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path, DWORD code) {
  throw FileError(what + ": " + PathText(path) + " (" + SystemText(code) + ")", static_cast<int>(code));
}

HANDLE AsHandle(void* handle) {
  return static_cast<HANDLE>(handle);
}

OVERLAPPED At(uint64_t offset) {
  OVERLAPPED overlapped{};
  overlapped.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return overlapped;
}

// Reads and writes are issued in pieces a DWORD can count.
constexpr size_t kMaxChunk = 64u * 1024u * 1024u;

}  // namespace

SharedFile::~SharedFile() {
  Close();
}

SharedFile::SharedFile(SharedFile&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
  other.handle_ = nullptr;
}

SharedFile& SharedFile::operator=(SharedFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = nullptr;
  }
  return *this;
}

SharedFile SharedFile::Open(const std::filesystem::path& path, Access access) {
  const DWORD desired = access == Access::ReadWrite ? (GENERIC_READ | GENERIC_WRITE) : GENERIC_READ;
  HANDLE handle = ::CreateFileW(path.c_str(), desired, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    Fail(
        "Datei kann nicht ge\xF6"
        "ffnet werden",
        path, ::GetLastError());
  SharedFile file;
  file.handle_ = handle;
  file.path_ = path;
  return file;
}

SharedFile SharedFile::Create(const std::filesystem::path& path) {
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) Fail("Datei kann nicht angelegt werden", path, ::GetLastError());
  SharedFile file;
  file.handle_ = handle;
  file.path_ = path;
  return file;
}

bool SharedFile::IsOpen() const {
  return handle_ != nullptr;
}

void SharedFile::Close() noexcept {
  if (handle_ != nullptr) {
    ::CloseHandle(AsHandle(handle_));
    handle_ = nullptr;
  }
}

uint64_t SharedFile::Size() const {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(AsHandle(handle_), &size))
    Fail(
        "Dateigr\xF6\xDF"
        "e nicht lesbar",
        path_, ::GetLastError());
  return static_cast<uint64_t>(size.QuadPart);
}

size_t SharedFile::ReadAt(uint64_t offset, std::span<uint8_t> buffer) const {
  size_t done = 0;
  while (done < buffer.size()) {
    const size_t want = buffer.size() - done < kMaxChunk ? buffer.size() - done : kMaxChunk;
    // With a synchronous handle the offset in OVERLAPPED makes the read positional.
    OVERLAPPED overlapped = At(offset + done);
    DWORD got = 0;
    if (!::ReadFile(AsHandle(handle_), buffer.data() + done, static_cast<DWORD>(want), &got, &overlapped)) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_HANDLE_EOF) break;
      Fail("Lesefehler", path_, code);
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::vector<uint8_t> SharedFile::ReadAll() const {
  // The size is only a hint: another program may grow or shrink the file meanwhile.
  std::vector<uint8_t> bytes(static_cast<size_t>(Size()));
  size_t done = ReadAt(0, bytes);
  if (done == bytes.size()) {
    uint8_t more[4096];
    for (;;) {
      const size_t got = ReadAt(done, more);
      if (got == 0) break;
      bytes.insert(bytes.end(), more, more + got);
      done += got;
    }
  }
  bytes.resize(done);
  return bytes;
}

void SharedFile::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
  detail::RunWriteProbe(path_, offset, bytes);
  size_t done = 0;
  while (done < bytes.size()) {
    const size_t want = bytes.size() - done < kMaxChunk ? bytes.size() - done : kMaxChunk;
    OVERLAPPED overlapped = At(offset + done);
    DWORD put = 0;
    if (!::WriteFile(AsHandle(handle_), bytes.data() + done, static_cast<DWORD>(want), &put, &overlapped)) {
      Fail("Schreibfehler", path_, ::GetLastError());
    }
    if (put == 0) Fail("Schreibfehler", path_, ERROR_WRITE_FAULT);
    done += put;
  }
}

void SharedFile::Truncate(uint64_t size) {
  FILE_END_OF_FILE_INFO info{};
  info.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!::SetFileInformationByHandle(AsHandle(handle_), FileEndOfFileInfo, &info, sizeof(info))) {
    Fail("Dateil\xE4nge nicht setzbar", path_, ::GetLastError());
  }
}

bool SharedFile::TryLock(uint64_t offset, uint64_t length) {
  OVERLAPPED overlapped = At(offset);
  if (::LockFileEx(AsHandle(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                   static_cast<DWORD>(length & 0xFFFFFFFFu), static_cast<DWORD>(length >> 32), &overlapped)) {
    return true;
  }
  const DWORD code = ::GetLastError();
  if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return false;
  Fail("Sperre nicht m\xF6glich", path_, code);
}

bool SharedFile::TryLockShared(uint64_t offset, uint64_t length) {
  OVERLAPPED overlapped = At(offset);
  if (::LockFileEx(AsHandle(handle_), LOCKFILE_FAIL_IMMEDIATELY, 0, static_cast<DWORD>(length & 0xFFFFFFFFu),
                   static_cast<DWORD>(length >> 32), &overlapped)) {
    return true;
  }
  const DWORD code = ::GetLastError();
  if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return false;
  Fail("Sperre nicht m\xF6glich", path_, code);
}

void SharedFile::Unlock(uint64_t offset, uint64_t length) {
  OVERLAPPED overlapped = At(offset);
  if (!::UnlockFileEx(AsHandle(handle_), 0, static_cast<DWORD>(length & 0xFFFFFFFFu),
                      static_cast<DWORD>(length >> 32), &overlapped)) {
    Fail("Sperre nicht aufhebbar", path_, ::GetLastError());
  }
}

void SharedFile::Flush() {
  if (!::FlushFileBuffers(AsHandle(handle_))) {
    Fail("Datei nicht auf die Platte geschrieben", path_, ::GetLastError());
  }
}

}  // namespace base::os
