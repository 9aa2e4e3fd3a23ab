// The record-change maintenance on a file: the index lock is held from Prepare to Commit, nothing is
// written before Commit, a refusal or an abandoned update leaves the file as it was.

#include <gtest/gtest.h>

#include "base/os/shared_file.h"
#include "cdx_test_util.h"
#include "support/temp_dir.h"
#include "toris/dbf/cdx_index.h"

namespace {

using namespace toris::dbf;
using base::os::SharedFile;
using cdxtest::FixturePath;

constexpr uint64_t kLockOffset = 0x7FFFFFFE;

struct Copy {
  testsupport::TempDir dir;
  cdxtest::Table table = cdxtest::LoadTable(FixturePath("791841011VAPR.DBF"));
  std::filesystem::path cdx = dir / "791841011VAPR.CDX";
  std::vector<uint8_t> original = cdxtest::ReadFile(FixturePath("791841011VAPR.CDX"));

  Copy() { cdxtest::WriteFile(cdx, original); }

  bool LockIsFree() {
    SharedFile other = SharedFile::Open(cdx, SharedFile::Access::ReadWrite);
    const bool free = other.TryLock(kLockOffset, 1);
    if (free) other.Unlock(kLockOffset, 1);
    return free;
  }
};

TEST(CdxPending, CommitWritesWhatThePlanComputedUnderTheLock) {
  Copy copy;
  const std::vector<uint8_t> before = copy.table.records[4];
  copy.table.Set(5, "KOPFNR", "0999");
  copy.table.Set(5, "PSTARTNAM", "ZZORRO");
  const std::vector<uint8_t> after = copy.table.records[4];
  std::vector<uint8_t> expected = copy.original;
  ApplyCdxUpdateInMemory(expected, "791841011VAPR.CDX", copy.table.layout, 5, before, after);

  std::unique_ptr<CdxPendingUpdate> pending = PrepareCdxUpdate(copy.cdx, copy.table.layout, 5, before, after);
  EXPECT_TRUE(pending->HasChanges());
  EXPECT_FALSE(copy.LockIsFree());
  EXPECT_EQ(cdxtest::ReadFile(copy.cdx), copy.original);  // nothing before Commit
  pending->Commit();
  EXPECT_TRUE(copy.LockIsFree());
  EXPECT_EQ(cdxtest::ReadFile(copy.cdx), expected);
  pending->Commit();  // a second Commit writes nothing more
  EXPECT_EQ(cdxtest::ReadFile(copy.cdx), expected);

  const std::vector<RecordBytes> records = copy.table.Spans();
  EXPECT_TRUE(CheckCdx(copy.cdx, copy.table.layout, records).ok);
}

TEST(CdxPending, AbandonedOrRefusedUpdatesLeaveTheFileAndReleaseTheLock) {
  Copy copy;
  const std::vector<uint8_t> before = copy.table.records[4];
  copy.table.Set(5, "KOPFNR", "0999");
  {
    auto pending = PrepareCdxUpdate(copy.cdx, copy.table.layout, 5, before, copy.table.records[4]);
    EXPECT_FALSE(copy.LockIsFree());
  }
  EXPECT_TRUE(copy.LockIsFree());
  EXPECT_EQ(cdxtest::ReadFile(copy.cdx), copy.original);

  // The record on disk is not what the index holds: refused, lock released.
  EXPECT_THROW(PrepareCdxUpdate(copy.cdx, copy.table.layout, 5, copy.table.records[4], before), DbfError);
  EXPECT_TRUE(copy.LockIsFree());
  EXPECT_EQ(cdxtest::ReadFile(copy.cdx), copy.original);

  EXPECT_THROW(PrepareCdxUpdate(copy.dir / "FEHLT.CDX", copy.table.layout, 5, before, before), DbfError);
}

TEST(CdxPending, AnIndexLockedByAnotherProgramIsNotWritten) {
  Copy copy;
  SharedFile toris = SharedFile::Open(copy.cdx, SharedFile::Access::ReadWrite);
  ASSERT_TRUE(toris.TryLock(kLockOffset, 1));
  const std::vector<uint8_t> before = copy.table.records[4];
  copy.table.Set(5, "KOPFNR", "0999");
  try {
    PrepareCdxUpdate(copy.cdx, copy.table.layout, 5, before, copy.table.records[4]);
    ADD_FAILURE() << "no error";
  } catch (const DbfError& e) {
    EXPECT_NE(std::string(e.what()).find("gesperrt"), std::string::npos) << e.what();
  }
  EXPECT_EQ(cdxtest::ReadFile(copy.cdx), copy.original);
}

}  // namespace
