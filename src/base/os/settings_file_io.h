#pragma once
// File access of the settings file store (settings_store_file.cpp), in one form per system.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/os/settings_store.h"

namespace base::os {

// The file's bytes; nothing when it does not exist. SettingsError when it cannot be read.
std::optional<std::string> ReadSettingsFile(const std::filesystem::path& file);

// Creates the folder, with its parents, when it is missing (owner-only where the system has modes).
void EnsureSettingsFolder(const std::filesystem::path& folder);

// Writes `content` beside the file under a temporary name and renames it over the file, so a reader never
// sees half a file and a crash never leaves an empty one. SettingsError when that fails.
void ReplaceSettingsFile(const std::filesystem::path& file, const std::string& content);

// Serialises read-modify-write between instances of the program ("/m") on one file: an exclusive lock on
// the file named like it with ".lock" appended, held while the object lives.
class SettingsFileLock {
 public:
  explicit SettingsFileLock(const std::filesystem::path& file);
  ~SettingsFileLock();
  SettingsFileLock(const SettingsFileLock&) = delete;
  SettingsFileLock& operator=(const SettingsFileLock&) = delete;

 private:
#ifdef _WIN32
  void* handle_ = nullptr;  // HANDLE
#else
  int fd_ = -1;
#endif
};

// The file store over the folder that `folder` names at each opening; the local machine is read-only.
std::unique_ptr<SettingsStore> OpenSettingsFileStore(std::function<std::filesystem::path()> folder);

}  // namespace base::os
