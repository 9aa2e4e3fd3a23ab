#include "base/un_CopyFile.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "base/xc_core.h"
#include "support/temp_dir.h"

namespace base {
namespace {

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 256) & 0xFF);
  return bytes;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Sets the file's last-write time to `seconds` + `nanoseconds` after 1970-01-01 00:00 UTC.
void SetLastWrite(const std::filesystem::path& path, std::int64_t seconds, long nanoseconds) {
#ifdef _WIN32
  const HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ULARGE_INTEGER ticks{};  // 100-ns steps since 1601-01-01
  ticks.QuadPart = static_cast<ULONGLONG>(seconds) * 10000000ULL + static_cast<ULONGLONG>(nanoseconds / 100) +
                   116444736000000000ULL;
  FILETIME written{ticks.LowPart, ticks.HighPart};
  EXPECT_TRUE(::SetFileTime(file, nullptr, nullptr, &written));
  ::CloseHandle(file);
#else
  struct timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds},
                              {static_cast<time_t>(seconds), nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
#endif
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Serves a byte string and records the size of every read request and answer.
class FakeReader : public os::SharedReadFile {
 public:
  explicit FakeReader(std::string bytes, int failAtRead = -1)
      : bytes_(std::move(bytes)), failAt_(failAtRead) {}
  std::optional<std::size_t> Read(void* buffer, std::size_t size) override {
    requests.push_back(size);
    if (static_cast<int>(requests.size()) == failAt_) return std::nullopt;
    const std::size_t n = std::min(size, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    answers.push_back(n);
    return n;
  }
  std::optional<double> LastWriteUnixUtc() const override { return 0.0; }
  std::optional<std::int64_t> Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  std::vector<std::size_t> requests;
  std::vector<std::size_t> answers;

 private:
  std::string bytes_;
  std::size_t position_ = 0;
  int failAt_;
};

class FakeWriter : public os::ExclusiveWriteFile {
 public:
  explicit FakeWriter(bool failing = false) : failing_(failing) {}
  bool Write(const void* buffer, std::size_t size) override {
    if (failing_) return false;
    written.append(static_cast<const char*>(buffer), size);
    ++writes;
    return true;
  }
  bool Close() override { return true; }
  std::string written;
  int writes = 0;

 private:
  bool failing_;
};

TEST(CopyTableFileTest, ExactMultipleOfTheBlockEndsWithAnEmptyRead) {
  FakeReader reader(Pattern(16384));
  FakeWriter writer;
  EXPECT_TRUE(CopyBlocks(reader, writer));
  EXPECT_EQ(reader.requests, (std::vector<std::size_t>{8192, 8192, 8192}));
  EXPECT_EQ(reader.answers, (std::vector<std::size_t>{8192, 8192, 0}));
  EXPECT_EQ(writer.writes, 2);  // nothing written for the empty read
  EXPECT_EQ(writer.written, Pattern(16384));
}

TEST(CopyTableFileTest, StopsAfterTheFirstShortBlock) {
  FakeReader reader(Pattern(10000));
  FakeWriter writer;
  EXPECT_TRUE(CopyBlocks(reader, writer));
  EXPECT_EQ(reader.answers, (std::vector<std::size_t>{8192, 1808}));
  EXPECT_EQ(writer.written, Pattern(10000));
}

TEST(CopyTableFileTest, ReadAndWriteFailures) {
  FakeReader failingReader(Pattern(20000), 2);
  FakeWriter writer;
  EXPECT_FALSE(CopyBlocks(failingReader, writer));

  FakeReader reader(Pattern(100));
  FakeWriter failingWriter(true);
  EXPECT_THROW(CopyBlocks(reader, failingWriter), std::runtime_error);
}

TEST(CopyTableFileTest, CopiesFilesByteForByte) {
  testsupport::TempDir dir;
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{8191}, std::size_t{8192},
                           std::size_t{16384}, std::size_t{100000}}) {
    const auto source = dir / ("src" + std::to_string(size) + ".dbf");
    const auto destination = dir / ("dst" + std::to_string(size) + ".dbf");
    WriteFile(source, Pattern(size));
    ASSERT_TRUE(CopyTableFile(source, destination)) << size;
    EXPECT_EQ(ReadFile(destination), Pattern(size)) << size;
  }
}

TEST(CopyTableFileTest, ReplacesALongerDestination) {
  testsupport::TempDir dir;
  WriteFile(dir / "PR.DBF", "new");
  WriteFile(dir / "copy.dbf", Pattern(50000));
  ASSERT_TRUE(CopyTableFile(dir / "PR.DBF", dir / "copy.dbf"));
  EXPECT_EQ(ReadFile(dir / "copy.dbf"), "new");
}

TEST(CopyTableFileTest, MissingSourceFailsWithoutTouchingTheDestination) {
  testsupport::TempDir dir;
  EXPECT_FALSE(CopyTableFile(dir / "missing.dbf", dir / "copy.dbf"));
  EXPECT_FALSE(std::filesystem::exists(dir / "copy.dbf"));
  EXPECT_FALSE(CopyTableFile(dir.Path(), dir / "copy.dbf"));  // a folder is no table
}

TEST(CopyTableFileTest, DestinationThatCannotBeCreatedRaises) {
  testsupport::TempDir dir;
  WriteFile(dir / "VA.DBF", "x");
  try {
    CopyTableFile(dir / "VA.DBF", dir / "no-such-folder" / "VA.DBF");
    FAIL() << "expected an error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Error: Can't create file!");
  }
}

TEST(FileHelpersTest, FileSize) {
  testsupport::TempDir dir;
  EXPECT_EQ(FileSize(dir / "missing.dbf"), 0);
  EXPECT_EQ(FileSize(dir.Path()), 0);
  WriteFile(dir / "t.dbf", Pattern(12345));
  EXPECT_EQ(FileSize(dir / "t.dbf"), 12345);
  WriteFile(dir / "empty.dbf", "");
  EXPECT_EQ(FileSize(dir / "empty.dbf"), 0);
}

TEST(FileHelpersTest, FileDateIsLocalTimeInTwoSecondSteps) {
  testsupport::TempDir dir;
  const auto path = dir / "NOTIFY.DBF";
  WriteFile(path, "x");
  for (const std::int64_t stamp : {std::int64_t{1715956215}, std::int64_t{1715956214}}) {
    SetLastWrite(path, stamp, 700000000);
    EXPECT_DOUBLE_EQ(FileDate(path), LocalDateTimeFromUnixUtc(1715956214)) << stamp;
  }
}

TEST(FileHelpersTest, FileDateOfAMissingFileIsNow) {
  testsupport::TempDir dir;
  const DateTime before = Now();
  const DateTime stamp = FileDate(dir / "missing.dbf");
  const DateTime after = Now();
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
}

}  // namespace
}  // namespace base
