// The entries database document: its exact bytes from small tables, the section rules, and sending it.

#include "entries/entries_sync.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/ansi_utf8.h"
#include "entries/entries_tables.h"
#include "support/fake_http_client.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace entries {
namespace {

namespace fs = std::filesystem;
using entriestest::Row;
using entriestest::WriteTable;

constexpr char kVnr[] = "791841011";
// Every document begins with these exact bytes, built from kVnr and the project, file age and user
// that Build passes. The first section follows right after the comma.
constexpr char kHead[] =
    "{ \"event\" : \"791841011\", \"database\" : \"P1\", \"fileage\" : \"2011-5-3 9:7:2\", \"user\" : "
    "\"PC1\",";

class EntriesDocumentTest : public ::testing::Test {
 protected:
  // The four event tables are named with the event-number prefix, while competitions and schedule
  // use the fixed names PR and PR1. Both of those default to empty tables.
  void WriteAll(const std::vector<Row>& riders, const std::vector<Row>& horses,
                const std::vector<Row>& places, const std::vector<Row>& carriages,
                const std::vector<Row>& competitions = {}, const std::vector<Row>& schedule = {}) {
    WriteTable(temp_ / (std::string(kVnr) + "RT.DBF"), entriestest::RidersLayout(), riders);
    WriteTable(temp_ / (std::string(kVnr) + "PF.DBF"), entriestest::HorsesLayout(), horses);
    WriteTable(temp_ / (std::string(kVnr) + "VAPR.DBF"), entriestest::StartPlacesLayout(), places);
    WriteTable(temp_ / (std::string(kVnr) + "VAFA.DBF"), entriestest::CarriagesLayout(), carriages);
    WriteTable(temp_ / "PR.DBF", entriestest::CompetitionsLayout(), competitions);
    WriteTable(temp_ / "PR1.DBF", entriestest::ScheduleLayout(), schedule);
  }

  // The fixed file age and year keep the output stable. The year feeds horse ages: a GEBJAHR of
  // "0" with PFALTER 7 gives a born_year of 2011 - 7 = 2004.
  EntriesDocument Build(bool full) {
    EntriesDocumentInput input;
    input.tablesFolder = temp_.Path();
    input.vnr = kVnr;
    input.projectId = "P1";
    input.fileAge = "2011-5-3 9:7:2";
    input.user = "PC1";
    input.currentYear = 2011;
    input.full = full;
    return BuildEntriesDocument(input);
  }

