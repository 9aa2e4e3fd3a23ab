// The arena display files, byte for byte, and the rule that a display file is never replaced.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "results/xml_results_provider.h"
#include "show_test_util.h"
#include "showsystem/show_files.h"
#include "support/temp_dir.h"

namespace showsystem {
namespace {

using results::TCompetitorResultItemType;
using testing::Lines;
using testing::ReadBytes;
using testing::Repeat;

// Input row for one starter. Every field is a C string copied into the model. Status defaults to
// empty, so the nine-value initializers in FillCompetition give starters without a status.
struct Starter {
  const char* rank;
  const char* realrank;
  const char* number;
  const char* head;
  const char* horse;
  const char* last;
  const char* first;
  const char* club;
  const char* country;
  const char* status = "";
};

// Copies the row into a new competitor, using the number as both starting number and starting
// order. It returns the competitor so AddRound can attach result lines to it.
results::TCompetitor& Add(results::TResultsProvider& model, const Starter& s) {
  results::TCompetitor& starter = model.Competitors.Add();
  starter.rank = s.rank;
  starter.realrank = s.realrank;
  starter.startingNumber = s.number;
  starter.startingOrder = s.number;
  starter.combinationNumber = s.head;
  starter.horseName = s.horse;
  starter.lastName = s.last;
  starter.firstName = s.first;
  starter.orgName = s.club;
  starter.country = s.country;
  starter.status = s.status;
  return starter;
}

// Appends one show-jumping result line; the time is passed through SetTime and not assigned
// directly.
void AddRound(results::TCompetitor& starter, const char* phase, const char* faults, const char* timeFaults,
              const char* time, const char* text) {
  results::TCompetitorResultItem& line = starter.Results.Add();
  line.resultItemType = TCompetitorResultItemType::ritShowJumping;
  line.phase = phase;
  line.faults = faults;
  line.timeFaults = timeFaults;
  line.SetTime(time);
  line.text = text;
}

// Builds one competition that covers each ordering case together. Four starters have real ranks 1
// to 4, one has an empty real rank and one has 1001. Unranked starters are numbered 0, 1, 3 and
// 1001, and some texts hold commas and quotes.
void FillCompetition(results::TResultsProvider& model) {
  model.clabb = "12_1";
  model.name = "Springen \"Kl. M\"";
  model.remains = 2;
  results::TCompetitor& jumpOff =
      Add(model, {"2", "2", "2", "11", "Cor, \"Lady\"", "Ott", "Jan", "RV A", "GER"});
  AddRound(jumpOff, "1", "4,00", "1,00", "70,12", "5 Strafpunkte, 70,12 sec");
  AddRound(jumpOff, "2", "0,00", "0,25", "41,5", "0,25 Strafpunkte   41,50 sec");
  AddRound(Add(model, {"1", "1", "4", "12", "Bella", "Roth", "Ina", "RV B", "NED", "RET"}), "1", "8", "",
           "80", "8 Strafpunkte");
  Add(model, {"3", "3", "5", "13", "Max", "Berg", "Udo", "RV C", "GER", "ELM"});
  Add(model, {"4", "", "6", "15", "Ohne Realrang", "X", "Y", "RV", "GER"});
  Add(model, {"6", "1001", "8", "16", "Realrang zu weit", "X", "Y", "RV", "GER"});
  Add(model, {"", "", "3", "21", "Zeta", "A", "B", "RV D", "AUT"});
  Add(model, {"", "", "1", "22", "Alpha", "C", "D", "RV, E", ""});
  Add(model, {"", "", "0", "23", "Null", "E", "F", "RV", ""});
  Add(model, {"", "", "1001", "24", "Zu weit", "G", "H", "RV", ""});
  AddRound(Add(model, {"5", "4", "7", "14", "M\xFCnze", "K\xF6hler", "Lu", "RV F", "GER"}), "H", "", "", "",
           "");
}

TEST(DisplayFile, PlacedByRealRankThenTheRestByStartingNumber) {
  testsupport::TempDir dir;
  results::TResultsProvider model;
  FillCompetition(model);

  // Neither target file exists yet, so the export publishes directly and reports no waiting.
  const WriteResult result = WriteDisplayFile(model, dir.Path().string());

  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_FALSE(result.waiting);
  // 0info.dat holds the quoted competition code, then five empty quoted lines, then one more CR
  // LF.
  EXPECT_EQ(ReadBytes(dir / "0info.dat"), Lines({"\"12_1\""}) + Repeat("\"\"", 5) + "\r\n");
  // Identical trailing line for every starter block.
  const std::string block3 = "0,\"\",\"\",\"\",\"\"";
  // The expected order is real ranks 1 to 4 (Bella, Cor, Max, the fifth horse), then unranked
  // starters by starting number (Alpha 1, Zeta 3). Real ranks empty or 1001 and numbers 0 or 1001
  // do not appear. Commas in texts become spaces and the title loses its quotes. Decimal commas
  // become points. RET and ELM give 1002 and 1001, and Cor shows its phase 2 round as "Im
  // Stechen".
  const std::string expected =
      Lines({"\"1\",12", "\"12/1\",\"Springen Kl. M\",\"L\",0", "330,0,0,0", "0,0,0,0",
             "\"23.01.2014\",\"\",4,\"1\""}) +
      Repeat("\"\",\"\",\"\"", 3) + Lines({"\"2\""}) + Repeat("\"\"", 9) +
      Lines({"12,\"Bella\",\"Roth,Ina\",\"RV B\",\"aufgegeben\",0,1002,0,\"NED\",\"\"",
             "\"\"",
             block3,
             "1,1,1,1",
             "11,\"Cor  \"Lady\"\",\"Ott,Jan\",\"RV A\",\"0.25 Strafpunkte   41.50 "
             "sec\",1,0.25,41.50,\"GER\",\"\"",
             "\"Im Stechen\"",
             block3,
             "2,1,1,2",
             "13,\"Max\",\"Berg,Udo\",\"RV C\",\"ausgeschieden\",0,1001,0,\"GER\",\"\"",
             "\"\"",
             block3,
             "3,1,1,3",
             "14,\"M\xFCnze\",\"K\xF6hler,Lu\",\"RV F\",\"\",0,0,0,\"GER\",\"\"",
             "\"\"",
             block3,
             "4,1,1,4",
             "22,\"Alpha\",\"C,D\",\"RV  E\",\"Noch nicht gestartet\",0,0,0,\"\"",
             "\" \"",
             block3,
             "-1,0,0,1",
             "21,\"Zeta\",\"A,B\",\"RV D\",\"Noch nicht gestartet\",0,0,0,\"AUT\"",
             "\" \"",
             block3,
             "-1,0,0,3"}) +
      "\r\n";
  EXPECT_EQ(ReadBytes(dir / "Anzeige.002"), expected);
  // After a direct publish no waiting file is left behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "_temp_.00X"));
}

TEST(DisplayFile, PresentDisplayFileIsLeftUntilThePartnerTookIt) {
  testsupport::TempDir dir;
  // Both files already exist, as if the partner system had not yet taken the last display file.
  std::ofstream(dir / "Anzeige.002", std::ios::binary) << "alt";
  std::ofstream(dir / "0info.dat", std::ios::binary) << "alt";
  results::TResultsProvider model;
  FillCompetition(model);

  WriteResult result = WriteDisplayFile(model, dir.Path().string());
  ASSERT_TRUE(result.ok) << result.error;
  // Anzeige.002 keeps its old bytes and the export reports waiting. 0info.dat, by contrast, is
  // rewritten with the new code.
  EXPECT_TRUE(result.waiting);
  EXPECT_EQ(ReadBytes(dir / "Anzeige.002"), "alt");
  EXPECT_EQ(ReadBytes(dir / "0info.dat").substr(0, 6), "\"12_1\"");

  // The next export overwrites the waiting file.
  model.remains = 7;
  // A further export while the file is still present keeps waiting. The waiting file now carries
  // the new remains value 7 on its own line.
  ASSERT_TRUE(WriteDisplayFile(model, dir.Path().string()).waiting);
  const std::string waiting = ReadBytes(dir / "_temp_.00X");
  EXPECT_NE(waiting.find("\r\n\"7\"\r\n"), std::string::npos);
  EXPECT_EQ(ReadBytes(dir / "Anzeige.002"), "alt");

  // Once the partner system has taken its file, the next export publishes.
  std::filesystem::remove(dir / "Anzeige.002");
  // With Anzeige.002 gone, the export publishes. The published bytes equal the last waiting
  // content, and the waiting file disappears.
  result = WriteDisplayFile(model, dir.Path().string());
  EXPECT_TRUE(result.ok && !result.waiting);
  EXPECT_EQ(ReadBytes(dir / "Anzeige.002"), waiting);
  EXPECT_FALSE(std::filesystem::exists(dir / "_temp_.00X"));
}

TEST(DisplayFile, MissingFolderFails) {
  testsupport::TempDir dir;
  results::TResultsProvider model;
  FillCompetition(model);
  // Writing into a folder that does not exist fails, and the message names 0info.dat.
  const WriteResult result = WriteDisplayFile(model, (dir / "fehlt").string());
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("0info.dat"), std::string::npos) << result.error;
}

}  // namespace
}  // namespace showsystem
