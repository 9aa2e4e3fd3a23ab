#include "base/os/single_instance.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace base::os {

namespace {

// $XDG_RUNTIME_DIR belongs to the user alone; the shared temporary folder needs the user id in the name.
std::filesystem::path LockFilePath(const std::string& name) {
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  if (runtimeDir != nullptr && runtimeDir[0] == '/') {
    std::error_code ec;
    if (std::filesystem::is_directory(runtimeDir, ec))
      return std::filesystem::path(runtimeDir) / (name + ".lock");
  }
  std::error_code ec;
  std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  return temp / (name + "-" + std::to_string(static_cast<unsigned long>(::getuid())) + ".lock");
}

}  // namespace

SingleInstance::SingleInstance(const std::string& name) {
  const std::filesystem::path path = LockFilePath(name);
  // O_NOFOLLOW: a link planted under our name in a shared folder must not redirect the open.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) return;
  int rc;
  do {
    rc = ::flock(fd_, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    alreadyExisted_ = (errno == EWOULDBLOCK);
    ::close(fd_);
    fd_ = -1;
  }
}

SingleInstance::~SingleInstance() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock; the file stays for the next start
}

}  // namespace base::os
