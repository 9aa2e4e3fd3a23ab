// The in-place reads (FieldView, ValueView, StoredView) against the string reads they must equal, on
// every field of every record of the show fixtures and of tables with every field type, with and
// without translation; how long a view stays valid; the errors; and that a warm walk allocates nothing.

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "toris/dbf/dbf_table.h"

// Counts heap allocations of this process, so that a test can see a loop that makes none. Every
// replaceable form but the aligned ones, so that no memory is freed by another allocator than took it.
namespace {
std::atomic<long> allocations{0};

void* CountedAllocation(std::size_t size) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

void* operator new(std::size_t size) {
  if (void* p = CountedAllocation(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = CountedAllocation(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocation(size);
}
// GCC, inlining these into a caller, takes the free() of memory from the replaced operator new for a
// mismatch; it is the pair's own allocator.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace toris::dbf {
namespace {

namespace fs = std::filesystem;

const fs::path kCdxDir = fs::path(BRANTEL_FIXTURES_DIR) / "cdx";
const fs::path kSamples = fs::path(BRANTEL_SOURCE_DIR) / "tests" / "toris" / "data" / "dbf";

std::vector<uint8_t> RecordOf(const RecordLayout& layout, const std::vector<std::string>& fields,
                              bool deleted = false) {
  std::vector<uint8_t> record(layout.recordLength, ' ');
  record[0] = deleted ? '*' : ' ';
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldDef& def = layout.fields[i];
    std::copy(fields[i].begin(), fields[i].end(), record.begin() + def.offset);
  }
  return record;
}

// A dBASE III table whose bytes hold what Toris and other writers leave behind: OEM text with trailing
// blanks, a numeric column holding a word, dates valid, empty, zero and impossible, logicals of every
// spelling, a deleted record.
std::vector<uint8_t> OddValuesTable() {
  DbfWriter writer({{"NAME", 'C', 12, 0},
                    {"ZEIT", 'N', 8, 3},
                    {"PLATZ", 'N', 3, 0},
                    {"DATUM", 'D', 0, 0},
                    {"OK", 'L', 0, 0}});
  const RecordLayout& layout = writer.Layout();
  writer.AppendRecordBytes(RecordOf(layout, {"M\x81ller  \xE1", "  68.790", "  3", "20240517", "T"}));
  writer.AppendRecordBytes(RecordOf(layout, {"", "     AUS", "   ", "        ", "?"}));
  writer.AppendRecordBytes(RecordOf(layout, {"  lead", "  -0.500", "-12", "00000000", "n"}, true));
  writer.AppendRecordBytes(RecordOf(layout, {"\x99\x9A\x8E", "", "007", "20241345", " "}));
  return writer.Bytes();
}

// Visual FoxPro with a nullable text, a nullable integer and a varchar-free binary double.
std::vector<uint8_t> NullFlagsTable() {
  DbfWriter writer(
      {{"A", 'C', 4, 0, kFieldFlagNullable}, {"B", 'N', 5, 1, 0}, {"C", 'I', 0, 0, kFieldFlagNullable}},
      DbfVersion::VisualFoxPro);
  writer.AppendRecord({"abc", "1.5", "7"});
  writer.AppendRecord({"\x84x", "", "-3"});
  std::vector<uint8_t> bytes = writer.Bytes();
  const FieldDef* flags = writer.Layout().Find("_NullFlags");
  const size_t headerLength = bytes[8] | bytes[9] << 8;
  bytes[headerLength + writer.Layout().recordLength + flags->offset] = 0x03;  // record 2: A and C null
  return bytes;
}

struct TableCase {
  std::string label;
  std::function<void(DbfTable&, const DbfOpenOptions&)> open;
};

std::vector<TableCase> AllTables() {
  std::vector<TableCase> cases;
  for (const char* name : {"791841011VAPR.DBF", "791841011VAFA.DBF", "791841011PF.DBF", "791841011RT.DBF"}) {
    cases.push_back({name, [name](DbfTable& t, const DbfOpenOptions& o) { t.Open(kCdxDir, name, o); }});
  }
  cases.push_back({"VAPR by tag", [](DbfTable& t, const DbfOpenOptions& o) {
                     DbfOpenOptions indexed = o;
                     indexed.indexFile = "791841011VAPR.CDX";
                     t.Open(kCdxDir, "791841011VAPR.DBF", indexed);
                   }});
  for (const char* name : {"VFPALL.DBF", "FOXMEMO.DBF", "DB3MEMO.DBF"}) {
    cases.push_back({name, [name](DbfTable& t, const DbfOpenOptions& o) { t.Open(kSamples, name, o); }});
  }
  cases.push_back({"odd values", [](DbfTable& t, const DbfOpenOptions& o) {
                     t.OpenMemory(OddValuesTable(), "ODD.DBF", o);
                   }});
  cases.push_back({"null flags", [](DbfTable& t, const DbfOpenOptions& o) {
                     t.OpenMemory(NullFlagsTable(), "NULLS.DBF", o);
                   }});
  cases.push_back(
      {"empty", [](DbfTable& t, const DbfOpenOptions& o) {
         t.OpenMemory(DbfWriter({{"NAME", 'C', 10, 0}, {"N", 'N', 4, 1}}).Bytes(), "EMPTY.DBF", o);
       }});
  return cases;
}

TEST(DbfFieldView, EveryFieldOfEveryRecordEqualsTheStringReads) {
  for (const bool translate : {false, true}) {
    for (const TableCase& tableCase : AllTables()) {
      SCOPED_TRACE(tableCase.label + (translate ? ", translated" : ""));
      DbfOpenOptions options;
      options.translateOem = translate;
      DbfTable table;
      tableCase.open(table, options);
      std::vector<FieldHandle> handles;
      for (const FieldDef& field : table.Layout().fields) handles.push_back(table.Field(field.name));
      uint32_t records = 0;
      uint32_t deleted = 0;
      for (table.First(); !table.Eof(); table.Next()) {
        SCOPED_TRACE("record " + std::to_string(table.RecNo()));
        ++records;
        deleted += table.IsDeleted() ? 1 : 0;
        std::vector<std::string> texts;
        std::vector<FieldValue> values;
        for (FieldHandle handle : handles) {
          texts.push_back(table.FieldText(handle));
          values.push_back(table.Value(handle));
        }
        // All views of the record first, compared afterwards: each must survive the reads of the others.
        std::vector<std::string_view> views;
        std::vector<FieldValueView> valueViews;
        std::vector<std::string_view> byName;
        for (size_t i = 0; i < handles.size(); ++i) {
          views.push_back(table.FieldView(handles[i]));
          valueViews.push_back(table.ValueView(handles[i]));
          byName.push_back(table.FieldView(table.Layout().fields[i].name));
        }
        for (size_t i = 0; i < handles.size(); ++i) {
          const std::string& name = table.Layout().fields[i].name;
          EXPECT_EQ(views[i], texts[i]) << name;
          EXPECT_EQ(byName[i], texts[i]) << name;
          EXPECT_EQ(valueViews[i].ToValue(), values[i]) << name;
          EXPECT_EQ(table.ValueView(name).ToValue(), values[i]) << name;
          EXPECT_EQ(table.StoredView(handles[i]), table.StoredText(handles[i])) << name;
          EXPECT_EQ(table.StoredView(name), table.StoredText(name)) << name;
        }
      }
      EXPECT_EQ(records, table.RecordCount());
      if (tableCase.label == "791841011VAPR.DBF") {
        EXPECT_EQ(deleted, 4u);
      }
    }
  }
}

TEST(DbfFieldView, BuiltTextsAreRight) {
  // The texts the views build rather than point at, checked against the values themselves.
  DbfTable table;
  DbfOpenOptions translate;
  translate.translateOem = true;
  table.OpenMemory(OddValuesTable(), "ODD.DBF", translate);
  table.GoTo(1);
  EXPECT_EQ(table.FieldView("NAME"), "M\xFCller  \xDF");
  EXPECT_EQ(table.FieldView("DATUM"), "17.05.2024");
  EXPECT_EQ(table.ValueView("DATUM").GetKind(), FieldValue::Kind::Date);
  EXPECT_EQ(table.ValueView("ZEIT").AsDouble(), 68.79);
  table.GoTo(2);
  EXPECT_EQ(table.ValueView("ZEIT").GetKind(), FieldValue::Kind::Text);
  EXPECT_EQ(table.ValueView("ZEIT").Text(), "     AUS");
  EXPECT_TRUE(table.ValueView("DATUM").IsNull());
  EXPECT_TRUE(table.ValueView("OK").IsNull());
  table.GoTo(4);
  EXPECT_EQ(table.FieldView("NAME"), "\xD6\xDC\xC4");
  EXPECT_EQ(table.FieldView("DATUM"), "20241345");  // not a date: its bytes
  EXPECT_EQ(table.ValueView("PLATZ").AsInt64(), 7);

  table.Open(kSamples, "VFPALL.DBF", translate);
  table.GoTo(1);
  EXPECT_EQ(table.FieldView("CNT"), "-7");
  EXPECT_EQ(table.FieldView("DBL"), "3.25");
  EXPECT_EQ(table.FieldView("CUR"), "12.3455");
  EXPECT_EQ(table.FieldView("STAMP"), "17.05.2024 08:30:15");
  EXPECT_EQ(table.FieldView("NOTE"), "Memo text \xE4");
}

TEST(DbfFieldView, ViewFollowsTheRecordAndErrorsMatchTheStringReads) {
  DbfTable table;
  DbfOpenOptions translate;
  translate.translateOem = true;
  table.Open(kCdxDir, "791841011RT.DBF", translate);
  const FieldHandle ort = table.Field("ORT");
  table.GoTo(1);
  EXPECT_EQ(table.FieldView(ort), "M\xFChlenbach");
  const std::string first(table.FieldView(ort));
  for (table.Next(); !table.Eof() && table.FieldText(ort) == first; table.Next()) {
  }
  ASSERT_FALSE(table.Eof());
  EXPECT_EQ(table.FieldView(ort), table.FieldText(ort));
  EXPECT_NE(table.FieldView(ort), first);

  auto expectError = [](const std::function<void()>& read, const char* what) {
    try {
      read();
      ADD_FAILURE() << "no error: " << what;
    } catch (const DbfError&) {
    }
  };
  const FieldHandle none;
  expectError([&] { table.FieldView(none); }, "invalid handle");
  expectError([&] { table.ValueView(none); }, "invalid handle, value");
  expectError([&] { table.StoredView(none); }, "invalid handle, stored");
  // Names ignore case; a longer name or one that only starts like a field is none.
  EXPECT_EQ(table.FieldView("ort"), table.FieldText(ort));
  EXPECT_EQ(table.FieldView("Ort"), table.FieldText(ort));
  expectError([&] { table.FieldView("ORTX"); }, "longer name");
  expectError([&] { table.FieldView("OR"); }, "shorter name");
  expectError([&] { table.FieldView("ORT_AND_A_VERY_LONG_NAME"); }, "long name");
  expectError([&] { table.FieldView("NOSUCHCOL"); }, "missing column");
  expectError([&] { table.ValueView("NOSUCHCOL"); }, "missing column, value");
  EXPECT_EQ(table.StoredView("NOSUCHCOL"), "");  // as StoredText

  table.OpenMemory(DbfWriter({{"NAME", 'C', 10, 0}}).Bytes(), "EMPTY.DBF");
  EXPECT_TRUE(table.Eof());
  const FieldHandle name = table.Field("NAME");
  expectError([&] { table.FieldText(name); }, "no record, string read");
  expectError([&] { table.FieldView(name); }, "no record");
  expectError([&] { table.ValueView("NAME"); }, "no record, value");
  table.Close();
  expectError([&] { table.FieldView("NAME"); }, "closed table");
}

TEST(DbfFieldView, TrimmingMatchesAByteLoopAtEveryLength) {
  // Blanks and other bytes at every place of texts up to three words long, high bytes included.
  for (size_t length = 0; length <= 24; ++length) {
    for (size_t last = 0; last <= length; ++last) {
      for (const char filler : {'x', ' ', '\xFF', '\0'}) {
        std::string text(length, ' ');
        for (size_t i = 0; i < last; ++i) text[i] = (i % 3 == 1) ? ' ' : filler;
        if (last > 0) text[last - 1] = '\xA0';
        size_t end = text.size();
        while (end > 0 && text[end - 1] == ' ') --end;
        EXPECT_EQ(TrimTrailingBlanks(text), std::string_view(text).substr(0, end))
            << "length " << length << ", last " << last;
        bool ascii = true;
        for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        EXPECT_EQ(IsAscii(text), ascii) << "length " << length << ", last " << last;
      }
    }
  }
}

TEST(DbfFieldView, NumberValuesMatchTheGeneralParser) {
  // Right-aligned stored numbers take a shorter way than other texts; both must give the same value.
  struct Case {
    std::string text;
    uint8_t decimals;
  };
  const std::vector<Case> cases = {{"  68.790", 3},
                                   {"   0.000", 3},
                                   {"  -0.500", 3},
                                   {"-0.000", 3},
                                   {"  3", 0},
                                   {"-12", 0},
                                   {"007", 0},
                                   {"  -0", 0},
                                   {"1.5", 0},
                                   {"12", 3},
                                   {" .500", 3},
                                   {"-.5", 1},
                                   {"+5", 0},
                                   {"AUS", 0},
                                   {"  1-2", 0},
                                   {"12.3.4", 1},
                                   {"-", 0},
                                   {"  .", 1},
                                   {"1e5", 0},
                                   {"123456789012345", 0},
                                   {"1234567890123456789", 0},
                                   {"99999999999.9999", 4},
                                   {"0.1", 1},
                                   {"0.30000", 5},
                                   {"12345678.90", 2},
                                   {"  120.00", 2},
                                   {"9.999999999999999", 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const FieldValueView value = NumericFieldValueView(c.text, c.decimals);
    bool isInteger = false;
    const std::optional<double> expected = ParseNumericText(c.text, &isInteger);
    if (!expected) {
      EXPECT_EQ(value.GetKind(), FieldValue::Kind::Text);
      EXPECT_EQ(value.Text(), c.text);
      continue;
    }
    EXPECT_EQ(value.AsDouble(), *expected);
    EXPECT_FALSE(std::signbit(value.AsDouble()) && value.AsDouble() == 0) << "minus zero";
    EXPECT_EQ(value.AsInt64(), static_cast<int64_t>(*expected));
    EXPECT_EQ(value.GetKind(), isInteger && c.decimals == 0 && std::abs(*expected) < 1e18
                                   ? FieldValue::Kind::Integer
                                   : FieldValue::Kind::Float);
  }
}

TEST(DbfFieldView, AWarmWalkAllocatesNothing) {
  for (const bool translate : {false, true}) {
    SCOPED_TRACE(translate ? "translated" : "as stored");
    DbfOpenOptions options;
    options.translateOem = translate;
    options.indexFile = "791841011VAPR.CDX";
    DbfTable table;
    table.Open(kCdxDir, "791841011VAPR.DBF", options);
    std::vector<FieldHandle> handles;
    for (const FieldDef& field : table.Layout().fields) handles.push_back(table.Field(field.name));
    size_t total = 0;
    const long before = allocations.load();
    for (table.First(); !table.Eof(); table.Next()) {
      for (FieldHandle handle : handles) {
        total += table.FieldView(handle).size() + table.StoredView(handle).size();
        const FieldValueView value = table.ValueView(handle);
        total += value.Text().size() + (value.IsNumber() ? 1 : 0);
      }
      total += table.FieldView("NAME").size() + table.ValueView("zeit1").Text().size();
    }
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_GT(total, 0u);
  }
}

}  // namespace
}  // namespace toris::dbf
