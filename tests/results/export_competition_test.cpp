#include "results/export_competition.h"

#include <gtest/gtest.h>

namespace results {
namespace {

TEST(ExportPhaseLetter, LettersLeaveNumberAndSection) {
  struct Case {
    std::string number, section, wantNumber, wantSection, wantLetter;
  } cases[] = {
      {"12D", "", "12", "", "D"},
      {"12", "1G", "12", "1", "G"},
      {"7S", "", "7", "", "S"},
      {"5dD", "1s", "5", "1s", "D"},  // only a capital letter counts; then both cases go
      {"3", "", "3", "", ""},
  };
  for (const Case& c : cases) {
    ExportState state;
    ApplyPhaseLetter(c.number, c.section, state);
    EXPECT_EQ(state.Number, c.wantNumber) << c.number;
    EXPECT_EQ(state.Section, c.wantSection) << c.number;
    EXPECT_EQ(state.PhaseLetter, c.wantLetter) << c.number;
  }
}

TEST(ExportStartLog, SectionOnlyWhenGiven) {
  EXPECT_EQ(StartLogLine("12D", ""), "Erstelle Auftrag f\xFCr <FONT COLOR=\"#0000ff\"><B>12D</B></FONT>");
  EXPECT_EQ(StartLogLine("2", "1"), "Erstelle Auftrag f\xFCr <FONT COLOR=\"#0000ff\"><B>2/1</B></FONT>");
}

}  // namespace
}  // namespace results