  testsupport::TempDir temp_;
};

// Without rows, the short document is the head and two empty arrays with no line break.
// EntriesDocumentFileBytes then appends CR LF.
TEST_F(EntriesDocumentTest, ShortDocumentWithoutEntriesIsHeadAndTwoEmptySections) {
  WriteAll({}, {}, {}, {});
  EXPECT_EQ(Build(false).text, std::string(kHead) + "\"entries\" : [],\"carriages\" : []}");
  EXPECT_EQ(EntriesDocumentFileBytes(Build(false).text),
            std::string(kHead) + "\"entries\" : [],\"carriages\" : []}\r\n");
}

TEST_F(EntriesDocumentTest, FullDocumentBytes) {
  // The deleted 100002 is skipped, so 100003 gets id 2. Empty fields are left out, quotes and
  // backslashes in the name are escaped, GEBDAT becomes DD.MM.YYYY, and the N 6 column DREPKT
  // keeps its width as "    12".
  const std::vector<Row> riders{
      {{{"RPNR", "100001"}}},
      {{{"RPNR", "100002"}}, true},
      {{{"RPNR", "100003"},
        {"NAME", "M\x81ller \"Jo\" a\\b"},
        {"GEBDAT", "19800102"},
        {"LKLDRE", "3"},
        {"DREPKT", "12"}}},
  };
  // The record without KOPFNR is dropped. Of the two PFALTER 7 horses, only the one with GEBJAHR
  // "0" gets a born_year; the one with an empty GEBJAHR gets none.
  const std::vector<Row> horses{
      {{{"KOPFNR", "0101"}, {"RPNR", "100001"}, {"PFNAM", "D\x19mon"}, {"GEBJAHR", "0"}, {"PFALTER", "7"}}},
      {{{"KOPFNR", ""}, {"PFNAM", "Ohne Kopfnummer"}}},
      {{{"KOPFNR", "0102"}, {"GEBJAHR", ""}, {"PFALTER", "7"}, {"SEX", "W"}}},
      {{{"KOPFNR", "0103"}, {"GEBJAHR", "2005"}}},
  };
  // The row with an empty PRNUM is dropped. "change" appears only where PFWECHSEL differs from
  // PFSCHL (DE2 against DE1), and RESERVE1 is trimmed to "5". SBEREIT "-" leaves "confirmed" out,
  // while the other two values here give true. MEISTER becomes "championship", and the unknown
  // head number "XXXX" is kept as given.
  const std::vector<Row> places{
      {{{"PRNUM", "3"},
        {"KOPFNR", "0101"},
        {"RPNR", "100001"},
        {"PFSCHL", "DE1"},
        {"PFWECHSEL", "DE2"},
        {"RESERVE1", "  5"},
        {"SBEREIT", "\x11"}}},
      {{{"PRNUM", "3"},
        {"ABTEILUNG", "1"},
        {"KOPFNR", "XXXX"},
        {"PFSCHL", "DE1"},
        {"PFWECHSEL", "DE1"},
        {"SBEREIT", "-"}}},
      {{{"PRNUM", "4"}, {"SBEREIT", ""}, {"MEISTER", "J"}}},
      {{{"PRNUM", ""}, {"RPNR", "100001"}}},
  };
  // The "------" rider row is dropped. "changeN" is written only for pairs whose PFWECHn differs
  // from PFSCHLn, so pair 2 gives B2 and pair 1 gives nothing. SBEREIT "-" omits "confirmed".
  const std::vector<Row> carriages{
      {{{"PRNUM", "9"}, {"RPNR", "------"}}},
      {{{"PRNUM", "9"},
        {"RPNR", "100003"},
        {"GESPANN", "7"},
        {"KOPFNR1", "0201"},
        {"KOPFNR2", "0202"},
        {"PFSCHL1", "A1"},
        {"PFWECH1", "A1"},
        {"PFSCHL2", "B1"},
        {"PFWECH2", "B2"},
        {"SPURBREITE", "125"},
        {"SBEREIT", "-"}}},
  };
  // Only competitions whose VNR equals kVnr are kept, so class 5 is dropped. REITERST is padded to
  // its N 6 width. Class 3 takes its time and its DD.MM.YYYY date from the schedule row with the
  // same class and empty division. The schedule row for class 4 is in division 1 while the
  // competition is division 2, and no time or date comes out for it.
  const std::vector<Row> competitions{
      {{{"VNR", kVnr},
        {"PRNR", "3"},
        {"PRFBEZ",
         "Springpferdepr\x81"
         "fung"},
        {"DIS", "S"},
        {"REITERST", "2"}}},
      {{{"VNR", "111111111"}, {"PRNR", "5"}}},
      {{{"VNR", kVnr}, {"PRNR", "4"}, {"ABTLG", "2"}}},
  };
  const std::vector<Row> schedule{
      {{{"VNR", kVnr}, {"PRNR", "3"}, {"ABTLG", ""}, {"DATUM", "20110503"}, {"STARTDS", "08:30"}}},
      {{{"VNR", kVnr}, {"PRNR", "4"}, {"ABTLG", "1"}, {"DATUM", "20110504"}}},
  };
  WriteAll(riders, horses, places, carriages, competitions, schedule);
  const EntriesDocument document = Build(true);
  // Each object opens with "{ ", joins its pairs with "," without spaces, ends in CR LF, and every
  // later object starts with a comma. The last section closes with "]}" and no line break.
  EXPECT_EQ(
      document.text,
      std::string(kHead) +
          "\"riders\" : [{ \"id\" : 1,\"id_fn\" : \"100001\"}\r\n"
          ",{ \"id\" : 2,\"id_fn\" : \"100003\",\"name\" : \"M\xFCller \\\"Jo\\\" a\\\\b\","
          "\"birthday\" : \"02.01.1980\",\"ld\" : \"3\",\"dp\" : \"    12\"}\r\n],"
          "\"horses\" : [{ \"cnr\" : \"0101\",\"id_rider\" : \"100001\",\"horse_name\" : \"D'Amon\","
          "\"born_year\" : \"2004\"}\r\n"
          ",{ \"cnr\" : \"0102\",\"sex\" : \"W\"}\r\n"
          ",{ \"cnr\" : \"0103\",\"born_year\" : \"2005\"}\r\n],"
          "\"entries\" : [{ \"class\" : \"3\",\"id_rider\" : \"100001\",\"cnr\" : \"0101\",\"change\" : "
          "\"DE2\","
          "\"info\" : \"5\",\"confirmed\" : true}\r\n"
          ",{ \"class\" : \"3\",\"division\" : \"1\",\"cnr\" : \"XXXX\"}\r\n"
          ",{ \"class\" : \"4\",\"championship\" : \"J\",\"confirmed\" : true}\r\n],"
          "\"carriages\" : [{ \"class\" : \"9\",\"id_rider\" : \"100003\",\"id_carriage\" : \"7\","
          "\"cnr1\" : \"0201\",\"cnr2\" : \"0202\",\"change2\" : \"B2\",\"track-width\" : \"125\"}\r\n],"
          "\"competitions\" : [{ \"class\" : \"3\",\"caption\" : \"Springpferdepr\xFC"
          "fung\","
          "\"disciplin\" : \"S\",\"time\" : \"08:30\",\"date\" : \"03.05.2011\","
          "\"rider-allowed-starts\" : \"     2\"}\r\n"
          ",{ \"class\" : \"4\",\"division\" : \"2\"}\r\n]}");
  EXPECT_TRUE(document.logLines.empty());
  // What goes to the service is JSON once read in its code page.
  const auto parsed = nlohmann::json::parse(base::Cp1252ToUtf8(document.text));
  EXPECT_EQ(parsed["riders"][1]["name"], "M\xC3\xBCller \"Jo\" a\\b");
  EXPECT_EQ(parsed["entries"].size(), 3u);
}

// A missing riders table drops the riders section entirely, not as an empty array, and raises no
// error. A missing horses table throws a quiet EntriesSyncError in the full build only.
TEST_F(EntriesDocumentTest, UnreadableRidersAreLeftOutAndUnreadableHorsesStopTheDocument) {
  WriteAll({}, {{{{"KOPFNR", "0101"}}}}, {}, {});
  fs::remove(temp_ / (std::string(kVnr) + "RT.DBF"));
  EXPECT_EQ(Build(true).text,
            std::string(kHead) +
                "\"horses\" : [{ \"cnr\" : \"0101\"}\r\n],\"entries\" : [],\"carriages\" : [],"
                "\"competitions\" : []}");
  fs::remove(temp_ / (std::string(kVnr) + "PF.DBF"));
  try {
    Build(true);
    FAIL() << "no error";
  } catch (const EntriesSyncError& e) {
    EXPECT_TRUE(e.Quiet());
  }
  // The short document does not need the horses.
  EXPECT_NO_THROW(Build(false));
}

// Removing the carriages table (VAFA) stops even the short build, with a non-quiet error whose
// text names the table.
TEST_F(EntriesDocumentTest, MissingStartPlacesStopTheDocumentWithAMessage) {
  WriteAll({}, {}, {}, {});
  fs::remove(temp_ / (std::string(kVnr) + "VAFA.DBF"));
  try {
    Build(false);
    FAIL() << "no error";
  } catch (const EntriesSyncError& e) {
    EXPECT_FALSE(e.Quiet());
    EXPECT_NE(std::string(e.what()).find("VAFA"), std::string::npos) << e.what();
  }
}

// A record that fails part-way leaves no half object behind: the start places lack their last column,
// the competition its last rule; the carriage beside them still goes.
TEST_F(EntriesDocumentTest, RecordsFailingPartWayLeaveNoHalfObject) {
  // The carriage row is written with the full layout, so it still comes out in the document.
  WriteAll({}, {}, {}, {{{{"PRNUM", "7"}, {"RPNR", "100001"}}}});
  // Returns a copy of the layout with the named column removed; the caller's layout is untouched.
  auto without = [](std::vector<toris::dbf::FieldSpec> layout, const std::string& name) {
    std::erase_if(layout, [&](const toris::dbf::FieldSpec& field) { return field.name == name; });
    return layout;
  };
  // Both files are removed first, then rewritten with one column fewer than the build reads.
  fs::remove(temp_ / (std::string(kVnr) + "VAPR.DBF"));
  fs::remove(temp_ / "PR.DBF");
  WriteTable(temp_ / (std::string(kVnr) + "VAPR.DBF"), without(entriestest::StartPlacesLayout(), "MEISTER"),
             {{{{"PRNUM", "1"}, {"RPNR", "100001"}, {"RESERVE1", " info "}}}});
  WriteTable(temp_ / "PR.DBF", without(entriestest::CompetitionsLayout(), "GESCHLPR"),
             {{{{"VNR", kVnr}, {"PRNR", "1"}, {"PRFBEZ", "Dressur"}}}});
  const EntriesDocument document = Build(true);
  EXPECT_EQ(document.text,
            std::string(kHead) +
                "\"riders\" : [],\"horses\" : [],\"entries\" : [],\"carriages\" : [{ \"class\" : "
                "\"7\",\"id_rider\" : \"100001\",\"confirmed\" : true}\r\n],\"competitions\" : []}");
  // Only the competition's missing GESCHLPR is logged; the start place missing MEISTER leaves no
  // log line and just drops the entry.
  ASSERT_EQ(document.logLines.size(), 1u);
  EXPECT_NE(document.logLines[0].find("GESCHLPR"), std::string::npos) << document.logLines[0];
}

// Month, day and time parts are printed without padding, so 9:07:02 becomes "9:7:2"; two-digit
// parts stay as they are.
TEST(FileAgeText, NoLeadingZeros) {
  EXPECT_EQ(FileAgeText(base::EncodeDateTime({2011, 5, 3, 9, 7, 2})), "2011-5-3 9:7:2");
  EXPECT_EQ(FileAgeText(base::EncodeDateTime({2024, 12, 31, 23, 59, 58})), "2024-12-31 23:59:58");
}

// Adds a fake HTTP service that records requests and returns set replies. pauseBeforePost is
// replaced by a no-op so the post goes ahead without a delay.
class EntriesSyncTest : public EntriesDocumentTest {
 protected:
  EntriesSyncContext Context(const std::string& projectId) {
    fs::create_directories(temp_ / "cache");
    EntriesSyncContext context;
    context.host = &host_;
    context.apiHost = "api.example";
    context.accessToken = "0123456789abcdef0123456789abcdef01234567";
    context.vnr = kVnr;
    context.projectId = projectId;
    context.torisDataFolder = temp_.Path();
    context.cacheFolder = temp_ / "cache";
    context.user = "PC1";
    context.newClient = service_.Factory();
    context.countSentBytes = [this](std::int64_t bytes) { sentBytes_ += bytes; };
    context.now = [] { return base::EncodeDateTime({2011, 5, 3, 10, 0, 0}); };
    context.pauseBeforePost = [](int) {};
    return context;
  }

