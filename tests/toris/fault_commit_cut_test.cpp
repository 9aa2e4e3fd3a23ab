// A write into a live Toris table cut off at every step of its commit: the record written but not its
// index, index pages half written, the header date missing; once with the program dying there (what the
// disk then holds is replayed from the writes of a complete run) and once with the disk refusing that
// write. The next open or write must notice a table and index that disagree, say so in German and never
// build another write on them; a cut that left them in agreement must not stop the next write.

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "base/os/shared_file.h"
#include "support/temp_dir.h"
#include "toris/dbf/cdx_index.h"
#include "toris/dbf/dbf_table.h"

namespace toris::dbf {
namespace {

namespace fs = std::filesystem;

const fs::path kCdxDir = fs::path(BRANTEL_FIXTURES_DIR) / "cdx";
const std::string kVapr = "791841011VAPR.DBF";
const std::string kVaprCdx = "791841011VAPR.CDX";

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void CopyTables(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const std::string& name : {kVapr, kVaprCdx}) {
    fs::copy_file(from / name, to / name, fs::copy_options::overwrite_existing);
    fs::permissions(to / name, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  }
}

struct FileWrite {
  fs::path path;
  uint64_t offset = 0;
  std::vector<uint8_t> bytes;
};

// Removes the probe however the test leaves.
struct ProbeGuard {
  explicit ProbeGuard(base::os::WriteProbe probe) { base::os::SetWriteProbe(std::move(probe)); }
  ~ProbeGuard() { base::os::SetWriteProbe({}); }
};

DbfOpenOptions WithIndex() {
  DbfOpenOptions options;
  options.indexFile = kVaprCdx;
  options.lockWaitMilliseconds = 100;
  return options;
}

// The online entry of a horse into start place 12 (a withdrawn place): head number, horse and start name
// change, so every tag over them changes too.
void EnterHorse(DbfTable& table) {
  table.GoTo(12);
  table.Edit();
  table.SetFieldText("KOPFNR", "0001");
  table.SetFieldText("PFNAM", "ZZ CUT HORSE");
  table.SetFieldText("PSTARTNAM", "AZZ CUT HORSE");
  table.SetFieldText("SBEREIT", "\x11");
  table.Post();
}

// The next write, into another start place.
void NextWrite(DbfTable& table) {
  table.GoTo(30);
  table.Edit();
  table.SetFieldText("KOPFNR", "0002");
  table.SetFieldText("PFNAM", "AA NEXT HORSE");
  table.Post();
}

bool TableAndIndexAgree(const fs::path& folder) {
  DbfTable table;
  table.Open(folder, kVapr);  // without the index: the records as they are
  std::vector<std::vector<uint8_t>> copies;
  std::vector<RecordBytes> records;
  for (uint32_t recno = 1; recno <= table.RecordCount(); ++recno) {
    table.GoTo(recno);
    const RecordBytes record = table.CurrentRecord();
    copies.emplace_back(record.begin(), record.end());
  }
  for (const auto& copy : copies) records.emplace_back(copy);
  try {
    return CheckCdx(folder / kVaprCdx, table.Layout(), records).ok;
  } catch (const DbfError&) {
    return false;
  }
}

// After a cut: the next open and the next write either go through on agreeing files or stop with a
// German error and leave both files as they are. Returns the error the operator would see, empty when
// the write went through.
std::string NextOpenAndWrite(const fs::path& folder) {
  const bool agree = TableAndIndexAgree(folder);
  const std::vector<uint8_t> dbf = ReadBytes(folder / kVapr);
  const std::vector<uint8_t> cdx = ReadBytes(folder / kVaprCdx);
  std::string error;
  try {
    DbfTable table;
    table.Open(folder, kVapr, WithIndex());
    NextWrite(table);
  } catch (const DbfError& e) {
    error = e.what();
  }
  if (agree) {
    EXPECT_EQ(error, "");
    EXPECT_TRUE(TableAndIndexAgree(folder));
  } else {
    EXPECT_NE(error, "");
    EXPECT_NE(error.find("791841011VAPR"), std::string::npos) << error;
    EXPECT_EQ(ReadBytes(folder / kVapr), dbf) << error;
    EXPECT_EQ(ReadBytes(folder / kVaprCdx), cdx) << error;
  }
  return error;
}

class FaultCommitCutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CopyTables(kCdxDir, temp_ / "original");
    // One complete write, every file write noted in order.
    CopyTables(temp_ / "original", temp_ / "complete");
    {
      ProbeGuard probe([this](const fs::path& path, uint64_t offset, std::span<const uint8_t> bytes) {
        writes_.push_back({path.filename(), offset, {bytes.begin(), bytes.end()}});
      });
      DbfTable table;
      table.Open(temp_ / "complete", kVapr, WithIndex());
      EnterHorse(table);
    }
    ASSERT_TRUE(TableAndIndexAgree(temp_ / "complete"));
    // The record, at least one index page, the header's date.
    ASSERT_GE(writes_.size(), 3u);
    ASSERT_EQ(writes_.front().path, kVapr);
    ASSERT_EQ(writes_[1].path, kVaprCdx);
  }

