// The demo-show generator: every table in the schema's layout, indexes the engine accepts, the content
// that the export paths need, byte-identical output per seed, the export-folder variant, and a check of
// every table with Debian's python3-dbfread.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "demo_show/demo_show.h"
#include "demo_show/table_output.h"
#include "demo_show/table_schema.h"
#include "support/temp_dir.h"
#include "toris/dbf/cdx_index.h"
#include "toris/dbf/dbf_table.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

namespace fs = std::filesystem;
using toris::dbf::DbfTable;

const std::string kVnr = "312405017";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

demo_show::Options OptionsFor(const fs::path& dir, bool exportFolder = false) {
  demo_show::Options options;
  options.outDir = dir;
  options.exportFolder = exportFolder;
  return options;
}

// One record as trimmed stored bytes (OEM, untranslated) per field.
struct Row {
  bool deleted = false;
  std::map<std::string, std::string> fields;
  const std::string& operator[](const std::string& name) const { return fields.at(name); }
};

std::vector<Row> ReadRows(const fs::path& folder, const std::string& file) {
  DbfTable table;
  table.Open(folder, file);
  std::vector<Row> rows;
  for (uint32_t recno = 1; recno <= table.RecordCount(); ++recno) {
    table.GoTo(recno);
    Row row;
    row.deleted = table.IsDeleted();
    for (const auto& field : table.Layout().fields) {
      std::string text = table.TrimmedStoredText(field.name);
      size_t first = text.find_first_not_of(' ');
      row.fields[field.name] = first == std::string::npos ? std::string() : text.substr(first);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<toris::dbf::RecordBytes> RecordsOf(DbfTable& t, std::vector<std::vector<uint8_t>>& keep) {
  keep.clear();
  for (uint32_t recno = 1; recno <= t.RecordCount(); ++recno) {
    t.GoTo(recno);
    toris::dbf::RecordBytes bytes = t.CurrentRecord();
    keep.emplace_back(bytes.begin(), bytes.end());
  }
  std::vector<toris::dbf::RecordBytes> records;
  for (const auto& bytes : keep) records.emplace_back(bytes.data(), bytes.size());
  return records;
}

std::map<std::string, std::string> FilesBelow(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), root).generic_string()] = ReadFile(entry.path());
  }
  return files;
}

// One show for the read-only tests, generated once.
class DemoShowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir();
    generated_ = new demo_show::GeneratedShow(demo_show::Generate(OptionsFor(dir_->Path() / "toris", true)));
  }
  static void TearDownTestSuite() {
    delete generated_;
    delete dir_;
  }
  static const fs::path& Data() { return generated_->dataFolder; }
  static std::vector<Row> Rows(const std::string& file) { return ReadRows(Data(), file); }

  static testsupport::TempDir* dir_;
  static demo_show::GeneratedShow* generated_;
};
testsupport::TempDir* DemoShowTest::dir_ = nullptr;
demo_show::GeneratedShow* DemoShowTest::generated_ = nullptr;

TEST_F(DemoShowTest, WritesEveryTableWithTheSchemaLayout) {
  std::vector<std::string> files;
  for (const std::string& table : demo_show::SharedTables()) files.push_back(table + ".DBF");
  for (const std::string& table : demo_show::EventTables()) files.push_back(kVnr + table + ".DBF");
  ASSERT_EQ(files.size(), 15u);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    DbfTable table;
    table.Open(Data(), file);
    std::string tableName = file.substr(0, file.size() - 4);
    if (tableName.rfind(kVnr, 0) == 0) tableName = tableName.substr(kVnr.size());
    const auto& expected = demo_show::TableLayout(tableName);
    const auto& actual = table.Layout().fields;
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(actual[i].name, expected[i].name);
      EXPECT_EQ(actual[i].type, expected[i].type) << expected[i].name;
      EXPECT_EQ(actual[i].length, expected[i].length) << expected[i].name;
      EXPECT_EQ(actual[i].decimals, expected[i].decimals) << expected[i].name;
    }
    EXPECT_GT(table.RecordCount(), 0u);
    // Toris's DBF header: dBASE III, last update on the show's third day, index flag only with a CDX.
    const std::string bytes = ReadFile(Data() / file);
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0x03);
    EXPECT_EQ(bytes.substr(1, 3), std::string("\x7C\x06\x10", 3));
    const bool indexed = tableName == "VAPR" || tableName == "VAFA";
    EXPECT_EQ(static_cast<uint8_t>(bytes[28]), indexed ? 0x01 : 0x00);
    EXPECT_EQ(fs::exists(Data() / (file.substr(0, file.size() - 4) + ".CDX")), indexed);
  }
}

