#include "toris/competition_grid.h"

#include <gtest/gtest.h>

#include "base/date_time.h"
#include "support/temp_dir.h"
#include "toris/dbf/dbf_table.h"

namespace {

using toris::GridRowKind;
using toris::dbf::DbfWriter;
using toris::dbf::FieldSpec;
using Texts = std::vector<std::string>;

// The fields of PR.DBF and PR1.DBF that the grid reads.
const std::vector<FieldSpec> kPrFields = {{"VNR", 'C', 10},    {"PRNR", 'C', 3},   {"ABTLG", 'C', 2},
                                          {"PRFBEZ", 'C', 40}, {"REFNUM", 'C', 1}, {"STARTFOL", 'C', 1}};
const std::vector<FieldSpec> kPr1Fields = {{"VNR", 'C', 10},  {"PRNR", 'C', 3}, {"ABTLG", 'C', 2},
                                           {"PRART", 'C', 2}, {"DATUM", 'D'},   {"STARTDS", 'C', 5}};

constexpr char kVnr[] = "791841011";

struct Competition {
  std::string number{};
  std::string section{};
  std::string title{};  // OEM bytes
  std::string type{};   // "VI": eventing
  std::string date{};   // YYYYMMDD
  std::string start{};
  std::string refnum{};
  std::string vnr = kVnr;
  bool deleted = false;
  bool withDetails = true;
};

class CompetitionGridTest : public ::testing::Test {
 protected:
  void Write(const std::vector<Competition>& competitions) {
    DbfWriter pr(kPrFields);
    DbfWriter pr1(kPr1Fields);
    for (const Competition& c : competitions) {
      pr.AppendRecord({c.vnr, c.number, c.section, c.title, c.refnum, "A"}, c.deleted);
      if (c.withDetails) pr1.AppendRecord({c.vnr, c.number, c.section, c.type, c.date, c.start});
    }
    std::filesystem::remove(dir_ / "PR.DBF");
    std::filesystem::remove(dir_ / "PR1.DBF");
    pr.WriteFile(dir_ / "PR.DBF");
    pr1.WriteFile(dir_ / "PR1.DBF");
  }
  toris::GridFill Fill(int sortOrder = 0, bool hook = true, const toris::StateLists& states = {}) {
    toris::GridOptions options;
    options.cacheFolder = dir_.Path();
    options.vnr = kVnr;
    options.sortOrder = sortOrder;
    options.hookTorisOnline = hook;
    options.now = base::EncodeDate(2024, 5, 17) + base::EncodeTime(12, 0, 0);
    return toris::FillCompetitionGrid(options, states);
  }
  static Texts Column(const toris::CompetitionGrid& grid, int column) {
    Texts texts;
    for (const auto& row : grid.rows) texts.push_back(row.cells[column]);
    return texts;
  }

