// The competition header from PR and PR1: phase letters and the days of later phases, the minimum of
// placings, discipline and scoring kind.

#include <gtest/gtest.h>

#include <string>

#include "pr1_fixture.h"
#include "results/export_competition.h"
#include "support/temp_dir.h"

namespace results {
namespace {

using pr1fixture::Row;

// A header-only export of competition number/section over PR and PR1 holding the given rows of event
// kVnr. A deleted copy of the PR1 row and a row of another competition stand in front of it.
ExportRun Header(const std::string& number, const std::string& section, Row pr, Row pr1) {
  testsupport::TempDir dir;
  const std::string vnr = pr1fixture::kVnr;
  pr["VNR"] = pr1["VNR"] = vnr;
  Row deleted = pr1;
  deleted["*DELETED*"] = "";
  deleted["PRART"] = "FAG";
  deleted["ANZPLATZ"] = "99";
  Row other = {{"VNR", vnr}, {"PRNR", "99"}, {"PRART", "DS"}, {"DATUM", "20000101"}};
  pr1fixture::WriteTable(dir / "PR.DBF", pr1fixture::PrFields(), {pr});
  pr1fixture::WriteTable(dir / "PR1.DBF", pr1fixture::Pr1Fields(), {other, deleted, pr1});
  ExportContext context;
  context.cacheFolder = dir.Path();
  context.currentVnr = vnr;
  return ExportCompetition(context, number, section, true, false);
}

TEST(ExportHeader, PhaseLettersAndTheDaysOfLaterPhases) {
  struct Case {
    std::string number, section, prnr, abtlg, datum, startA;
    std::string classNumber, clabb, started, startTime;
  } cases[] = {
      {"12", "1G", "12", "1", "20240614", "10:30", "12G", "12G_1", "15.06.2024", "10:30"},
      {"12", "1G", "12", "1", "20240614", "", "12G", "12G_1", "15.06.2024", "08:00"},
      {"12G", "1", "12", "1", "20240614", "10:30", "12G", "12G_1", "15.06.2024", "10:30"},
      {"12", "1S", "12", "1", "20240630", "10:30", "12S", "12S_1", "02.07.2024", "08:00"},
      {"12", "1D", "12", "1", "20240614", "10:30", "12D", "12D_1", "14.06.2024", "08:00"},
      {"7S", "", "7", "", "20240614", "10:30", "7S", "7S", "14.06.2024", "08:00"},  // no section: no move
      {"12D", "", "12", "", "20240614", "", "12D", "12D", "14.06.2024", "08:00"},
      {"12", "1G", "12", "1", "", "10:30", "12G", "12G_1", "", "08:00"},  // no date: nothing to move
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number + "/" + c.section);
    const ExportRun run = Header(c.number, c.section,
                                 {{"PRNR", c.prnr},
                                  {"ABTLG", c.abtlg},
                                  {"PRFBEZ",
                                   "Springpferdepr\x81"
                                   "fung"}},
                                 {{"PRNR", c.prnr},
                                  {"ABTLG", c.abtlg},
                                  {"DATUM", c.datum},
                                  {"STARTDS", "08:00"},
                                  {"STARTA", c.startA}});
    EXPECT_TRUE(run.competitionRowFound);
    EXPECT_TRUE(run.headerRowFound);
    const TResultsProvider& doc = *run.document;
    EXPECT_EQ(doc.name,
              "Springpferdepr\xFC"
              "fung");
    EXPECT_EQ(doc.classNumber, c.classNumber);
    EXPECT_EQ(doc.clabb, c.clabb);
    EXPECT_EQ(doc.started, c.started);
    EXPECT_EQ(doc.startTime, c.startTime);
  }
}

TEST(ExportHeader, AtLeastFourPlacingsPerSection) {
  struct Case {
    std::string anzplatz, abtleist;
    std::int32_t placed;
  } cases[] = {
      {"3", "", 4}, {"10", "2", 10}, {"", "3", 12}, {"", "", 4}, {"9", "3", 12}, {"3", "0", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.anzplatz + "/" + c.abtleist);
    const ExportRun run = Header("5", "", {{"PRNR", "5"}, {"DIS", "SPR"}},
                                 {{"PRNR", "5"}, {"ANZPLATZ", c.anzplatz}, {"ABTLEIST", c.abtleist}});
    EXPECT_EQ(run.document->placed, c.placed);
  }
}

TEST(ExportHeader, DisciplineAndScoringKind) {
  struct Case {
    std::string dis, prart, stechyn, spezial, feikuer, section;
    std::string discipline, scoringKind;
    bool driving;
  } cases[] = {
      {"SPR", "SP", "", "", "", "", "H", "FZ", false},
      {"SPR", "SP", "", "02", "", "", "H", "PKT", false},
      {"SPR", "SP", "", "08", "", "", "H", "TABLEC", false},
      {"SPR", "SP", "J", "", "", "", "H", "FZST", false},
      {"SPR", "SP", "J", "06", "", "", "H", "WNST", false},
      {"SPR", "SP", "J", "08", "", "", "H", "TABLEC", false},
      {"SPR", "SP", "", "13", "", "", "H", "WNZV", false},
      {"SPR", "SP", "J", "13", "", "", "H", "WNZV", false},
      {"SPR", "SP", "", "13", "", "1", "H", "FZ", false},  // with a section no style-and-time kind
      {"GEV", "SP", "", "", "", "", "F", "FZ", false},     // eventing keeps its letter without a section
      {"GEV", "SP", "", "", "", "1", "H", "FZ", false},
      {"GEV", "DSG", "", "", "", "", "D", "VIW", false},
      {"DPF", "", "", "", "", "", "D", "WN", false},
      {"DRE", "DS", "", "", "J", "", "D", "WN", false},
      {"DRE", "", "", "", "J", "", "K", "", false},
      {"FAP", "FDS", "", "", "", "", "D", "WN", true},
      {"FAP", "FDS", "", "", "", "1", "D", "WN", true},
      {"FAP", "DS", "", "", "", "1", "D", "WN", false},
      {"FAP", "", "", "", "", "", "G", "", true},
      {"FAP", "FAG", "", "", "", "", "F", "", true},
      {"FAP", "FAH", "", "", "", "", "H", "", true},
      {"FAH", "FDG", "", "", "", "", "D", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dis + " " + c.prart + " " + c.stechyn + " " + c.spezial + " " + c.feikuer + " /" +
                 c.section);
    const ExportRun run = Header("5", c.section, {{"PRNR", "5"}, {"ABTLG", c.section}, {"DIS", c.dis}},
                                 {{"PRNR", "5"},
                                  {"ABTLG", c.section},
                                  {"PRART", c.prart},
                                  {"STECHYN", c.stechyn},
                                  {"SPEZIAL", c.spezial},
                                  {"FEIKUER", c.feikuer}});
    EXPECT_EQ(run.document->discipline, c.discipline);
    EXPECT_EQ(run.state.ScoringKind, c.scoringKind);
    EXPECT_EQ(run.state.Driving, c.driving);
  }
}

}  // namespace
}  // namespace results
