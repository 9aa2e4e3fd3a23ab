// The DBF table: reading the show fixtures in every mode, navigation and the substring filter, writes on
// copies of the live tables (locking, re-read, index preparation before any byte), damaged input, and
// writing new tables byte for byte like the fixtures' engine.

#ifdef _WIN32
#include "support/child_process.h"
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "base/date_time.h"
#include "base/os/shared_file.h"
#include "support/temp_dir.h"
#include "toris/dbf/cdx_index.h"
#include "toris/dbf/dbf_table.h"

namespace toris::dbf {
namespace {

namespace fs = std::filesystem;

const fs::path kCdxDir = fs::path(BRANTEL_FIXTURES_DIR) / "cdx";
const fs::path kSamples = fs::path(BRANTEL_SOURCE_DIR) / "tests" / "toris" / "data" / "dbf";
const std::string kVapr = "791841011VAPR.DBF";
const std::string kVafa = "791841011VAFA.DBF";
const std::string kPf = "791841011PF.DBF";
const std::string kRt = "791841011RT.DBF";

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The fixtures are read-only: writes go to copies.
void CopyFixtures(const testsupport::TempDir& dir) {
  for (const auto& entry : fs::directory_iterator(kCdxDir)) {
    const fs::path target = dir.Path() / entry.path().filename();
    fs::copy_file(entry.path(), target);
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  }
}

uint64_t RecordOffset(const DbfTable& table, uint32_t recno) {
  return table.Header().headerLength + static_cast<uint64_t>(recno - 1) * table.Layout().recordLength;
}

std::string StoredOf(const std::vector<uint8_t>& file, const DbfTable& table, uint32_t recno,
                     const std::string& field) {
  const FieldDef* def = table.Layout().Find(field);
  const size_t at = RecordOffset(table, recno) + def->offset;
  return std::string(file.begin() + static_cast<long>(at),
                     file.begin() + static_cast<long>(at + def->length));
}

// A fake index that records what Post hands it and can refuse.
struct FakeIndex {
  int prepared = 0;
  int committed = 0;
  bool refuse = false;
  bool failCommit = false;
  std::vector<uint8_t> before;
  std::vector<uint8_t> after;
  std::vector<uint8_t> fileAtPrepare;
  fs::path tablePath;
  std::function<void()> duringPrepare;