  testsupport::RecordingHost host_;
  testsupport::FakeHttpService service_;
  std::int64_t sentBytes_ = 0;
};

TEST_F(EntriesSyncTest, PostsProjectTokenEventAndArchiveThenCleansUp) {
  WriteAll({}, {}, {{{{"PRNUM", "3"}}}}, {});
  service_.Reply("set_smo_database.php", "ok");
  EXPECT_TRUE(SyncEntriesDatabase(Context("Show 1"), false));
  const auto requests = service_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const service::HttpRequest& request = requests[0];
  EXPECT_EQ(request.url, "http://api.example/set_smo_database.php");
  EXPECT_EQ(request.agent, service::UserAgent::Default);
  ASSERT_EQ(request.fields.size(), 3u);
  EXPECT_EQ(request.fields[0].name, "project");
  EXPECT_EQ(request.fields[0].value, "Show%201");
  EXPECT_EQ(request.fields[1].name, "hash");
  EXPECT_EQ(request.fields[1].value, "0123456789abcdef0123456789abcdef01234567");
  EXPECT_EQ(request.fields[2].name, "vnr");
  EXPECT_EQ(request.fields[2].value, kVnr);
  ASSERT_TRUE(request.file);
  EXPECT_EQ(request.file->name, "json");
  EXPECT_EQ(request.file->path.filename(), "~SMO_DATABASE.zip");
  EXPECT_EQ(request.file->sentName, "~SMO_DATABASE.zip");
  EXPECT_EQ(host_.Log(), (std::vector<std::string>{kSyncStartLine, kSyncDoneLine}));
  EXPECT_GT(sentBytes_, static_cast<std::int64_t>(request.url.size()));
  EXPECT_TRUE(fs::is_empty(temp_ / "cache"));
  // The log must never contain any part of the access token.
  for (const std::string& line : host_.Log()) EXPECT_EQ(line.find("0123456789abcdef"), std::string::npos);
}

// A reply starting with "Fehler: " is shown as a message and logged wrapped in a red FONT tag. No
// reply at all, a transport failure, is only logged in red with no message. The cache is emptied
// in both cases.
TEST_F(EntriesSyncTest, RefusalIsShownAndLoggedRedAndTransportErrorLogged) {
  WriteAll({}, {}, {}, {});
  service_.Reply("set_smo_database.php", "Fehler: Zugriff verweigert.");
  EXPECT_FALSE(SyncEntriesDatabase(Context("P1"), false));
  EXPECT_EQ(host_.Messages(), std::vector<std::string>{"Fehler: Zugriff verweigert."});
  EXPECT_EQ(host_.LastLogLine(), "<FONT COLOR=\"#ff0000\">Fehler: Zugriff verweigert.</FONT>");
  host_.ClearRecords();
  service_.Reply("set_smo_database.php", std::nullopt);
  EXPECT_FALSE(SyncEntriesDatabase(Context("P1"), false));
  EXPECT_EQ(host_.LastLogLine(), "<FONT COLOR=\"#ff0000\">Fehler: Verbindung fehlgeschlagen</FONT>");
  EXPECT_TRUE(host_.Messages().empty());
  EXPECT_TRUE(fs::is_empty(temp_ / "cache"));
}

// An empty project id, or unreadable horses in a full sync, returns false without logging, without
// sending a request and without leaving files in the cache.
TEST_F(EntriesSyncTest, NothingHappensWithoutProjectOrWithUnreadableHorses) {
  WriteAll({}, {}, {}, {});
  EXPECT_FALSE(SyncEntriesDatabase(Context(""), true));
  fs::remove(temp_ / (std::string(kVnr) + "PF.DBF"));
  EXPECT_FALSE(SyncEntriesDatabase(Context("P1"), true));
  EXPECT_TRUE(host_.Log().empty());
  EXPECT_TRUE(service_.Requests().empty());
  EXPECT_TRUE(fs::is_empty(temp_ / "cache"));
}

// A project id holding a path is refused before any request, with a "Fehler: " line in the log.
TEST_F(EntriesSyncTest, ProjectIdThatIsNoFileNameIsRefused) {
  WriteAll({}, {}, {}, {});
  EXPECT_FALSE(SyncEntriesDatabase(Context("../x"), false));
  EXPECT_TRUE(service_.Requests().empty());
  EXPECT_NE(host_.LastLogLine().find("Fehler: "), std::string::npos);
}

}  // namespace
}  // namespace entries
