// The start list file for the partner system, byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "results/xml_results_provider.h"
#include "show_test_util.h"
#include "showsystem/show_files.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace showsystem {
namespace {

using testing::Lines;
using testing::ReadBytes;
using testing::Repeat;
using testing::SplitLines;

// A fixed clock, so the header's time "14:23:05" is predictable.
const base::DateTime kNow = base::EncodeDate(2026, 5, 17) + base::EncodeTime(14, 23, 5);
// Header lines and lines per starter block, used to find a starter's lines by index.
constexpr int kHeaderLines = 27;
constexpr int kBlockLines = 29;

// The name and subheading hold quotes and semicolons. The file removes the quotes and turns each
// semicolon into a comma.
void FillHeader(results::TResultsProvider& model) {
  model.clabb = "12_1";
  model.name =
      "Springpr\xFC"
      "fung \"Kl. L\"; Stil";
  model.TorisVNR = "312345";
  model.discipline = "H";
  model.headers.heading = "Reitertage";
  model.headers.subHeading = "Sonntag; 10 Uhr";
  model.headers.subHeading2 = "Platz 2";
  model.headers.subHeading3 = "";
}

// Builds the expected header. The code "12_1" is shown as "12 A", count is the number of starters
// written, and disciplineFlag is "0" for discipline D and "1" for H.
std::string Header(std::string_view count, std::string_view disciplineFlag) {
  return Lines({"\"12 A\",\"Springpr\x81"
                "fung Kl. L, Stil\"," +
                    std::string(count) + ",\"312345\"",
                "\"\",0,0", "0,\"14:23:05\",0", "0", "\"Reitertage\"", "\"Sonntag, 10 Uhr\"", "\"Platz 2\"",
                "\"\""}) +
         Repeat("\"\"", 6) +
         Lines({"\"12 A\",\"Springpr\x81"
                "fung Kl. L, Stil\",0"}) +
         Repeat("\"\"", 3) +
         Lines({disciplineFlag, "\"L\"", "\"S\"", "\"N\"", "\"100\"", "\"\"", "\"\"", "\"n\"", "\"\""});
}

// The number goes into both starting number and starting order.
results::TCompetitor& AddStarter(results::TResultsProvider& model, std::string_view number,
                                 std::string_view horse) {
  results::TCompetitor& starter = model.Competitors.Add();
  starter.startingNumber = number;
  starter.startingOrder = number;
  starter.horseName = horse;
  return starter;
}

TEST(StaFile, CompetitionWithoutStartersIsTheHeaderWithCountZero) {
  testsupport::TempDir dir;
  testsupport::RecordingHost host;
  results::TResultsProvider model;
  FillHeader(model);
  model.discipline = "D";

  const WriteResult result = WriteStaFile(model, dir.Path().string(), host, kNow);

  ASSERT_TRUE(result.ok) << result.error;
  // With no starters the file is the header, count 0, and a closing CR LF. The file name uses
  // FileCode, and the temporary file is gone afterwards.
  EXPECT_EQ(ReadBytes(dir / "12#A.sta"), Header("0", "\"0\"") + "\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "_temp_.stX"));
  EXPECT_EQ(host.Log(),
            std::vector<std::string>{"STA-Export: <FONT COLOR=\"#0000ff\"><B>12#A.STA</B></FONT> ... "
                                     "<FONT COLOR=\"#009900\"><B>OK!</B></FONT>"});
}

TEST(StaFile, StarterBlockCleansTextsAndWritesOem) {
  testsupport::TempDir dir;
  testsupport::RecordingHost host;
  results::TResultsProvider model;
  FillHeader(model);
  results::TCompetitor& s = AddStarter(model, "1", " Don \"Q\";uixote ");
  s.id = 17;
  s.combinationNumber = "123";
  s.lastName = "M\xFCller ";
  s.firstName = " Anna";
  s.orgName = " RV Hof ";
  s.regNo = "DE123";
  s.riderId = "R77";
  s.riderSex = "W";
  s.country = "GER";
  s.riderLicens = "FEI9";
  s.bornYear = "2015";
  s.breed = "Hann;ov";
  s.color = "Fuchs";
  s.sire = "Sire\"X";
  s.owner = "Owner";
  s.orgId = "O1";
  s.breeder = "Br";
  s.sire_id = "S1";
  s.damSire_id = "D1";
  s.damSire = "Dam";
  s.horseLicens = "H9";
  s.sex = "sto";

  ASSERT_TRUE(WriteStaFile(model, dir.Path().string(), host, kNow).ok);

  // Texts are trimmed and quotes removed, with semicolons turned into commas. The rider is last
  // name and first name joined by a comma, and "sto" becomes "S". Only the club in the block's
  // twelfth line keeps its surrounding spaces.
  const std::string block = Lines({"123,\"Don Q,uixote\",17,\"M\x81ller,Anna\",\"RV Hof\"",
                                   "0,\"\"",
                                   "17,0,0,0",
                                   "\"\",\"123\"",
                                   "\"M\x81ller,Anna\",\"DE123\"",
                                   "\"\",\"Don Q,uixote\"",
                                   "\"\",\"Hann,ov\"",
                                   "\"R77\",\"Fuchs\"",
                                   "\"\",\"S\"",
                                   "\"\",\"SireX\"",
                                   "\"\",\"\"",
                                   "\" RV Hof \",\"Owner\"",
                                   "\"O1\",\"\"",
                                   "\"0\",\"\"",
                                   "\"\",\"Br\"",
                                   "\"\",\"\"",
                                   "\"\",\"\"",
                                   "\"0\",\"S1\"",
                                   "\"W\",\"D1\"",
                                   "\"GER\",\"Dam\"",
                                   "\"\",\"\"",
                                   "\"FEI9\",\"Don Q,uixote\"",
                                   "\"\",\"\"",
                                   "\"GER\",\"\"",
                                   "\"\",\"\"",
                                   "\"\",\"Hann,ov\"",
                                   "\"\",\"H9\"",
                                   "\"\",\"\"",
                                   "\"0\",\"2015\""});
  EXPECT_EQ(ReadBytes(dir / "12#A.sta"), Header("1", "\"1\"") + block + "\r\n");
}

TEST(StaFile, StartersFollowTheirNumbersOneToN) {
  testsupport::TempDir dir;
  testsupport::RecordingHost host;
  results::TResultsProvider model;
  FillHeader(model);
  // Seven starters are added. Only numbers 1, 2, 2 and 3 are written, in number order, with the
  // two number-2 starters in insertion order. Starters with an empty number, "8" or "02" are left
  // out, and the header count is 4.
  AddStarter(model, "3", "Drei");
  AddStarter(model, "2", "Zwei a");
  AddStarter(model, "", "Ohne");
  AddStarter(model, "8", "Ueber N");
  AddStarter(model, "02", "Keine Zahl wie 2");
  AddStarter(model, "2", "Zwei b");
  AddStarter(model, "1", "Eins");

  ASSERT_TRUE(WriteStaFile(model, dir.Path().string(), host, kNow).ok);

  const std::vector<std::string> lines = SplitLines(ReadBytes(dir / "12#A.sta"));
  std::vector<std::string> horses;
  for (std::size_t at = kHeaderLines; at + kBlockLines <= lines.size(); at += kBlockLines) {
    // The sixth line of each block holds the horse name.
    horses.push_back(lines[at + 5]);
  }
  EXPECT_EQ(horses, (std::vector<std::string>{"\"\",\"Eins\"", "\"\",\"Zwei a\"", "\"\",\"Zwei b\"",
                                              "\"\",\"Drei\""}));
  EXPECT_EQ(lines[0],
            "\"12 A\",\"Springpr\x81"
            "fung Kl. L, Stil\",4,\"312345\"");
}

TEST(StaFile, SexCodesBecomeLetters) {
  // The mapping is case-sensitive: only "h", "sto" and "val" give a letter; "H", "Stute" and empty
  // give none.
  const std::vector<std::pair<std::string, std::string>> cases = {{"h", "H"}, {"sto", "S"},  {"val", "W"},
                                                                  {"H", ""},  {"Stute", ""}, {"", ""}};
  for (const auto& [sex, letter] : cases) {
    testsupport::TempDir dir;
    testsupport::RecordingHost host;
    results::TResultsProvider model;
    FillHeader(model);
    AddStarter(model, "1", "Pferd").sex = sex;
    ASSERT_TRUE(WriteStaFile(model, dir.Path().string(), host, kNow).ok);
    EXPECT_EQ(SplitLines(ReadBytes(dir / "12#A.sta"))[kHeaderLines + 8], "\"\",\"" + letter + "\"") << sex;
  }
}

TEST(StaFile, DisplayAndFileCodes) {
  struct Case {
    const char* clabb;
    const char* display;
    const char* file;
  };
  // The digit right after the first underscore becomes a letter (1 to A, 2 to B, 9 to I); later
  // characters stay. The display code uses a space for every underscore. The file code uses "#"
  // for the first underscore and spaces for the rest.
  for (const Case& c : {Case{"12_1", "12 A", "12#A"}, Case{"12", "12", "12"}, Case{"12_10", "12 A0", "12#A0"},
                        Case{"7S_9", "7S I", "7S#I"}, Case{"4_2_3", "4 B C", "4#B C"}}) {
    EXPECT_EQ(DisplayCode(c.clabb), c.display) << c.clabb;
    EXPECT_EQ(FileCode(c.clabb), c.file) << c.clabb;
  }
}

// Unlike the display file, an existing start list file is replaced at once and the temporary file
// does not remain.
TEST(StaFile, SecondExportReplacesTheFile) {
  testsupport::TempDir dir;
  testsupport::RecordingHost host;
  results::TResultsProvider model;
  FillHeader(model);
  ASSERT_TRUE(WriteStaFile(model, dir.Path().string(), host, kNow).ok);
  AddStarter(model, "1", "Neu");
  ASSERT_TRUE(WriteStaFile(model, dir.Path().string(), host, kNow).ok);

  EXPECT_EQ(SplitLines(ReadBytes(dir / "12#A.sta"))[kHeaderLines + 5], "\"\",\"Neu\"");
  EXPECT_FALSE(std::filesystem::exists(dir / "_temp_.stX"));
}

TEST(StaFile, FailuresAreReportedNotLogged) {
  testsupport::TempDir dir;
  testsupport::RecordingHost host;
  results::TResultsProvider model;
  FillHeader(model);

  // A folder that is not there.
  WriteResult result = WriteStaFile(model, (dir / "fehlt").string(), host, kNow);
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("_temp_.stX"), std::string::npos) << result.error;

  // The final name taken by something that cannot be replaced: the half-written file goes too.
  std::filesystem::create_directories(dir / "12#A.sta" / "inhalt");
  result = WriteStaFile(model, dir.Path().string(), host, kNow);
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(std::filesystem::exists(dir / "_temp_.stX"));

  // A competition code that would lead out of the folder.
  model.clabb = "../12";
  std::filesystem::create_directories(dir / "sub");
  result = WriteStaFile(model, (dir / "sub").string(), host, kNow);
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(std::filesystem::exists(dir / "12.sta"));

  // None of the failures adds a log line.
  EXPECT_TRUE(host.Log().empty());
}

}  // namespace
}  // namespace showsystem