  IndexUpdatePreparer Preparer() {
    return [this](const fs::path&, const RecordLayout&, uint32_t, RecordBytes b, RecordBytes a) {
      ++prepared;
      before.assign(b.begin(), b.end());
      after.assign(a.begin(), a.end());
      fileAtPrepare = ReadBytes(tablePath);
      if (duringPrepare) duringPrepare();
      if (refuse) throw DbfError("Index: Schl\xFCssel nicht gefunden");
      struct Update : IndexUpdate {
        FakeIndex* owner;
        explicit Update(FakeIndex* o) : owner(o) {}
        void Commit() override {
          if (owner->failCommit) throw DbfError("Index: Schreibfehler");
          ++owner->committed;
        }
      };
      return std::unique_ptr<IndexUpdate>(new Update(this));
    };
  }
};

// ---------------------------------------------------------------------------------------------------
// Reading the fixtures

struct SchemaField {
  std::string name;
  std::string type;
  int length = 0;
  int decimals = 0;
};

// toris-schema.json: per table a list of {"name", "type", "len", "dec"} objects.
std::map<std::string, std::vector<SchemaField>> ReadSchema() {
  std::ifstream in(fs::path(BRANTEL_FIXTURES_DIR) / "toris-schema.json");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::regex token(
      R"re("(\w+)"\s*:\s*\[|\{\s*"name"\s*:\s*"(\w+)"\s*,\s*"type"\s*:\s*"(\w)"\s*,\s*"len"\s*:\s*(\d+)\s*,\s*"dec"\s*:\s*(\d+)\s*\})re");
  std::map<std::string, std::vector<SchemaField>> schema;
  std::string table;
  for (std::sregex_iterator it(text.begin(), text.end(), token), end; it != end; ++it) {
    const std::smatch& m = *it;
    if (m[1].matched) {
      table = m[1];
      schema[table];
    } else {
      schema[table].push_back({m[2], m[3], std::stoi(m[4]), std::stoi(m[5])});
    }
  }
  return schema;
}

TEST(DbfTableRead, FieldListsMatchTheSchema) {
  const auto schema = ReadSchema();
  ASSERT_EQ(schema.size(), 4u);
  for (const auto& [table, fields] : schema) {
    SCOPED_TRACE(table);
    DbfTable dbf;
    dbf.Open(kCdxDir, table + ".DBF");
    const auto& layout = dbf.Layout();
    ASSERT_EQ(layout.fields.size(), fields.size());
    uint32_t offset = 1;
    for (size_t i = 0; i < fields.size(); ++i) {
      EXPECT_EQ(layout.fields[i].name, fields[i].name);
      EXPECT_EQ(std::string(1, layout.fields[i].type), fields[i].type);
      EXPECT_EQ(layout.fields[i].length, fields[i].length);
      EXPECT_EQ(layout.fields[i].decimals, fields[i].decimals);
      EXPECT_EQ(layout.fields[i].offset, offset);
      offset += layout.fields[i].length;
    }
    EXPECT_EQ(layout.recordLength, offset);
  }
}

TEST(DbfTableRead, RecordCountsAndDeletedRecords) {
  const std::map<std::string, std::pair<uint32_t, std::set<uint32_t>>> expected = {
      {kVapr, {122, {11, 43, 80, 107}}}, {kVafa, {12, {7}}}, {kPf, {61, {61}}}, {kRt, {41, {41}}}};
  for (const auto& [name, facts] : expected) {
    SCOPED_TRACE(name);
    DbfTable table;
    table.Open(kCdxDir, name);
    EXPECT_EQ(table.RecordCount(), facts.first);
    std::set<uint32_t> deleted;
    uint32_t visited = 0;
    uint32_t expectRecno = 1;
    for (table.First(); !table.Eof(); table.Next()) {
      EXPECT_EQ(table.RecNo(), expectRecno++);  // no index: physical order
      ++visited;
      if (table.IsDeleted()) deleted.insert(table.RecNo());
    }
    EXPECT_EQ(visited, facts.first);
    EXPECT_EQ(deleted, facts.second);
  }
}

TEST(DbfTableRead, OemTextAndTranslationSwitch) {
  DbfTable table;
  table.Open(kCdxDir, kRt);
  table.GoTo(1);
  // ORT "Mühlenbach": CP850 ü is 0x81, Windows-1252 ü is 0xFC.
  EXPECT_EQ(table.FieldText("ORT"), "M\x81hlenbach");
  EXPECT_EQ(table.Value("STRA").Text(),
            "Gartenstra\xE1"
            "e 62");

  DbfOpenOptions translate;
  translate.translateOem = true;
  table.Open(kCdxDir, kRt, translate);
  table.GoTo(1);
  EXPECT_EQ(table.FieldText("ORT"), "M\xFChlenbach");
  EXPECT_EQ(table.Value("STRA").Text(),
            "Gartenstra\xDF"
            "e 62");
  // Stored text is never translated and keeps the field's width.
  EXPECT_EQ(table.StoredText("ORT"), "M\x81hlenbach" + std::string(15, ' '));
  EXPECT_EQ(table.TrimmedStoredText("ORT"), "M\x81hlenbach");
}

TEST(DbfTableRead, FourReadModes) {
  DbfTable table;
  table.Open(kCdxDir, kVapr);
  table.GoTo(2);
  // A text field.
  EXPECT_EQ(table.FieldText("NAME"), "Becker, Anna");
  EXPECT_EQ(table.StoredText("NAME"), "Becker, Anna" + std::string(18, ' '));
  EXPECT_EQ(table.TrimmedStoredText("NAME"), "Becker, Anna");
  EXPECT_EQ(table.Value("NAME").GetKind(), FieldValue::Kind::Text);
  // An empty text field is null as a value and empty as text; its stored text keeps the blanks.
  EXPECT_TRUE(table.Value("STARTDS").IsNull());
  EXPECT_EQ(table.FieldText("STARTDS"), "");
  EXPECT_EQ(table.StoredText("STARTDS"), "     ");
  // A control byte is data, not padding.
  EXPECT_EQ(table.FieldText("SBEREIT"), "\x11");
  // A zero time: a number 0 whose text keeps its leading blanks.
  const FieldValue zeit = table.Value("ZEIT1");
  EXPECT_EQ(zeit.GetKind(), FieldValue::Kind::Float);
  EXPECT_EQ(zeit.AsDouble(), 0.0);
  EXPECT_EQ(zeit.Text(), "   0.000");
  EXPECT_EQ(table.FieldText("ZEIT1"), "   0.000");
  EXPECT_EQ(table.StoredText("ZEIT1"), "   0.000");
  table.GoTo(1);
  EXPECT_EQ(table.Value("ZEIT1").AsDouble(), 68.79);
  EXPECT_EQ(table.Value("GEWINN").AsDouble(), 120.0);
  EXPECT_EQ(table.FieldText("GEWINN"), "  120.00");
  const FieldValue platz = table.Value("PLATZ");
  EXPECT_EQ(platz.GetKind(), FieldValue::Kind::Integer);

  // A column the table lacks: stored text empty, every other mode an error naming table and field.
  EXPECT_EQ(table.StoredText("NOSUCHCOL"), "");
  for (auto read : std::vector<std::function<void()>>{
           [&] { table.FieldText("NOSUCHCOL"); }, [&] { table.Value("NOSUCHCOL"); },
           [&] { table.TrimmedStoredText("NOSUCHCOL"); }, [&] { table.DateTimeValue("NOSUCHCOL"); }}) {
    try {
      read();
      ADD_FAILURE() << "no error for a missing column";
    } catch (const DbfError& e) {
      EXPECT_NE(std::string(e.what()).find(kVapr), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("NOSUCHCOL"), std::string::npos) << e.what();
    }
  }
  // Names are matched ignoring case; handles read the same as names.
  EXPECT_EQ(table.FieldText("name"), "Becker, Anna");
  const FieldHandle name = table.Field("Name");
  EXPECT_EQ(table.FieldText(name), "Becker, Anna");
  EXPECT_FALSE(table.FindField("NOSUCHCOL").has_value());
}

TEST(DbfTableRead, DatesAndTimes) {
  DbfTable table;
  table.Open(kCdxDir, kRt);
  table.GoTo(1);
  const FieldValue born = table.Value("GEBDAT");
  EXPECT_EQ(born.GetKind(), FieldValue::Kind::Date);
  EXPECT_EQ(born.AsDouble(), base::EncodeDate(1963, 8, 17));
  EXPECT_EQ(born.Text(), "17.08.1963");
  EXPECT_EQ(table.FieldText("GEBDAT"), "17.08.1963");
  EXPECT_EQ(table.StoredText("GEBDAT"), "19630817");
  EXPECT_EQ(table.DateTimeValue("GEBDAT"), base::EncodeDate(1963, 8, 17));
  for (uint32_t recno : {17u, 34u}) {
    table.GoTo(recno);
    EXPECT_TRUE(table.Value("GEBDAT").IsNull()) << recno;
    EXPECT_EQ(table.FieldText("GEBDAT"), "") << recno;
    EXPECT_EQ(table.DateTimeValue("GEBDAT"), 0.0) << recno;
  }
  // A time text converted to a time of day.
  table.Open(kCdxDir, kVapr);
  bool sawTime = false;
  for (table.First(); !table.Eof(); table.Next()) {
    if (table.FieldText("STARTDS") != "08:21") continue;
    EXPECT_DOUBLE_EQ(table.DateTimeValue("STARTDS"), base::EncodeTime(8, 21, 0));
    sawTime = true;
    break;
  }
  EXPECT_TRUE(sawTime);
  table.GoTo(1);
  EXPECT_THROW(table.DateTimeValue("STARTZEIT"), DbfError);  // "  :  :  " is no time
  EXPECT_THROW(table.DateTimeValue("ZEIT1"), DbfError);      // a number is no date
}

TEST(DbfTableRead, FileNameMatchedIgnoringCase) {
  DbfTable table;
  table.Open(kCdxDir, "791841011vapr.dbf");
#ifndef _WIN32
  EXPECT_EQ(table.FileName(), kVapr);  // the name as it is on the disk
#endif
  EXPECT_EQ(table.RecordCount(), 122u);
  EXPECT_THROW(table.Open(kCdxDir, "NOSUCH.DBF"), DbfError);
}

TEST(DbfTableRead, OtherFormatsAndMemo) {
  DbfTable table;
  table.Open(kSamples, "VFPALL.DBF");
  EXPECT_EQ(table.Header().version, 0x30);
  table.GoTo(1);
  EXPECT_EQ(table.FieldText("NAME"), "M\x81ller");
  EXPECT_EQ(table.Value("NUM").AsDouble(), 12.5);
  EXPECT_EQ(table.Value("CNT").GetKind(), FieldValue::Kind::Integer);
  EXPECT_EQ(table.Value("CNT").AsInt64(), -7);
  EXPECT_EQ(table.Value("DBL").AsDouble(), 3.25);
  EXPECT_EQ(table.Value("CUR").AsDouble(), 12.3455);  // stored as 123455 ten-thousandths
  const FieldValue stamp = table.Value("STAMP");
  EXPECT_EQ(stamp.GetKind(), FieldValue::Kind::DateTime);
  EXPECT_NEAR(stamp.AsDouble(), base::EncodeDate(2024, 5, 17) + base::EncodeTime(8, 30, 15), 1e-9);
  EXPECT_EQ(table.Value("NOTE").Text(), "Memo text \x84");
  EXPECT_TRUE(table.Value("OK").AsBool());
  EXPECT_EQ(table.DateTimeValue("DAY"), base::EncodeDate(2024, 5, 17));
  table.GoTo(2);
  EXPECT_TRUE(table.Value("STAMP").IsNull());
  EXPECT_TRUE(table.Value("NOTE").IsNull());
  EXPECT_TRUE(table.Value("OK").IsNull());
  EXPECT_TRUE(table.Value("DAY").IsNull());

  DbfOpenOptions translate;
  translate.translateOem = true;
  table.Open(kSamples, "VFPALL.DBF", translate);
  table.GoTo(1);
  EXPECT_EQ(table.FieldText("NOTE"), "Memo text \xE4");  // memo text is translated too

  table.Open(kSamples, "FOXMEMO.DBF");
  EXPECT_EQ(table.Header().version, 0xF5);
  table.GoTo(1);
  EXPECT_EQ(table.FieldText("NOTE"), std::string(600, 'x'));
  table.GoTo(2);
  EXPECT_EQ(table.FieldText("NOTE"), "");

  table.Open(kSamples, "DB3MEMO.DBF");
  EXPECT_EQ(table.Header().version, 0x83);
  table.GoTo(1);
  EXPECT_EQ(table.FieldText("NOTE"), "dBASE memo\r\nline2");
  EXPECT_EQ(table.FieldText("DAY"), "03.02.2001");
}

TEST(DbfTableRead, VisualFoxProNullFlags) {
  // Nullable fields take bits of _NullFlags in field order.
  DbfWriter writer(
      {{"A", 'C', 4, 0, kFieldFlagNullable}, {"B", 'N', 5, 1, 0}, {"C", 'I', 0, 0, kFieldFlagNullable}},
      DbfVersion::VisualFoxPro);
  writer.AppendRecord({"abc", "1.5", "7"});
  writer.AppendRecord({"abc", "1.5", "7"});
  std::vector<uint8_t> bytes = writer.Bytes();
  const FieldDef* flags = writer.Layout().Find("_NullFlags");
  ASSERT_NE(flags, nullptr);
  const size_t headerLength = bytes[8] | bytes[9] << 8;
  bytes[headerLength + writer.Layout().recordLength + flags->offset] = 0x02;  // record 2: C is null
  DbfTable table;
  table.OpenMemory(bytes, "NULLS.DBF");
  table.GoTo(1);
  EXPECT_EQ(table.Value("A").Text(), "abc");
  EXPECT_EQ(table.Value("C").AsInt64(), 7);
  table.GoTo(2);
  EXPECT_EQ(table.Value("A").Text(), "abc");
  EXPECT_TRUE(table.Value("C").IsNull());
  EXPECT_EQ(table.FieldText("C"), "");
}

TEST(DbfTableRead, NumericColumnHoldingText) {
  DbfWriter writer({{"ZEITFEHL1", 'N', 8, 3}});
  std::vector<uint8_t> record = {' ', ' ', ' ', ' ', ' ', 'A', 'U', 'S', ' '};
  writer.AppendRecordBytes(record);
  DbfTable table;
  table.OpenMemory(writer.Bytes(), "T.DBF");
  const FieldValue value = table.Value("ZEITFEHL1");
  EXPECT_EQ(value.GetKind(), FieldValue::Kind::Text);
  EXPECT_EQ(value.Text(), "    AUS");
}

// ---------------------------------------------------------------------------------------------------
// Index order

// Record numbers sorted by a key built from stored bytes, ties by record number.
std::vector<uint32_t> SortedBy(DbfTable& table, const std::function<std::string()>& key) {
  std::vector<std::pair<std::string, uint32_t>> keys;
  for (table.First(); !table.Eof(); table.Next()) keys.emplace_back(key(), table.RecNo());
  std::sort(keys.begin(), keys.end());
  std::vector<uint32_t> result;
  for (const auto& k : keys) result.push_back(k.second);
  return result;
}

std::vector<uint32_t> Walk(DbfTable& table) {
  std::vector<uint32_t> result;
  for (table.First(); !table.Eof(); table.Next()) result.push_back(table.RecNo());
  return result;
}

TEST(DbfTableIndex, WalksTheFirstTagInCreationOrder) {
  DbfTable plain;
  plain.Open(kCdxDir, kVapr);
  const std::vector<uint32_t> expected = SortedBy(plain, [&] {
    return plain.StoredText("PRNUM") + plain.StoredText("ABTEILUNG") + plain.StoredText("PSTARTNAM");
  });
  DbfOpenOptions options;
  options.indexFile = "791841011VAPR.CDX";
  DbfTable table;
  table.Open(kCdxDir, kVapr, options);
  EXPECT_EQ(table.OrderTag(), "STARTFOLGE");
  EXPECT_EQ(Walk(table), expected);
}

TEST(DbfTableIndex, DescendingAndForTags) {
  DbfTable plain;
  plain.Open(kCdxDir, kVapr);
  std::vector<uint32_t> descending = SortedBy(plain, [&] {
    return plain.StoredText("PRNUM") + plain.StoredText("ABTEILUNG") + plain.StoredText("PLATZ");
  });
  std::reverse(descending.begin(), descending.end());
  DbfOpenOptions options;
  options.indexFile = "791841011vapr.cdx";
  options.orderTag = "platzab";
  DbfTable table;
  table.Open(kCdxDir, kVapr, options);
  EXPECT_EQ(Walk(table), descending);

  options.orderTag = "BEREIT";
  table.Open(kCdxDir, kVapr, options);
  const std::vector<uint32_t> walked = Walk(table);
  EXPECT_EQ(walked.size(), 103u);
  for (uint32_t recno : walked) {
    table.GoTo(recno);
    EXPECT_NE(table.StoredText("SBEREIT"), "-") << recno;
  }

  options.orderTag = "NOSUCHTAG";
  EXPECT_THROW(table.Open(kCdxDir, kVapr, options), DbfError);
  options.orderTag.clear();
  options.indexFile = "NOSUCH.CDX";
  EXPECT_THROW(table.Open(kCdxDir, kVapr, options), DbfError);
}

// ---------------------------------------------------------------------------------------------------
// Navigation and filter

TEST(DbfTableNavigation, BofEofFirstLastPriorGoTo) {
  DbfTable table;
  table.Open(kCdxDir, kVafa);
  table.First();
  EXPECT_TRUE(table.Bof());
  EXPECT_FALSE(table.Eof());
  EXPECT_EQ(table.RecNo(), 1u);
  table.Prior();
  EXPECT_TRUE(table.Bof());
  EXPECT_EQ(table.RecNo(), 1u);
  table.Next();
  EXPECT_FALSE(table.Bof());
  EXPECT_EQ(table.RecNo(), 2u);
  table.Last();
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(table.RecNo(), 12u);
  // Walking backwards from the last row visits every row once.
  std::vector<uint32_t> back;
  for (table.Last(); !table.Bof(); table.Prior()) back.push_back(table.RecNo());
  EXPECT_EQ(back.size(), 12u);
  EXPECT_EQ(back.front(), 12u);
  EXPECT_EQ(back.back(), 1u);
  table.Next();
  table.Next();
  table.GoTo(7);
  EXPECT_EQ(table.RecNo(), 7u);
  EXPECT_TRUE(table.IsDeleted());
  table.Next();
  EXPECT_EQ(table.RecNo(), 8u);
  EXPECT_THROW(table.GoTo(0), DbfError);
  EXPECT_THROW(table.GoTo(13), DbfError);
}

TEST(DbfTableFilter, SubstringSemantics) {
  DbfWriter writer({{"NAME", 'C', 10}, {"PRNUM", 'C', 4}});
  for (const char* name : {"O'Brien", "OBrien", "Brien", "XO'B", "o'brien"}) writer.AppendRecord({name, "1"});
  writer.AppendRecord({"O'Brien", "12"});
  writer.AppendRecord({"O'Brien", "2"});
  DbfTable table;
  table.OpenMemory(writer.Bytes(), "F.DBF");

  struct Case {
    std::string expression;
    std::vector<uint32_t> visited;
  };
  const std::vector<Case> cases = {
      {"AT('O''B',NAME) <> 0", {1, 4, 6, 7}},      // doubled quote, case-sensitive, anywhere in the field
      {"AT('1',PRNUM) <> 0", {1, 2, 3, 4, 5, 6}},  // "12" contains "1": callers compare again
      {"  at( '2' , prnum )<>0 ", {6, 7}},
      {"AT('',NAME) <> 0", {}},  // AT of an empty text is 0
      {"AT('zz',NAME) <> 0", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    table.SetFilterExpression(c.expression);
    table.SetFiltered(true);
    EXPECT_EQ(Walk(table), c.visited);
    if (c.visited.empty()) {
      EXPECT_TRUE(table.Bof());
      EXPECT_TRUE(table.Eof());
      EXPECT_EQ(table.RecNo(), 0u);
    }
  }
  table.SetFiltered(false);
  EXPECT_EQ(Walk(table).size(), 7u);
  table.SetSubstringFilter("Brien", "NAME");
  table.SetFiltered(true);
  EXPECT_EQ(Walk(table), (std::vector<uint32_t>{1, 2, 3, 6, 7}));
  // Backwards too.
  std::vector<uint32_t> back;
  for (table.Last(); !table.Bof(); table.Prior()) back.push_back(table.RecNo());
  EXPECT_EQ(back, (std::vector<uint32_t>{7, 6, 3, 2, 1}));
  EXPECT_THROW(table.SetSubstringFilter("x", "NOSUCH"), DbfError);
}

TEST(DbfTableFilter, FilterOnTheFixtureWithIndex) {
  DbfTable plain;
  plain.Open(kCdxDir, kVapr);
  size_t expected = 0;
  for (plain.First(); !plain.Eof(); plain.Next()) expected += plain.StoredText("PRNUM") == "3   " ? 1 : 0;
  EXPECT_GE(expected, 38u);  // 22 + 16 live places of competition 3
  DbfOpenOptions options;
  options.indexFile = "791841011VAPR.CDX";
  DbfTable table;
  table.Open(kCdxDir, kVapr, options);
  table.SetFilterExpression("AT('3',PRNUM) <> 0");
  table.SetFiltered(true);
  std::vector<uint32_t> walked = Walk(table);
  EXPECT_EQ(walked.size(), expected);
  std::string lastKey;
  for (uint32_t recno : walked) {
    table.GoTo(recno);
    EXPECT_EQ(table.StoredText("PRNUM"), "3   ");
    const std::string key = table.StoredText("ABTEILUNG") + table.StoredText("PSTARTNAM");
    EXPECT_LE(lastKey, key);
    lastKey = key;
  }
}

// ---------------------------------------------------------------------------------------------------
// Writes on copies

TEST(DbfTableWrite, TextNumberDateWrittenInPlace) {
  testsupport::TempDir dir;
  CopyFixtures(dir);
  const fs::path rt = dir / kRt;
  const std::vector<uint8_t> original = ReadBytes(rt);
  DbfTable table;
  table.Open(dir.Path(), kRt);
  table.GoTo(5);
  table.Edit();
  table.SetFieldText("NAME", "Neumann, Eva");
  table.SetFieldNumber("DREPKT", 1234);
  table.SetFieldDate("GEBDAT", 2001, 2, 3);
  EXPECT_EQ(table.FieldText("NAME"), "Neumann, Eva");  // reads show the edit
  table.Post();
  table.Flush();
  EXPECT_FALSE(table.IsEditing());
  EXPECT_EQ(table.FieldText("NAME"), "Neumann, Eva");

  const std::vector<uint8_t> written = ReadBytes(rt);
  ASSERT_EQ(written.size(), original.size());
  EXPECT_EQ(StoredOf(written, table, 5, "NAME"), "Neumann, Eva" + std::string(18, ' '));
  EXPECT_EQ(StoredOf(written, table, 5, "DREPKT"), "  1234");
  EXPECT_EQ(StoredOf(written, table, 5, "GEBDAT"), "20010203");
  // Nothing else changed but the header's date of last update (today).
  int year = 0, month = 0, day = 0;
  base::DecodeDate(base::Now(), year, month, day);
  EXPECT_EQ(written[1], year - 1900);
  EXPECT_EQ(written[2], month);
  EXPECT_EQ(written[3], day);
  const uint64_t from = RecordOffset(table, 5);
  const uint64_t to = from + table.Layout().recordLength;
  for (size_t i = 0; i < written.size(); ++i) {
    if ((i >= 1 && i <= 3) || (i >= from && i < to)) continue;
    ASSERT_EQ(written[i], original[i]) << "byte " << i;
  }

  DbfTable reread;
  reread.Open(dir.Path(), kRt);
  reread.GoTo(5);
  EXPECT_EQ(reread.FieldText("NAME"), "Neumann, Eva");
  EXPECT_EQ(reread.Value("DREPKT").AsInt64(), 1234);
  EXPECT_EQ(reread.DateTimeValue("GEBDAT"), base::EncodeDate(2001, 2, 3));
}

TEST(DbfTableWrite, NumbersAlignedOrRefused) {
  testsupport::TempDir dir;
  CopyFixtures(dir);
  FakeIndex index;
  index.tablePath = dir / kVapr;
  DbfTable table;
  table.SetIndexUpdatePreparer(index.Preparer());
  table.Open(dir.Path(), kVapr);
  table.GoTo(3);
  table.Edit();
  struct Case {
    const char* field;
    double value;
    const char* stored;  // nullptr: refused
  };
  const std::vector<Case> cases = {{"GEWINN", 12.5, "   12.50"},
                                   {"GEWINN", -3.256, "   -3.26"},
                                   {"GEWINN", 0, "    0.00"},
                                   {"DRE_H", 65.4321, "  65.432"},
                                   {"PLATZ", 7, "  7"},
                                   {"PLATZ", 2.5, "  3"},
                                   {"PLATZ", 999, "999"},
                                   {"PLATZ", 1000, nullptr},
                                   {"PLATZ", -100, nullptr},
                                   {"GEWINN", 100000, nullptr},
                                   {"GEWINN", 99999.99, "99999.99"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.value));
    const std::string before = table.StoredText(c.field);
    if (c.stored == nullptr) {
      EXPECT_THROW(table.SetFieldNumber(c.field, c.value), DbfError);
      EXPECT_EQ(table.StoredText(c.field), before);
    } else {
      table.SetFieldNumber(c.field, c.value);
      EXPECT_EQ(table.StoredText(c.field), c.stored);
    }
  }
  EXPECT_THROW(table.SetFieldNumber("NAME", 1), DbfError);
  table.SetFieldText("DRE_C", " 12.5 ");
  EXPECT_EQ(table.StoredText("DRE_C"), "  12.500");
  EXPECT_THROW(table.SetFieldText("DRE_C", "12,5x"), DbfError);
  table.Post();
  EXPECT_EQ(index.prepared, 1);
  EXPECT_EQ(index.committed, 1);
  const std::vector<uint8_t> written = ReadBytes(dir / kVapr);
  EXPECT_EQ(StoredOf(written, table, 3, "GEWINN"), "99999.99");
  EXPECT_EQ(StoredOf(written, table, 3, "PLATZ"), "999");
  EXPECT_EQ(StoredOf(written, table, 3, "DRE_H"), "  65.432");
}

TEST(DbfTableWrite, TooLongTextRefusedAndFileUnchanged) {
  testsupport::TempDir dir;
  CopyFixtures(dir);
  const std::vector<uint8_t> original = ReadBytes(dir / kPf);
  DbfTable table;
  table.Open(dir.Path(), kPf);
  table.GoTo(1);
  table.Edit();
  EXPECT_THROW(table.SetFieldText("KOPFNR", "12345"), DbfError);
  try {
    table.SetFieldText("PFNAM", std::string(31, 'A'));
    ADD_FAILURE();
  } catch (const DbfError& e) {
    EXPECT_NE(std::string(e.what()).find("PFNAM"), std::string::npos);
  }
  EXPECT_EQ(table.FieldText("KOPFNR"), "0101");
  table.Post();  // nothing set: nothing written
  EXPECT_EQ(ReadBytes(dir / kPf), original);
  // A text that fits exactly is taken; with translation on it is stored in the OEM code page.
  DbfOpenOptions translate;
  translate.translateOem = true;
  table.Open(dir.Path(), kPf, translate);
  table.GoTo(1);
  table.Edit();
  table.SetFieldText("PFNAM",
                     "H\xE4schenm\xE4"
                     "del");
  table.SetFieldText("ERFOLGE", std::string(50, 'x'));
  table.Post();
  EXPECT_EQ(table.FieldText("PFNAM"),
            "H\xE4schenm\xE4"
            "del");
  const std::vector<uint8_t> written = ReadBytes(dir / kPf);
  EXPECT_EQ(StoredOf(written, table, 1, "PFNAM"),
            "H\x84schenm\x84"
            "del" +
                std::string(18, ' '));
}

TEST(DbfTableWrite, IndexPreparedBeforeAnyByteAndRefusalWritesNothing) {
  testsupport::TempDir dir;
  CopyFixtures(dir);
  const fs::path vapr = dir / kVapr;
  const std::vector<uint8_t> original = ReadBytes(vapr);
  FakeIndex index;
  index.tablePath = vapr;
  DbfOpenOptions options;
  options.indexFile = "791841011VAPR.CDX";
  DbfTable table;
  table.SetIndexUpdatePreparer(index.Preparer());
  table.Open(dir.Path(), kVapr, options);
  table.GoTo(12);
  table.Edit();
  table.SetFieldText("KOPFNR", "0137");
  table.SetFieldText("SBEREIT", "\x11");
  index.refuse = true;
  EXPECT_THROW(table.Post(), DbfError);
  EXPECT_FALSE(table.IsEditing());
  EXPECT_EQ(index.prepared, 1);  // structural and attached index are the same file: prepared once
  EXPECT_EQ(index.fileAtPrepare, original);
  EXPECT_EQ(ReadBytes(vapr), original);
  EXPECT_EQ(table.FieldText("KOPFNR"), "XXXX");

  // Prepared with the record as on disk and as it will be; committed after the write.
  index.refuse = false;
  table.Edit();
  table.SetFieldText("KOPFNR", "0137");
  table.Post();
  EXPECT_EQ(index.fileAtPrepare, original);
  EXPECT_EQ(index.committed, 1);
  EXPECT_EQ(std::string(index.before.begin() + 1 + 6, index.before.begin() + 1 + 10), "XXXX");
  EXPECT_EQ(std::string(index.after.begin() + 1 + 6, index.after.begin() + 1 + 10), "0137");
  EXPECT_EQ(StoredOf(ReadBytes(vapr), table, 12, "KOPFNR"), "0137");

  // A failed index commit puts the record's old bytes back.
  const std::vector<uint8_t> beforeFailure = ReadBytes(vapr);
  index.failCommit = true;
  table.Edit();
  table.SetFieldText("KOPFNR", "0138");
  EXPECT_THROW(table.Post(), DbfError);
  EXPECT_EQ(ReadBytes(vapr), beforeFailure);
}

TEST(DbfTableWrite, StructuralIndexMissingRefusesTheWrite) {
  testsupport::TempDir dir;
  CopyFixtures(dir);
  fs::remove(dir / "791841011VAPR.CDX");
  const std::vector<uint8_t> original = ReadBytes(dir / kVapr);
  DbfTable table;
  table.Open(dir.Path(), kVapr);
  table.GoTo(1);
  table.Edit();
  table.SetFieldText("SBEREIT", "-");
  EXPECT_THROW(table.Post(), DbfError);
  EXPECT_EQ(ReadBytes(dir / kVapr), original);
}

TEST(DbfTableWrite, PostReReadsTheRecordUnderTheLock) {
  testsupport::TempDir dir;
  CopyFixtures(dir);
  const fs::path pf = dir / kPf;
  DbfTable table;
  table.Open(dir.Path(), kPf);
  table.GoTo(2);
  table.Edit();
  table.SetFieldText("PFNAM", "Neuer Name");
  // Meanwhile Toris changes another field of the same record.
  std::vector<uint8_t> bytes = ReadBytes(pf);
  const FieldDef* farbe = table.Layout().Find("FARBE");
  const std::string rappe = "Rappe          ";
  std::copy(rappe.begin(), rappe.end(),
            bytes.begin() + static_cast<long>(RecordOffset(table, 2) + farbe->offset));
  WriteBytes(pf, bytes);
  table.Post();
  const std::vector<uint8_t> written = ReadBytes(pf);
  EXPECT_EQ(StoredOf(written, table, 2, "PFNAM"), "Neuer Name" + std::string(20, ' '));
  EXPECT_EQ(StoredOf(written, table, 2, "FARBE"), rappe);
  EXPECT_EQ(table.FieldText("FARBE"), "Rappe");

  // A record deleted meanwhile is not written.
  table.GoTo(3);
  table.Edit();
  table.SetFieldText("PFNAM", "Egal");
  bytes = ReadBytes(pf);
  bytes[RecordOffset(table, 3)] = '*';
  WriteBytes(pf, bytes);
  EXPECT_THROW(table.Post(), DbfError);
  EXPECT_EQ(ReadBytes(pf), bytes);
}

// Asks a separate process whether it can lock `offset` of `path`, as another program would.
bool OtherProcessCanLock(const fs::path& path, uint64_t offset) {
#ifdef _WIN32
  return testsupport::RunToEnd(testsupport::OsProbePath(),
                               {L"lock", path.wstring(), std::to_wstring(offset)}) == 0;
#else
  const pid_t child = fork();
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = 1;
    _exit(fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

// Another process that holds the one-byte lock at `offset` of `path` while this object lives.
class OtherProcessLock {
 public:
  OtherProcessLock(const fs::path& path, uint64_t offset) {
#ifdef _WIN32
    const fs::path marker = path.parent_path() / "lock-held.marker";
    holder_ = std::make_unique<testsupport::ChildProcess>(
        testsupport::OsProbePath(),
        std::vector<std::wstring>{L"hold", path.wstring(), std::to_wstring(offset), marker.wstring()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    held_ = fs::exists(marker);
#else
    if (pipe(ready_) != 0 || pipe(release_) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      const int fd = ::open(path.c_str(), O_RDWR);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      lock.l_start = static_cast<off_t>(offset);
      lock.l_len = 1;
      const char ok = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
      (void)!write(ready_[1], &ok, 1);
      char c;
      (void)!read(release_[0], &c, 1);
      _exit(0);
    }
    char ok = 0;
    held_ = read(ready_[0], &ok, 1) == 1 && ok == 'y';
#endif
  }
  ~OtherProcessLock() {
#ifndef _WIN32
    if (child_ > 0) {
      (void)!write(release_[1], "x", 1);
      int status = 0;
      waitpid(child_, &status, 0);
    }
    for (int fd : {ready_[0], ready_[1], release_[0], release_[1]}) {
      if (fd >= 0) close(fd);
    }
#endif
  }
  bool Held() const {
    return held_;
  }

 private:
  bool held_ = false;
#ifdef _WIN32
  std::unique_ptr<testsupport::ChildProcess> holder_;
#else
  pid_t child_ = -1;
  int ready_[2] = {-1, -1};
  int release_[2] = {-1, -1};
#endif
};

TEST(DbfTableWrite, RecordLockedDuringPostAndReleasedAfter) {
  testsupport::TempDir dir;
  CopyFixtures(dir);
  const fs::path vapr = dir / kVapr;
  const uint64_t lockByte = 0x7FFFFFFEu - 9;
  FakeIndex index;
  index.tablePath = vapr;
  std::vector<bool> lockedDuringPrepare;
  index.duringPrepare = [&] { lockedDuringPrepare.push_back(!OtherProcessCanLock(vapr, lockByte)); };
  DbfTable table;
  table.SetIndexUpdatePreparer(index.Preparer());
  table.Open(dir.Path(), kVapr);
  table.GoTo(9);
  table.Edit();
  table.SetFieldText("SBEREIT", "-");
  table.Post();
  EXPECT_EQ(lockedDuringPrepare, std::vector<bool>{true});
  EXPECT_TRUE(OtherProcessCanLock(vapr, lockByte));
  // Other records stay free while one is locked.
  index.duringPrepare = [&] { lockedDuringPrepare.push_back(OtherProcessCanLock(vapr, lockByte - 1)); };
  table.Edit();
  table.SetFieldText("SBEREIT", " ");
  table.Post();
  EXPECT_EQ(lockedDuringPrepare, (std::vector<bool>{true, true}));
}

TEST(DbfTableWrite, RecordLockedByAnotherProgramIsNotWritten) {
  testsupport::TempDir dir;
  CopyFixtures(dir);
  const fs::path pf = dir / kPf;
  const std::vector<uint8_t> original = ReadBytes(pf);
  DbfOpenOptions options;
  options.lockWaitMilliseconds = 200;
  DbfTable table;
  table.Open(dir.Path(), kPf, options);
  table.GoTo(4);
  table.Edit();
  table.SetFieldText("PFNAM", "Gesperrt");
  {
    OtherProcessLock other(pf, 0x7FFFFFFEu - 4);
    ASSERT_TRUE(other.Held());
    try {
      table.Post();
      ADD_FAILURE() << "written despite the lock";
    } catch (const DbfError& e) {
      EXPECT_NE(std::string(e.what()).find("gesperrt"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(ReadBytes(pf), original);
  // Once the other program lets go, the same change goes through.
  table.Edit();
  table.SetFieldText("PFNAM", "Frei");
  table.Post();
  EXPECT_EQ(StoredOf(ReadBytes(pf), table, 4, "PFNAM"), "Frei" + std::string(26, ' '));
}

// A reader takes the index lock byte shared while it reads the pages: it waits for a writer that holds
// the byte exclusively, gives up with a clear error, and does not hold the byte once the table is open.
TEST(DbfTableIndex, IndexReadTakesTheSharedIndexLock) {
  testsupport::TempDir dir;
  CopyFixtures(dir);
  const fs::path cdx = dir / "791841011VAPR.CDX";
  DbfOpenOptions options;
  options.indexFile = "791841011VAPR.CDX";
  options.lockWaitMilliseconds = 200;
  DbfTable table;
  {
    OtherProcessLock writer(cdx, 0x7FFFFFFEu);
    ASSERT_TRUE(writer.Held());
    try {
      table.Open(dir.Path(), kVapr, options);
      ADD_FAILURE() << "index read while a writer held it";
    } catch (const DbfError& e) {
      EXPECT_NE(std::string(e.what()).find("791841011VAPR.CDX ist von einem anderen Programm gesperrt"),
                std::string::npos)
          << e.what();
    }
    EXPECT_FALSE(table.IsOpen());
  }
  table.Open(dir.Path(), kVapr, options);
  EXPECT_EQ(table.OrderTag(), "STARTFOLGE");
  // Open released the shared lock: a writer gets the byte at once.
  base::os::SharedFile writer = base::os::SharedFile::Open(cdx, base::os::SharedFile::Access::ReadWrite);
  EXPECT_TRUE(writer.TryLock(0x7FFFFFFEu, 1));
  writer.Unlock(0x7FFFFFFEu, 1);
}

TEST(DbfTableWrite, RealIndexKeptIntact) {
  testsupport::TempDir dir;
  CopyFixtures(dir);
  DbfOpenOptions options;
  options.indexFile = "791841011VAPR.CDX";
  options.orderTag = "KOPFNR";
  DbfTable table;
  table.Open(dir.Path(), kVapr, options);
  table.GoTo(12);  // a withdrawn place, KOPFNR "XXXX", SBEREIT "-" (not in the BEREIT tag)
  table.Edit();
  table.SetFieldText("KOPFNR", "0001");
  table.SetFieldText("SBEREIT", "\x11");
  table.Post();

  // "0001" now comes right after the places without a horse (blank head number).
  DbfTable reread;
  reread.Open(dir.Path(), kVapr, options);
  for (reread.First(); !reread.Eof() && reread.StoredText("KOPFNR") == "    "; reread.Next()) {
  }
  EXPECT_EQ(reread.RecNo(), 12u);
  std::vector<RecordBytes> records;
  for (uint32_t recno = 1; recno <= reread.RecordCount(); ++recno) {
    reread.GoTo(recno);
    records.push_back(reread.CurrentRecord());
  }
  const CdxCheckReport report = CheckCdx(dir / "791841011VAPR.CDX", reread.Layout(), records);
  EXPECT_TRUE(report.ok) << (report.problems.empty() ? "" : report.problems.front());
  options.orderTag = "BEREIT";
  reread.Open(dir.Path(), kVapr, options);
  EXPECT_EQ(Walk(reread).size(), 104u);
}

TEST(DbfTableWrite, ReadOnlyAndNoCurrentRecord) {
  DbfWriter writer({{"A", 'C', 3}});
  DbfTable table;
  table.OpenMemory(writer.Bytes(), "EMPTY.DBF");
  EXPECT_TRUE(table.Eof());
  EXPECT_TRUE(table.Bof());
  EXPECT_THROW(table.FieldText("A"), DbfError);
  EXPECT_THROW(table.Edit(), DbfError);
  writer.AppendRecord({"x"});
  table.OpenMemory(writer.Bytes(), "ONE.DBF");
  EXPECT_THROW(table.Edit(), DbfError);  // from memory: never written
  EXPECT_THROW(table.SetFieldText("A", "y"), DbfError);
}

// ---------------------------------------------------------------------------------------------------
// Damaged input

TEST(DbfTableCorrupt, DamagedFilesRaiseErrorsNamingTheFile) {
  const std::vector<uint8_t> good = ReadBytes(kCdxDir / kVafa);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  const std::vector<Case> cases = {
      {"zero-length file", [](std::vector<uint8_t>& b) { b.clear(); }},
      {"truncated header", [](std::vector<uint8_t>& b) { b.resize(20); }},
      {"header cut inside the descriptors", [](std::vector<uint8_t>& b) { b.resize(200); }},
      {"record count beyond the file", [](std::vector<uint8_t>& b) { b[4] = 13; }},
      {"last record cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 2); }},
      {"descriptor past header length",
       [](std::vector<uint8_t>& b) {
         b[8] = 0x50;
         b[9] = 0x00;
       }},
      {"terminator missing", [](std::vector<uint8_t>& b) { b[2464] = 'X'; }},
      {"record length not the field sum",
       [](std::vector<uint8_t>& b) { b[10] = static_cast<uint8_t>(b[10] + 1); }},
      {"field wider than the record", [](std::vector<uint8_t>& b) { b[32 + 16] = 255; }},
      {"field of width 0", [](std::vector<uint8_t>& b) { b[32 + 16] = 0; }},
      {"unknown version", [](std::vector<uint8_t>& b) { b[0] = 0x07; }},
      {"header length beyond the file",
       [](std::vector<uint8_t>& b) {
         b[8] = 0xFF;
         b[9] = 0xFF;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    DbfTable table;
    try {
      table.OpenMemory(bytes, "BROKEN.DBF");
      ADD_FAILURE() << "accepted";
    } catch (const DbfError& e) {
      EXPECT_NE(std::string(e.what()).find("BROKEN.DBF"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(table.IsOpen());
  }
  // A missing end-of-file byte and extra bytes after it are fine.
  std::vector<uint8_t> noEnd(good.begin(), good.end() - 1);
  DbfTable table;
  table.OpenMemory(noEnd, "NOEND.DBF");
  EXPECT_EQ(table.RecordCount(), 12u);
  std::vector<uint8_t> longer = good;
  longer.resize(good.size() + 100, 0);
  table.OpenMemory(longer, "LONGER.DBF");
  EXPECT_EQ(table.RecordCount(), 12u);
}

TEST(DbfTableCorrupt, DamagedFileOnDiskNamesTheFile) {
  testsupport::TempDir dir;
  WriteBytes(dir / "EMPTY.DBF", {});
  DbfTable table;
  try {
    table.Open(dir.Path(), "EMPTY.DBF");
    ADD_FAILURE();
  } catch (const DbfError& e) {
    EXPECT_NE(std::string(e.what()).find("EMPTY.DBF"), std::string::npos);
  }
}

// ---------------------------------------------------------------------------------------------------
// New tables

TEST(DbfWriterTest, RebuildingEachFixtureGivesItsBytes) {
  for (const std::string& name : {kVapr, kVafa, kPf, kRt}) {
    SCOPED_TRACE(name);
    DbfTable table;
    table.Open(kCdxDir, name);
    std::vector<FieldSpec> fields;
    for (const FieldDef& f : table.Layout().fields)
      fields.push_back({f.name, f.type, f.length, f.decimals, 0});
    DbfWriter writer(fields);
    writer.SetLastUpdate(2024, 5, 17);
    writer.SetStructuralIndex(table.Header().HasStructuralIndex());
    for (table.First(); !table.Eof(); table.Next()) {
      std::vector<std::string> values;
      for (const FieldDef& f : table.Layout().fields) values.push_back(table.StoredText(f.name));
      writer.AppendRecord(values, table.IsDeleted());
    }
    EXPECT_EQ(writer.Bytes(), ReadBytes(kCdxDir / name));
  }
}

TEST(DbfWriterTest, WritesNewFilesOnlyAndRefusesBadFields) {
  testsupport::TempDir dir;
  DbfTable::Create(dir / "NEW.DBF", {{"NAME", 'C', 10}, {"DAY", 'D'}, {"OK", 'L'}, {"N", 'N', 5, 2}});
  EXPECT_THROW(DbfTable::Create(dir / "NEW.DBF", {{"NAME", 'C', 10}}), DbfError);
  DbfTable table;
  table.Open(dir.Path(), "NEW.DBF");
  EXPECT_EQ(table.RecordCount(), 0u);
  EXPECT_EQ(table.Layout().fields.size(), 4u);
  EXPECT_EQ(ReadBytes(dir / "NEW.DBF").back(), 0x1A);

  EXPECT_THROW(DbfWriter({{"TOOLONGNAME1", 'C', 3}}), DbfError);
  EXPECT_THROW(DbfWriter({{"A", 'C', 0}}), DbfError);
  EXPECT_THROW(DbfWriter({{"A", 'C', 3}, {"a", 'C', 3}}), DbfError);
  EXPECT_THROW(DbfWriter({{"A", 'N', 3, 2}}), DbfError);
  EXPECT_THROW(DbfWriter({{"A", 'I'}}), DbfError);  // binary types only in Visual FoxPro tables
  DbfWriter writer({{"A", 'C', 3}, {"N", 'N', 4, 1}});
  EXPECT_THROW(writer.AppendRecord({"abcd"}), DbfError);
  EXPECT_THROW(writer.AppendRecord({"a", "123.4"}), DbfError);
  EXPECT_THROW(writer.AppendRecord({"a", "1", "extra"}), DbfError);
  EXPECT_EQ(writer.RecordCount(), 0u);
  writer.AppendRecord({"a", "12.3"});
  EXPECT_EQ(std::string(writer.Record(1).begin(), writer.Record(1).end()), " a  12.3");
}

}  // namespace
}  // namespace toris::dbf
