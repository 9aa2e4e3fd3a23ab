#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/os/file_access.h"

namespace base::os {
namespace {

// POSIX has no share modes: an ordinary read-only descriptor never keeps another program out.
class PosixReadFile final : public SharedReadFile {
 public:
  explicit PosixReadFile(int fd) : fd_(fd) {}
  ~PosixReadFile() override { ::close(fd_); }
  PosixReadFile(const PosixReadFile&) = delete;
  PosixReadFile& operator=(const PosixReadFile&) = delete;

  std::optional<std::size_t> Read(void* buffer, std::size_t size) override {
    // Fills the buffer unless the end of the file comes first, so a short count means the end.
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::read(fd_, bytes + done, size - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::nullopt;
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  std::optional<double> LastWriteUnixUtc() const override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return std::nullopt;
    return static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
  }

  std::optional<std::int64_t> Size() const override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return std::nullopt;
    return static_cast<std::int64_t>(info.st_size);
  }

 private:
  int fd_;
};

class PosixWriteFile final : public ExclusiveWriteFile {
 public:
  explicit PosixWriteFile(int fd) : fd_(fd) {}
  ~PosixWriteFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixWriteFile(const PosixWriteFile&) = delete;
  PosixWriteFile& operator=(const PosixWriteFile&) = delete;

  bool Write(const void* buffer, std::size_t size) override {
    const auto* bytes = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(fd_, bytes + done, size - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  bool Close() override {
    if (fd_ < 0) return true;
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0;
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<SharedReadFile> OpenSharedRead(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixReadFile>(fd);
}

std::unique_ptr<ExclusiveWriteFile> CreateExclusive(const std::filesystem::path& path) {
  // Sharing cannot be refused here; the cache folder belongs to this program alone.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixWriteFile>(fd);
}

std::optional<std::int64_t> FileSizeOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::int64_t>(info.st_size);
}

FileLook LookAtFile(const std::filesystem::path& path) {
  return LookAtFile(path.c_str());
}

FileLook LookAtFile(const std::filesystem::path::value_type* nativePath) {
  FileLook look;
  struct stat info {};
  if (::stat(nativePath, &info) != 0 || S_ISDIR(info.st_mode)) return look;
  look.exists = true;
  // Only a regular file has a time and size of its own (OpenSharedRead refuses every other kind).
  if (!S_ISREG(info.st_mode)) return look;
  look.timeRead = true;
  look.lastWriteUnixUtc =
      static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
  look.size = static_cast<std::int64_t>(info.st_size);
  return look;
}

}  // namespace base::os
