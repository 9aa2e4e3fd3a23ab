#include "results/export_starters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/host.h"
#include "demo_show/table_schema.h"
#include "results/starter_lists.h"
#include "support/temp_dir.h"
#include "toris/dbf/dbf_table.h"

namespace results {
namespace {

using Row = std::map<std::string, std::string>;
using Layout = std::vector<toris::dbf::FieldSpec>;

const std::string kVnr = "4711";

Layout WithoutField(Layout layout, const std::string& name) {
  std::erase_if(layout, [&](const toris::dbf::FieldSpec& f) { return f.name == name; });
  return layout;
}

Layout WithField(Layout layout, const toris::dbf::FieldSpec& field) {
  for (auto& f : layout)
    if (f.name == field.name) f = field;
  return layout;
}

// Toris's tables of one event in a temporary cache folder, each written from a few named fields per row
// (every other field empty). Tables a test does not fill are written empty.
class Cache {
 public:
  Cache() {
    for (const std::string& table : demo_show::EventTables()) layouts_[table] = demo_show::TableLayout(table);
    for (const std::string& table : demo_show::SharedTables())
      layouts_[table] = demo_show::TableLayout(table);
  }
  const std::filesystem::path& Folder() const { return temp_.Path(); }
  void SetLayout(const std::string& table, Layout layout) { layouts_[table] = std::move(layout); }
  // `deleted` lists 0-based row positions written as deleted records.
  void Rows(const std::string& table, std::vector<Row> rows, std::vector<size_t> deleted = {}) {
    rows_[table] = std::move(rows);
    deleted_[table] = std::move(deleted);
  }
  void Write() {
    for (const auto& [table, layout] : layouts_) {
      const bool shared = std::find(demo_show::SharedTables().begin(), demo_show::SharedTables().end(),
                                    table) != demo_show::SharedTables().end();
      toris::dbf::DbfWriter writer(layout);
      const std::vector<Row>& rows = rows_[table];
      for (size_t r = 0; r < rows.size(); ++r) {
        std::vector<std::string> values(layout.size());
        size_t used = 0;
        for (size_t i = 0; i < layout.size(); ++i) {
          const auto found = rows[r].find(layout[i].name);
          if (found == rows[r].end()) continue;
          values[i] = found->second;
          ++used;
        }
        EXPECT_EQ(used, rows[r].size()) << table << ": a field name the layout lacks";
        const auto& del = deleted_[table];
        writer.AppendRecord(values, std::find(del.begin(), del.end(), r) != del.end());
      }
      writer.WriteFile(temp_.Path() / ((shared ? "" : kVnr) + table + ".DBF"));
    }
  }

