// Files opened with full sharing: positional reads and writes, byte-range locks that conflict across
// opens and processes, and finding Toris's upper-case names on a case-sensitive file system.

#include "base/os/shared_file.h"

#ifdef _WIN32
#include "support/child_process.h"
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace base::os {
namespace {

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(SharedFile, ReadsAndWritesAtOffsets) {
  testsupport::TempDir dir;
  WriteText(dir / "A.DBF", "0123456789");
  SharedFile file = SharedFile::Open(dir / "A.DBF", SharedFile::Access::ReadWrite);
  EXPECT_EQ(file.Size(), 10u);
  const std::vector<uint8_t> all = file.ReadAll();
  EXPECT_EQ(std::string(all.begin(), all.end()), "0123456789");
  const uint8_t patch[] = {'x', 'y'};
  file.WriteAt(3, patch);
  file.Flush();
  uint8_t buffer[8];
  EXPECT_EQ(file.ReadAt(2, buffer), 8u);
  EXPECT_EQ(std::string(buffer, buffer + 8), "2xy56789");
  EXPECT_EQ(file.ReadAt(8, buffer), 2u);  // short only at the end
  EXPECT_EQ(file.ReadAt(50, buffer), 0u);

  // Another open of the same file, also read-write, sees the change at once.
  SharedFile other = SharedFile::Open(dir / "A.DBF", SharedFile::Access::Read);
  const std::vector<uint8_t> seen = other.ReadAll();
  EXPECT_EQ(std::string(seen.begin(), seen.end()), "012xy56789");

  SharedFile moved = std::move(file);
  EXPECT_TRUE(moved.IsOpen());
  EXPECT_FALSE(file.IsOpen());  // NOLINT(bugprone-use-after-move): the moved-from state is defined
}

TEST(SharedFile, MissingFileIsAFileErrorNamingIt) {
  testsupport::TempDir dir;
  try {
    SharedFile::Open(dir / "NOSUCH.DBF", SharedFile::Access::Read);
    ADD_FAILURE();
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("NOSUCH.DBF"), std::string::npos);
    EXPECT_NE(e.SystemCode(), 0);
  }
}

TEST(SharedFile, LocksConflictAcrossOpensAndProcesses) {
  testsupport::TempDir dir;
  WriteText(dir / "L.DBF", "data");
  SharedFile first = SharedFile::Open(dir / "L.DBF", SharedFile::Access::ReadWrite);
  SharedFile second = SharedFile::Open(dir / "L.DBF", SharedFile::Access::ReadWrite);
  const uint64_t lockByte = 0x7FFFFFFEu - 5;  // far beyond the end of the file
  ASSERT_TRUE(first.TryLock(lockByte, 1));
  EXPECT_FALSE(second.TryLock(lockByte, 1));
  EXPECT_TRUE(second.TryLock(lockByte - 1, 1));

  // Closing some other descriptor of the file does not drop the lock.
  SharedFile::Open(dir / "L.DBF", SharedFile::Access::Read).Close();
#ifdef _WIN32
  EXPECT_EQ(testsupport::RunToEnd(testsupport::OsProbePath(),
                                  {L"lock", (dir / "L.DBF").wstring(), std::to_wstring(lockByte)}),
            1u)
      << "another process took the locked byte";
  EXPECT_EQ(testsupport::RunToEnd(testsupport::OsProbePath(),
                                  {L"lock", (dir / "L.DBF").wstring(), std::to_wstring(lockByte + 1)}),
            0u);
#else
  const pid_t child = fork();
  if (child == 0) {
    const int fd = ::open((dir / "L.DBF").c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(lockByte);
    lock.l_len = 1;
    _exit(::fcntl(fd, F_SETLK, &lock) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 1) << "another process took the locked byte";
#endif

  first.Unlock(lockByte, 1);
  EXPECT_TRUE(second.TryLock(lockByte, 1));
  second.Unlock(lockByte, 1);
  second.Unlock(lockByte - 1, 1);
}

// Readers share the lock byte among themselves; a writer gets it only when no reader holds it, and
// no reader gets it while a writer does.
TEST(SharedFile, SharedLocksExcludeOnlyExclusiveOnes) {
  testsupport::TempDir dir;
  WriteText(dir / "I.CDX", "index");
  SharedFile reader1 = SharedFile::Open(dir / "I.CDX", SharedFile::Access::Read);
  SharedFile reader2 = SharedFile::Open(dir / "I.CDX", SharedFile::Access::Read);
  SharedFile writer = SharedFile::Open(dir / "I.CDX", SharedFile::Access::ReadWrite);
  const uint64_t lockByte = 0x7FFFFFFEu;
  ASSERT_TRUE(reader1.TryLockShared(lockByte, 1));
  EXPECT_TRUE(reader2.TryLockShared(lockByte, 1));
  EXPECT_FALSE(writer.TryLock(lockByte, 1));
  reader1.Unlock(lockByte, 1);
  EXPECT_FALSE(writer.TryLock(lockByte, 1));
  reader2.Unlock(lockByte, 1);
  ASSERT_TRUE(writer.TryLock(lockByte, 1));
  EXPECT_FALSE(reader1.TryLockShared(lockByte, 1));
  writer.Unlock(lockByte, 1);
  EXPECT_TRUE(reader1.TryLockShared(lockByte, 1));
  reader1.Unlock(lockByte, 1);
}

TEST(SharedFile, FindsNamesIgnoringCase) {
  testsupport::TempDir dir;
  WriteText(dir / "791841011VAPR.DBF", "x");
  WriteText(dir / "exact.dbf", "x");
#ifdef _WIN32
  // The file system itself ignores case: the name as asked already names the file.
  const auto found = FindFileIgnoreCase(dir.Path(), "791841011vapr.dbf");
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(std::filesystem::equivalent(*found, dir / "791841011VAPR.DBF"));
#else
  EXPECT_EQ(FindFileIgnoreCase(dir.Path(), "791841011vapr.dbf"), dir / "791841011VAPR.DBF");
#endif
  EXPECT_EQ(FindFileIgnoreCase(dir.Path(), "exact.dbf"), dir / "exact.dbf");
  EXPECT_FALSE(FindFileIgnoreCase(dir.Path(), "791841011VAPR.CDX").has_value());
  EXPECT_FALSE(FindFileIgnoreCase(dir / "nosuchfolder", "A.DBF").has_value());
}

TEST(SharedFile, CreateMakesANewEmptyFile) {
  testsupport::TempDir dir;
  SharedFile file = SharedFile::Create(dir / "NEW.DBF");
  const uint8_t bytes[] = {1, 2, 3};
  file.WriteAt(0, bytes);
  EXPECT_EQ(file.Size(), 3u);
  file.Truncate(1);
  EXPECT_EQ(file.Size(), 1u);
}

}  // namespace
}  // namespace base::os
