/*
 * Exercises AddMarkLines, which turns one starter's entry row into judge mark lines and totals,
 * and RankResultLines, which ranks those lines across all starters of a run afterwards. The
 * fixture writes the entry table 4711VAPR.DBF into a temporary folder and adds one competitor per
 * row with status RET. It calls AddMarkLines on each and ranks only once all are added. Setup
 * fills the judge count and the five position letters that the panel reader leaves. Further cases
 * cover judge sheets in the FO and FOFA tables, unreadable sheets, style marks, freestyle,
 * combined driving, eventing and a full demo-show export.
 */
#include "results/mark_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "base/xc_core.h"
#include "demo_show/demo_show.h"
#include "results/export_competition.h"
#include "support/dbf_rows.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"
#include "toris/dbf/dbf_table.h"

namespace results {
namespace {

using toris::dbf::DbfTable;
using toris::dbf::DbfWriter;
using toris::dbf::FieldSpec;
using Type = TCompetitorResultItemType;
using Row = std::map<std::string, std::string>;

// A row is written as deleted when its index is set in deleted; a shorter or empty vector leaves
// the remaining rows live.
void WriteTable(const std::filesystem::path& path, const std::vector<FieldSpec>& fields,
                const std::vector<Row>& rows, const std::vector<bool>& deleted = {}) {
  DbfWriter writer(fields);
  for (std::size_t r = 0; r < rows.size(); ++r)
    writer.AppendRecord(testsupport::ValuesInLayout(fields, rows[r]), r < deleted.size() && deleted[r]);
  writer.WriteFile(path);
}

// The entry columns the mark lines read; markDecimals as Toris keeps them (3), or fewer.
std::vector<FieldSpec> EntryFields(std::uint8_t markDecimals = 3) {
  std::vector<FieldSpec> fields = {
      {"PRNUM", 'C', 4}, {"ABTEILUNG", 'C', 2}, {"KOPFNR", 'C', 4}, {"GESPANN", 'C', 4}};
  // Only the five mark columns take markDecimals; all other columns have fixed decimals.
  for (const char* mark : {"DRE_E", "DRE_H", "DRE_C", "DRE_M", "DRE_B"})
    fields.push_back({mark, 'N', 8, markDecimals});
  fields.push_back({"FEHLER5", 'N', 6, 2});
  fields.push_back({"ERGSPEZ", 'N', 7, 2});
  // ZEITn and ZEITFEHLn follow the mark columns; the freestyle test expects them as the technical
  // and artistic percentages of the matching judge line.
  for (int n = 1; n <= 5; ++n) {
    fields.push_back({"ZEIT" + std::to_string(n), 'N', 8, 3});
    fields.push_back({"ZEITFEHL" + std::to_string(n), 'N', 8, 3});
  }
  return fields;
}

// Riding sheet rows are keyed by KOPFNR and RIBEI, driving rows by GESPANN and RICHTER. NOTE1 to
// NOTE48 hold the single marks and NOTE49 the deduction, which the tests expect shown negated.
std::vector<FieldSpec> SheetFields(bool driving) {
  std::vector<FieldSpec> fields = {{"PRNUM", 'C', 4},
                                   {"ABTEILUNG", 'C', 2},
                                   {driving ? "GESPANN" : "KOPFNR", 'C', 4},
                                   {driving ? "RICHTER" : "RIBEI", 'C', 1}};
  for (int n = 1; n <= 48; ++n) fields.push_back({"NOTE" + std::to_string(n), 'N', 4, 1});
  fields.push_back({"NOTE49", 'N', 5, 1});
  return fields;
}

// NOTE1 up to NOTEcount get one value; the later notes stay empty.
Row Notes(Row row, int count, const std::string& value = "7.5") {
  for (int n = 1; n <= count; ++n) row["NOTE" + std::to_string(n)] = value;
  return row;
}

class MarkLinesTest : public ::testing::Test {
 protected:
  MarkLinesTest() {
    // Every case uses VNR 4711 and run number 12: the VNR prefixes the table names, and the number
    // selects sheet rows by PRNUM.
    context.cacheFolder = dir.Path();
    context.currentVnr = "4711";
    context.host = &host;
    run.document = std::make_unique<TResultsProvider>();
    run.state.Number = "12";
  }