TEST(DemoShowSchema, ExtendedSchemaKeepsTheFixtureSchemaVerbatim) {
  std::string fixture = ReadFile(fs::path(BRANTEL_FIXTURES_DIR) / "toris-schema.json");
  ASSERT_FALSE(fixture.empty());
  // The fixture's four tables, up to its closing brace, begin the extended file unchanged.
  size_t end = fixture.rfind("\n  ]");
  ASSERT_NE(end, std::string::npos);
  std::string prefix = fixture.substr(0, end + 4);
  EXPECT_EQ(demo_show::SchemaJson().substr(0, prefix.size()), prefix);
  EXPECT_EQ(demo_show::SharedTables(), (std::vector<std::string>{"VA", "VAA", "PR", "PR1", "NOTIFY"}));
  std::vector<std::string> event = demo_show::EventTables();
  std::sort(event.begin(), event.end());
  EXPECT_EQ(event,
            (std::vector<std::string>{"FO", "FOFA", "MS", "PF", "RT", "VAFA", "VAMS", "VAPR", "VI", "VIFA"}));
  // VAA is read like VA (the export folder's VA1 serves as both).
  const auto& va = demo_show::TableLayout("VA");
  const auto& vaa = demo_show::TableLayout("VAA");
  ASSERT_EQ(va.size(), vaa.size());
  for (size_t i = 0; i < va.size(); ++i) EXPECT_EQ(va[i].name, vaa[i].name);
}

