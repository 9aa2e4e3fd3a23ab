#pragma once
// A file opened with full sharing, the way the tables of another program that keeps them open must be
// opened: reads and writes at explicit offsets, byte-range locks that the other program respects, and a
// flush that puts the bytes on the disk at once. Never opens exclusively.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace base::os {

// A failed file operation. The message names the file and the system's reason.
class FileError : public std::runtime_error {
 public:
  FileError(const std::string& message, int systemCode)
      : std::runtime_error(message), systemCode_(systemCode) {}
  // errno (POSIX) or GetLastError() (Windows) of the failed call; 0 when the failure had none.
  int SystemCode() const { return systemCode_; }

 private:
  int systemCode_;
};

class SharedFile {
 public:
  enum class Access { Read, ReadWrite };

  SharedFile() = default;
  ~SharedFile();
  SharedFile(SharedFile&& other) noexcept;
  SharedFile& operator=(SharedFile&& other) noexcept;
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;

  // Opens an existing file; other programs may read, write, rename and delete it meanwhile.
  // Throws FileError when the file is missing or cannot be opened.
  static SharedFile Open(const std::filesystem::path& path, Access access);
  // Creates a new file for reading and writing, replacing an existing one (only for files this program
  // owns: new tables, never a live one).
  static SharedFile Create(const std::filesystem::path& path);

  bool IsOpen() const;
  // Closes the file; locks still held are released by the system. Never throws.
  void Close() noexcept;
  const std::filesystem::path& Path() const { return path_; }

  uint64_t Size() const;
  // The whole file in one read (repeated only where the system returns less than asked).
  std::vector<uint8_t> ReadAll() const;
  // Reads up to `buffer.size()` bytes at `offset`; returns how many were read (fewer only at the end of
  // the file).
  size_t ReadAt(uint64_t offset, std::span<uint8_t> buffer) const;
  // Writes all of `bytes` at `offset` or throws.
  void WriteAt(uint64_t offset, std::span<const uint8_t> bytes);
  // Cuts or extends the file to `size` bytes.
  void Truncate(uint64_t size);

  // Takes an exclusive lock on the byte range without waiting. False when another holder has a lock on
  // any of its bytes; throws on other failures. The range may lie beyond the end of the file.
  //
  // POSIX: open-file-description locks (F_OFD_SETLK) where the system has them, so a lock belongs to
  // this open file, conflicts with every other open of the file (also in this process) and is not lost
  // when some other descriptor of the same file is closed; classic fcntl locks (per process) elsewhere.
  // Windows: LockFileEx, which other programs' LockFile calls respect.
  bool TryLock(uint64_t offset, uint64_t length);
  // As TryLock, but shared: any number of shared holders, no exclusive one. Readers of an index take it
  // on the byte a writer locks exclusively, so that they never read pages the writer is rewriting.
  bool TryLockShared(uint64_t offset, uint64_t length);
  void Unlock(uint64_t offset, uint64_t length);

  // Forces written bytes to the disk (fsync / FlushFileBuffers).
  void Flush();

 private:
#ifdef _WIN32
  void* handle_ = nullptr;  // HANDLE; nullptr when closed
#else
  int fd_ = -1;
#endif
  std::filesystem::path path_;
};

// For fault tests: called before every WriteAt of every SharedFile of the process with the file, the
// offset and the bytes. It may throw FileError, as a full disk or a failing drive would, or note what
// is written. Set it only while no other thread writes; an empty function removes it.
using WriteProbe = std::function<void(const std::filesystem::path&, uint64_t, std::span<const uint8_t>)>;
void SetWriteProbe(WriteProbe probe);
namespace detail {
void RunWriteProbe(const std::filesystem::path& path, uint64_t offset, std::span<const uint8_t> bytes);
}

// The entry of `folder` whose name equals `name` ignoring ASCII case (Toris writes upper-case names; a
// case-sensitive file system may hold them in another case). The exact name wins when it exists.
// Nothing when the folder has no such entry or cannot be read.
std::optional<std::filesystem::path> FindFileIgnoreCase(const std::filesystem::path& folder,
                                                        const std::string& name);

}  // namespace base::os