  // letters gives one character per seat; seats beyond its length become a single space, as the
  // panel reader leaves unused seats.
  void Setup(const std::string& discipline, std::int32_t judgeCount, const std::string& letters) {
    run.document->discipline = discipline;
    run.state.JudgeCount = judgeCount;
    for (std::size_t k = 0; k < 5; ++k)
      run.state.PositionLetters[k] = k < letters.size() ? letters.substr(k, 1) : " ";
  }

  // Stands on every entry row in turn like the starter walk, one starter each; then ranks.
  void Export(const std::vector<Row>& entries, std::uint8_t markDecimals = 3) {
    WriteTable(dir / "4711VAPR.DBF", EntryFields(markDecimals), entries);
    DbfTable entry;
    entry.Open(dir.Path(), "4711VAPR.DBF");
    for (entry.First(); !entry.Eof(); entry.Next()) {
      TCompetitor& competitor = run.document->Competitors.Add();
      // Each starter begins as retired, so a test can see a mark clear that status.
      competitor.status = "RET";
      StarterLines starter{context, run, entry, competitor};
      AddMarkLines(starter);
    }
    // Ranks compare marks across all starters, so ranking runs once after every starter has its
    // lines.
    RankResultLines(run);
  }

  TResults& Lines(int starter) { return run.document->Competitors.Items(starter).Results; }