TEST_F(DemoShowTest, IndexesPassTheRebuildCheckAndCarryTorisTags) {
  struct Case {
    fs::path folder;
    std::string table;
    std::string file;
    const std::vector<toris::dbf::CdxTagSpec>* tags;
  };
  const fs::path import1 = generated_->exportFolder / "import1";
  const std::vector<Case> cases = {
      {Data(), "VAPR", kVnr + "VAPR", &demo_show::VaprTags()},
      {Data(), "VAFA", kVnr + "VAFA", &demo_show::VafaTags()},
      {import1, "VAPR", kVnr + "VAPR1", &demo_show::VaprTags()},
      {import1, "VAFA", kVnr + "VAFA1", &demo_show::VafaTags()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    DbfTable table;
    table.Open(c.folder, c.file + ".DBF");
    std::vector<std::vector<uint8_t>> keep;
    auto records = RecordsOf(table, keep);
    toris::dbf::CdxCheckReport report =
        toris::dbf::CheckCdx(c.folder / (c.file + ".CDX"), table.Layout(), records);
    EXPECT_TRUE(report.ok);
    for (const std::string& problem : report.problems) ADD_FAILURE() << problem;

    toris::dbf::CdxIndex index = toris::dbf::CdxIndex::Open(c.folder / (c.file + ".CDX"), &table.Layout());
    ASSERT_EQ(index.Tags().size(), c.tags->size());
    for (size_t i = 0; i < c.tags->size(); ++i) {
      const auto& want = (*c.tags)[i];
      const auto& have = index.Tags()[i];
      EXPECT_EQ(have.name, want.name);
      EXPECT_EQ(have.order, static_cast<int>(i) + 1);
      EXPECT_EQ(have.keyExpression, want.keyExpression);
      EXPECT_EQ(have.forExpression, want.forExpression);
      EXPECT_EQ(have.descending, want.descending);
      EXPECT_EQ(have.unique, want.unique);
    }
    // Physical order is by rider, so the start order tag walks the records differently.
    std::vector<uint32_t> order = index.RecordOrder("STARTFOLGE");
    EXPECT_EQ(order.size(), table.RecordCount());
    EXPECT_FALSE(std::is_sorted(order.begin(), order.end()));
  }
}

TEST(DemoShowOutput, SameSeedGivesTheSameBytesAnotherSeedAnotherShow) {
  testsupport::TempDir dir;
  demo_show::Options a = OptionsFor(dir / "a", true);
  demo_show::Options b = OptionsFor(dir / "b", true);
  demo_show::Generate(a);
  demo_show::Generate(b);
  auto first = FilesBelow(dir / "a");
  auto second = FilesBelow(dir / "b");
  ASSERT_EQ(first.size(), second.size());
  for (const auto& [name, bytes] : first) {
    SCOPED_TRACE(name);
    ASSERT_EQ(second.count(name), 1u);
    // Only the two files that name absolute folders differ between the two targets.
    if (name == "AppsLocal/TORISWIN.INI" || name == "Export2/expfold.tor") continue;
    EXPECT_TRUE(bytes == second.at(name));
  }

  demo_show::Options c = OptionsFor(dir / "c");
  c.seed = 7;
  demo_show::Generate(c);
  const std::string vapr = "Daten/" + kVnr + "VAPR.DBF";
  EXPECT_NE(ReadFile(dir / "c" / vapr), first.at(vapr));
  // The event and competition tables do not depend on the seed's draws of people.
  EXPECT_EQ(ReadFile(dir / "c" / "Daten/PR1.DBF"), first.at("Daten/PR1.DBF"));
}

TEST_F(DemoShowTest, IniNamesAFileInsideTheDatabaseFolder) {
  const std::string ini = ReadFile(generated_->iniFile);
  EXPECT_EQ(generated_->iniFile.filename(), "TORISWIN.INI");
  EXPECT_EQ(generated_->iniFile.parent_path().filename(), "AppsLocal");
  size_t section = ini.find("[Datei]\r\n");
  ASSERT_NE(section, std::string::npos);
  size_t key = ini.find("VA_AKTIVDB=", section);
  ASSERT_NE(key, std::string::npos);
  size_t start = key + 11;
  fs::path named = ini.substr(start, ini.find("\r\n", start) - start);
  EXPECT_TRUE(fs::is_regular_file(named));
  EXPECT_EQ(fs::canonical(named.parent_path()), fs::canonical(Data()));
}

TEST_F(DemoShowTest, ExportFolderVariants) {
  const std::set<std::string> expected = {
      "VA1.DBF",          "PR.DBF",           "PR1.DBF",          "NOTIFY.DBF",
      kVnr + "RT.DBF",    kVnr + "PF.DBF",    kVnr + "VAPR1.DBF", kVnr + "VAPR1.CDX",
      kVnr + "VI1.DBF",   kVnr + "FO1.DBF",   kVnr + "MS1.DBF",   kVnr + "VAFA1.DBF",
      kVnr + "VAFA1.CDX", kVnr + "VAMS1.DBF", kVnr + "VIFA1.DBF", kVnr + "FOFA1.DBF"};
  // The folder that expfold.tor names: trimmed, doubled backslashes made single, backslashes as separators.
  std::string text = ReadFile(generated_->exportFolderByFile / "expfold.tor");
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
  ASSERT_NE(text.find("\\\\"), std::string::npos);
  std::string single;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\\\\") == 0) ++i;
    single += text[i];
  }
#ifndef _WIN32
  std::replace(single.begin(), single.end(), '\\', '/');
#endif
  EXPECT_EQ(fs::canonical(fs::path(single)), fs::canonical(generated_->exportTarget));

  for (const fs::path& folder : {generated_->exportFolder / "import1", generated_->exportTarget}) {
    SCOPED_TRACE(folder.string());
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) found.insert(entry.path().filename().string());
    EXPECT_EQ(found, expected);
    // VA1 holds the active event only; the event tables are those of the data folder.
    std::vector<Row> va1 = ReadRows(folder, "VA1.DBF");
    ASSERT_EQ(va1.size(), 1u);
    EXPECT_EQ(va1[0]["VNR"], kVnr);
    EXPECT_EQ(ReadFile(folder / (kVnr + "VAPR1.DBF")), ReadFile(Data() / (kVnr + "VAPR.DBF")));
    EXPECT_EQ(ReadFile(folder / (kVnr + "RT.DBF")), ReadFile(Data() / (kVnr + "RT.DBF")));
    EXPECT_EQ(ReadFile(folder / "VA1.DBF"), ReadFile(Data() / "VAA.DBF"));
  }
}

