#include "results/team_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pr1_fixture.h"
#include "support/temp_dir.h"
#include "toris/dbf/dbf_table.h"

namespace results {
namespace {

using pr1fixture::Row;

// The event's team tables in a cache folder and a team competition's entries table, standing on one
// entry row at a time.
class TeamData : public testing::Test {
 protected:
  void SetUp() override {
    context_.cacheFolder = dir_.Path();
    context_.currentVnr = pr1fixture::kVnr;
    run_.document = std::make_unique<TResultsProvider>();
    run_.state.Number = "11";
    run_.state.TeamCompetition = true;
  }

  void WriteNames(const std::vector<Row>& rows) {
    pr1fixture::WriteTable(dir_ / (context_.currentVnr + "VAMS.DBF"),
                           {{"MANUM", 'C', 3}, {"MANAME", 'C', 30}, {"LAND", 'C', 3}}, rows);
  }
  void WriteResults(const std::vector<Row>& rows) {
    pr1fixture::WriteTable(
        dir_ / (context_.currentVnr + "MS.DBF"),
        {{"PRNR", 'C', 4}, {"ABTLG", 'C', 2}, {"MANUM", 'C', 3}, {"PLATZ", 'N', 3}, {"ERGEBNIS", 'C', 20}},
        rows);
  }

  // A fresh starter of the run for the entry row {MANUM, STEXT}; `fill` is FillTeamData or FillTeamResult.
  TCompetitor& Starter(const std::string& team, const std::string& text, void (*fill)(StarterLines&)) {
    const std::string name = "E" + std::to_string(entries_.size()) + ".DBF";
    pr1fixture::WriteTable(dir_ / name, {{"PRNUM", 'C', 4}, {"STEXT", 'C', 20}, {"MANUM", 'C', 3}},
                           {{{"PRNUM", "11"}, {"STEXT", text}, {"MANUM", team}}});
    entries_.emplace_back();
    toris::dbf::DbfOpenOptions options;
    options.translateOem = true;
    entries_.back().Open(dir_.Path(), name, options);
    entries_.back().First();
    TCompetitor& competitor = run_.document->Competitors.Add();
    competitor.TextBefore = text;
    StarterLines lines{context_, run_, entries_.back(), competitor};
    fill(lines);
    return competitor;
  }

  testsupport::TempDir dir_;
  ExportContext context_;
  ExportRun run_;
  std::vector<toris::dbf::DbfTable> entries_;
};

TEST_F(TeamData, TeamNameFromEntryOrTeamTable) {
  WriteNames({{{"MANUM", "3"}, {"MANAME", "Alte Staffel"}, {"*DELETED*", ""}},
              {{"MANUM", "3"}, {"MANAME", ""}},
              {{"MANUM", "3"}, {"MANAME", "RFV L\x81neburg"}},
              {{"MANUM", "4"}, {"MANAME", "Zweite"}}});
  struct Case {
    std::string team, text, teamNr, teamName;
  } cases[] = {
      {"3", "", "3  ", "RFV L\xFCneburg"},            // the first named, not deleted row; OEM text converted
      {"3", "KRV Uelzen", "3  ", "RFV L\xFCneburg"},  // the team table wins over the entry's text
      {"7", "KRV Uelzen", "7  ", "KRV Uelzen"},
      {"7", "", "7  ", "7  "},  // no name anywhere: the number as stored, blanks and all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.team + "/" + c.text);
    const TCompetitor& starter = Starter(c.team, c.text, FillTeamData);
    EXPECT_EQ(starter.TeamNr, c.teamNr);
    EXPECT_EQ(starter.TeamName, c.teamName);
    EXPECT_EQ(starter.TextBefore, "");
  }
}

TEST_F(TeamData, RiderWithoutTeamKeepsTheEntryText) {
  const TCompetitor& starter = Starter("", "a.K.", FillTeamData);  // the team table is not needed
  EXPECT_EQ(starter.TeamNr, "");
  EXPECT_EQ(starter.TeamName, "");
  EXPECT_EQ(starter.TextBefore, "a.K.");
}

TEST_F(TeamData, TeamResultGivesRankAndLine) {
  WriteResults({{{"PRNR", "12"}, {"MANUM", "3"}, {"PLATZ", "9"}, {"ERGEBNIS", "0/50.00"}},
                {{"PRNR", "11"}, {"MANUM", "3"}, {"PLATZ", "7"}, {"ERGEBNIS", "1/1"}, {"*DELETED*", ""}},
                {{"PRNR", "11"}, {"MANUM", "3"}, {"PLATZ", "2"}, {"ERGEBNIS", "8/123.45"}},
                {{"PRNR", "11"}, {"MANUM", "3"}, {"PLATZ", "5"}, {"ERGEBNIS", "4/60"}},
                {{"PRNR", "11"}, {"MANUM", "4"}, {"PLATZ", "1"}, {"ERGEBNIS", "4/65,5"}},
                {{"PRNR", "11"}, {"MANUM", "5"}, {"ERGEBNIS", "DIS"}},
                {{"PRNR", "11"}, {"MANUM", "6"}, {"PLATZ", "3"}}});
  struct Case {
    std::string team, rank;
    bool line;
    std::string faults, time;
  } cases[] = {
      {"3", "2", true, "8", "123,45"}, {"4", "1", true, "4", "65,50"},
      {"5", "", true, "", "DIS"},                                 // no slash: all of it is the time
      {"6", "3", false, "", ""},       {"8", "", false, "", ""},  // no result for the team yet
      {"", "", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("team " + c.team);
    const TCompetitor& starter = Starter(c.team, "", FillTeamResult);
    EXPECT_EQ(starter.rank, c.rank);
    ASSERT_EQ(starter.Results.Count(), c.line ? 1 : 0);
    if (!c.line) continue;
    const TCompetitorResultItem& line = starter.Results.Items(0);
    EXPECT_EQ(line.resultItemType, TCompetitorResultItemType::ritShowJumpingTotal);
    EXPECT_EQ(line.phase, "4");
    EXPECT_EQ(line.faults, c.faults);
    EXPECT_EQ(line.time(), c.time);
  }
}

TEST_F(TeamData, MissingTeamTableIsAnError) {
  EXPECT_THROW(Starter("3", "", FillTeamData), toris::dbf::DbfError);
  EXPECT_THROW(Starter("3", "", FillTeamResult), toris::dbf::DbfError);
}

}  // namespace
}  // namespace results