  testsupport::TempDir dir;
  testsupport::RecordingHost host;
  ExportContext context;
  ExportRun run;
};

TEST_F(MarkLinesTest, ThreeJudgesCarryTheirLettersPercentagesAndRanks) {
  Setup("D", 3, "HCM");
  run.state.MaxPoints = 380;
  Export({
      {{"KOPFNR", "0001"}, {"DRE_H", "266"}, {"DRE_C", "266"}, {"DRE_M", "250.5"}, {"DRE_E", "0"}},
      {{"KOPFNR", "0002"}, {"DRE_H", "247"}, {"DRE_C", "266"}, {"DRE_M", "65"}},
      {{"KOPFNR", "0003"}, {"DRE_H", "285"}, {"DRE_C", "247"}, {"DRE_M", "0"}},
  });
  // Each percentage is the mark divided by MaxPoints, with three decimals and a comma: 266 / 380
  // gives 70,000 and 250.5 / 380 gives 65,921. Each seat ranks on its own, highest first. For H
  // the marks 285, 266 and 247 give ranks 1, 2 and 3.
  struct Want {
    int starter, line;
    std::string judgeBy, score, procent, rank;
  } wants[] = {
      {0, 0, "H", "266", "70,000", "2"},     {0, 1, "C", "266", "70,000", "1"},
      {0, 2, "M", "250.500", "65,921", "1"}, {1, 0, "H", "247", "65,000", "3"},
      {1, 1, "C", "266", "70,000", "1"},     {1, 2, "M", "65", "17,105", "2"},
      {2, 0, "H", "285", "75,000", "1"},     {2, 1, "C", "247", "65,000", "3"},  // tie at 1 skips rank 2
  };
  for (const Want& w : wants) {
    const TCompetitorResultItem& line = Lines(w.starter).Items(w.line);
    SCOPED_TRACE(testing::Message() << "starter " << w.starter << " line " << w.line);
    EXPECT_EQ(line.resultItemType, Type::ritDressage);
    EXPECT_EQ(line.judgeBy, w.judgeBy);
    EXPECT_EQ(line.score, w.score);
    EXPECT_EQ(line.procent, w.procent);
    EXPECT_EQ(line.rank, w.rank);
  }
  // A mark of 0 gives no line: the third starter has H, C and the total only.
  ASSERT_EQ(Lines(2).Count(), 3);
  // The first starter's E mark is also 0, so it has no E line, leaving H, C, M and the total.
  ASSERT_EQ(Lines(0).Count(), 4);
  const TCompetitorResultItem& total = Lines(0).Items(3);
  EXPECT_EQ(total.resultItemType, Type::ritDressageTotal);
  // The total adds the three marks, 266 + 266 + 250.5, and shows the sum with a comma.
  EXPECT_EQ(total.score, "782,5");
  EXPECT_EQ(total.procent, "68,640");  // 782.5 of 3 x 380
  EXPECT_EQ(total.rank, "");
  EXPECT_EQ(run.document->Competitors.Items(0).status, "");  // a mark clears the retirement code
  // List 0 holds the first seat's keys in rank order, zero-padded to ten characters with two
  // decimals, from the H percentages 75, 70 and 65. The fourth seat is unused, so list 3 stays
  // empty.
  EXPECT_EQ(run.state.KeyLists[0], (std::vector<std::string>{"0000075.00", "0000070.00", "0000065.00"}));
  EXPECT_TRUE(run.state.KeyLists[3].empty());
}

TEST_F(MarkLinesTest, WithoutMaxPointsMarksRankByScoreAndThePenaltyIsKept) {
  Setup("D", 2, "HC");
  Export({
      {{"KOPFNR", "0001"}, {"DRE_H", "7.5"}, {"DRE_C", "8"}, {"ERGSPEZ", "3.5"}},
      {{"KOPFNR", "0002"}, {"DRE_H", "8.1"}, {"DRE_B", "6"}},
  });
  // DRE_B with two judges ranks as P2 (C) in list 2.
  EXPECT_EQ(Lines(0).Items(0).rank, "2");
  EXPECT_EQ(Lines(0).Items(1).rank, "1");
  EXPECT_EQ(Lines(1).Items(1).judgeBy, "C");
  EXPECT_EQ(Lines(1).Items(1).rank, "2");
  EXPECT_EQ(Lines(0).Items(0).procent, "");
  // The total adds 7.5 and 8; the ERGSPEZ penalty of 3.5 is kept beside it with two decimals.
  EXPECT_EQ(Lines(0).Items(2).score, "15,5");
  EXPECT_EQ(Lines(0).Items(2).penaltyPoints, "3.50");
  EXPECT_EQ(run.state.PhaseReached, 1);
}

// "DSG" may come without a judge count: the marks still count, the total has no share to compare.
TEST_F(MarkLinesTest, WithoutJudgeCountTheTotalHasNoPercentage) {
  // No seat letters, so the mark lines carry no judge letter and get no rank, but MaxPoints still
  // gives them a percentage.
  Setup("D", 0, "");
  run.state.Prart = "DSG";
  run.state.MaxPoints = 380;
  Export({{{"KOPFNR", "0001"}, {"DRE_H", "266"}, {"DRE_C", "247"}}});
  ASSERT_EQ(Lines(0).Count(), 3);
  EXPECT_EQ(Lines(0).Items(0).judgeBy, "");
  EXPECT_EQ(Lines(0).Items(0).procent, "70,000");
  EXPECT_EQ(Lines(0).Items(0).rank, "");
  // The total adds 266 and 247.
  EXPECT_EQ(Lines(0).Items(2).score, "513");
  EXPECT_EQ(Lines(0).Items(2).procent, "");
}

// A FEHLER5 value turns the text into an end mark, the mark minus FEHLER5 with a comma, followed
// by the mark: 7.5 - 2 gives 5,5 and 6.8 - 0.5 gives 6,3. Without it the text shows the plain
// mark. An empty mark shows as "-" in riding and as nothing in driving. SP in discipline F keeps F
// and phase 2; every other case switches the document to H with phase 1.
TEST_F(MarkLinesTest, StyleScoreLine) {
  struct Case {
    bool driving;
    std::string prart, discipline, mark, fehler5, wantText, wantFaults, wantDiscipline, wantPhase;
  } cases[] = {
      {false, "DS", "D", "7.5", "2", "Endnote 5,5 (7.5)", "7.5", "H", "1"},
      {false, "DS", "D", "7.5", "", "Wertnote 7.5", "7.5", "H", "1"},
      {false, "DS", "D", "", "", "Wertnote -", "-", "H", "1"},
      {true, "FDS", "D", "", "", "Wertnote ", "", "H", "1"},
      {true, "FDS", "D", "6.8", "0.5", "Endnote 6,3 (6.8)", "6.8", "H", "1"},
      {false, "SP", "H", "8.2", "", "Wertnote 8.2", "8.2", "H", "1"},  // style jumping
      {false, "SP", "F", "8.2", "", "Wertnote 8.2", "8.2", "F", "2"},  // style jumping of eventing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wantText + " " + c.discipline);
    testsupport::TempDir caseDir;
    context.cacheFolder = caseDir.Path();
    // Each case starts from a new document and a cleared state, since AddMarkLines rewrites the
    // discipline and fills the key lists.
    run.document = std::make_unique<TResultsProvider>();
    run.state = {};
    run.state.Number = "12";
    run.state.Driving = c.driving;
    run.state.Prart = c.prart;
    run.state.SpecialStyle = c.prart == "SP";
    run.state.JudgeCount = c.prart == "SP" ? 0 : 1;
    run.document->discipline = c.discipline;
    // Driving takes the style mark from DRE_B, riding from DRE_H; ERGSPEZ 12.4 becomes the penalty
    // and the single key of list 1.
    WriteTable(caseDir / "4711VAPR.DBF", EntryFields(1),
               {{{c.driving ? "DRE_B" : "DRE_H", c.mark}, {"FEHLER5", c.fehler5}, {"ERGSPEZ", "12.4"}}});
    DbfTable entry;
    entry.Open(caseDir.Path(), "4711VAPR.DBF");
    entry.First();
    TCompetitor& competitor = run.document->Competitors.Add();
    competitor.status = "ELM";
    StarterLines starter{context, run, entry, competitor};
    AddMarkLines(starter);
    EXPECT_EQ(run.document->discipline, c.wantDiscipline);
    ASSERT_EQ(competitor.Results.Count(), 1);
    const TCompetitorResultItem& line = competitor.Results.Items(0);
    EXPECT_EQ(line.resultItemType, Type::ritShowJumping);
    EXPECT_EQ(line.phase, c.wantPhase);
    // The starter's phase counter is 1 only when the line lands in phase 1.
    EXPECT_EQ(starter.phaseCounter, c.wantPhase == "1" ? 1 : 0);
    EXPECT_EQ(line.text, c.wantText);
    EXPECT_EQ(line.faults, c.wantFaults);
    EXPECT_EQ(line.penaltyPoints, "12.40");
    EXPECT_EQ(run.state.KeyLists[1], std::vector<std::string>{"0000012.40"});
    // A mark clears the starting status; an empty mark leaves it as it was.
    EXPECT_EQ(competitor.status, c.mark.empty() ? "ELM" : "");
  }
}

TEST_F(MarkLinesTest, SheetsGiveTheJudgesSingleMarksAndDeduction) {
  WriteTable(
      dir / "4711FO.DBF", SheetFields(false),
      {
          Notes({{"PRNUM", "12"}, {"KOPFNR", "0001"}, {"RIBEI", "H"}}, 48, "1.0"),  // deleted
          Notes({{"PRNUM", "13"}, {"KOPFNR", "0001"}, {"RIBEI", "H"}}, 48, "2.0"),  // other competition
          Notes({{"PRNUM", "12"}, {"ABTEILUNG", "2"}, {"KOPFNR", "0001"}, {"RIBEI", "H"}}, 48, "3.0"),
          Notes({{"PRNUM", "12"}, {"KOPFNR", "0001"}, {"RIBEI", "H"}, {"NOTE49", "2"}}, 20),
          Notes({{"PRNUM", "12"}, {"KOPFNR", "0001"}, {"RIBEI", "H"}}, 48, "9.0"),  // second row
          {{"PRNUM", "12"}, {"KOPFNR", "0001"}, {"RIBEI", "C"}, {"NOTE49", "1"}},
          {{"PRNUM", "12"},
           {"KOPFNR", "0001"},
           {"RIBEI", "M"},
           {"NOTE1", "6.0"},
           {"NOTE2", "0"},
           {"NOTE4", "7.0"},
           {"NOTE5", "0"},
           {"NOTE49", "0"}},
          Notes({{"PRNUM", "12"}, {"KOPFNR", "0002"}, {"RIBEI", "H"}}, 3, "0"),
      },
      {true});
  // The expected sheet is twenty notes of 7.5 joined by semicolons. The deleted row, the row of
  // run 13 and the section-2 row are all skipped, so the fourth row is the first that counts. The
  // later 9.0 row of the same starter and seat is never read.
  std::string twenty = "7.5";
  for (int n = 2; n <= 20; ++n) twenty += ";7.5";
  Setup("D", 3, "HCM");
  run.state.Section = "1";  // rows of section 2 do not count, rows without a section do
  Export({
      {{"PRNUM", "12"}, {"KOPFNR", "0001"}, {"DRE_H", "60"}, {"DRE_C", "61"}, {"DRE_M", "62"}},
      {{"PRNUM", "12"}, {"KOPFNR", "0002"}, {"DRE_H", "60"}},
  });
  EXPECT_EQ(Lines(0).Items(0).scoresheet, twenty);
  // NOTE49 of 2 appears as a deduction of -2.
  EXPECT_EQ(Lines(0).Items(0).deduction, "-2");
  // All notes empty: no sheet, and then no deduction either.
  EXPECT_EQ(Lines(0).Items(1).scoresheet, "");
  EXPECT_EQ(Lines(0).Items(1).deduction, "");
  // Only trailing empty notes go; a note filled with 0 stays, wherever it stands.
  EXPECT_EQ(Lines(0).Items(2).scoresheet, "6.0;0.0;0;7.0;0.0");
  EXPECT_EQ(Lines(0).Items(2).deduction, "0");
  // Notes that sum to 0 give no sheet.
  EXPECT_EQ(Lines(1).Items(0).scoresheet, "");
  EXPECT_TRUE(host.Log().empty());
}

TEST_F(MarkLinesTest, SheetLookUpFollowsSectionAndTable) {
  WriteTable(
      dir / "4711FOFA.DBF", SheetFields(true),
      {
          {{"PRNUM", "12"}, {"ABTEILUNG", "2"}, {"GESPANN", "0005"}, {"RICHTER", "C"}, {"NOTE1", "5.0"}},
          {{"PRNUM", "12"}, {"GESPANN", "0005"}, {"RICHTER", "C"}, {"NOTE1", "6.0"}},
          {{"PRNUM", "12"}, {"ABTEILUNG", "1"}, {"GESPANN", "0005"}, {"RICHTER", "C"}, {"NOTE1", "7.0"}},
      });
  // The lower-case name must still open the file written in upper case; true selects the driving
  // layout with GESPANN and RICHTER.
  JudgeSheetTable sheets(dir.Path(), "4711fofa.dbf", true);
  struct Case {
    std::string section, letter, key, want;
  } cases[] = {
      {"", "C", "0005", "5.0"},   // no section: the first row
      {"2", "C", "0005", "5.0"},  //
      {"1", "C", "0005", "6.0"},  // an empty ABTEILUNG belongs to section 1
      {"3", "C", "0005", ""},     //
      {"", "B", "0005", ""},      //
      {"", "C", "005", ""},       // keys compare exactly
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetDressageScores(sheets, "12", c.key, c.letter, c.section), c.want) << c.section << c.letter;
  EXPECT_THROW(JudgeSheetTable(dir.Path(), "4711FOFA.DBF", false), toris::dbf::DbfError);  // no RIBEI
}

// Whether a sheet counts depends on the notes' sum, not on each note: notes that cancel out give no
// sheet, a negative total does.
TEST_F(MarkLinesTest, SheetCountsByTheSumOfItsNotes) {
  struct Case {
    std::vector<std::string> notes;
    std::string want;
  } cases[] = {
      {{"2.5", "-2.5"}, ""},         {{"-1.0"}, "-1.0"},
      {{"0.0", "", "0"}, ""},        {{"0.0", "", "0.5"}, "0.0;0;0.5"},
      {{"-0.5", "1.0", "-0.5"}, ""}, {{"-0.5", "1.5"}, "-0.5;1.5"},
  };
  std::vector<Row> rows;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Each case gets its own KOPFNR, counting up from 1000, so all cases share one table.
    Row row{{"PRNUM", "12"}, {"KOPFNR", std::to_string(1000 + i)}, {"RIBEI", "H"}};
    for (std::size_t n = 0; n < cases[i].notes.size(); ++n)
      row["NOTE" + std::to_string(n + 1)] = cases[i].notes[n];
    rows.push_back(row);
  }
  WriteTable(dir / "4711FO.DBF", SheetFields(false), rows);
  JudgeSheetTable sheets(dir.Path(), "4711FO.DBF", false);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(GetDressageScores(sheets, "12", std::to_string(1000 + i), "H", ""), cases[i].want) << i;
}

TEST_F(MarkLinesTest, UnreadableSheetsAreLoggedAndTheMarksStay) {
  // A file that is not a table sits under the riding sheet name; the marks must still be exported
  // without sheets.
  std::ofstream(dir / "4711FO.DBF", std::ios::binary) << "not a table";
  Setup("D", 2, "HC");
  Export({{{"KOPFNR", "0001"}, {"DRE_H", "60"}}, {{"KOPFNR", "0002"}, {"DRE_H", "61"}}});
  EXPECT_EQ(Lines(0).Items(0).score, "60");
  EXPECT_EQ(Lines(0).Items(0).scoresheet, "");
  ASSERT_EQ(host.Log().size(), 1u);  // once per run, not per starter
  // The logged message names the sheet file that could not be read.
  EXPECT_NE(host.Log()[0].find("Richterbogen 4711FO.DBF nicht lesbar"), std::string::npos) << host.Log()[0];
}

TEST_F(MarkLinesTest, FreestyleWithFourJudges) {
  // Four seat letters, so the DRE_E column lies outside the panel. It still gives a line, but with
  // no judge letter and no rank.
  Setup("K", 4, "HCMB");
  run.state.MaxPoints = 400;
  Export({
      {{"KOPFNR", "0001"},
       {"DRE_E", "72.5"},
       {"DRE_H", "70.25"},
       {"DRE_C", "71"},
       {"DRE_M", "0"},
       {"DRE_B", "68"},
       {"ZEIT5", "73.1"},
       {"ZEITFEHL5", "71.9"},
       {"ZEIT1", "69.5"},
       {"ZEITFEHL1", "71"}},
      {{"KOPFNR", "0002"}, {"DRE_H", "71.5"}, {"DRE_C", "71"}},
  });
  // The freestyle run sets the document status to I.
  EXPECT_EQ(run.document->status, "I");
  const TResults& first = Lines(0);
  ASSERT_EQ(first.Count(), 6);  // a freestyle mark of 0 still gives a line
  EXPECT_EQ(first.Items(0).judgeBy, "");
  EXPECT_EQ(first.Items(0).rank, "");
  // ZEIT5 and ZEITFEHL5 go to the unseated E line, and ZEIT1 to the H line.
  EXPECT_EQ(first.Items(0).technicalProc, "73.100");
  EXPECT_EQ(first.Items(0).artisticProc, "71.900");
  EXPECT_EQ(first.Items(1).judgeBy, "H");
  // A freestyle mark is itself the percentage, shown with a dot. The score is 70.25 x 4 = 281,0.
  EXPECT_EQ(first.Items(1).procent, "70.250");
  EXPECT_EQ(first.Items(1).score, "281,0");
  EXPECT_EQ(first.Items(1).technicalProc, "69.500");
  EXPECT_EQ(first.Items(1).rank, "2");
  // Both C marks are 71, so both starters share rank 1.
  EXPECT_EQ(first.Items(2).rank, "1");
  EXPECT_EQ(Lines(1).Items(1).rank, "1");  // tie with the first starter
  EXPECT_EQ(first.Items(3).judgeBy, "M");
  EXPECT_EQ(first.Items(3).rank, "1");
  const TCompetitorResultItem& total = first.Items(5);
  EXPECT_EQ(total.resultItemType, Type::ritDressageTotal);
  // The total's score is 281.75 x 4 = 1127,0, from the five marks summed.
  EXPECT_EQ(total.procent, "70,438");  // (72.5 + 70.25 + 71 + 0 + 68) / 4
  EXPECT_EQ(total.score, "1127,0");
}

TEST_F(MarkLinesTest, CombinedDrivingTurnsJudgeColumnsIntoPhases) {
  Setup("G", 3, "BCE");
  run.state.Driving = true;
  run.state.Prart = "FVI";
  Export({
      {{"GESPANN", "0001"}, {"DRE_H", "51.5"}, {"DRE_C", "80.2"}, {"DRE_B", "45"}},
      {{"GESPANN", "0002"}, {"DRE_E", "3"}, {"DRE_C", "80.2"}, {"DRE_B", "50"}},
      {{"GESPANN", "0003"}, {"DRE_E", "0"}, {"DRE_C", "70"}, {"DRE_B", "42.5"}},
  });
  // DRE_E becomes the cones phase and DRE_H stays the seat-B mark line. DRE_C becomes the
  // cross-country phase and DRE_B the dressage total. The eventing total adds all four: 0 + 51.5 +
  // 80.2 + 45 gives 176,7. Phases rank lowest first: cones of 0, 3 and 0 give ranks 1, 3 and 1.
  struct Want {
    Type type;
    std::string judgeBy, score, penaltyPoints, rank;
  };
  const std::vector<Want> first = {
      {Type::ritShowJumping, "", "", "0", "1"},        // no cones yet: 0
      {Type::ritDressage, "B", "51.500", "", ""},      // stays a mark line; never ranked here
      {Type::ritCrossCountry, "", "", "80.200", "2"},  // ties with the second starter
      {Type::ritDressageTotal, "", "", "45", "2"},    {Type::ritEventingTotal, "", "176,7", "176,7", ""},
  };
  ASSERT_EQ(Lines(0).Count(), static_cast<int>(first.size()));
  for (std::size_t i = 0; i < first.size(); ++i) {
    const TCompetitorResultItem& line = Lines(0).Items(static_cast<int>(i));
    SCOPED_TRACE(i);
    EXPECT_EQ(line.resultItemType, first[i].type);
    EXPECT_EQ(line.judgeBy, first[i].judgeBy);
    EXPECT_EQ(line.score, first[i].score);
    EXPECT_EQ(line.penaltyPoints, first[i].penaltyPoints);
    EXPECT_EQ(line.rank, first[i].rank);
  }
  EXPECT_EQ(Lines(1).Items(0).penaltyPoints, "3");
  EXPECT_EQ(Lines(1).Items(0).rank, "3");
  EXPECT_EQ(Lines(1).Items(1).rank, "2");
  // Cross-country values of 80.2, 80.2 and 70 rank the third starter first and the two ties
  // second.
  EXPECT_EQ(Lines(2).Items(1).rank, "1");
  EXPECT_EQ(Lines(2).Items(2).rank, "1");
  // List 2 holds the cones keys in rank order, lowest first.
  EXPECT_EQ(run.state.KeyLists[2], (std::vector<std::string>{"0000000.00", "0000000.00", "0000003.00"}));
}

TEST_F(MarkLinesTest, EventingDressageRanksLowestPenaltyFirst) {
  Setup("F", 1, "H");
  // Eventing ranks the dressage total by its ERGSPEZ penalty, lowest first. 0 ranks 1, the two
  // 29.6 share rank 2, and 35 gets rank 4.
  Export({
      {{"KOPFNR", "0001"}, {"DRE_H", "65"}, {"ERGSPEZ", "35"}},
      {{"KOPFNR", "0002"}, {"DRE_H", "70.4"}, {"ERGSPEZ", "29.6"}},
      {{"KOPFNR", "0003"}, {"DRE_H", "70.4"}, {"ERGSPEZ", "29.6"}},
      {{"KOPFNR", "0004"}},
      {{"KOPFNR", "0005"}, {"DRE_H", "60"}},  // no penalty yet: its total has nothing to rank by
      {{"KOPFNR", "0006"}, {"DRE_H", "61"}, {"ERGSPEZ", "0"}},
  });
  const TCompetitorResultItem& mark = Lines(0).Items(0);
  EXPECT_EQ(mark.resultItemType, Type::ritDressage);
  EXPECT_EQ(mark.judgeBy, "H");
  EXPECT_EQ(mark.score, "65");
  // A single judge's mark line carries the seat letter but no rank.
  EXPECT_EQ(mark.rank, "");
  const TCompetitorResultItem& total = Lines(0).Items(1);
  EXPECT_EQ(total.score, "65");
  EXPECT_EQ(total.penaltyPoints, "35.00");
  EXPECT_EQ(total.rank, "4");
  EXPECT_EQ(Lines(1).Items(1).rank, "2");
  EXPECT_EQ(Lines(2).Items(1).rank, "2");
  // A starter without a mark gets no lines at all.
  EXPECT_EQ(Lines(3).Count(), 0);
  EXPECT_EQ(Lines(4).Items(1).penaltyPoints, "");
  EXPECT_EQ(Lines(4).Items(1).rank, "");
  EXPECT_EQ(Lines(5).Items(1).rank, "1");
  EXPECT_EQ(run.state.PhaseReached, 1);
  // Eventing dressage fills no key in list 1.
  EXPECT_TRUE(run.state.KeyLists[1].empty());
}

// Through the whole export of the demo show: every ranked mark line of a judge has 1 + the number of
// that judge's better marks as its rank, so ties share a rank and the next one skips.
TEST(MarkLinesDemoShow, JudgesLinesRankAmongAllStarters) {
  testsupport::TempDir temp;
  demo_show::Options options;
  options.outDir = temp.Path() / "show";
  const demo_show::GeneratedShow show = demo_show::Generate(options);
  testsupport::RecordingHost host;
  ExportContext context;
  context.cacheFolder = show.dataFolder;
  context.currentVnr = options.vnr;
  context.host = &host;
  struct Case {
    std::string number, letters;
  } cases[] = {{"3", "EHCMB"}, {"2", "HCM"}, {"5", "HCM"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    const ExportRun run = ExportCompetition(context, c.number, c.number == "2" ? "1" : "", false, false);
    std::map<std::string, std::vector<const TCompetitorResultItem*>> byJudge;
    int sheets = 0;
    for (const TCompetitor& competitor : run.document->Competitors) {
      std::string letters;
      for (const TCompetitorResultItem& line : competitor.Results) {
        if (line.resultItemType != Type::ritDressage) continue;
        if (line.judgeBy.empty()) {  // a freestyle column outside the panel
          EXPECT_EQ(line.rank, "");
          continue;
        }
        letters += line.judgeBy;
        byJudge[line.judgeBy].push_back(&line);
        if (!line.scoresheet.empty()) ++sheets;
      }
      // In the panel's order; a starter still being judged may lack some.
      std::size_t at = 0;
      for (char letter : letters) {
        // Each letter must be found after the previous one, so a starter's lines keep the panel
        // order. Seats may be missing, but none may come out of order.
        at = c.letters.find(letter, at);
        if (at == std::string::npos) break;
        ++at;
      }
      EXPECT_NE(at, std::string::npos) << competitor.startingNumber << " " << letters;
    }
    // Every seat of the panel must appear in at least one line.
    ASSERT_EQ(byJudge.size(), c.letters.size());
    if (c.number == "3") {
      EXPECT_GT(sheets, 0);
    }
    // Ranks compare percentages where a line has one, and raw scores otherwise.
    auto key = [](const TCompetitorResultItem* line) {
      return base::ToFloatTolerant(line->procent) > 0 ? base::ToFloatTolerant(line->procent)
                                                      : base::ToFloatTolerant(line->score);
    };
    for (const auto& [judge, lines] : byJudge) {
      for (const TCompetitorResultItem* line : lines) {
        const auto better =
            std::count_if(lines.begin(), lines.end(),
                          [&](const TCompetitorResultItem* other) { return key(other) > key(line); });
        EXPECT_EQ(line->rank, std::to_string(better + 1))
            << judge << " " << line->procent << " " << line->score;
      }
    }
  }
}

}  // namespace
}  // namespace results