  testsupport::TempDir dir_;
};

TEST_F(CompetitionGridTest, NumberOrderKeepsEventingPartsBehindTheirHead) {
  Write({
      {"3", "", "Vielseitigkeit", "VI", "20240517", "09:00"},
      {"10", "",
       "Springpr\x81"
       "fung Kl. A",
       "SP", "20240518", "08:00"},
      {"2", "", "Dressur", "DR", "20240517", "10:00"},
      {"12", "2", "Stilspringen", "SP", "20240517", "11:00"},
      {"1", "", "Reiterwettbewerb", "RW", "20240517", "08:00"},
      {"4", "", "Gel\x94scht", "SP", "20240517", "08:00", "", kVnr, true},
      {"5", "", "Andere Veranstaltung", "SP", "20240517", "08:00", "", "7918410111"},
  });
  const toris::GridFill fill = Fill();
  const toris::CompetitionGrid& grid = fill.grid;
  EXPECT_FALSE(grid.markup);
  EXPECT_EQ(Column(grid, 0), (Texts{"1", "2", "", "3D", "3G", "3S", "10", "12/2"}));
  EXPECT_EQ(Column(grid, 1), (Texts{" Reiterwettbewerb", " Dressur", " Vielseitigkeit",
                                    "   > Teilpr\xFC"
                                    "fung (Dressur)",
                                    "   > Teilpr\xFC"
                                    "fung (Gel\xE4nde)",
                                    "   > Teilpr\xFC"
                                    "fung (Springen)",
                                    " Springpr\xFC"
                                    "fung Kl. A",
                                    " Stilspringen"}));
  EXPECT_EQ(Column(grid, 2), (Texts{"Automatik", "Automatik", "", "Automatik", "Automatik", "Automatik",
                                    "Automatik", "Automatik"}));
  EXPECT_EQ(Column(grid, 3)[2], "");
  EXPECT_EQ(Column(grid, 3)[3], "Hochladen");
  EXPECT_EQ(Column(grid, 6), Texts(8, "A"));
  EXPECT_EQ(Column(grid, 7),
            (Texts{"2024-05-17 08:00", "2024-05-17 10:00", "2024-05-17 09:00A", "2024-05-17 09:00B",
                   "2024-05-17 09:00C", "2024-05-17 09:00D", "2024-05-18 08:00", "2024-05-17 11:00"}));
  EXPECT_EQ(grid.rows[2].kind, GridRowKind::EventingHead);
  EXPECT_EQ(grid.rows[3].kind, GridRowKind::EventingPart);
  EXPECT_EQ(grid.rows[0].kind, GridRowKind::Competition);
  EXPECT_EQ(fill.schedule.size(), 5u);
}

TEST_F(CompetitionGridTest, DateOrderStartsEachDayWithItsDateRow) {
  Write({
      {"1", "", "Zweiter Tag", "SP", "20240518", "08:00"},
      {"2", "", "Mitternacht", "SP", "20240517", "00:00"},
      {"3", "", "Vielseitigkeit", "VI", "20240517", "09:00"},
      {"4", "", "Gleichzeitig", "VI", "20240517", "09:00"},
      {"5", "", "Ohne Zeit", "SP", "20240517", ""},
      {"6", "", "Ohne PR1", "SP", "", "", "", kVnr, false, false},
  });
  const toris::CompetitionGrid grid = Fill(1).grid;
  const std::string blanks(19, ' ');
  EXPECT_EQ(Column(grid, 0), (Texts{"6", blanks + "17.05.2024", "5", "2", "", "3D", "3G", "3S", "", "4D",
                                    "4G", "4S", blanks + "18.05.2024", "1"}));
  EXPECT_EQ(grid.rows[1].kind, GridRowKind::DateRow);
  EXPECT_EQ(grid.rows[1].cells[7], "2024-05-17 00:00:00");
  EXPECT_EQ(grid.rows[1].background, "#F7F7F7");
  EXPECT_EQ(grid.rows[12].background, "#F7F7F7");
}

TEST_F(CompetitionGridTest, HiddenCompetitionsAndEmptyEvents) {
  Write(
      {{"1", "", "Eins", "SP", "20240517", "08:00", "X"}, {"2", "", "Zwei", "SP", "20240517", "09:00", "X"}});
  toris::CompetitionGrid grid = Fill().grid;
  ASSERT_EQ(grid.rows.size(), 1u);
  EXPECT_EQ(grid.rows[0].kind, GridRowKind::Message);
  EXPECT_TRUE(grid.markup);
  EXPECT_EQ(grid.rows[0].cells[1],
            "<P ALIGN=\"center\"><FONT COLOR=\"#AAAAAA\"><I>Keine aktiven Pr\xFC"
            "fungen gefunden! (<A "
            "HREF=\"showall\">Ausgeblendete Pr\xFC"
            "fungen aktivieren</A>)</I></FONT></P>");
  EXPECT_EQ(Column(Fill(0, false).grid, 0), (Texts{"1", "2"}));

  Write({});
  grid = Fill().grid;
  ASSERT_EQ(grid.rows.size(), 1u);
  EXPECT_EQ(grid.rows[0].cells[1],
            "<P ALIGN=\"center\"><FONT COLOR=\"#AAAAAA\"><I>Keine Pr\xFC"
            "fungen gefunden!</I></FONT></P>");
  EXPECT_TRUE(Fill(1).grid.markup);

  std::filesystem::remove(dir_ / "PR.DBF");
  EXPECT_THROW(Fill(), toris::dbf::DbfError);
}

TEST_F(CompetitionGridTest, ScheduleMarksPastAndMissingStartsHandled) {
  Write({
      {"1", "", "Vorbei", "SP", "20240517", "11:59"},
      {"2", "", "Kommt", "SP", "20240517", "12:01"},
      {"3", "1", "Ohne Zeit", "SP", "20240517", ""},
      {"4", "", "Unlesbar", "SP", "20240517", "xx"},
      {"5", "", "Ohne PR1", "SP", "20240517", "13:00", "", kVnr, false, false},
  });
  const std::vector<toris::TFN20Class> schedule = Fill().schedule;
  ASSERT_EQ(schedule.size(), 4u);
  EXPECT_EQ(schedule[0].number, "1");
  EXPECT_DOUBLE_EQ(schedule[0].scheduledStart, base::EncodeDate(2024, 5, 17) + base::EncodeTime(11, 59, 0));
  EXPECT_TRUE(schedule[0].handled);
  EXPECT_FALSE(schedule[1].handled);
  EXPECT_EQ(schedule[2].section, "1");
  EXPECT_EQ(schedule[2].scheduledStart, 0);
  EXPECT_TRUE(schedule[2].handled);
  EXPECT_EQ(schedule[3].scheduledStart, 0);
  EXPECT_FALSE(schedule[3].handled);
}

TEST_F(CompetitionGridTest, ColoursFollowTheStateListsAndRowParity) {
  Write({
      {"1", "", "R", "SP", "20240517", "08:00"},
      {"2", "", "L", "SP", "20240517", "08:00"},
      {"3", "", "Vielseitigkeit", "VI", "20240517", "08:00"},
      {"4", "", "S und V", "SP", "20240517", "08:00"},
      {"5", "", "L und S", "SP", "20240517", "08:00"},
  });
  toris::StateLists states;
  states.r = {"1", "3AAA"};
  states.l = {"2", "3G", "5"};
  states.v = {"4"};
  states.s = {"4", "5", "3S"};
  toris::CompetitionGrid grid = Fill(0, true, states).grid;
  EXPECT_EQ(Column(grid, 0), (Texts{"1", "2", "", "3D", "3G", "3S", "4", "5"}));
  Texts backgrounds;
  Texts text;
  for (const auto& row : grid.rows) {
    backgrounds.push_back(row.background);
    text.push_back(row.textColour);
  }
  EXPECT_EQ(backgrounds,
            (Texts{"#CCFFEE", "#F2D2C2", "#CCFFEE", "#FFFAEE", "#FFDDCC", "#C2E2F2", "#FFEECC", "#C2E2F2"}));
  EXPECT_EQ(text, (Texts{"", "#FF0000", "", "", "#FF0000", "", "", "#FF0000"}));

  // Recolouring leaves the head row, whose key is gone, as it was.
  toris::ColourGridRows(grid, {});
  EXPECT_EQ(grid.rows[2].background, "#CCFFEE");
  EXPECT_EQ(grid.rows[1].background, "#FFFAEE");
  EXPECT_EQ(grid.rows[1].textColour, "");
}

TEST_F(CompetitionGridTest, AutomaticRowsEditableCellsAndHints) {
  Write({{"1", "", "Eins", "SP", "20240517", "08:00"}, {"12", "2", "Zwei", "VI", "20240517", "09:00"}});
  toris::CompetitionGrid grid = Fill().grid;
  EXPECT_FALSE(toris::IsRowAutomatic(grid, "1", ""));
  toris::SetRowAutomatic(grid.rows[0], true);
  toris::SetRowAutomatic(grid.rows[4], true);
  EXPECT_TRUE(toris::IsRowAutomatic(grid, "1", ""));
  EXPECT_TRUE(toris::IsRowAutomatic(grid, "12", "2S"));
  EXPECT_FALSE(toris::IsRowAutomatic(grid, "12", "2"));

  for (int column = 0; column < toris::kGridColumnCount; ++column) {
    EXPECT_EQ(toris::ClassGridCanEditCell(column, "17"), column >= 2 && column <= 5) << column;
    EXPECT_FALSE(toris::ClassGridCanEditCell(column, ""));
  }

  const toris::GridRow& on = grid.rows[0];
  const toris::GridRow& off = grid.rows[3];
  EXPECT_EQ(toris::ClassGridGridHint(off, 2),
            "Ein Klick startet die Automatik f\xFCr das Hochladen der Pr\xFC"
            "fung.");
  EXPECT_EQ(toris::ClassGridGridHint(on, 2),
            "Ein Klick stoppt die Automatik f\xFCr das Hochladen der Pr\xFC"
            "fung.");
  EXPECT_EQ(toris::ClassGridGridHint(on, 3),
            "Mit einem Klick wird der aktuelle Stand der Pr\xFC"
            "fung hochgeladen.");
  EXPECT_EQ(toris::ClassGridGridHint(on, 4),
            "Mit einem Klick wird der abschlie\xDF"
            "ende Stand der Pr\xFC"
            "fung (ohne Nichtstarter) hochgeladen.");
  EXPECT_EQ(toris::ClassGridGridHint(on, 5),
            "\xD6"
            "ffnet die Online-Einstellungen f\xFCr die gew\xE4hlte Pr\xFC"
            "fung.");
  EXPECT_EQ(toris::ClassGridGridHint(on, 1), "");
  EXPECT_EQ(toris::ClassGridGridHint(grid.rows[1], 4), "");  // the eventing head row has no buttons
}

TEST(CompetitionGridDates, DateTexts) {
  EXPECT_EQ(toris::DateSortText("17.05.2024"), "2024-05-17");
  EXPECT_EQ(toris::DateSortText("17.05"), "17.05");
  EXPECT_EQ(toris::DateSortText(""), "");
  EXPECT_EQ(toris::DateRowText("2024-05-17"), std::string(19, ' ') + "17.05.2024");
}

}  // namespace
