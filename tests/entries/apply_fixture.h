#pragma once
// What the tests of the accept operations share: a writable copy of the xBase fixture show
// (791841011), the context pointing at it, a scripted service, and looks at the tables before and
// after (whole records, every byte, each CDX tag against a rebuild).

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/xc_core.h"
#include "entries/entry_answer.h"
#include "support/fake_http_client.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"
#include "toris/competition_grid.h"
#include "toris/dbf/cdx_index.h"
#include "toris/dbf/dbf_table.h"

namespace entries::testing {

namespace fs = std::filesystem;

inline const std::string kVnr = "791841011";

inline std::vector<uint8_t> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A text in the OEM code page, as Toris stores it.
inline std::string Oem(std::string text) {
  base::AnsiToOemInPlace(text);
  return text;
}

inline toris::GridRow GridRowOf(const std::string& key, const std::string& startLetter) {
  toris::GridRow row;
  row.cells[toris::kKeyColumn] = key;
  row.cells[toris::kStartLetterColumn] = startLetter;
  return row;
}

class FixtureShow : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& entry : fs::directory_iterator(fs::path(BRANTEL_FIXTURES_DIR) / "cdx")) {
      const fs::path target = dir_.Path() / entry.path().filename();
      fs::copy_file(entry.path(), target);
      fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    }
    // The fixture's start letters: M for competition 1, none for 2, D for 3, K for driving 4.
    grid_.rows = {GridRowOf("1", "M"),   GridRowOf("2", ""),    GridRowOf("3/1", "D"),
                  GridRowOf("3/2", "D"), GridRowOf("4/1", "K"), GridRowOf("4/2", "K")};
    service_.Reply(kExecuteScript, std::string("ok"));
  }

  EntriesApplyContext Context() {
    EntriesApplyContext context;
    context.host = &host_;
    context.newClient = service_.Factory();
    context.apiHost = "127.0.0.1:8085";
    context.accessToken = "0123456789abcdef0123456789abcdef01234567";
    context.vnr = kVnr;
    context.projectId = "P7";
    context.startSetToris = true;
    context.torisDataFolder = dir_.Path();
    context.grid = &grid_;
    context.lockWaitMilliseconds = 200;
    return context;
  }

  fs::path TablePath(const std::string& table) const { return dir_.Path() / (kVnr + table + ".DBF"); }
  fs::path IndexPath(const std::string& table) const { return dir_.Path() / (kVnr + table + ".CDX"); }

  toris::dbf::DbfTable Open(const std::string& table) const {
    toris::dbf::DbfTable result;
    result.Open(dir_.Path(), kVnr + table + ".DBF");
    return result;
  }

  // Every record's bytes, deletion mark first, in physical order.
  std::vector<std::string> Records(const std::string& table) const {
    toris::dbf::DbfTable t = Open(table);
    std::vector<std::string> records;
    for (uint32_t recno = 1; recno <= t.RecordCount(); ++recno) {
      t.GoTo(recno);
      const auto bytes = t.CurrentRecord();
      records.emplace_back(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    return records;
  }

  // The physical number of the first record (deleted ones included) that `matches` accepts; 0: none.
  uint32_t FindRecord(const std::string& table,
                      const std::function<bool(const toris::dbf::DbfTable&)>& matches) {
    toris::dbf::DbfTable t = Open(table);
    for (uint32_t recno = 1; recno <= t.RecordCount(); ++recno) {
      t.GoTo(recno);
      if (!t.IsDeleted() && matches(t)) return recno;
    }
    return 0;
  }

  // Prepares a case through the engine's own index-keeping write.
  void SetFields(const std::string& table, uint32_t recno, const std::map<std::string, std::string>& values) {
    toris::dbf::DbfOpenOptions options;
    options.indexFile = kVnr + table + ".CDX";
    toris::dbf::DbfTable t;
    t.Open(dir_.Path(), kVnr + table + ".DBF", options);
    t.GoTo(recno);
    t.Edit();
    for (const auto& [field, text] : values) t.SetFieldText(field, text);
    t.Post();
  }

  // Every field of `table` at full width, for comparing single fields.
  std::string Stored(const std::string& table, uint32_t recno, const std::string& field) const {
    toris::dbf::DbfTable t = Open(table);
    t.GoTo(recno);
    return t.StoredText(field);
  }

  // Every record but `recno` is unchanged; in `recno` exactly the fields of `expected` changed, to those
  // texts (blank-padded to the field's width).
  void ExpectOnlyFieldsWritten(const std::string& table, const std::vector<std::string>& before,
                               uint32_t recno, const std::map<std::string, std::string>& expected) {
    const std::vector<std::string> after = Records(table);
    ASSERT_EQ(after.size(), before.size());
    toris::dbf::DbfTable t = Open(table);
    for (uint32_t r = 1; r <= after.size(); ++r) {
      if (r != recno) {
        EXPECT_EQ(after[r - 1], before[r - 1]) << table << " record " << r << " changed";
        continue;
      }
      for (const toris::dbf::FieldDef& field : t.Layout().fields) {
        const std::string was = before[r - 1].substr(field.offset, field.length);
        const std::string now = after[r - 1].substr(field.offset, field.length);
        const auto want = expected.find(field.name);
        if (want == expected.end()) {
          EXPECT_EQ(now, was) << table << " record " << r << " field " << field.name;
        } else {
          std::string padded = want->second;
          padded.resize(field.length, ' ');
          EXPECT_EQ(now, padded) << table << " record " << r << " field " << field.name;
        }
      }
      EXPECT_EQ(after[r - 1][0], before[r - 1][0]) << "deletion mark";
    }
  }

  // Every tag of the table's CDX equals a rebuild from the records, in key order.
  void ExpectIndexIntact(const std::string& table) const {
    toris::dbf::DbfTable t = Open(table);
    const std::vector<std::string> records = Records(table);
    std::vector<toris::dbf::RecordBytes> spans;
    for (const std::string& record : records) {
      spans.emplace_back(reinterpret_cast<const uint8_t*>(record.data()), record.size());
    }
    const toris::dbf::CdxCheckReport report = toris::dbf::CheckCdx(IndexPath(table), t.Layout(), spans);
    EXPECT_TRUE(report.ok) << table << ": " << (report.problems.empty() ? "" : report.problems.front());
  }

  std::vector<std::string> ExecuteUrls() const {
    std::vector<std::string> urls;
    for (const std::string& url : service_.Urls()) {
      if (url.find(kExecuteScript) != std::string::npos) urls.push_back(url);
    }
    return urls;
  }

  testsupport::TempDir dir_;
  testsupport::RecordingHost host_;
  testsupport::FakeHttpService service_;
  toris::CompetitionGrid grid_;
};

// The record bytes of both tables and their indexes, to show that nothing was written.
struct TableBytes {
  std::vector<std::vector<uint8_t>> files;
  bool operator==(const TableBytes&) const = default;
};

inline TableBytes BytesOf(const std::vector<fs::path>& paths) {
  TableBytes bytes;
  for (const fs::path& path : paths) bytes.files.push_back(FileBytes(path));
  return bytes;
}

}  // namespace entries::testing