  testsupport::TempDir temp_;
  std::vector<FileWrite> writes_;
};

TEST_F(FaultCommitCutTest, DyingAtAnyStepIsNoticedAndNothingIsBuiltOnIt) {
  int refused = 0;
  // Cut `done` writes in, the next one written for `part` of its bytes (0: not at all; half: a page
  // half on the disk).
  for (size_t done = 0; done <= writes_.size(); ++done) {
    for (const bool half : {false, true}) {
      if (half && done == writes_.size()) continue;
      SCOPED_TRACE("cut after " + std::to_string(done) + " writes" + (half ? " and half of the next" : ""));
      const fs::path folder = temp_ / ("cut" + std::to_string(done) + (half ? "h" : ""));
      CopyTables(temp_ / "original", folder);
      for (size_t i = 0; i <= done && i < writes_.size(); ++i) {
        const FileWrite& write = writes_[i];
        const size_t length = i < done ? write.bytes.size() : (half ? write.bytes.size() / 2 : 0);
        if (length == 0) continue;
        base::os::SharedFile file =
            base::os::SharedFile::Open(folder / write.path, base::os::SharedFile::Access::ReadWrite);
        file.WriteAt(write.offset, std::span<const uint8_t>(write.bytes.data(), length));
      }
      if (!NextOpenAndWrite(folder).empty()) ++refused;
    }
  }
  EXPECT_GT(refused, 0);
}

TEST_F(FaultCommitCutTest, TheRecordWithoutItsIndexStopsTheNextWriteInGerman) {
  const fs::path folder = temp_ / "record-only";
  CopyTables(temp_ / "original", folder);
  {
    base::os::SharedFile file =
        base::os::SharedFile::Open(folder / kVapr, base::os::SharedFile::Access::ReadWrite);
    file.WriteAt(writes_[0].offset, writes_[0].bytes);
  }
  EXPECT_EQ(
      NextOpenAndWrite(folder),
      "791841011VAPR.DBF: Tabelle und Indexdatei 791841011VAPR.CDX passen nicht zusammen (Tag STARTFOLGE: "
      "die Schl\xFCssel passen nicht zu den Datens\xE4tzen); nichts geschrieben. Bitte die Tabelle in "
      "Toris reindizieren");
}

TEST_F(FaultCommitCutTest, AWriteTheDiskRefusesLeavesNothingToBuildOn) {
  for (size_t failing = 0; failing < writes_.size(); ++failing) {
    SCOPED_TRACE("write " + std::to_string(failing) + " refused");
    const fs::path folder = temp_ / ("full" + std::to_string(failing));
    CopyTables(temp_ / "original", folder);
    std::string error;
    {
      size_t count = 0;
      ProbeGuard probe([&](const fs::path& path, uint64_t, std::span<const uint8_t>) {
        if (count++ == failing) throw base::os::FileError("Schreibfehler: " + path.string(), ENOSPC);
      });
      try {
        DbfTable table;
        table.Open(folder, kVapr, WithIndex());
        EnterHorse(table);
      } catch (const DbfError& e) {
        error = e.what();
      }
    }
    // The header's date is the only write whose failure loses nothing.
    if (writes_[failing].path == kVapr && writes_[failing].offset == 1) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find("791841011VAPR"), std::string::npos) << error;
    }
    NextOpenAndWrite(folder);
  }
}

}  // namespace
}  // namespace toris::dbf