TEST_F(DemoShowTest, TextIsStoredInTheOemCodePage) {
  std::vector<Row> va = Rows("VAA.DBF");
  ASSERT_EQ(va.size(), 1u);
  EXPECT_EQ(va[0]["ORT"], "L\x81neburg");
  EXPECT_EQ(va[0]["NAME"], "Reit- und Fahrturnier L\x81neburg");
  bool sharpS = false;
  for (const Row& row : Rows(kVnr + "RT.DBF"))
    sharpS = sharpS || row["NAME"].find('\xE1') != std::string::npos;
  EXPECT_TRUE(sharpS);
  // Start names: prefix letter, then the horse's name upper-cased with OEM umlauts.
  bool umlautStartName = false;
  for (const Row& row : Rows(kVnr + "VAPR.DBF")) {
    const std::string& name = row["PSTARTNAM"];
    umlautStartName = umlautStartName || name.find('\x8E') != std::string::npos ||
                      name.find('\x99') != std::string::npos || name.find('\x9A') != std::string::npos;
  }
  EXPECT_TRUE(umlautStartName);
}

// Each predicate names a Toris table and what one of its rows must show for an export path to run.
TEST_F(DemoShowTest, ContentExercisesEveryExportPath) {
  const std::vector<Row> va = Rows("VA.DBF"), vaa = Rows("VAA.DBF"), pr = Rows("PR.DBF"),
                         pr1 = Rows("PR1.DBF"), notify = Rows("NOTIFY.DBF"), vapr = Rows(kVnr + "VAPR.DBF"),
                         vafa = Rows(kVnr + "VAFA.DBF"), fo = Rows(kVnr + "FO.DBF"),
                         fofa = Rows(kVnr + "FOFA.DBF"), vi = Rows(kVnr + "VI.DBF"),
                         vifa = Rows(kVnr + "VIFA.DBF"), ms = Rows(kVnr + "MS.DBF"),
                         vams = Rows(kVnr + "VAMS.DBF"), pf = Rows(kVnr + "PF.DBF"),
                         rt = Rows(kVnr + "RT.DBF");
  auto any = [](const std::vector<Row>& rows, const std::function<bool(const Row&)>& test) {
    return std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return !r.deleted && test(r); });
  };
  auto anyDeleted = [](const std::vector<Row>& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const Row& r) { return r.deleted; });
  };
  auto schedule = [&](const std::string& number, const std::string& section) -> const Row& {
    for (const Row& r : pr1) {
      if (!r.deleted && r["VNR"] == kVnr && r["PRNR"] == number && r["ABTLG"] == section) return r;
    }
    throw std::runtime_error("PR1 " + number + "/" + section + " fehlt");
  };
  auto entriesOf = [&](const std::vector<Row>& rows, const std::string& number) {
    std::vector<Row> list;
    for (const Row& r : rows) {
      if (!r.deleted && r["PRNUM"] == number) list.push_back(r);
    }
    return list;
  };
  auto num = [](const std::string& text) { return text.empty() ? 0.0 : std::stod(text); };

  // Events, the active event, other events' competitions in the shared tables.
  EXPECT_GE(va.size(), 4u);
  EXPECT_TRUE(any(va, [](const Row& r) { return r["VNR"][0] == 'V'; }));
  EXPECT_TRUE(anyDeleted(va));
  ASSERT_EQ(vaa.size(), 1u);
  EXPECT_EQ(vaa[0]["VNR"], kVnr);
  EXPECT_TRUE(any(pr, [](const Row& r) { return r["VNR"] != kVnr; }));
  EXPECT_TRUE(any(pr, [](const Row& r) { return r["REFNUM"] == "X"; }));
  EXPECT_TRUE(any(pr, [](const Row& r) { return r["MAEI"] == "M"; }));
  EXPECT_TRUE(anyDeleted(pr) && anyDeleted(pr1));
  // Disciplines that decide the export's discipline and scoring on their own.
  for (const char* dis : {"SPR", "SPF", "DRE", "RPF", "DPF", "GEV", "FAP", "FAH"}) {
    EXPECT_TRUE(any(pr, [&](const Row& r) { return r["VNR"] == kVnr && r["DIS"] == dis; })) << dis;
  }
  EXPECT_TRUE(any(pr1, [](const Row& r) { return r["GRPYN"] == "J" && r["NGRPYN"] == "J"; }));
  EXPECT_TRUE(any(pr1, [](const Row& r) { return !r["PAUSEN"].empty() && !r["PAUSZEIT"].empty(); }));
  EXPECT_TRUE(any(pr1, [](const Row& r) { return r["ANZPLATZ"].empty() && r["ABTLEIST"] == "2"; }));
  EXPECT_TRUE(any(pr1, [](const Row& r) { return r["RICHTER2"].empty() && !r["RICHTER3"].empty(); }));
  for (const char* marker : {"(E)", "H:", "M;"}) {
    EXPECT_TRUE(any(pr1, [&](const Row& r) {
      for (const char* field : {"RICHTER1", "RICHTER2", "RICHTER3"}) {
        if (r[field].find(marker) != std::string::npos) return true;
      }
      return false;
    })) << marker;
  }

  // Dressage with one, three and five judges; 48-note sheets with deductions.
  EXPECT_EQ(schedule("1", "")["ANZRI"], "1");
  EXPECT_EQ(schedule("2", "1")["ANZRI"], "3");
  EXPECT_EQ(schedule("3", "")["ANZRI"], "5");
  EXPECT_EQ(schedule("3", "")["MAXPKT1"], "560");
  EXPECT_TRUE(any(
      fo, [](const Row& r) { return r["PRNUM"] == "3" && !r["NOTE48"].empty() && !r["NOTE49"].empty(); }));
  EXPECT_TRUE(
      any(fo, [](const Row& r) { return r["PRNUM"] == "2" && !r["NOTE22"].empty() && r["NOTE23"].empty(); }));
  EXPECT_TRUE(any(fo, [](const Row& r) { return r["NOTE1"].empty(); }));  // a sheet opened, nothing entered
  for (const char* judge : {"E", "H", "C", "M", "B"}) {
    EXPECT_TRUE(any(fo, [&](const Row& r) { return r["PRNUM"] == "3" && r["RIBEI"] == judge; })) << judge;
  }
  EXPECT_TRUE(anyDeleted(fo));
  // Freestyle, style dressage, eventing dressage as its own competition.
  EXPECT_EQ(schedule("5", "")["FEIKUER"], "J");
  EXPECT_TRUE(any(entriesOf(vapr, "5"),
                  [&](const Row& r) { return num(r["ZEIT1"]) > 0 && num(r["ZEITFEHL1"]) > 0; }));
  EXPECT_EQ(schedule("4", "")["PRART"], "DS");
  EXPECT_TRUE(
      any(entriesOf(vapr, "4"), [&](const Row& r) { return num(r["DRE_H"]) > 0 && num(r["FEHLER5"]) > 0; }));
  EXPECT_EQ(schedule("13", "")["PRART"], "DSG");

  // Jumping: two rounds and a jump-off with its status codes, points, table C, style with time.
  EXPECT_EQ(schedule("6", "")["STECHYN"], "J");
  const std::vector<Row> six = entriesOf(vapr, "6");
  EXPECT_TRUE(any(six, [&](const Row& r) { return num(r["ZEIT2"]) > 0 && num(r["ZEIT3"]) > 0; }));
  EXPECT_TRUE(any(six, [](const Row& r) { return r["STECHEN"] == "1"; }));
  EXPECT_TRUE(any(six, [](const Row& r) { return r["STECHEN"] == "2"; }));
  EXPECT_TRUE(any(six, [](const Row& r) { return r["ZUSATZPL"] != "0"; }));
  for (const char* reason : {"1", "2", "3", "4", "5", "6"}) {
    EXPECT_TRUE(any(vapr, [&](const Row& r) { return r["AUSGRUND"] == reason; })) << reason;
  }
  EXPECT_TRUE(any(six, [](const Row& r) { return r["AUSGRUND"] == "1" && !r["AUSNUM"].empty(); }));
  EXPECT_EQ(schedule("7", "")["SPEZIAL"], "02");
  EXPECT_TRUE(any(entriesOf(vapr, "7"), [&](const Row& r) { return num(r["ZEITFEHL1"]) > 0; }));
  EXPECT_EQ(schedule("8", "")["SPEZIAL"], "08");
  EXPECT_EQ(schedule("9", "")["SPEZIAL"], "13");
  EXPECT_EQ(schedule("10", "")["SPEZIAL"], "06");
  EXPECT_EQ(schedule("10", "")["STECHYN"], "J");
  EXPECT_TRUE(
      any(entriesOf(vapr, "9"), [&](const Row& r) { return num(r["DRE_H"]) > 0 && num(r["ZEIT1"]) > 0; }));

  // Team competition with team names and results.
  const std::vector<Row> team = entriesOf(vapr, "11");
  EXPECT_TRUE(any(team, [](const Row& r) { return !r["MANUM"].empty(); }));
  EXPECT_TRUE(any(team, [](const Row& r) { return !r["MANUM"].empty() && !r["STEXT"].empty(); }));
  EXPECT_TRUE(any(team, [](const Row& r) { return r["AUSGRUND"] == "2" && r["PLATZ"] != "0"; }));
  EXPECT_TRUE(any(vapr, [](const Row& r) { return r["STEXT"] == "a.K."; }));
  EXPECT_TRUE(any(vams, [](const Row& r) { return !r["MANAME"].empty(); }));
  EXPECT_TRUE(any(vams, [](const Row& r) { return r["MANAME"].empty(); }));
  EXPECT_TRUE(any(
      ms, [](const Row& r) { return r["PRNR"] == "11" && r["ERGEBNIS"].find('/') != std::string::npos; }));

  // Eventing: type VI in two sections, cross-country with an "AUS", section 2 not jumped yet.
  EXPECT_EQ(schedule("12", "1")["PRART"], "VI");
  EXPECT_FALSE(schedule("12", "2")["STARTA"].empty());
  EXPECT_TRUE(any(vi, [](const Row& r) { return r["HIFEHLER"] == "AUS"; }));
  EXPECT_TRUE(any(vi, [](const Row& r) { return r["HIFEHLER"] == "20"; }));
  const std::vector<Row> eventing = entriesOf(vapr, "12");
  EXPECT_TRUE(any(eventing, [&](const Row& r) {
    return r["ABTEILUNG"] == "1" && num(r["ZEITQS"]) > 0 && num(r["ERGSPEZ"]) > 0 && num(r["ZEIT1"]) > 0;
  }));
  EXPECT_FALSE(any(eventing, [&](const Row& r) { return r["ABTEILUNG"] == "2" && num(r["ZEIT1"]) > 0; }));

  // Driving: dressage with sheets, combined driving, marathon with phases and obstacles, style.
  EXPECT_EQ(schedule("14", "1")["PRART"], "FDG");
  EXPECT_TRUE(any(fofa, [](const Row& r) { return r["PRNUM"] == "14" && !r["NOTE16"].empty(); }));
  EXPECT_EQ(schedule("16", "")["PRART"], "FVI");
  EXPECT_TRUE(
      any(entriesOf(vafa, "16"), [&](const Row& r) { return num(r["DRE_B"]) > 0 && num(r["DRE_C"]) > 0; }));
  EXPECT_TRUE(any(entriesOf(vafa, "16"), [&](const Row& r) { return num(r["DRE_E"]) == 0; }));
  EXPECT_EQ(schedule("15", "")["PRART"], "FAG");
  EXPECT_TRUE(any(vifa, [](const Row& r) { return r["ZEITB"].empty() && !r["ZEITA"].empty(); }));
  EXPECT_TRUE(any(vifa, [](const Row& r) { return !r["HIZEIT8"].empty() && !r["HIPKTE"].empty(); }));
  EXPECT_EQ(schedule("18", "")["PRART"], "FDS");
  EXPECT_TRUE(any(vafa, [](const Row& r) { return r["GESPANN"] == "0000" && r["RPNR"] == "------"; }));
  EXPECT_TRUE(any(vafa, [](const Row& r) { return !r["KOPFNR6"].empty() && r["GALPHA6"] == "F"; }));
  EXPECT_TRUE(anyDeleted(vafa));
  // Every carriage has its start place in VAPR: no horse of its own, the carriage in RUENUM.
  for (const Row& car : vafa) {
    if (car.deleted || car["GESPANN"] == "0000") continue;
    EXPECT_TRUE(any(vapr, [&](const Row& r) {
      return r["KOPFNR"] == "XXXX" && r["RUENUM"] == car["GESPANN"] && r["PRNUM"] == car["PRNUM"] &&
             r["ABTEILUNG"] == car["ABTEILUNG"] && r["STARTNUM"] == car["STARTNUM"];
    })) << car["GESPANN"];
  }

  // Start places: withdrawn, confirmed online, free, not yet named, deleted; prize money and sections.
  EXPECT_TRUE(any(vapr, [](const Row& r) { return r["SBEREIT"] == "-" && r["KOPFNR"] != "XXXX"; }));
  EXPECT_TRUE(any(vapr, [](const Row& r) { return r["SBEREIT"] == "\x11" && !r["RESERVE1"].empty(); }));
  EXPECT_TRUE(any(vapr, [](const Row& r) { return r["KOPFNR"] == "XXXX" && r["PFNAM"] == "***"; }));
  EXPECT_TRUE(any(vapr, [](const Row& r) { return r["KOPFNR"].empty() && r["PFNAM"].empty(); }));
  EXPECT_TRUE(anyDeleted(vapr));
  EXPECT_TRUE(any(vapr, [&](const Row& r) { return num(r["GEWINN"]) > 0; }));
  EXPECT_TRUE(any(vapr, [](const Row& r) { return r["TEILABT"] == "2" && r["TLPLATZ"] != "0"; }));
  EXPECT_TRUE(any(vapr, [](const Row& r) { return !r["STARTDS"].empty(); }));
  EXPECT_TRUE(any(pf, [](const Row& r) { return r["GEBJAHR"] == "0" && !r["PFALTER"].empty(); }));
  EXPECT_TRUE(any(pf, [](const Row& r) { return r["PFNAM"].find('\x19') != std::string::npos; }));
  EXPECT_TRUE(any(rt, [](const Row& r) { return r["GEBDAT"].empty(); }));
  EXPECT_TRUE(anyDeleted(pf) && anyDeleted(rt));

  // NOTIFY: current starters with a client name, and one current row without.
  EXPECT_TRUE(any(notify, [](const Row& r) { return r["ISAKTIV"] == "T" && !r["CLNAME"].empty(); }));
  EXPECT_TRUE(any(notify, [](const Row& r) { return r["ISAKTIV"] == "T" && r["CLNAME"].empty(); }));
  std::set<std::string> competitions;
  for (const Row& r : notify) competitions.insert(r["PRUEFUNG"]);
  EXPECT_GE(competitions.size(), 10u);
}