 private:
  testsupport::TempDir temp_;
  std::map<std::string, Layout> layouts_;
  std::map<std::string, std::vector<Row>> rows_;
  std::map<std::string, std::vector<size_t>> deleted_;
};

class RecordingHost : public base::Host {
 public:
  std::vector<std::string> log;
  void AppendLog(const std::string& line) override { log.push_back(line); }
  void AddLogDirect(const std::string& line) override { log.push_back(line); }
  void ShowMessage(const std::string&) override {}
  bool AskYesNo(const std::string&) override { return false; }
  std::optional<std::string> ChooseFolder(const base::FolderChoice&) override { return std::nullopt; }
  void ProcessMessages() override {}
  void Post(std::function<void()> work) override { work(); }
  void PostAndWait(std::function<void()> work) override { work(); }
};

struct Competition {
  std::string number = "7";
  std::string section;
  bool final = false;
  bool driving = false;
  bool team = false;
  std::int32_t placed = 4;
  std::string currentRecord;
  // The packaging's preliminary question, when the test watches it.
  std::function<void(ExportRun&, const ExportContext&)> question;
};

// Stage 4 alone, over the cache, for a jumping competition (or a driving one).
ExportRun RunStarters(Cache& cache, const Competition& setup) {
  cache.Write();
  ExportRun run;
  run.document = std::make_unique<TResultsProvider>();
  run.document->discipline = setup.driving ? "D" : "H";
  run.document->placed = setup.placed;
  run.final = setup.final;
  run.state.Number = setup.number;
  run.state.Section = setup.section;
  run.state.Driving = setup.driving;
  run.state.TeamCompetition = setup.team;
  run.state.CurrentRecord = setup.currentRecord;
  run.state.CurrentYear = 2014;
  ExportContext context;
  context.cacheFolder = cache.Folder();
  context.currentVnr = kVnr;
  context.preliminaryQuestion = setup.question;
  ExportStarters(run, context);
  return run;
}

// An entry of competition 7 that passes every test; `more` adds or overrides fields.
Row Entry(const std::string& startNumber, Row more = {}) {
  Row row = {{"PRNUM", "7"},         {"KOPFNR", "0101"}, {"RPNR", "100001"},
             {"NAME", "Meier,Anna"}, {"PFNAM", "Ben"},   {"STARTNUM", startNumber}};
  for (auto& [k, v] : more) row[k] = v;
  return row;
}

std::vector<std::string> StartNumbers(const ExportRun& run) {
  std::vector<std::string> numbers;
  for (const TCompetitor& c : run.document->Competitors) numbers.push_back(c.startingNumber);
  return numbers;
}

const TCompetitor& ByNumber(const ExportRun& run, const std::string& startNumber) {
  for (const TCompetitor& c : run.document->Competitors)
    if (c.startingNumber == startNumber) return c;
  ADD_FAILURE() << "no starter " << startNumber;
  static TCompetitor none;
  return none;
}

TEST(ExportStartersAdmission, OnlyRowsPassingEveryTestAreExportedAndCounted) {
  Cache cache;
  cache.Rows("VAPR",
             {
                 Entry("1"),
                 Entry("2", {{"KOPFNR", "0000"}}),
                 Entry("3", {{"KOPFNR", "XXXX"}}),
                 Entry("4", {{"KOPFNR", ""}}),
                 Entry("5", {{"SBEREIT", "-"}}),
                 Entry("6", {{"PFNAM", ""}}),
                 Entry("7", {{"PRNUM", "17"}}),
                 Entry("8", {{"PRNUM", ""}}),
                 Entry("9"),  // deleted
                 Entry("10", {{"SBEREIT", "\x11"}}),
             },
             {8});
  const ExportRun run = RunStarters(cache, {});
  EXPECT_EQ(StartNumbers(run), (std::vector<std::string>{"1", "10"}));
  EXPECT_EQ(run.document->total, 2);
  EXPECT_EQ(run.document->remains, 2);
  EXPECT_FALSE(run.noStarters);
}

TEST(ExportStartersAdmission, SectionOneNeedsItsOwnSectionOnEntriesButNotInOtherTables) {
  Cache cache;
  cache.Rows("VAPR", {Entry("1", {{"ABTEILUNG", "1"}}), Entry("2"), Entry("3", {{"ABTEILUNG", "2"}})});
  cache.Rows("VAFA", {{{"PRNUM", "7"}, {"GESPANN", "0201"}, {"KOPFNR1", "0301"}},
                      {{"PRNUM", "7"}, {"ABTEILUNG", "1"}, {"GESPANN", "0202"}},
                      {{"PRNUM", "7"}, {"ABTEILUNG", "2"}, {"GESPANN", "0203"}},
                      {{"PRNUM", "7"}, {"GESPANN", "0000"}}});
  Competition setup;
  setup.section = "1";
  const ExportRun run = RunStarters(cache, setup);
  EXPECT_EQ(StartNumbers(run), (std::vector<std::string>{"1"}));

  toris::dbf::DbfTable vafa;
  vafa.Open(cache.Folder(), kVnr + "VAFA.DBF");
  std::vector<std::string> carriages;
  for (const CarriageRow& c : ReadCarriageList(vafa, "7", "1")) carriages.push_back(c.number);
  EXPECT_EQ(carriages, (std::vector<std::string>{"0201", "0202"}));
  carriages.clear();
  for (const CarriageRow& c : ReadCarriageList(vafa, "7", "")) carriages.push_back(c.number);
  EXPECT_EQ(carriages, (std::vector<std::string>{"0201", "0202", "0203"}));
}

// Ten starters: three placed, two retired ("3"), five still to come.
std::vector<Row> TenStarters() {
  std::vector<Row> rows;
  for (int i = 1; i <= 10; ++i) {
    Row more;
    if (i <= 3) more["PLATZ"] = std::to_string(i);
    if (i == 4 || i == 5) more["AUSGRUND"] = "3";
    rows.push_back(Entry(std::to_string(i), more));
  }
  return rows;
}

TEST(ExportStartersCounts, TotalAndRemainsWithAndWithoutFinal) {
  struct Case {
    bool final;
    bool team;
    std::int32_t total, remains;
  } cases[] = {
      {false, false, 10, 5},
      {true, false, 5, 0},
      // In a team competition every starter without placing is still to come, retired or not.
      {false, true, 10, 7},
      {true, true, 5, 2},
  };
  for (const Case& c : cases) {
    Cache cache;
    cache.Rows("VAPR", TenStarters());
    Competition setup;
    setup.final = c.final;
    setup.team = c.team;
    const ExportRun run = RunStarters(cache, setup);
    EXPECT_EQ(run.document->total, c.total) << c.final << c.team;
    EXPECT_EQ(run.document->remains, c.remains) << c.final << c.team;
    EXPECT_EQ(static_cast<std::int32_t>(run.document->Competitors.Count()), c.total);
  }
}

TEST(ExportStartersPlacing, RankZusatzSubSectionAndPlacedFlag) {
  Cache cache;
  cache.Rows("VAPR", {
                         Entry("1", {{"PLATZ", "3"}, {"ZUSATZPL", "5"}}),
                         Entry("2", {{"PLATZ", "3"}}),
                         Entry("3", {{"PLATZ", "4"}}),
                         Entry("4", {{"PLATZ", "5"}}),
                         Entry("5", {{"PLATZ", "2"}, {"TEILABT", "2"}, {"TLPLATZ", "1"}}),
                         Entry("6", {{"PLATZ", "6"}, {"TEILABT", "2"}, {"TLPLATZ", "2"}}),
                         Entry("7", {{"PLATZ", "2"}, {"ZUSATZPL", "3"}, {"TEILABT", "2"}, {"TLPLATZ", "1"}}),
                     });
  const ExportRun run = RunStarters(cache, {});  // 4 placings
  struct Want {
    std::string number, rank, zusatz, realrank, category;
    bool placed;
  } wants[] = {
      {"1", "5", "5", "5", "", false},  {"2", "3", "0", "3", "", true},  {"3", "4", "0", "4", "", true},
      {"4", "5", "0", "5", "", false},  {"5", "1", "0", "2", "2", true},  // the sub-section's placing
      {"6", "6", "0", "6", "1", false},  // beyond the placings: back to the overall rank, category 1
      {"7", "3", "3", "3", "2", true},   // an additional placing wins over the sub-section's
  };
  for (const Want& w : wants) {
    const TCompetitor& c = ByNumber(run, w.number);
    EXPECT_EQ(c.rank, w.rank) << w.number;
    EXPECT_EQ(c.zusatz, w.zusatz) << w.number;
    EXPECT_EQ(c.realrank, w.realrank) << w.number;
    EXPECT_EQ(c.category, w.category) << w.number;
    EXPECT_EQ(c.placed, w.placed) << w.number;
  }
  EXPECT_EQ(run.state.HighestPlacing, 6);
  EXPECT_EQ(run.document->remains, 0);
}

TEST(ExportStartersPlacing, TeamStarterWithoutPlacingIsNotPlaced) {
  Cache cache;
  cache.Rows("VAPR", {Entry("1"), Entry("2", {{"PLATZ", "0"}})});
  Competition setup;
  setup.team = true;
  const ExportRun run = RunStarters(cache, setup);
  ASSERT_EQ(run.document->Competitors.Count(), 2);
  for (const TCompetitor& c : run.document->Competitors) EXPECT_FALSE(c.placed) << c.startingNumber;
  EXPECT_EQ(ByNumber(run, "2").rank, "0");
}

TEST(ExportStartersStatus, RetirementCodeBesideAPlacingFollowsTheAusnumColumn) {
  struct Case {
    const char* name;
    bool driving;
    bool withAusnum;
    std::string ausnum;
    std::string want;
  } cases[] = {
      {"riding, AUSNUM blank", false, true, "", "RET"},
      {"riding, AUSNUM filled", false, true, "7", "RET"},
      {"riding, no AUSNUM column", false, false, "", ""},
      {"driving", true, false, "", ""},
  };
  for (const Case& c : cases) {
    Cache cache;
    Row retired = {{"PRNUM", "7"}, {"RPNR", "100001"}, {"STARTNUM", "1"}, {"PLATZ", "7"}, {"AUSGRUND", "2"}};
    if (c.driving) {
      retired["GESPANN"] = "0201";
      retired["PFNAM1"] = "Max";
      cache.Rows("VAFA", {retired});
    } else {
      retired["KOPFNR"] = "0101";
      retired["PFNAM"] = "Ben";
      if (!c.ausnum.empty()) retired["AUSNUM"] = c.ausnum;
      if (!c.withAusnum) cache.SetLayout("VAPR", WithoutField(demo_show::TableLayout("VAPR"), "AUSNUM"));
      cache.Rows("VAPR", {retired});
    }
    Competition setup;
    setup.driving = c.driving;
    const ExportRun run = RunStarters(cache, setup);
    ASSERT_EQ(run.document->Competitors.Count(), 1) << c.name;
    const TCompetitor& competitor = run.document->Competitors.Items(0);
    EXPECT_EQ(competitor.status, c.want) << c.name;
    // A retired starter that keeps its code takes the place after the highest placing.
    EXPECT_EQ(competitor.rank, c.want.empty() ? "7" : "8") << c.name;
  }
}

TEST(ExportStartersStatus, RetiredStartersRankAfterTheHighestPlacingOutsideTeamCompetitions) {
  for (bool team : {false, true}) {
    Cache cache;
    cache.Rows("VAPR", {Entry("1", {{"PLATZ", "12"}}), Entry("2", {{"AUSGRUND", "2"}}),
                        Entry("3", {{"AUSGRUND", "1"}}), Entry("4", {{"AUSGRUND", "6"}, {"PLATZ", "0"}}),
                        Entry("5", {{"AUSGRUND", "9"}})});
    Competition setup;
    setup.team = team;
    const ExportRun run = RunStarters(cache, setup);
    struct Want {
      std::string number, status;
    } wants[] = {{"2", "RET"}, {"3", "ELM"}, {"4", "OHW"}};
    for (const Want& w : wants) {
      const TCompetitor& c = ByNumber(run, w.number);
      EXPECT_EQ(c.status, w.status) << w.number;
      EXPECT_EQ(c.rank, team ? (w.number == "4" ? "0" : "") : "13") << team << w.number;
      EXPECT_EQ(c.category, team ? "" : "1") << team << w.number;
    }
    EXPECT_EQ(ByNumber(run, "5").status, "");
    EXPECT_EQ(ByNumber(run, "5").rank, "");
  }
}

TEST(ExportStartersPrize, ShortestFormWithCommaEmptyWhenNoNumberClearedWhileOneRemains) {
  Cache cache;
  cache.SetLayout("VAPR", WithField(demo_show::TableLayout("VAPR"), {"GEWINN", 'C', 10, 0, 0}));
  cache.Rows(
      "VAPR",
      {Entry("1", {{"PLATZ", "1"}, {"GEWINN", "25.50"}}), Entry("2", {{"PLATZ", "2"}, {"GEWINN", "1250,00"}}),
       Entry("3", {{"PLATZ", "3"}, {"GEWINN", "AUS"}}), Entry("4", {{"PLATZ", "4"}, {"GEWINN", "0.00"}}),
       Entry("5", {{"PLATZ", "5"}, {"GEWINN", "1.2.3"}}), Entry("6", {{"PLATZ", "6"}})});
  const ExportRun done = RunStarters(cache, {});
  const std::map<std::string, std::string> wants = {{"1", "25,5"}, {"2", "1250"}, {"3", ""},
                                                    {"4", "0"},    {"5", ""},     {"6", ""}};
  for (const auto& [number, premie] : wants) EXPECT_EQ(ByNumber(done, number).premie, premie) << number;

  Cache open;  // one starter still to come: nobody's prize money is shown yet
  open.Rows("VAPR", {Entry("1", {{"PLATZ", "1"}, {"GEWINN", "25.50"}}), Entry("2")});
  Competition watched;
  std::string premieWhenAsked = "not asked";
  // The question comes before the prize money is cleared.
  watched.question = [&](ExportRun& run, const ExportContext&) {
    premieWhenAsked = run.document->Competitors.Items(0).premie;
  };
  const ExportRun running = RunStarters(open, watched);
  EXPECT_EQ(premieWhenAsked, "25,5");
  EXPECT_EQ(running.document->remains, 1);
  for (const TCompetitor& c : running.document->Competitors) EXPECT_EQ(c.premie, "") << c.startingNumber;
}

TEST(ExportStartersPeople, NameFormsRiderAndEntryFields) {
  Cache cache;
  cache.Rows("RT", {{{"RPNR", "100002"}, {"FEINAT", "AUT"}},
                    {{"RPNR", "100001"},
                     {"GEBDAT", "19900517"},
                     {"SEX", "W"},
                     {"FEINR", "10012345"},
                     {"VSCHL", "0312200"},
                     {"VNAME", "RV M\x81nster"},
                     {"EMAIL", "anna@example.com"}},
                    {{"RPNR", "100001"}, {"FEINR", "second row"}},
                    {{"RPNR", "1234"}, {"VNAME", "Kurz"}}});
  cache.Rows("VAPR",
             {
                 Entry("1", {{"NAME", "Meier,Anna"}, {"TEAM", "GER"}, {"VNAME", "RV Alt"}}),
                 Entry("2", {{"NAME", "Meier, Anna"}, {"RPNR", "100002"}, {"TEAM", "GER"}}),
                 Entry("3", {{"NAME", "Anna"}, {"RPNR", "100009"}, {"VSCHL", "123"}, {"STEXT", " Vorab "}}),
                 Entry("4", {{"RPNR", "1234"}}),
             });
  const ExportRun run = RunStarters(cache, {});

  const TCompetitor& anna = ByNumber(run, "1");
  EXPECT_EQ(anna.firstName, "Anna");
  EXPECT_EQ(anna.lastName, "Meier");
  EXPECT_EQ(anna.fullName, "Anna Meier");
  EXPECT_EQ(anna.riderId, "100001");
  EXPECT_EQ(anna.RecNo, "2");  // the first row of the rider
  EXPECT_EQ(anna.riderLicens, "10012345");
  EXPECT_EQ(anna.orgId, "0312200");
  EXPECT_EQ(anna.orgName, "RV M\xFCnster");  // the rider's club, translated
  EXPECT_EQ(anna.riderSex, "W");
  EXPECT_EQ(anna.riderEmail, "anna@example.com");
  EXPECT_EQ(anna.cHash, "ad7f830a6b1736d42ff5bbcaeaa3a1b0");  // MD5 of "17.05.1990"
  EXPECT_EQ(anna.country, "GER");                             // no FEINAT: the entry's TEAM stays

  const TCompetitor& blank = ByNumber(run, "2");
  EXPECT_EQ(blank.firstName, " Anna");
  EXPECT_EQ(blank.fullName, " Anna Meier");
  EXPECT_EQ(blank.country, "AUT");
  EXPECT_EQ(blank.cHash, "");

  const TCompetitor& single = ByNumber(run, "3");
  EXPECT_EQ(single.lastName, "");
  EXPECT_EQ(single.firstName, "Anna");
  EXPECT_EQ(single.fullName, "Anna ");
  EXPECT_EQ(single.RecNo, "");         // no such rider
  EXPECT_EQ(single.orgId, "123    ");  // stored text keeps the field's width
  EXPECT_EQ(single.TextBefore, "Vorab");

  const TCompetitor& shortNumber = ByNumber(run, "4");
  EXPECT_EQ(shortNumber.riderId, "1234  ");
  EXPECT_EQ(shortNumber.orgName, "Kurz");
}

TEST(ExportStartersHorses, RidingHorseFromTheHorseList) {
  Cache cache;
  cache.Rows("PF", {{{"KOPFNR", "0101"},
                     {"SEX", "S"},
                     {"VNAM", "Sandro"},
                     {"VSCHL", "DE1"},
                     {"MNAM", "Gr\x81nspan"},
                     {"MSCHL", "DE2"},
                     {"ZNAME", "Zucht"},
                     {"BNAME", "Besitz"},
                     {"GEBJAHR", "0"},
                     {"PFALTER", "7"},
                     {"ZUCHHER", "Hann."},
                     {"FEINR2", "104AB"},
                     {"FARBE", "Fuchs"},
                     {"ISOSCHL", "DE 123"}},
                    {{"KOPFNR", "0102"}, {"SEX", "W"}, {"GEBJAHR", "2010"}, {"PFALTER", "3"}},
                    {{"KOPFNR", "0103"}, {"SEX", "H"}},
                    {{"KOPFNR", "0101"}, {"SEX", "W"}}});
  cache.Rows("VAPR",
             {Entry("1", {{"KOPFNR", "101"}, {"PFNAM", "O\x19Neill"}}), Entry("2", {{"KOPFNR", "0102"}}),
              Entry("3", {{"KOPFNR", "0103"}}), Entry("4", {{"KOPFNR", "0199"}})});
  const ExportRun run = RunStarters(cache, {});

  const TCompetitor& first = ByNumber(run, "1");
  EXPECT_EQ(first.combinationNumber, "101");
  EXPECT_EQ(first.horseName, "O'ANeill");
  EXPECT_EQ(first.sex, "sto");
  EXPECT_EQ(first.sire, "Sandro");
  EXPECT_EQ(first.sire_id, "DE1");
  EXPECT_EQ(first.damSire, "Gr\xFCnspan");
  EXPECT_EQ(first.damSire_id, "DE2");
  EXPECT_EQ(first.bornYear, "2007");  // 2014 minus the age
  EXPECT_EQ(first.breed, "Hann.");
  EXPECT_EQ(first.owner, "Besitz");
  EXPECT_EQ(first.breeder, "Zucht");
  EXPECT_EQ(first.horseLicens, "104AB");
  EXPECT_EQ(first.color, "Fuchs");
  EXPECT_EQ(first.regNo, "DE 123");
  EXPECT_EQ(ByNumber(run, "2").sex, "val");
  EXPECT_EQ(ByNumber(run, "2").bornYear, "2010");
  EXPECT_EQ(ByNumber(run, "3").sex, "h");
  EXPECT_EQ(ByNumber(run, "3").bornYear, "");
  EXPECT_EQ(ByNumber(run, "4").combinationNumber, "199");
  EXPECT_EQ(ByNumber(run, "4").sex, "");  // no such horse
}

TEST(ExportStartersDriving, CarriageHorsesCurrentCarriageAndStartTime) {
  Cache cache;
  cache.Rows("PF", {{{"KOPFNR", "0301"}, {"PFNAM", "Max"}, {"SEX", "W"}, {"ZUCHHER", "Trak."}},
                    {{"KOPFNR", "0302"}, {"PFNAM", "Moritz"}, {"PFALTER", "10"}},
                    {{"KOPFNR", "301"}, {"PFNAM", "Other"}}});
  Row first = {{"PRNUM", "7"},      {"RPNR", "100001"},        {"GESPANN", "0201"},
               {"PFNAM1", "Max"},   {"KOPFNR1", "0301"},       {"KOPFNR2", "0302"},
               {"KOPFNR3", "0399"}, {"STARTZEIT", "  :  :  "}, {"STARTNUM", "1"}};
  Row second = {{"PRNUM", "7"},      {"RPNR", "100001"},        {"GESPANN", "0202"},
                {"PFNAM1", "Lotte"}, {"STARTZEIT", "10:15:00"}, {"STARTNUM", "2"}};
  Row placeholder = {{"PRNUM", "7"}, {"RPNR", "------"}, {"GESPANN", "0000"}, {"PFNAM1", "x"}};
  cache.Rows("VAFA", {placeholder, first, second});
  Competition setup;
  setup.driving = true;
  setup.currentRecord = "3";
  const ExportRun run = RunStarters(cache, setup);
  EXPECT_EQ(run.state.CurrentCarriage, "0202");
  ASSERT_EQ(run.document->Competitors.Count(), 2);

  const TCompetitor& carriage = ByNumber(run, "1");
  EXPECT_EQ(carriage.combinationNumber, "201");
  EXPECT_EQ(carriage.horseName, "");
  EXPECT_EQ(carriage.startTime, "");
  EXPECT_EQ(carriage.active, "");
  ASSERT_EQ(carriage.Gespanne.Count(), 2);  // 0399 is no horse of the list
  const TGespannItem& max = carriage.Gespanne.Items(0);
  EXPECT_EQ(max.combinationNumber, "0301");
  EXPECT_EQ(max.HorseName, "Max");
  EXPECT_EQ(max.sex, "val");
  EXPECT_EQ(max.bornCountry, "Trak.");
  const TGespannItem& moritz = carriage.Gespanne.Items(1);
  EXPECT_EQ(moritz.HorseName, "Moritz");
  EXPECT_EQ(moritz.bornYear, "2004");

  const TCompetitor& current = ByNumber(run, "2");
  EXPECT_EQ(current.active, "1");
  EXPECT_EQ(current.startTime, "10:15:00");
  EXPECT_EQ(current.Gespanne.Count(), 0);
}

TEST(ExportStartersRiding, CurrentStarterAndStartTimeByDiscipline) {
  Cache cache;
  cache.Rows("VAPR", {Entry("1", {{"STARTDS", "09:30"}}), Entry("2", {{"STARTDS", "09:36"}})});
  Competition setup;
  setup.currentRecord = "2";
  const ExportRun jumping = RunStarters(cache, setup);
  EXPECT_EQ(ByNumber(jumping, "1").active, "");
  EXPECT_EQ(ByNumber(jumping, "2").active, "1");
  EXPECT_EQ(ByNumber(jumping, "2").startTime, "");  // jumping shows no start times

  ExportRun dressage;
  dressage.document = std::make_unique<TResultsProvider>();
  dressage.document->discipline = "D";
  dressage.state.Number = "7";
  dressage.state.CurrentYear = 2014;
  ExportContext context;
  context.cacheFolder = cache.Folder();
  context.currentVnr = kVnr;
  ExportStarters(dressage, context);
  EXPECT_EQ(ByNumber(dressage, "1").startTime, "09:30");
  EXPECT_EQ(ByNumber(dressage, "2").active, "");
}

TEST(ExportStartersNone, NoStarterLogsRedLineAndNothingIsWritten) {
  Cache cache;
  cache.Rows("PR", {{{"VNR", kVnr}, {"PRNR", "7"}, {"DIS", "SPR"}}});
  cache.Rows("PR1", {{{"VNR", kVnr}, {"PRNR", "7"}, {"PRART", "SP"}}});
  cache.Rows("VAPR", {Entry("1", {{"PRNUM", "8"}}), Entry("2", {{"SBEREIT", "-"}})});
  cache.Write();
  RecordingHost host;
  bool finished = false;
  ExportContext context;
  context.cacheFolder = cache.Folder();
  context.currentVnr = kVnr;
  context.host = &host;
  context.finishRun = [&](ExportRun&, const ExportContext&) { finished = true; };
  context.preliminaryQuestion = [&](ExportRun&, const ExportContext&) { ADD_FAILURE() << "question asked"; };
  const ExportRun run = ExportCompetition(context, "7", "", false, false);
  EXPECT_TRUE(run.noStarters);
  EXPECT_FALSE(finished);
  ASSERT_FALSE(host.log.empty());
  EXPECT_EQ(host.log.back(), "<FONT COLOR=\"#ff0000\">Keine Starter gefunden ...</FONT>");
  EXPECT_EQ(run.document->Competitors.Count(), 0);
  EXPECT_TRUE(std::filesystem::exists(cache.Folder() / (kVnr + "VAPR.DBF")));  // the table is left alone
}

TEST(ExportStartersNone, ToolWritesNoFileAndFails) {
#ifdef _WIN32
  GTEST_SKIP() << "starts the tool through a POSIX shell; scripts/compare-windows-export.sh runs it on Windows";
#endif
  Cache cache;
  cache.Rows("VA", {{{"VNR", kVnr}}});
  cache.Rows("PR", {{{"VNR", kVnr}, {"PRNR", "7"}, {"DIS", "SPR"}}});
  cache.Rows("PR1", {{{"VNR", kVnr}, {"PRNR", "7"}, {"PRART", "SP"}}});
  cache.Rows("VAPR", {Entry("1", {{"PRNUM", "8"}})});
  cache.Write();
  testsupport::TempDir out;
  const std::filesystem::path xml = out / "out.xml";
  const std::filesystem::path errors = out / "stderr.txt";
  const std::string command = std::string(BRANTEL_BIN_DIR) + "/strelio-export --toris '" +
                              cache.Folder().string() + "' --vnr " + kVnr + " --competition 7 --out '" +
                              xml.string() + "' 2>'" + errors.string() + "'";
  EXPECT_NE(std::system(command.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(xml));
  std::ifstream in(errors, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Keine Starter gefunden ..."), std::string::npos) << text;
  EXPECT_NE(text.find("Keine Datei geschrieben"), std::string::npos) << text;
}

TEST(ExportStartersErrors, MissingEntryTableEndsTheRunWithTheTableNamed) {
  Cache cache;
  cache.Write();
  std::filesystem::remove(cache.Folder() / (kVnr + "VAPR.DBF"));
  ExportRun run;
  run.document = std::make_unique<TResultsProvider>();
  run.state.Number = "7";
  ExportContext context;
  context.cacheFolder = cache.Folder();
  context.currentVnr = kVnr;
  try {
    ExportStarters(run, context);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("VAPR"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace results
