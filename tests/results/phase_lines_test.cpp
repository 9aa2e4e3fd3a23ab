#include "results/phase_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "support/dbf_rows.h"
#include "support/temp_dir.h"
#include "toris/dbf/dbf_table.h"

namespace results {
namespace {

using toris::dbf::DbfTable;
using toris::dbf::DbfWriter;
using toris::dbf::FieldSpec;
using Type = TCompetitorResultItemType;
using Row = std::map<std::string, std::string>;

constexpr const char* kVnr = "4711";

// A row holding "*DELETED*" is written as a deleted record.
DbfWriter Writer(const std::vector<FieldSpec>& fields, const std::vector<Row>& rows) {
  DbfWriter writer(fields);
  for (const Row& row : rows)
    writer.AppendRecord(testsupport::ValuesInLayout(fields, row), row.count("*DELETED*") != 0);
  return writer;
}

// The entry-row columns of the phase lines, laid out as Toris's entry tables; `characterTimeFaults`
// gives ZEITFEHL1 as a character column, as some Toris tables keep it (then it may hold "AUS").
std::vector<FieldSpec> EntryFields(bool characterTimeFaults = false) {
  std::vector<FieldSpec> fields = {{"PRNUM", 'C', 4},   {"ABTEILUNG", 'C', 2}, {"KOPFNR", 'C', 4},
                                   {"GESPANN", 'C', 4}, {"DRE_H", 'N', 8, 3},  {"FEHLER", 'N', 6, 2}};
  for (int n = 2; n <= 5; ++n) fields.push_back({"FEHLER" + std::to_string(n), 'N', 6, 2});
  for (int n = 1; n <= 5; ++n) fields.push_back({"ZEIT" + std::to_string(n), 'N', 8, 3});
  for (int n = 1; n <= 5; ++n) {
    if (n == 1 && characterTimeFaults)
      fields.push_back({"ZEITFEHL1", 'C', 8});
    else
      fields.push_back({"ZEITFEHL" + std::to_string(n), 'N', 8, 3});
  }
  fields.insert(fields.end(),
                {{"STECHEN", 'C', 1}, {"ZEITQS", 'N', 8, 3}, {"ZEITFQS", 'N', 6, 2}, {"ERGSPEZ", 'N', 7, 2}});
  return fields;
}

// One competition export standing on one starter after another.
struct Export {
  testsupport::TempDir folder;
  ExportContext context;
  ExportRun run;

  explicit Export(const std::string& discipline = "H") {
    context.cacheFolder = folder.Path();
    context.currentVnr = kVnr;
    run.document = std::make_unique<TResultsProvider>();
    run.document->discipline = discipline;
    run.state.Number = "12";
    run.state.Prart = "SP";
  }