// A change-log row names a record of its own competition: VAPR for riding, VAFA for driving.
TEST_F(DemoShowTest, ChangeLogPointsAtStartersOfItsCompetition) {
  const std::vector<Row> vapr = Rows(kVnr + "VAPR.DBF"), vafa = Rows(kVnr + "VAFA.DBF");
  int checked = 0;
  for (const Row& change : Rows("NOTIFY.DBF")) {
    if (change.deleted) continue;
    const std::vector<Row>& table = change["TABELLE"] == "VAFA" ? vafa : vapr;
    size_t record = std::stoul(change["SATZ"]);
    ASSERT_GE(record, 1u);
    ASSERT_LE(record, table.size());
    const Row& starter = table[record - 1];
    EXPECT_FALSE(starter.deleted);
    EXPECT_EQ(starter["PRNUM"] + starter["ABTEILUNG"], change["PRUEFUNG"]) << record;
    EXPECT_NE(starter["SBEREIT"], "-");
    ++checked;
  }
  EXPECT_GT(checked, 20);
}

TEST(DemoShowModel, BigScaleForBenchmarks) {
  demo_show::Options options;
  options.scale = demo_show::Scale::Big;
  demo_show::Show show = demo_show::BuildShow(options);
  EXPECT_NEAR(static_cast<double>(show.riders.size()), 3000, 50);
  EXPECT_NEAR(static_cast<double>(show.horses.size()), 5000, 50);
  EXPECT_NEAR(static_cast<double>(show.entries.size()), 20000, 1000);
  // Competition 3: 300 riding starters, five judges, a 48-note sheet from each judge for each starter.
  int three = -1;
  for (size_t i = 0; i < show.competitions.size(); ++i) {
    if (show.competitions[i].number == "3") three = static_cast<int>(i);
  }
  ASSERT_GE(three, 0);
  EXPECT_EQ(show.competitions[static_cast<size_t>(three)].judgeCountText, "5");
  int starters = 0;
  int marked = 0;
  for (const demo_show::Entry& e : show.entries) {
    if (e.competition != three || e.horse < 0 || e.ready == "-" || e.deleted) continue;
    ++starters;
    if (e.result.retirement.empty()) ++marked;
  }
  EXPECT_EQ(starters, 300);
  EXPECT_GT(marked, 280);
  int sheets = 0;
  for (const demo_show::Sheet& s : show.sheets) {
    if (s.competition == three && s.notes.size() == 48 && !s.deleted) ++sheets;
  }
  EXPECT_EQ(sheets, 5 * marked);
}

