// The results file for the partner system, byte for byte.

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

using results::TCompetitorResultItemType;
using testing::Lines;
using testing::ReadBytes;
using testing::Repeat;
using testing::SplitLines;

// A fixed clock, so the header's time "14:23:05" and date "17.05.2026" are predictable.
const base::DateTime kNow = base::EncodeDate(2026, 5, 17) + base::EncodeTime(14, 23, 5);
// Line counts of the file's sections: a fixed header, a fixed rider part per starter and one
// hundred prize lines at the end. The tests use them to find lines by index.
constexpr int kHeaderLines = 120;
constexpr int kRiderLines = 54;
constexpr int kPrizeLines = 100;

// Sets only rank and horse name; everything else keeps the model's defaults.
results::TCompetitor& AddStarter(results::TResultsProvider& model, std::string_view rank,
                                 std::string_view horse) {
  results::TCompetitor& starter = model.Competitors.Add();
  starter.rank = rank;
  starter.horseName = horse;
  return starter;
}

// Every text field defaults to empty, so a brace initializer can stop after the type and score.
struct ResultLine {
  TCompetitorResultItemType type;
  const char* score = "";
  const char* faults = "";
  const char* time = "";
  const char* phase = "";
  const char* text = "";
};

// Appends one result item per entry, in the given order, passing the time through SetTime.
void AddResults(results::TCompetitor& starter, const std::vector<ResultLine>& lines) {
  for (const ResultLine& line : lines) {
    results::TCompetitorResultItem& item = starter.Results.Add();
    item.resultItemType = line.type;
    item.score = line.score;
    item.faults = line.faults;
    item.SetTime(line.time);
    item.phase = line.phase;
    item.text = line.text;
  }
}

// Writes into a fresh temporary folder with 0 as the second argument. It reads the file named
// FileCode(clabb) plus ".pfx" and returns its lines. The trailing empty line that SplitLines keeps
// is included.
std::vector<std::string> WrittenLines(const results::TResultsProvider& model, std::string_view scoringKind,
                                      testsupport::RecordingHost& host) {
  testsupport::TempDir dir;
  const WriteResult result = WritePfxFile(model, 0, scoringKind, dir.Path().string(), host, kNow);
  EXPECT_TRUE(result.ok) << result.error;
  return SplitLines(ReadBytes(dir / (FileCode(model.clabb) + ".pfx")));
}