  // Adds the phase lines of a starter whose entry row holds `row`; returns the starter.
  // `raw` gives a field's stored bytes as they are, such as a word in a numeric column.
  TCompetitor& Starter(Row row, bool characterTimeFaults = false, const Row& raw = {}) {
    row.emplace("PRNUM", "12");
    DbfWriter written = Writer(EntryFields(characterTimeFaults), {row});
    std::vector<uint8_t> record(written.Record(1).begin(), written.Record(1).end());
    for (const auto& [name, bytes] : raw)
      std::copy(bytes.begin(), bytes.end(), record.begin() + written.Layout().Find(name)->offset);
    DbfWriter patched(EntryFields(characterTimeFaults));
    patched.AppendRecordBytes(record);
    DbfTable entry;
    entry.OpenMemory(patched.Bytes(), std::string(kVnr) + "VAPR.DBF");
    entry.First();
    TCompetitor& competitor = run.document->Competitors.Add();
    competitor.id = run.document->Competitors.Count();
    StarterLines lines{context, run, entry, competitor};
    AddPhaseLines(lines);
    return competitor;
  }
};

struct Line {
  Type type;
  std::string phase, faults, timeFaults, time, penaltyPoints, status, text;
};

void ExpectLine(const TCompetitorResultItem& item, const Line& want, const std::string& label) {
  EXPECT_EQ(item.resultItemType, want.type) << label;
  EXPECT_EQ(item.phase, want.phase) << label;
  EXPECT_EQ(item.faults, want.faults) << label;
  EXPECT_EQ(item.timeFaults, want.timeFaults) << label;
  EXPECT_EQ(item.time(), want.time) << label;
  EXPECT_EQ(item.penaltyPoints, want.penaltyPoints) << label;
  EXPECT_EQ(item.status, want.status) << label;
  EXPECT_EQ(item.text, want.text) << label;
}

TEST(JumpingRounds, FirstRound) {
  struct Case {
    std::string label;
    Row row;
    bool points, tableC;
    std::string faults, timeFaults, time, text;
  } cases[] = {
      {"plain",
       {{"ZEIT1", "65.43"}, {"FEHLER", "4"}, {"ZEITFEHL1", "1"}},
       false,
       false,
       "4,00",
       "1,00",
       "65,43",
       "5,00 Strafpunkte   65,43 sec"},
      {"points jumping",
       {{"ZEIT1", "50"}, {"FEHLER", "0"}, {"ZEITFEHL1", "3"}},
       true,
       false,
       "0,00",
       "-3,00",
       "50,00",
       "-3,00 Strafpunkte   50,00 sec"},
      {"table C",
       {{"ZEIT1", "60.5"}, {"FEHLER", "4"}, {"ZEITFEHL1", "0"}},
       false,
       true,
       "4,00",
       "0,00",
       "64,50",
       "4,00 Strafpunkte   64,50 sec"},
      // The thousands separator makes the time unreadable for the setter, which keeps it as given.
      {"long time",
       {{"ZEIT1", "1234.5"}},
       false,
       false,
       "0",
       "0",
       "1.234,50",
       "0,00 Strafpunkte   1.234,50 sec"},
  };
  for (const Case& c : cases) {
    Export exp;
    exp.run.state.SpecialPoints = c.points;
    exp.run.state.SpecialTableC = c.tableC;
    const TCompetitor& starter = exp.Starter(c.row);
    ASSERT_EQ(starter.Results.Count(), 1) << c.label;
    ExpectLine(starter.Results.Items(0),
               {Type::ritShowJumping, "1", c.faults, c.timeFaults, c.time, "", "", c.text}, c.label);
    EXPECT_TRUE(exp.run.state.KeyLists[2].empty()) << c.label;
  }
}

TEST(JumpingRounds, RoundsThatDidNotTakePlace) {
  struct Case {
    std::string label, discipline, prart;
    Row row;
  } cases[] = {
      {"not ridden", "H", "SP", {{"ZEIT1", "0"}, {"FEHLER", "4"}}},
      {"no time", "H", "SP", {{"FEHLER", "4"}}},
      {"freestyle percentages", "K", "SP", {{"ZEIT1", "71.5"}}},
      {"style competition", "D", "DS", {{"ZEIT1", "65"}}},
      {"driving dressage", "D", "FDG", {{"ZEIT1", "65"}}},
  };
  for (const Case& c : cases) {
    Export exp(c.discipline);
    exp.run.state.Prart = c.prart;
    EXPECT_EQ(exp.Starter(c.row).Results.Count(), 0) << c.label;
  }
}

TEST(JumpingRounds, SecondRoundAddsTheTotalOfBoth) {
  Export exp;
  const TCompetitor& starter = exp.Starter(
      {{"ZEIT1", "70.1"}, {"FEHLER", "4"}, {"ZEITFEHL1", "1"}, {"ZEIT2", "40.25"}, {"FEHLER2", "8"}});
  ASSERT_EQ(starter.Results.Count(), 3);
  ExpectLine(starter.Results.Items(1), {Type::ritShowJumping, "2", "8,00", "0", "40,25", "", "", ""},
             "round 2");
  ExpectLine(
      starter.Results.Items(2),
      {Type::ritShowJumpingTotal, "", "12,00", "1,00", "110,35", "", "", "13,00 Strafpunkte   110,35 sec"},
      "total");
}

TEST(JumpingRounds, LaterRoundsAndJumpOffStatus) {
  Export exp;
  const TCompetitor& starter = exp.Starter({{"ZEIT1", "70"},
                                            {"ZEIT3", "41"},
                                            {"FEHLER3", "4"},
                                            {"ZEITFEHL3", "2"},
                                            {"ZEIT5", "38.5"},
                                            {"FEHLER5", "4"},
                                            {"ZEITFEHL5", "1"},
                                            {"STECHEN", "2"}});
  ASSERT_EQ(starter.Results.Count(), 4);
  ExpectLine(starter.Results.Items(1),
             {Type::ritShowJumping, "2", "4,00", "2,00", "41,00", "", "", "6,00 Strafpunkte   41,00 sec"},
             "round 3");
  // The last round's text shows its faults alone.
  ExpectLine(starter.Results.Items(2),
             {Type::ritShowJumping, "3", "4,00", "1,00", "38,50", "", "", "4,00 Strafpunkte   38,50 sec"},
             "round 5");
  ExpectLine(starter.Results.Items(3), {Type::ritShowJumping, "4", "", "", "", "", "RET", ""}, "jump-off");

  for (const auto& [code, status] : std::map<std::string, std::string>{
           {"1", "ELM"}, {"3", "NIC"}, {"4", "DIS"}, {"5", "AUS"}, {"0", ""}, {"", ""}}) {
    Export other;
    const TCompetitor& only = other.Starter({{"STECHEN", code}});
    EXPECT_EQ(only.Results.Count(), status.empty() ? 0 : 1) << code;
    if (!status.empty()) {
      EXPECT_EQ(only.Results.Items(0).status, status) << code;
    }
  }
}

TEST(JumpingRounds, RetirementInPlaceOfTimeFaults) {
  const Row round = {{"ZEIT1", "80.2"}, {"FEHLER", "8"}, {"ZEIT2", "30"}};
  Row inCharacterColumn = round;
  inCharacterColumn["ZEITFEHL1"] = "AUS";
  struct Case {
    std::string label;
    Row row;
    bool characterColumn;
    Row raw;
  } cases[] = {
      {"character column", inCharacterColumn, true, {}},
      {"numeric column, left", round, false, {{"ZEITFEHL1", "AUS     "}}},
      {"numeric column, right", round, false, {{"ZEITFEHL1", "     AUS"}}},
  };
  for (const Case& c : cases) {
    Export exp;
    const TCompetitor& starter = exp.Starter(c.row, c.characterColumn, c.raw);
    ASSERT_EQ(starter.Results.Count(), 3) << c.label;
    ExpectLine(starter.Results.Items(0),
               {Type::ritShowJumping, "1", "8,00", "", "80,20", "", "RET", "8,00 Strafpunkte   80,20 sec"},
               c.label);
    EXPECT_EQ(starter.Results.Items(2).timeFaults, "0,00") << c.label;
  }
}

TEST(JumpingRounds, StyleTimeScore) {
  Export exp;
  exp.run.state.SpecialStyleTime = true;
  const TCompetitor& starter = exp.Starter({{"ZEIT1", "62"}, {"DRE_H", "8"}});
  EXPECT_EQ(starter.Results.Items(0).score, "8");
  Export withoutMark;
  withoutMark.run.state.SpecialStyleTime = true;
  EXPECT_EQ(withoutMark.Starter({{"ZEIT1", "62"}}).Results.Items(0).score, "");
}

// Cross-country rows of the competition: starter 0101 with a refusal out among its obstacles, rows of
// other starters, competitions and sections, and a deleted row.
void WriteCrossCountry(const Export& exp) {
  Writer({{"PRNUM", 'C', 4},
          {"ABTEILUNG", 'C', 2},
          {"KOPFNR", 'C', 4},
          {"HINDNR", 'C', 3},
          {"HIFEHLER", 'C', 3}},
         {{{"PRNUM", "12"}, {"KOPFNR", "0101"}, {"HIFEHLER", "20"}},
          {{"PRNUM", "12"}, {"KOPFNR", "0101"}, {"HIFEHLER", "AUS"}},
          {{"PRNUM", "12"}, {"KOPFNR", "0101"}, {"HIFEHLER", "40"}},
          {{"PRNUM", "12"}, {"KOPFNR", "0101"}, {"HIFEHLER", "x"}},
          {{"PRNUM", "12"}, {"KOPFNR", "0101"}, {"HIFEHLER", "60"}, {"*DELETED*", ""}},
          {{"PRNUM", "12"}, {"ABTEILUNG", "2"}, {"KOPFNR", "0102"}, {"HIFEHLER", "20"}},
          {{"PRNUM", "12"}, {"KOPFNR", "0102"}, {"HIFEHLER", "20"}},
          {{"PRNUM", "13"}, {"KOPFNR", "0102"}, {"HIFEHLER", "20"}}})
      .WriteFile(exp.folder / (std::string(kVnr) + "VI.DBF"));
}

TEST(Eventing, CrossCountryJumpingAndTotal) {
  Export exp("F");
  WriteCrossCountry(exp);
  const Row plain = {{"KOPFNR", "0102"}, {"ZEITQS", "410.5"}, {"ZEITFQS", "2.4"}, {"ERGSPEZ", "45.3"},
                     {"ZEIT1", "70"},    {"FEHLER", "4"},     {"ZEITFEHL1", "1"}};
  const TCompetitor& starter = exp.Starter(plain);
  ASSERT_EQ(starter.Results.Count(), 3);
  ExpectLine(starter.Results.Items(0), {Type::ritCrossCountry, "1", "", "", "410,50", "42,40", "", ""},
             "cross-country");
  // In eventing the round's faults are its penalty points.
  ExpectLine(starter.Results.Items(1),
             {Type::ritShowJumping, "2", "", "1,00", "70,00", "4,00", "", "5,00 Strafpunkte   70,00 sec"},
             "round");
  // dressage 45.3 + time 2.4 + time faults 1 + obstacles 40 (both sections) + faults 4
  ExpectLine(starter.Results.Items(2), {Type::ritEventingTotal, "", "", "", "", "92,70", "", ""}, "total");

  Row out = plain;
  out["KOPFNR"] = "0101";
  const TCompetitor& retired = exp.Starter(out);
  EXPECT_EQ(retired.Results.Items(0).penaltyPoints, "1041,40");  // 20, then 999 for the refusal, + 40, + 2.4
  EXPECT_EQ(retired.Results.Items(2).penaltyPoints, "1091,70");

  Row noCrossCountry = plain;
  noCrossCountry["ZEITQS"] = "0";
  noCrossCountry.erase("ZEIT1");
  const TCompetitor& dressageOnly = exp.Starter(noCrossCountry);
  ASSERT_EQ(dressageOnly.Results.Count(), 1);
  EXPECT_EQ(dressageOnly.Results.Items(0).penaltyPoints, "52,70");

  EXPECT_EQ(exp.run.state.KeyLists[1], (std::vector<std::string>{"0000042.40", "0001041.40"}));
  EXPECT_EQ(exp.run.state.KeyLists[2], (std::vector<std::string>{"0000004.00", "0000004.00"}));
  EXPECT_EQ(exp.run.state.CrossCountryCount, 2);
  EXPECT_EQ(exp.run.state.JumpingCount, 2);
  EXPECT_EQ(exp.run.state.PhaseReached, 3);
}

TEST(Eventing, SectionChoosesTheObstacleRows) {
  Export exp("F");
  exp.run.state.Section = "2";
  WriteCrossCountry(exp);
  const TCompetitor& starter = exp.Starter({{"KOPFNR", "0102"}, {"ZEITQS", "400"}});
  EXPECT_EQ(starter.Results.Items(0).penaltyPoints, "20,00");
}

TEST(Eventing, MissingObstacleTableIsAnError) {
  Export exp("F");
  EXPECT_THROW(exp.Starter({{"KOPFNR", "0102"}, {"ZEITQS", "400"}}), toris::dbf::DbfError);
}

TEST(Driving, MarathonPhasesObstaclesAndTotal) {
  Export exp("F");
  exp.run.state.Driving = true;
  exp.run.state.Prart = "FAG";
  std::vector<FieldSpec> fields = {{"PRNUM", 'C', 4}, {"ABTEILUNG", 'C', 2}, {"GESPANN", 'C', 4}};
  for (const char* prefix : {"ZEIT", "ZEITPKT", "STRAFPKT"})
    for (const char letter : std::string("ABCDE"))
      fields.push_back({prefix + std::string(1, letter), 'N', 7, 2});
  for (const char* prefix : {"HIZEIT", "HIF"})
    for (int n = 1; n <= 8; ++n) fields.push_back({prefix + std::to_string(n), 'N', 6, 2});
  fields.push_back({"HIPKTE", 'N', 7, 2});
  Writer(fields, {{{"PRNUM", "12"},
                   {"GESPANN", "0007"},
                   {"ZEITA", "1200.5"},
                   {"ZEITPKTA", "1.5"},
                   {"STRAFPKTA", "5"},
                   {"ZEITC", "300"},
                   {"ZEITD", "0"},
                   {"ZEITE", "900"},
                   {"ZEITPKTE", "2"},
                   {"HIZEIT1", "45.2"},
                   {"HIF1", "5"},
                   {"HIZEIT3", "60"},
                   {"HIPKTE", "25.4"}},
                  {{"PRNUM", "12"}, {"GESPANN", "0008"}, {"ZEITA", "999"}}})
      .WriteFile(exp.folder / (std::string(kVnr) + "VIFA.DBF"));
  const TCompetitor& starter = exp.Starter({{"GESPANN", "0007"}, {"ERGSPEZ", "40"}, {"FEHLER", "3"}});
  const std::vector<Line> want = {
      {Type::ritDrivingPhase, "A", "", "", "1200.50", "6,5", "", ""},
      {Type::ritDrivingPhase, "B", "", "", "0", "0", "", ""},
      {Type::ritDrivingPhase, "C", "", "", "300.00", "0", "", ""},
      {Type::ritDrivingPhase, "D", "", "", "0.00", "0", "", ""},
      {Type::ritDrivingPhase, "E", "", "", "900.00", "2", "", ""},
      {Type::ritDrivingFence, "1", "", "", "45,20", "5.00", "", ""},
      {Type::ritDrivingFence, "3", "", "", "60,00", "", "", ""},
      {Type::ritDrivingPhase, "H", "", "", "", "25,4", "", ""},
      // phases 8.5 + dressage 40 + obstacles 25.4 + cones 3
      {Type::ritEventingTotal, "", "", "", "", "76,90", "", ""},
  };
  ASSERT_EQ(starter.Results.Count(), static_cast<int>(want.size()));
  for (std::size_t i = 0; i < want.size(); ++i)
    ExpectLine(starter.Results.Items(static_cast<int>(i)), want[i], "line " + std::to_string(i));
  EXPECT_EQ(exp.run.state.CrossCountryCount, 1);
  EXPECT_EQ(exp.run.state.PhaseReached, 2);

  // A carriage without marathon rows gets only its total.
  const TCompetitor& none = exp.Starter({{"GESPANN", "0009"}, {"ERGSPEZ", "40"}});
  ASSERT_EQ(none.Results.Count(), 1);
  EXPECT_EQ(none.Results.Items(0).penaltyPoints, "40,00");
}

TEST(EventingRules, RemainsPrizeMoneyAndPlacings) {
  struct Case {
    std::string label;
    std::int32_t phaseReached, crossCountry, jumping;
    bool final, driving;
    std::int32_t wantRemains;
    bool wantCleared;
  } cases[] = {
      {"cross-country running", 2, 3, 0, false, false, 2, true},
      {"jumping running", 3, 5, 4, false, false, 1, false},
      {"jumping done", 3, 5, 5, false, false, 0, false},
      {"final export", 2, 3, 0, true, false, 0, true},
      {"dressage only", 1, 0, 0, false, false, 0, true},
      {"driving", 2, 3, 0, false, true, 0, false},
  };
  for (const Case& c : cases) {
    ExportRun run;
    run.document = std::make_unique<TResultsProvider>();
    TResultsProvider& doc = *run.document;
    doc.discipline = "F";
    doc.total = 5;
    doc.remains = 0;
    doc.placed = 4;
    doc.Competitors.Add().premie = "25,5";
    run.final = c.final;
    run.state.Driving = c.driving;
    run.state.PhaseReached = c.phaseReached;
    run.state.CrossCountryCount = c.crossCountry;
    run.state.JumpingCount = c.jumping;
    ApplyEventingRules(run);
    EXPECT_EQ(doc.remains, c.wantRemains) << c.label;
    EXPECT_EQ(doc.Competitors.Items(0).premie, c.wantCleared ? "" : "25,5") << c.label;
    EXPECT_EQ(doc.placed, c.wantCleared ? 0 : 4) << c.label;
  }
}

TEST(EventingRules, StartersOutOfTheCompetitionAreNotStillToCome) {
  Export exp("F");
  WriteCrossCountry(exp);
  exp.Starter({{"KOPFNR", "0102"}, {"ZEITQS", "400"}});
  exp.Starter({}).status = "ELM";  // eliminated before the cross-country: no lines
  exp.Starter({{"KOPFNR", "0101"}, {"ZEITQS", "390"}}).status = "RET";
  exp.Starter({});  // still to come
  exp.run.document->total = 4;
  ApplyEventingRules(exp.run);
  EXPECT_EQ(exp.run.document->remains, 1);

  // Once the jumping has begun, a starter retired in the cross-country will not jump.
  exp.Starter({{"KOPFNR", "0102"}, {"ZEITQS", "400"}, {"ZEIT1", "70"}});
  exp.run.document->total = 5;
  ApplyEventingRules(exp.run);
  EXPECT_EQ(exp.run.document->remains, 2);
}

TEST(EndRankings, DrivingMarkerBecomesEventing) {
  for (const auto& [before, after] :
       std::map<std::string, std::string>{{"G", "F"}, {"F", "F"}, {"D", "D"}, {"H", "H"}}) {
    ExportRun run;
    run.document = std::make_unique<TResultsProvider>();
    run.document->discipline = before;
    EndRankings(run);
    EXPECT_EQ(run.document->discipline, after) << before;
  }
}

}  // namespace
}  // namespace results