TEST(DemoShowCommandLine, ReadsOptionsAndRefusesBadOnes) {
  demo_show::Options options =
      demo_show::ParseArguments({"out", "--vnr", "123456789", "--scale", "big", "--export-folder", "--seed",
                                 "42", "--date", "2025-02-28"});
  EXPECT_EQ(options.outDir, fs::path("out"));
  EXPECT_EQ(options.vnr, "123456789");
  EXPECT_EQ(options.scale, demo_show::Scale::Big);
  EXPECT_TRUE(options.exportFolder);
  EXPECT_EQ(options.seed, 42u);
  EXPECT_EQ(options.firstDay.year, 2025);
  EXPECT_EQ(options.firstDay.day, 28);

  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--export-folder"},
      {"out", "other"},
      {"out", "--vnr"},
      {"out", "--vnr", "1234567890"},
      {"out", "--vnr", "12 45"},
      {"out", "--scale", "huge"},
      {"out", "--seed", "-3"},
      {"out", "--date", "2025-02-30"},
      {"out", "--date", "28.02.2025"},
      {"out", "--frobnicate"},
  };
  for (const auto& args : bad) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_THROW(demo_show::ParseArguments(args), demo_show::GeneratorError) << joined;
  }
}

TEST(DemoShowOutput, RefusesAFolderThatIsNotEmptyAndTakesAnotherEventNumber) {
  testsupport::TempDir dir;
  fs::create_directories(dir / "busy");
  std::ofstream(dir / "busy" / "keep.txt") << "keep";
  EXPECT_THROW(demo_show::Generate(OptionsFor(dir / "busy")), demo_show::GeneratorError);
  EXPECT_EQ(ReadFile(dir / "busy" / "keep.txt"), "keep");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "busy"), fs::directory_iterator()), 1);

  demo_show::Options options = OptionsFor(dir / "other");
  options.vnr = "312305011";  // the number the older event would otherwise have
  demo_show::GeneratedShow show = demo_show::Generate(options);
  std::vector<Row> va = ReadRows(show.dataFolder, "VA.DBF");
  std::set<std::string> numbers;
  for (const Row& r : va) EXPECT_TRUE(numbers.insert(r["VNR"]).second) << r["VNR"];
  EXPECT_TRUE(fs::exists(show.dataFolder / "312305011VAPR.CDX"));
}

#ifndef _WIN32
TEST_F(DemoShowTest, DebianDbfreadReadsEveryTable) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 fehlt";
  const fs::path script = fs::path(BRANTEL_SOURCE_DIR) / "tools" / "demo_show" / "check_dbfread.py";
  const fs::path log = dir_->Path() / "dbfread.log";
  const std::string command = "/usr/bin/python3 '" + script.string() + "' '" +
                              (dir_->Path() / "toris").string() + "' > '" + log.string() + "' 2>&1";
  int status = std::system(command.c_str());
  ASSERT_NE(status, -1);
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code == 77) GTEST_SKIP() << "python3-dbfread fehlt";
  const std::string output = ReadFile(log);
  EXPECT_EQ(code, 0) << output;
  // 15 tables in the data folder, 14 in each export folder (VA1 stands for VA and VAA).
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 43) << output;
}
#endif

}  // namespace
