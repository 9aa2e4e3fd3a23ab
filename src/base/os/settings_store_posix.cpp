// The settings store off Windows: the settings file store (settings_store_file.cpp) in the user's
// configuration folder. The file holds the service password, so it is created owner-only (0600) and always
// replaced by rename, never rewritten in place.

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/os/settings_file_io.h"

namespace base::os {
namespace {

namespace fs = std::filesystem;

std::string ErrnoText() {
  return std::strerror(errno);
}

}  // namespace

std::optional<std::string> ReadSettingsFile(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw SettingsError("Die Einstellungsdatei \"" + file.string() +
                        "\" kann nicht gelesen werden: " + ErrnoText());
  }
  std::string bytes;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::string why = ErrnoText();
      ::close(fd);
      throw SettingsError("Die Einstellungsdatei \"" + file.string() +
                          "\" kann nicht gelesen werden: " + why);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

void EnsureSettingsFolder(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return;
  if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), ec);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    throw SettingsError("Der Ordner \"" + folder.string() + "\" kann nicht angelegt werden: " + ErrnoText());
  }
}

void ReplaceSettingsFile(const fs::path& file, const std::string& content) {
  std::string pattern = file.string() + ".XXXXXX";
  const int fd = ::mkstemp(pattern.data());  // mode 0600
  if (fd < 0) {
    throw SettingsError("Die Einstellungsdatei \"" + file.string() +
                        "\" kann nicht geschrieben werden: " + ErrnoText());
  }
  bool ok = ::fchmod(fd, 0600) == 0;
  size_t done = 0;
  while (ok && done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  const std::string reason = ok ? std::string() : ErrnoText();
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(pattern.c_str(), file.c_str()) != 0) ok = false;
  if (!ok) {
    const std::string why = reason.empty() ? ErrnoText() : reason;
    ::unlink(pattern.c_str());
    throw SettingsError("Die Einstellungsdatei \"" + file.string() +
                        "\" kann nicht geschrieben werden: " + why);
  }
  const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

SettingsFileLock::SettingsFileLock(const fs::path& file) {
  EnsureSettingsFolder(file.parent_path());
  const std::string lockName = file.string() + ".lock";
  fd_ = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    throw SettingsError("Die Sperrdatei \"" + lockName + "\" kann nicht angelegt werden: " + ErrnoText());
  }
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(fd_);
      throw SettingsError("Die Sperrdatei \"" + lockName + "\" kann nicht gesperrt werden: " + ErrnoText());
    }
  }
}

SettingsFileLock::~SettingsFileLock() {
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
}

fs::path DefaultSettingsFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return fs::path(xdg) / "brantel";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return fs::path(home) / ".config" / "brantel";
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return fs::path(entry->pw_dir) / ".config" / "brantel";
  }
  throw SettingsError("Der Ordner f\xFCr die Einstellungen kann nicht bestimmt werden.");
}

std::unique_ptr<SettingsStore> OpenSettingsStore() {
  return OpenSettingsFileStore(DefaultSettingsFolder);
}

}  // namespace base::os