TEST(PfxFile, DressageFileWithJudgesByteForByte) {
  testsupport::TempDir dir;
  testsupport::RecordingHost host;
  results::TResultsProvider model;
  model.clabb = "5";
  model.name =
      "Dressurpr\xFC"
      "fung Kl. A";
  model.TorisVNR = "312345";
  model.discipline = "D";
  model.remains = 2;
  model.placed = 3;
  model.headers.heading = "Reitertage";
  results::TOfficial& first = model.Officials.Add();
  first.SetFullName("Meier Hans");
  first.country = "GER";
  first.judgeBy = "C";
  first.foreignId = "F1";
  results::TOfficial& second = model.Officials.Add();
  second.SetFullName("Dupont Jean");
  second.judgeBy = "H ";
  results::TCompetitor& starter = AddStarter(model, "1", "Weltmeyer");
  starter.id = 4;
  starter.combinationNumber = "7";
  starter.lastName = "Schulz";
  starter.firstName = "Eva";
  starter.orgName = "RFV";
  starter.sex = "val";
  starter.premie = " 99,5 ";
  AddResults(starter, {{TCompetitorResultItemType::ritDressage, "68,5"},
                       {TCompetitorResultItemType::ritDressageTotal, "137,0"}});

  // The value 380 reappears as the first field of the "380,0,0" header line.
  const WriteResult result = WritePfxFile(model, 380, "WN", dir.Path().string(), host, kNow);
  ASSERT_TRUE(result.ok) << result.error;

  // The non-ASCII byte of the name comes out as a different single byte in the file.
  const std::string title =
      "\"5\",\"Dressurpr\x81"
      "fung Kl. A\",0";
  std::string stechen;
  for (int round = 1; round <= 9; ++round) stechen += "\"Im " + std::to_string(round) + ". Stechen\"\r\n";
  // The header shows several mappings. Officials are written as full name plus country in
  // parentheses when a country is set, and the first one's foreignId is listed. The line "11,1,2"
  // holds the rules value, the starter count and remains. The total prize money is 99,5, and each
  // unused money mark shows "100".
  const std::string header =
      Lines({"\"312345\",\"Veranstaltungsname\",\"L\"", "\"\",\"\",\"\",\"\"", title,
             "\"14:23:05\",\"1\",\"\"", "380,0,0", "0,0,\"\"", "0,0,0", "0,0,\"\"", "0,0,0", "11,1,2",
             "\"Reitertage\"", "\"\"", "\"\"", "\"\""}) +
      Repeat("\"\"", 6) + Lines({title}) + Repeat("\"\"", 3) +
      Lines({"\"0\"", "\"L\"", "\"S\"", "\"N\"", "\"100\"", "\"CH\"", "\"100\"", "\"n\"", "\"\"",
             "\"\",\"\",\"\",\"\",\"\"", "\"\",\"\",\"\",\"\",\"\"", "\"100\"", "\"99,5\""}) +
      Repeat("\"100\"", 44) + Lines({"\"Im Umlauf\""}) + stechen +
      Lines({"\"Meier Hans (GER)\"", "\"Dupont Jean\""}) + Repeat("\"\"", 5) + Lines({"\"F1\""}) +
      Repeat("\"\"", 4) + Lines({"\"17.05.2026\"", "\"\"", "\"\"", "\"00:00\"", "\"00:00\""}) +
      Repeat("\"\"", 10) + Lines({"\"3\",\"1\",\"0\"", "\"3\",\"1\",\"\""});
  const std::string empty = "\"\",\"\"";
  // The rider block maps the starter's sex "val" to "W". The trimmed prize " 99,5 " appears in the
  // closing line "1,1,99,5,99,5". The result line shows the total first, then the marks, with
  // decimal points.
  const std::string block =
      Lines({"4,\"Weltmeyer\",\"Schulz,Eva\",\"RFV\"", "\"\",\"7\"", "\"Schulz,Eva\",\"\"",
             "\"\",\"Weltmeyer\"", empty, empty, "\"\",\"W\"", empty, empty, "\"RFV\",\"\"", empty,
             "\"0\",\"\""}) +
      Repeat(empty, 3) + Lines({"\"0\",\"\"", empty, empty, empty, "\"\",\"Weltmeyer\""}) + Repeat(empty, 6) +
      Lines({"\"0\",\"\"", "0,\"\",\"\""}) + Repeat(empty, 26) +
      Lines({"\" \",\"\",\"\",\"0\",\" \",\"       \",\"137.0\",\"       \"", "137.0,0,0",
             "\"137.0 points 68.5\",\"Im Umlauf\"", "1,1,99,5,99,5", "0,\"\",\"\""});
  // After the block come the one hundred prize lines, the first holding rank 1's prize, then a
  // final CR LF.
  EXPECT_EQ(ReadBytes(dir / "5.pfx"), header + block + Lines({"99,5"}) + Repeat("0", 99) + "\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "_temp_.ptX"));
  // A successful export logs one HTML-formatted line with the file name in upper case, and shows
  // no messages.
  EXPECT_EQ(host.Log(),
            std::vector<std::string>{"PFX-Export: <FONT COLOR=\"#0000ff\"><B>5.PFX</B></FONT> ... "
                                     "<FONT COLOR=\"#009900\"><B>OK!</B></FONT>"});
  EXPECT_TRUE(host.Messages().empty());
}

TEST(PfxFile, PlacedStartersInRankOrderWithPrizeMoney) {
  testsupport::RecordingHost host;
  results::TResultsProvider model;
  model.clabb = "12_2";
  model.discipline = "H";
  // Insertion order differs from rank order. The starter without a rank and its prize of 1000
  // appear nowhere in the file.
  AddStarter(model, "2", "Zweiter").premie = "50,5";
  AddStarter(model, "", "Ohne Platz").premie = "1000";
  AddStarter(model, "1", "Erster").premie = "100";
  AddStarter(model, "3", "Dritter").category = " B ";

  const std::vector<std::string> lines = WrittenLines(model, "", host);

  // Three placed starters, each with rider lines and two closing lines but no result lines, since
  // this discipline and scoring yield none here.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kHeaderLines + 3 * (kRiderLines + 2) + kPrizeLines + 1));
  // The starter count 3 is the placed ones only.
  EXPECT_EQ(lines[9], "1,3,0");
  // The total of the placed prizes 100 + 50,5 = 150,5 is written as 151.
  EXPECT_EQ(lines[30], "\"151\"");
  EXPECT_EQ(lines[35], "\"151\"");
  // Money marks follow rank order: rank 1 gives "100", rank 2 gives "50,5" unchanged, and rank 3
  // has no prize, so it is empty. The remaining marks up to the 45th repeat the total.
  EXPECT_EQ(lines[36], "\"100\"");
  EXPECT_EQ(lines[37], "\"50,5\"");
  EXPECT_EQ(lines[38], "\"\"");
  for (int line = 40; line <= 81; ++line) EXPECT_EQ(lines[line - 1], "\"151\"") << line;
  std::vector<std::string> horses;
  std::vector<std::string> closing;
  // Steps through the starter blocks, reading the horse line and the first closing line of each.
  for (int at = kHeaderLines; at < kHeaderLines + 3 * (kRiderLines + 2); at += kRiderLines + 2) {
    horses.push_back(lines[at + 3]);
    closing.push_back(lines[at + kRiderLines]);
  }
  EXPECT_EQ(horses, (std::vector<std::string>{"\"\",\"Erster\"", "\"\",\"Zweiter\"", "\"\",\"Dritter\""}));
  // The closing line starts with rank. The category " B " is trimmed and replaces the default 1,
  // and the prize is repeated twice.
  EXPECT_EQ(closing, (std::vector<std::string>{"1,1,100,100", "2,1,50,5,50,5", "3,B,0,0"}));
  const int prizes = kHeaderLines + 3 * (kRiderLines + 2);
  // Prize lines in rank order; ranks without a starter give "0".
  EXPECT_EQ(lines[prizes], "100");
  EXPECT_EQ(lines[prizes + 1], "50,5");
  for (int i = 2; i < kPrizeLines; ++i) EXPECT_EQ(lines[prizes + i], "0") << i;
  EXPECT_EQ(lines.back(), "");
}

TEST(PfxFile, FortyFiveMoneyMarksAndOneHundredPrizeLines) {
  testsupport::RecordingHost host;
  results::TResultsProvider model;
  model.clabb = "9";
  // 101 starters added in reverse rank order, each with a prize equal to its rank.
  for (int rank = 101; rank >= 1; --rank) {
    AddStarter(model, std::to_string(rank), "Pferd").premie = std::to_string(rank);
  }

  const std::vector<std::string> lines = WrittenLines(model, "", host);

  EXPECT_EQ(lines[9], "1,101,0");
  // Total of 1 to 101 is 101 · 102 / 2 = 5151.
  EXPECT_EQ(lines[30], "\"5151\"");
  // Only 45 money marks exist, for ranks 1 to 45.
  for (int k = 1; k <= 45; ++k) EXPECT_EQ(lines[35 + k], "\"" + std::to_string(k) + "\"") << k;
  const std::size_t prizes = kHeaderLines + 101 * (kRiderLines + 2);
  ASSERT_EQ(lines.size(), prizes + kPrizeLines + 1);
  EXPECT_EQ(lines[prizes], "1");
  // The hundredth prize line holds rank 100; rank 101 gets no prize line.
  EXPECT_EQ(lines[prizes + kPrizeLines - 1], "100");
}

struct ResultCase {
  const char* name;
  const char* discipline;
  const char* scoringKind;
  const char* status;
  const char* zusatz;
  std::vector<ResultLine> results;
  // The rules field is the expected first field of header line index 9.
  std::vector<std::string> expected;  // the lines between the rider lines and the closing lines
  const char* rules;
};

TEST(PfxFile, ResultLinesByDisciplineAndScoring) {
  using T = TCompetitorResultItemType;
  const std::string seven = "\"       \"";
  // Result line values when no marks, faults or time exist: status "0" and seven-space
  // placeholders.
  const std::string noValues = "\"0\",\" \"," + seven + "," + seven + "," + seven;
  const std::vector<ResultCase> cases = {
      {"dressage without total",
       "D",
       "",
       "",
       "0",
       {{T::ritDressage, "7,5"}, {T::ritDressage, "8"}},
       {"\" \",\"\",\"\"," + noValues, "0,0,0", "\"        7.5/8\",\"Im Umlauf\""},
       "11"},
      {"dressage retired",
       "D",
       "WN",
       "RET",
       "",
       {{T::ritDressage, "7,5"}, {T::ritDressageTotal, "15,5"}, {T::ritDressage, "8"}},
       {"\" \",\"\",\"\",\"1\",\" \"," + seven + ",\"15.5\"," + seven, "15.5,0,0",
        "\"aufgegeben\",\"Im Umlauf\""},
       "12"},
      {"dressage with total and additional placing",
       "D",
       "",
       "",
       " 2 ",
       {{T::ritDressage, "6,5"},
        {T::ritDressage, "7"},
        {T::ritDressage, "7,5"},
        {T::ritDressage, "8"},
        {T::ritDressageTotal, "29,0"}},
       {"\"Z\",\"\",\"\",\"0\",\" \"," + seven + ",\"29.0\"," + seven, "29.0,0,0",
        "\"29.0 points 6.5/7/7.5/8\",\"Im Umlauf\""},
       "13"},
      {"dressage with a total only",
       "D",
       "",
       "",
       "",
       {{T::ritDressageTotal, "10,0"}},
       {"\" \",\"\",\"\",\"0\",\" \"," + seven + ",\"10.0\"," + seven, "10.0,0,0",
        "\"10.0 points \",\"Im Umlauf\""},
       "1"},
      {"jumping WN without line",
       "H",
       "WN",
       "",
       "",
       {},
       {"\" \",\"\",\"\"," + noValues, "0,0,0", "\"        \",\"Im Umlauf\""},
       "11"},
      {"jumping WN",
       "H",
       "WN",
       "",
       "",
       {{T::ritShowJumping, "", "4,25", "61,2", "1", "4,25 Strafpunkte, 61,2 sec"}},
       {"\" \",\"\",\"\",\"0\",\" \"," + seven + ",\"4.25\"," + seven, "4.25,0,0",
        "\"4.25 Strafpunkte, 61,2 sec\",\"Im Umlauf\""},
       "11"},
      {"jumping FZ in the jump-off",
       "H",
       "FZ",
       "",
       "",
       {{T::ritShowJumping, "", "4,00", "65,5", "2", "4 Strafpunkte"}, {T::ritShowJumping, "", "8", "", "3"}},
       {"\" \",\"\",\"\",\"0\",\" \",\"4.00\"," + seven + ",\"65.50\"", "4,65.50,1",
        "\"4 Strafpunkte\",\"Im Umlauf\""},
       "1"},
      {"jumping FZ eliminated",
       "H",
       "FZ",
       "ELM",
       "",
       {{T::ritShowJumping, "", "0", "", "1"}},
       {"\" \",\"\",\"\",\"2\",\" \",\"0\"," + seven + ",\"\"", "0,,0", "\"ausgeschieden\",\"Im Umlauf\""},
       "1"},
      {"jumping FZ without line",
       "H",
       "FZ",
       "AUF",
       "",
       {},
       {"\" \",\"\",\"\",\"1\",\" \"," + seven + "," + seven + "," + seven, "0,0,0",
        "\"aufgegeben\",\"Im Umlauf\""},
       "1"},
      {"status AUS",
       "H",
       "WN",
       "AUS",
       "",
       {},
       {"\" \",\"\",\"\",\"2\"", "", "\"ausgeschieden\",\"Im Umlauf\""},
       "11"},
      {"status NIC",
       "H",
       "WN",
       "NIC",
       "",
       {},
       {"\" \",\"\",\"\",\"3\"", "", "\"nicht angetreten\",\"Im Umlauf\""},
       "11"},
      {"status DIS",
       "H",
       "WN",
       "DIS",
       "",
       {},
       {"\" \",\"\",\"\",\"4\"", "", "\"disqualifiziert\",\"Im Umlauf\""},
       "11"},
      {"status OHW",
       "H",
       "WN",
       "OHW",
       "",
       {},
       {"\" \",\"\",\"\",\"5\"", "", "\"ohne Wertung\",\"Im Umlauf\""},
       "11"},
      {"jumping with points", "H", "PKT", "", "", {{T::ritShowJumping, "", "4", "60", "1", "x"}}, {}, "1"},
      {"eventing", "F", "FZ", "", "", {{T::ritCrossCountry, "", "4", "60", "1", "x"}}, {}, "1"},
  };
  for (const ResultCase& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::RecordingHost host;
    results::TResultsProvider model;
    model.clabb = "9";
    model.discipline = c.discipline;
    results::TCompetitor& starter = AddStarter(model, "1", "Pferd");
    starter.status = c.status;
    starter.zusatz = c.zusatz;
    AddResults(starter, c.results);

    const std::vector<std::string> lines = WrittenLines(model, c.scoringKind, host);

    // Total lines minus header, rider lines, the two closing lines, the prize lines and the
    // trailing empty line.
    const std::size_t resultCount = lines.size() - kHeaderLines - kRiderLines - 2 - kPrizeLines - 1;
    ASSERT_EQ(resultCount, c.expected.size());
    for (std::size_t i = 0; i < resultCount; ++i) {
      const std::string& line = lines[kHeaderLines + kRiderLines + i];
      // An empty expectation leaves that line unchecked.
      if (c.expected[i].empty()) continue;
      // Status cases give only the start of their first line.
      EXPECT_EQ(line.substr(0, c.expected[i].size()), c.expected[i]) << i;
      // Only cases whose name starts with "status" are compared by prefix; all others must match
      // whole.
      if (std::string(c.name).rfind("status", 0) != 0) {
        EXPECT_EQ(line, c.expected[i]) << i;
      }
    }
    EXPECT_EQ(lines[kHeaderLines + kRiderLines + resultCount], "1,1,0,0");
    EXPECT_EQ(lines[9], std::string(c.rules) + ",1,0");
    EXPECT_TRUE(host.Messages().empty());
  }
}

TEST(PfxFile, RulesValueOfTheLastStarterWins) {
  using T = TCompetitorResultItemType;
  testsupport::RecordingHost host;
  results::TResultsProvider model;
  model.clabb = "9";
  model.discipline = "D";
  AddResults(AddStarter(model, "2", "Zwei"), {{T::ritDressage, "7"}, {T::ritDressageTotal, "7"}});
  AddResults(AddStarter(model, "1", "Eins"), {{T::ritDressage, "7"},
                                              {T::ritDressage, "7"},
                                              {T::ritDressage, "7"},
                                              {T::ritDressage, "7"},
                                              {T::ritDressageTotal, "28"}});
  EXPECT_EQ(WrittenLines(model, "", host)[9], "11,2,0");
}

TEST(PfxFile, StarterErrorShowsItsPositionAndTheOthersAreWritten) {
  using T = TCompetitorResultItemType;
  testsupport::RecordingHost host;
  results::TResultsProvider model;
  model.clabb = "9";
  model.discipline = "H";
  // The phase "Stechen" is not a number, and the prize "zehn" is not a number either.
  AddResults(AddStarter(model, "1", "Phase kaputt"), {{T::ritShowJumping, "", "4", "60", "Stechen", "x"}});
  results::TCompetitor& badPrize = AddStarter(model, "2", "Preis kaputt");
  badPrize.premie = "zehn";
  AddResults(badPrize, {{T::ritShowJumping, "", "0", "55", "1", "0"}});
  results::TCompetitor& good = AddStarter(model, "3", "Gut");
  good.premie = "5";
  AddResults(good, {{T::ritShowJumping, "", "0", "50", "1", "0"}});

  const std::vector<std::string> lines = WrittenLines(model, "FZ", host);

  const std::vector<std::string> messages = host.Messages();
  ASSERT_EQ(messages.size(), 2u);
  // Each error names the starter's position and the bad value; the other starters are still
  // written.
  EXPECT_EQ(messages[0], "PFX-Export: Fehler bei Starter 1: Die Phase \"Stechen\" ist keine Zahl.");
  EXPECT_EQ(messages[1], "PFX-Export: Fehler bei Starter 2: Das Preisgeld \"zehn\" ist keine Zahl.");
  // All three starters are counted, including the broken ones.
  EXPECT_EQ(lines[9], "1,3,0");
  // Starter 1 stops after its first result line, starter 2 before its closing lines.
  const int second = kHeaderLines + kRiderLines + 1;
  const int third = second + kRiderLines + 3;
  EXPECT_EQ(lines[second + 3], "\"\",\"Preis kaputt\"");
  EXPECT_EQ(lines[third - 1], "\"0\",\"Im Umlauf\"");
  EXPECT_EQ(lines[third + 3], "\"\",\"Gut\"");
  EXPECT_EQ(lines[third + kRiderLines + 3], "3,1,5,5");
  // The money marks of the broken starters take the total; the prize lines show 0 for them.
  EXPECT_EQ(lines[36], "\"5\"");
  EXPECT_EQ(lines[37], "\"5\"");
  EXPECT_EQ(lines[38], "\"5\"");
  const int prizes = third + kRiderLines + 5;
  EXPECT_EQ(lines[prizes], "0");
  EXPECT_EQ(lines[prizes + 1], "0");
  EXPECT_EQ(lines[prizes + 2], "5");
  // The export still logs its single success line despite the starter errors.
  EXPECT_EQ(host.Log().size(), 1u);
}

TEST(PfxFile, UnwritableFolderFailsWithoutLogLine) {
  testsupport::TempDir dir;
  testsupport::RecordingHost host;
  results::TResultsProvider model;
  model.clabb = "9";
  // A missing target folder fails with an error text and no log line.
  const WriteResult result = WritePfxFile(model, 0, "", (dir / "fehlt").string(), host, kNow);
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.error.empty());
  EXPECT_TRUE(host.Log().empty());
}

}  // namespace
}  // namespace showsystem
