/*
 * Checks how ReadJudgingPanel turns the RICHTER slots of one PR1 row into officials with a seat
 * letter each, and which five position letters it leaves in the run state for the later mark
 * lines. Each case writes a one-row PR1 table into a temporary folder and opens it with OEM
 * translation. It then sets discipline, driving flag, judge count and Prart on a fresh ExportRun
 * and calls the reader once. The cases cover seat order by count in riding and driving, empty
 * slots, name markers, SPK position columns, jumping and style classes, the code page and the full
 * competition export.
 */
#include "results/judging_panel.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "pr1_fixture.h"
#include "support/temp_dir.h"
#include "toris/dbf/dbf_table.h"

namespace results {
namespace {

using pr1fixture::Row;
using Letters = std::array<std::string, 5>;

// Runs the panel over a PR1 holding one row, as the header stage leaves it.
ExportRun Panel(const Row& row, int judgeCount, bool driving = false, const std::string& discipline = "D",
                const std::string& prart = "", bool withPositions = true) {
  testsupport::TempDir dir;
  // With withPositions false the table is written without the SPK position columns, which changes
  // how an empty slot is seated.
  pr1fixture::WriteTable(dir / "PR1.DBF", pr1fixture::Pr1Fields(withPositions), {row});
  toris::dbf::DbfTable pr1;
  toris::dbf::DbfOpenOptions options;
  // Names are stored in the OEM code page; without translation NamesComeFromTheOemCodePage would
  // see the untranslated byte.
  options.translateOem = true;
  pr1.Open(dir.Path(), "PR1.DBF", options);
  // The reader is handed the table already standing on its single row.
  pr1.First();
  ExportRun run;
  run.document = std::make_unique<TResultsProvider>();
  run.document->discipline = discipline;
  run.state.Driving = driving;
  run.state.JudgeCount = judgeCount;
  run.state.Prart = prart;
  ReadJudgingPanel(pr1, run);
  return run;
}

// Fills RICHTER1 up to RICHTERcount with names that differ only in their trailing digit, so a test
// can tell which slot an official came from.
Row Judges(int count) {
  Row row;
  for (int n = 1; n <= count; ++n) row["RICHTER" + std::to_string(n)] = "Anna Richter" + std::to_string(n);
  return row;
}

// Seat letters of all officials in list order, compared as a whole sequence.
std::vector<std::string> JudgeBy(const ExportRun& run) {
  std::vector<std::string> out;
  for (const TOfficial& official : run.document->Officials) out.push_back(official.judgeBy);
  return out;
}

// judgeBy is the letter each official gets while the slots are read; PositionLetters is the
// five-seat set the mark lines use afterwards. Unused seats hold a single space. Riding with one
// judge leaves all five empty, while driving with one judge still puts C first.
TEST(JudgingPanel, SeatsFollowTheJudgeCount) {
  struct Case {
    bool driving;
    int count;
    std::vector<std::string> judgeBy;  // while the slots are read
    Letters letters;                   // what the mark lines use afterwards
  } cases[] = {
      {false, 1, {""}, {"", "", "", "", ""}},
      {false, 2, {"H", "C"}, {"H", "C", " ", " ", " "}},
      {false, 3, {"H", "C", "M"}, {"H", "C", "M", " ", " "}},
      {false, 4, {"H", "C", "M", "B"}, {"H", "C", "M", "B", " "}},
      {false, 5, {"E", "H", "C", "M", "B"}, {"E", "H", "C", "M", "B"}},
      {true, 1, {""}, {"C", " ", " ", " ", " "}},
      {true, 2, {"B", "C"}, {"B", "C", " ", " ", " "}},
      {true, 3, {"B", "C", "E"}, {"B", "C", "E", " ", " "}},
      {true, 4, {"C", "R", "S", "P"}, {"C", "R", "S", "P", " "}},
      // the seats are read V S C R P, the marks ranked C R S P V
      {true, 5, {"V", "S", "C", "R", "P"}, {"C", "R", "S", "P", "V"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.driving ? "driving " : "riding ") << c.count);
    // The judge count always equals the number of filled slots here, so no slot is empty.
    const ExportRun run = Panel(Judges(c.count), c.count, c.driving);
    EXPECT_EQ(JudgeBy(run), c.judgeBy);
    EXPECT_EQ(run.state.PositionLetters, c.letters);
  }
}

TEST(JudgingPanel, EmptySlotMovesTheLaterJudgesUp) {
  Row row = Judges(3);
  row.erase("RICHTER2");
  const ExportRun run = Panel(row, 3);
  // With the position columns present, the empty second slot drops out and the third judge moves
  // up to the second seat, C, while the letters still follow the count of 3.
  ASSERT_EQ(run.document->Officials.Count(), 2);
  EXPECT_EQ(run.document->Officials.Items(1).fullName(), "Anna Richter3");
  EXPECT_EQ(JudgeBy(run), (std::vector<std::string>{"H", "C"}));
  EXPECT_EQ(run.state.PositionLetters, (Letters{"H", "C", "M", " ", " "}));

  // Without the position columns an empty slot is passed over and keeps its seat.
  const ExportRun old = Panel(row, 3, false, "D", "", false);
  // Here the third judge keeps its own seat M and no official sits at C.
  EXPECT_EQ(JudgeBy(old), (std::vector<std::string>{"H", "M"}));
}

// A marker, either a leading letter with a colon or a trailing letter in brackets, sets the seat
// and is removed from the stored name. lastName takes the first word and firstName the rest: a
// leading "M:" before two words gives seat M, the first word as last name and the second as first
// name.
TEST(JudgingPanel, MarkersSetTheSeatAndLeaveTheName) {
  struct Case {
    std::string name, judgeBy, fullName, lastName, firstName;
  } cases[] = {
      {"Anna Meier (E)", "E", "Anna Meier", "Anna", "Meier"},
      {"M: Braun Karl", "M", "Braun Karl", "Braun", "Karl"},
      {"C:Lang", "C", "Lang", "Lang", ""},
      {"Otto E; Kurz", "E", "Otto E; Kurz", "Otto E;", "Kurz"},  // the semicolon form stays
      {"E: Huber (B)", "B", "Huber", "Huber", ""},               // the later marker of the list wins
      {"(M) Kerr (M)", "M", "Kerr", "Kerr", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ExportRun run = Panel({{"RICHTER1", c.name}}, 3);
    ASSERT_EQ(run.document->Officials.Count(), 1);
    const TOfficial& official = run.document->Officials.Items(0);
    EXPECT_EQ(official.judgeBy, c.judgeBy);
    EXPECT_EQ(official.fullName(), c.fullName);
    EXPECT_EQ(official.lastName, c.lastName);
    EXPECT_EQ(official.firstName, c.firstName);
    // The marker also sets the first position letter.
    EXPECT_EQ(run.state.PositionLetters[0], c.judgeBy);
  }
}

// With more than one judge an SPK column overrides the seat, even over a marker. X and V are
// refused in riding and H in driving; the official then keeps the counted seat, C. In driving the
// official takes the SPK letter, but PositionLetters keeps the fixed driving order.
TEST(JudgingPanel, PositionColumnOverridesWithSeveralJudges) {
  struct Case {
    bool driving;
    int count;
    std::string name2, spk2, judgeBy2, letter2;
  } cases[] = {
      {false, 3, "Anna Zwei", "B", "B", "B"},
      {false, 3, "Anna Zwei (E)", "B", "B", "B"},  // after the markers
      {false, 3, "Anna Zwei", "X", "C", "C"},
      {false, 3, "Anna Zwei", "V", "C", "C"},  // a driving seat in riding
      {false, 1, "Anna Zwei", "B", "", ""},    // one judge: no override
      {true, 3, "Anna Zwei", "V", "V", "C"},   // the fixed driving order replaces the letter
      {true, 3, "Anna Zwei", "H", "C", "C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " " << c.name2 << " " << c.spk2);
    const ExportRun run =
        Panel({{"RICHTER1", "Anna Eins"}, {"RICHTER2", c.name2}, {"SPK2", c.spk2}}, c.count, c.driving);
    ASSERT_EQ(run.document->Officials.Count(), 2);
    EXPECT_EQ(run.document->Officials.Items(1).judgeBy, c.judgeBy2);
    EXPECT_EQ(run.state.PositionLetters[1], c.letter2);
  }
}

// Jumping disciplines H and G get a judge count of 5 but no seats. Markers stay in the name, the
// SPK column is ignored, and PositionLetters stays all empty strings rather than spaces.
TEST(JudgingPanel, JumpingJudgesHaveNoSeat) {
  for (const std::string discipline : {"H", "G"}) {
    const ExportRun run = Panel({{"RICHTER1", "Anna Meier (E)"}, {"RICHTER2", "Otto Kurz"}, {"SPK1", "E"}}, 0,
                                false, discipline);
    EXPECT_EQ(run.state.JudgeCount, 5);
    EXPECT_EQ(JudgeBy(run), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(run.document->Officials.Items(0).fullName(), "Anna Meier (E)");
    EXPECT_EQ(run.state.PositionLetters, Letters{});
  }
  // Dressage without a count stays without one.
  EXPECT_EQ(Panel(Judges(1), 0).state.JudgeCount, 0);
}

// A Prart of DS or FDS forces the count to 1, whatever was passed. Riding then gives no seat
// letters, while driving still puts C first.
TEST(JudgingPanel, StyleClassesHaveOneJudge) {
  const ExportRun riding = Panel(Judges(2), 3, false, "D", "DS");
  EXPECT_EQ(riding.state.JudgeCount, 1);
  EXPECT_EQ(JudgeBy(riding), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(riding.state.PositionLetters, Letters{});

  const ExportRun driving = Panel(Judges(1), 0, true, "D", "FDS");
  EXPECT_EQ(driving.state.JudgeCount, 1);
  EXPECT_EQ(driving.state.PositionLetters, (Letters{"C", " ", " ", " ", " "}));
}

TEST(JudgingPanel, NamesComeFromTheOemCodePage) {
  // The OEM byte must come out in the expected single-byte form, and the name is split into last
  // and first name only after translation.
  const ExportRun run = Panel({{"RICHTER1", "Hans M\x81ller"}}, 3);
  EXPECT_EQ(run.document->Officials.Items(0).fullName(), "Hans M\xFCller");
  EXPECT_EQ(run.document->Officials.Items(0).firstName, "M\xFCller");
}

// Runs the full export for competition 4, so the panel is read after the PR header row. The
// bracket marker gives the second judge seat B, which replaces the counted C in the position
// letters too.
TEST(JudgingPanel, ReadWithTheCompetitionHeader) {
  testsupport::TempDir dir;
  const std::string vnr = pr1fixture::kVnr;
  pr1fixture::WriteTable(dir / "PR.DBF", pr1fixture::PrFields(),
                         {{{"VNR", vnr}, {"PRNR", "4"}, {"DIS", "DRE"}}});
  Row row = Judges(3);
  row.insert({{"VNR", vnr}, {"PRNR", "4"}, {"ANZRI", "3"}});
  row["RICHTER2"] = "Otto Zwei (B)";
  pr1fixture::WriteTable(dir / "PR1.DBF", pr1fixture::Pr1Fields(), {row});
  ExportContext context;
  context.cacheFolder = dir.Path();
  context.currentVnr = vnr;
  const ExportRun run = ExportCompetition(context, "4", "", true, false);
  EXPECT_EQ(JudgeBy(run), (std::vector<std::string>{"H", "B", "M"}));
  EXPECT_EQ(run.state.PositionLetters, (Letters{"H", "B", "M", " ", " "}));
  EXPECT_EQ(run.document->Officials.Items(1).fullName(), "Otto Zwei");
}

}  // namespace
}  // namespace results
