#pragma once
// Files opened the way Toris's own files must be opened: reading with full sharing, so Toris can
// keep reading, writing and even deleting them while we look.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace base::os {

class SharedReadFile {
 public:
  virtual ~SharedReadFile() = default;
  // Reads up to size bytes; returns the count read (0 at end of file), or nullopt on a read error.
  virtual std::optional<std::size_t> Read(void* buffer, std::size_t size) = 0;
  // Last-write time as seconds since 1970-01-01 00:00 UTC (fraction kept where the system has one).
  virtual std::optional<double> LastWriteUnixUtc() const = 0;
  virtual std::optional<std::int64_t> Size() const = 0;
};

// Null when the file cannot be opened.
std::unique_ptr<SharedReadFile> OpenSharedRead(const std::filesystem::path& path);

class ExclusiveWriteFile {
 public:
  virtual ~ExclusiveWriteFile() = default;
  // Writes all bytes; false on failure.
  virtual bool Write(const void* buffer, std::size_t size) = 0;
  // Flushes and closes; false when that fails.
  virtual bool Close() = 0;
};

// Creates (or truncates) a file for reading and writing without sharing; null on failure.
std::unique_ptr<ExclusiveWriteFile> CreateExclusive(const std::filesystem::path& path);

// File size without opening for content; nullopt when the file does not exist or is no file.
std::optional<std::int64_t> FileSizeOf(const std::filesystem::path& path);

// What the table cache compares of a file, in one look: the answers of FileSizeOf and of
// SharedReadFile::LastWriteUnixUtc. On Windows the time is read through a handle opened with full
// sharing (the directory entry may lag behind a file Toris holds open); elsewhere one stat serves all.
struct FileLook {
  bool exists = false;    // there and no folder
  bool timeRead = false;  // lastWriteUnixUtc holds the file's time
  double lastWriteUnixUtc = 0;
  std::optional<std::int64_t> size;  // as FileSizeOf
};
FileLook LookAtFile(const std::filesystem::path& path);
// The same for a path given as native text (no path object to build).
FileLook LookAtFile(const std::filesystem::path::value_type* nativePath);

}  // namespace base::os
