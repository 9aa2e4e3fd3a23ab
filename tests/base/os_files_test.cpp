#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "base/os/files.h"
#include "base/os/single_instance.h"
#include "support/temp_dir.h"

namespace base::os {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(RenameNoReplace, RenamesButNeverOverwrites) {
  testsupport::TempDir dir;
  std::ofstream(dir / "12_1.tmp") << "new job";
  std::ofstream(dir / "7.job") << "waiting job";

  EXPECT_FALSE(RenameNoReplace(dir / "12_1.tmp", dir / "7.job"));
  EXPECT_EQ(ReadFile(dir / "7.job"), "waiting job");
  EXPECT_EQ(ReadFile(dir / "12_1.tmp"), "new job");

  EXPECT_TRUE(RenameNoReplace(dir / "12_1.tmp", dir / "12_1.job"));
  EXPECT_FALSE(fs::exists(dir / "12_1.tmp"));
  EXPECT_EQ(ReadFile(dir / "12_1.job"), "new job");

  EXPECT_FALSE(RenameNoReplace(dir / "missing.tmp", dir / "missing.job"));
  EXPECT_FALSE(fs::exists(dir / "missing.job"));
}

TEST(ExecutablePath, IsTheRunningTestProgram) {
  const fs::path exe = ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_TRUE(exe.is_absolute());
  EXPECT_TRUE(fs::is_regular_file(exe));
  EXPECT_EQ(exe.stem(), "test_base");
  EXPECT_EQ(ExecutableFolder(), exe.parent_path());
}

TEST(DeleteFiles, ByExtensionIgnoringCaseAndOnlyFiles) {
  testsupport::TempDir dir;
  for (const char* name : {"a.dbf", "B.DBF", "c.Dbf", "d.dbf.old", "e.cdx", "dbf"})
    std::ofstream(dir / name) << "x";
  fs::create_directories(dir / "sub.dbf");
  std::ofstream(dir / "sub.dbf" / "inner.dbf") << "x";

  EXPECT_EQ(DeleteFilesWithExtension(dir.Path(), ".DBF"), 3);
  EXPECT_TRUE(fs::exists(dir / "d.dbf.old"));
  EXPECT_TRUE(fs::exists(dir / "e.cdx"));
  EXPECT_TRUE(fs::exists(dir / "dbf"));
  EXPECT_TRUE(fs::exists(dir / "sub.dbf" / "inner.dbf"));

  EXPECT_EQ(DeleteAllFiles(dir.Path()), 3);
  EXPECT_TRUE(fs::exists(dir / "sub.dbf" / "inner.dbf"));
  EXPECT_EQ(DeleteAllFiles(dir / "missing"), 0);
}

TEST(SingleInstance, SecondLockOfTheSameNameSeesTheFirstUntilItIsReleased) {
#ifndef _WIN32
  testsupport::TempDir runtime;
  ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
#endif
  {
    const SingleInstance first("StrelioLockTest");
    EXPECT_FALSE(first.AlreadyExisted());
    const SingleInstance second("StrelioLockTest");
    EXPECT_TRUE(second.AlreadyExisted());
    const SingleInstance other("StrelioOtherName");
    EXPECT_FALSE(other.AlreadyExisted());
  }
  const SingleInstance again("StrelioLockTest");
  EXPECT_FALSE(again.AlreadyExisted());
#ifndef _WIN32
  ::unsetenv("XDG_RUNTIME_DIR");
#endif
}

}  // namespace
}  // namespace base::os
