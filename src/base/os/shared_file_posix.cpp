#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/os/shared_file.h"

namespace base::os {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path, int code) {
  throw FileError(what + ": " + path.string() + " (" + ::strerror(code) + ")", code);
}

// Open-file-description locks are the ones that behave like Windows locks: owned by the open file,
// not by the process.
#ifdef F_OFD_SETLK
constexpr int kSetLock = F_OFD_SETLK;
#else
constexpr int kSetLock = F_SETLK;
#endif

}  // namespace

SharedFile::~SharedFile() {
  Close();
}

SharedFile::SharedFile(SharedFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

SharedFile& SharedFile::operator=(SharedFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

SharedFile SharedFile::Open(const std::filesystem::path& path, Access access) {
  SharedFile file;
  const int flags = (access == Access::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  int fd;
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    Fail(
        "Datei kann nicht ge\xF6"
        "ffnet werden",
        path, errno);
  struct stat info {};
  if (::fstat(fd, &info) == 0 && !S_ISREG(info.st_mode)) {
    ::close(fd);
    Fail("Keine Datei", path, EISDIR);
  }
  file.fd_ = fd;
  file.path_ = path;
  return file;
}

SharedFile SharedFile::Create(const std::filesystem::path& path) {
  SharedFile file;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) Fail("Datei kann nicht angelegt werden", path, errno);
  file.fd_ = fd;
  file.path_ = path;
  return file;
}

bool SharedFile::IsOpen() const {
  return fd_ >= 0;
}

void SharedFile::Close() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

uint64_t SharedFile::Size() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0)
    Fail(
        "Dateigr\xF6\xDF"
        "e nicht lesbar",
        path_, errno);
  return static_cast<uint64_t>(info.st_size);
}

size_t SharedFile::ReadAt(uint64_t offset, std::span<uint8_t> buffer) const {
  size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t got =
        ::pread(fd_, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail("Lesefehler", path_, errno);
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

std::vector<uint8_t> SharedFile::ReadAll() const {
  // The size is only a hint: another program may grow or shrink the file meanwhile. Read what is there
  // now, and keep going past the hint so a file that grew is read completely.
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
    const ssize_t put =
        ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      Fail("Schreibfehler", path_, errno);
    }
    if (put == 0) Fail("Schreibfehler", path_, EIO);
    done += static_cast<size_t>(put);
  }
}

void SharedFile::Truncate(uint64_t size) {
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) Fail("Dateil\xE4nge nicht setzbar", path_, errno);
}

namespace {

bool TrySetLock(int fd, short type, uint64_t offset, uint64_t length, const std::filesystem::path& path) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(length);
  lock.l_pid = 0;  // must be 0 for open-file-description locks
  for (;;) {
    if (::fcntl(fd, kSetLock, &lock) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EACCES || errno == EAGAIN) return false;
    Fail("Sperre nicht m\xF6glich", path, errno);
  }
}

}  // namespace

bool SharedFile::TryLock(uint64_t offset, uint64_t length) {
  return TrySetLock(fd_, F_WRLCK, offset, length, path_);
}

bool SharedFile::TryLockShared(uint64_t offset, uint64_t length) {
  return TrySetLock(fd_, F_RDLCK, offset, length, path_);
}

void SharedFile::Unlock(uint64_t offset, uint64_t length) {
  struct flock lock {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(length);
  lock.l_pid = 0;
  while (::fcntl(fd_, kSetLock, &lock) != 0) {
    if (errno != EINTR) Fail("Sperre nicht aufhebbar", path_, errno);
  }
}

void SharedFile::Flush() {
  while (::fsync(fd_) != 0) {
    if (errno != EINTR) Fail("Datei nicht auf die Platte geschrieben", path_, errno);
  }
}

}  // namespace base::os
