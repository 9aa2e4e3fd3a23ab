// The master list: its document byte for byte over small tables and over the demo show, and its upload
// against the velkaro simulator (what goes out, what the operator sees, what is left behind).

#include "service/master_list.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/ansi_utf8.h"
#include "demo_show/demo_show.h"
#include "demo_show/table_schema.h"
#include "service/document_archive.h"
#include "service/sent_bytes.h"
#include "support/dbf_rows.h"
#include "support/recording_host.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "toris/dbf/dbf_table.h"
#include "toris/table_cache.h"

namespace service {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::NamedRow;

// The event number: it prefixes each table's file name and is the document's event value.
constexpr char kVnr[] = "312405017";

// Fields missing from a row are filled in by ValuesInLayout using the demo schema's layout. Rows
// whose index is in deleted are written with the deleted mark.
void WriteTable(const fs::path& folder, const std::string& table, const std::vector<NamedRow>& rows,
                const std::vector<std::size_t>& deleted = {}) {
  const std::vector<toris::dbf::FieldSpec>& layout = demo_show::TableLayout(table);
  toris::dbf::DbfWriter writer(layout);
  for (std::size_t r = 0; r < rows.size(); ++r)
    writer.AppendRecord(testsupport::ValuesInLayout(layout, rows[r]),
                        std::find(deleted.begin(), deleted.end(), r) != deleted.end());
  writer.WriteFile(folder / (std::string(kVnr) + table + ".DBF"));
}

// Reads the whole file in binary so CR LF endings and high bytes come back unchanged.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Texts in the tables are OEM (CP850): 0x81 is "ü", 0x94 "ö".
void WriteSmallShow(const fs::path& folder) {
  // Rider 0 is deleted and takes no id. Rider 10001 has quotes and a backslash to escape. Rider
  // 10002 shows a backslash before "&apos" becoming an apostrophe while its semicolon stays.
  WriteTable(folder, "RT",
             {{{"RPNR", "10000"}, {"NAME", "Gel\x94scht"}},
              {{"RPNR", "10001"},
               {"NAME", "M\x81ller, \"Hans\""},
               {"GEBDAT", "19800512"},
               {"SEX", "M"},
               {"FEINAT", "GER"},
               {"VNAME", "RV a\\b"},
               {"VSCHL", "0101"},
               {"LKLDRE", "3"},
               {"LKLSPR", "4"}},
              {{"RPNR", "10002"}, {"NAME", "O\\&apos;Brien, Kate"}}},
             {0});
  // Horses cover year 0 with an age and without one, a missing year, a row without KOPFNR that is
  // left out, and a deleted last row. Four of the six rows reach the document.
  WriteTable(folder, "PF",
             {{{"KOPFNR", "0101"},
               {"RPNR", "10001"},
               {"PFNAM",
                "B\x81"
                "ffel"},
               {"GEBJAHR", "0"},
               {"PFALTER", "7"},
               {"SEX", "W"},
               {"VNAM", "Cornet"},
               {"VSCHL", "DE123"},
               {"MNAM", "Ramiro"},
               {"MSCHL", "#12"},
               {"ZNAME", "Z\x94llner"},
               {"BNAME", "Besitz"}},
              {{"KOPFNR", "0102"},
               {"PFNAM", "Ronja \"die Schnelle\""},
               {"GEBJAHR", "2015"},
               {"PFALTER", "3"},
               {"ZUCHHER", "Trakehner"},
               {"FARBE", "Fuchs"},
               {"ISOSCHL", "DE 3311"},
               {"FEINR2", "104XY"},
               {"MSCHL", "XXX-1"}},
              {{"PFNAM", "Ohne Kopfnummer"}},
              {{"KOPFNR", "0104"}, {"PFNAM", "Anton"}, {"PFALTER", "5"}},
              {{"KOPFNR", "0105"}, {"PFNAM", "Bella"}, {"GEBJAHR", "0"}},
              {{"KOPFNR", "0106"}, {"PFNAM", "Gel\x94scht"}}},
             {5});
  // The row without PRNUM and the deleted last row are left out. Of the two remaining entries,
  // only the one whose PFWECHSEL differs from PFSCHL gets a change member.
  WriteTable(
      folder, "VAPR",
      {{{"PRNUM", "1"},
        {"ABTEILUNG", "1"},
        {"RPNR", "10001"},
        {"NAME", "M\x81ller, Hans"},
        {"KOPFNR", "0101"},
        {"PFSCHL", "DE123"},
        {"PFWECHSEL", "DE123"}},
       {{"PRNUM", "2"}, {"RPNR", "10002"}, {"KOPFNR", "0102"}, {"PFSCHL", "DE1"}, {"PFWECHSEL", "DE2"}},
       {{"RPNR", "10003"}},
       {{"PRNUM", "3"}, {"RPNR", "10004"}}},
      {3});
}

// The year 2024 turns an age into a birth year: year 0 and age 7 give 2024 - 7 = 2017.
MasterListSource SourceOf(const fs::path& folder) {
  return {folder, kVnr, "DEMO1", 2024};
}

// The document's text in UTF-8, for the JSON parser.
json Parsed(const std::string& document) {
  // The document is CP1252 text, where ü is the single byte 0xFC. The JSON parser needs UTF-8, so
  // the text is converted first.
  return json::parse(base::Cp1252ToUtf8(document));
}

// The whole document is compared byte for byte, then parsed to show that its escaping yields valid
// JSON with the expected counts.
TEST(MasterListDocument, SmallShowByteForByte) {
  testsupport::TempDir temp;
  WriteSmallShow(temp.Path());
  const MasterListDocument document = BuildMasterList(SourceOf(temp.Path()));
  ASSERT_TRUE(document.ridersRead);
  EXPECT_TRUE(document.errors.empty());
  const std::string expected =
      "{ \"event\" : \"312405017\", \"database\" : \"DEMO1\", \"riders\" : ["
      // The deleted first rider takes no number; a quote is escaped, and so is a backslash.
      "{ \"id\" : 1,\"idDE\" : \"10001\",\"idClub\" : \"0101\",\"name\" : \"M\xFCller, \\\"Hans\\\"\","
      "\"birthday\" : \"12.05.1980\",\"sex\" : \"M\",\"nation\" : \"GER\",\"club\" : \"RV a\\\\b\","
      "\"ld\" : \"3\",\"lj\" : \"4\"}\r\n"
      ",{ \"id\" : 2,\"idDE\" : \"10002\",\"name\" : \"O';Brien, Kate\"}\r\n"
      "], \"horses\" : ["
      // Year 0 with an age: born in 2024 - 7. Names keep the table's own (OEM) bytes; "#12" is no key.
      "{ \"knr\" : \"0101\",\"rnr\" : \"10001\",\"horse\" : \"B\x81"
      "ffel\",\"bornYear\" : \"2017\","
      "\"sex\" : \"W\",\"father\" : \"Cornet\",\"idfather_DE\" : \"DE123\",\"grandfather\" : \"Ramiro\","
      "\"breeder\" : \"Z\x94llner\",\"owner\" : \"Besitz\"}\r\n"
      ",{ \"knr\" : \"0102\",\"horse\" : \"Ronja \\\"die Schnelle\\\"\",\"bornYear\" : \"2015\","
      "\"race\" : \"Trakehner\",\"color\" : \"Fuchs\",\"idDE\" : \"DE 3311\",\"idFEI\" : \"104XY\"}\r\n"
      // No year: no member, whatever the age says; year 0 without an age: none either.
      ",{ \"knr\" : \"0104\",\"horse\" : \"Anton\"}\r\n"
      ",{ \"knr\" : \"0105\",\"horse\" : \"Bella\"}\r\n"
      "], \"entries\" : ["
      // PFWECHSEL equal to PFSCHL is no change.
      "{ \"class\" : \"1\",\"group\" : \"1\",\"rnr\" : \"10001\",\"name\" : \"M\xFCller, Hans\",\"knr\" : "
      "\"0101\"}\r\n"
      ",{ \"class\" : \"2\",\"rnr\" : \"10002\",\"knr\" : \"0102\",\"change\" : \"DE2\"}\r\n"
      "]}";
  EXPECT_EQ(document.text, expected);

  // The file that is zipped: the same lines, each with CR LF, the last included.
  EXPECT_EQ(MasterListFileText(document), expected + "\r\n");

  const json parsed = Parsed(document.text);
  ASSERT_EQ(parsed["riders"].size(), 2u);
  EXPECT_EQ(parsed["riders"][0]["name"], "M\xC3\xBCller, \"Hans\"");
  EXPECT_EQ(parsed["riders"][0]["club"], "RV a\\b");
  EXPECT_EQ(parsed["horses"].size(), 4u);
  EXPECT_EQ(parsed["entries"].size(), 2u);
}

// The file is written as the Windows string list saves text: every line ends with CR LF.
TEST(MasterListFile, LinesEndWithCrLf) {
  // CR LF, lone LF and lone CR each become CR LF, and text not ending in a break gets one. For
  // example "a\r\r\nb\n" is a line, an empty line and b. Empty text stays empty.
  const std::pair<std::string, std::string> cases[] = {{"a", "a\r\n"},
                                                       {"a\r\nb", "a\r\nb\r\n"},
                                                       {"a\r\n", "a\r\n"},
                                                       {"a\nb\rc", "a\r\nb\r\nc\r\n"},
                                                       {"", ""},
                                                       {"\n\r", "\r\n\r\n"},
                                                       {"a\r\r\nb\n", "a\r\n\r\nb\r\n"},
                                                       {"\r\n", "\r\n"}};
  for (const auto& [text, file] : cases) EXPECT_EQ(WithCrlfLines(text), file) << text;
}

// The one rider gets id 1. The empty horse table and the all-deleted entries table give empty
// brackets with no CR LF between them.
TEST(MasterListDocument, EmptyTablesGiveEmptyRuns) {
  testsupport::TempDir temp;
  WriteTable(temp.Path(), "RT", {{{"RPNR", "1"}}});
  WriteTable(temp.Path(), "PF", {});
  WriteTable(temp.Path(), "VAPR", {{{"PRNUM", "1"}}}, {0});
  const MasterListDocument document = BuildMasterList(SourceOf(temp.Path()));
  EXPECT_EQ(document.text,
            "{ \"event\" : \"312405017\", \"database\" : \"DEMO1\", \"riders\" : [{ \"id\" : 1,\"idDE\" : "
            "\"1\"}\r\n], "
            "\"horses\" : [], \"entries\" : []}");
  EXPECT_NO_THROW(Parsed(document.text));
}

// Riders that cannot be read end it all; horses or entries that cannot be read are noted, and the
// document is completed with what was read.
TEST(MasterListDocument, UnreadableTables) {
  // With PF missing, the error records the exception's class name and a message naming the file.
  // Horses come out empty while entries are still written.
  testsupport::TempDir temp;
  WriteSmallShow(temp.Path());
  fs::remove(temp / (std::string(kVnr) + "PF.DBF"));
  MasterListDocument document = BuildMasterList(SourceOf(temp.Path()));
  ASSERT_TRUE(document.ridersRead);
  ASSERT_EQ(document.errors.size(), 1u);
  EXPECT_EQ(document.errors[0].className, "toris::dbf::DbfError");
  EXPECT_NE(document.errors[0].message.find("PF.DBF"), std::string::npos) << document.errors[0].message;
  EXPECT_NE(document.text.find("\"horses\" : [], \"entries\" : [{ \"class\" : \"1\""), std::string::npos);
  EXPECT_NO_THROW(Parsed(document.text));

  // An entries table without PFWECHSEL: the error, and an empty run.
  fs::remove(temp / (std::string(kVnr) + "VAPR.DBF"));
  // A two-field layout of character fields with widths 4 and 6. Reading the missing PFWECHSEL
  // fails, and the whole entries run is left empty rather than partly filled.
  toris::dbf::DbfWriter entries({{"PRNUM", 'C', 4}, {"RPNR", 'C', 6}});
  entries.AppendRecord({"1", "10001"});
  entries.WriteFile(temp / (std::string(kVnr) + "VAPR.DBF"));
  document = BuildMasterList(SourceOf(temp.Path()));
  ASSERT_EQ(document.errors.size(), 2u);
  EXPECT_NE(document.text.find("\"entries\" : []}"), std::string::npos);

  // Without riders nothing is written at all, not even the event header, and ridersRead reports
  // it.
  fs::remove(temp / (std::string(kVnr) + "RT.DBF"));
  document = BuildMasterList(SourceOf(temp.Path()));
  EXPECT_FALSE(document.ridersRead);
  EXPECT_EQ(document.text, "");
}

// Generates the demo show, copies it into a cache through RefreshCache in folder mode, then checks
// the document against a direct reading of the cached tables.
TEST(MasterListDocument, DemoShow) {
  testsupport::TempDir temp;
  demo_show::Options options;
  options.outDir = temp / "show";
  options.vnr = kVnr;
  const demo_show::GeneratedShow show = demo_show::Generate(options);
  testsupport::RecordingHost host;
  toris::CacheConfig cache;
  cache.cacheFolder = temp / "cache";
  cache.forceCopy = true;
  cache.vnr = kVnr;
  cache.mode = toris::DataSourceMode::Folder;
  cache.torisDataFolder = show.dataFolder.string();
  ASSERT_TRUE(toris::RefreshCache(cache, host));

  const MasterListDocument document = BuildMasterList(SourceOf(cache.cacheFolder));
  ASSERT_TRUE(document.ridersRead);
  EXPECT_TRUE(document.errors.empty());
  const json parsed = Parsed(document.text);
  EXPECT_EQ(parsed["event"], kVnr);
  EXPECT_EQ(parsed["database"], "DEMO1");

  // Every living record once, in table order, riders numbered without gaps.
  auto living = [&](const std::string& table, const char* keyField) {
    std::vector<std::string> keys;
    toris::dbf::DbfTable t;
    t.Open(cache.cacheFolder, std::string(kVnr) + table + ".DBF");
    for (t.First(); !t.Eof(); t.Next())
      if (!t.IsDeleted() && !t.FieldText(keyField).empty()) keys.push_back(t.FieldText(keyField));
    return keys;
  };
  const std::vector<std::string> riders = living("RT", "RPNR");
  ASSERT_EQ(parsed["riders"].size(), riders.size());
  for (std::size_t i = 0; i < riders.size(); ++i) {
    // Rider ids count from 1 with no gaps, even though deleted rows lie between them in the table.
    EXPECT_EQ(parsed["riders"][i]["id"], i + 1);
    EXPECT_EQ(parsed["riders"][i]["idDE"], riders[i]);
  }
  const std::vector<std::string> horses = living("PF", "KOPFNR");
  ASSERT_EQ(parsed["horses"].size(), horses.size());
  EXPECT_EQ(parsed["entries"].size(), living("VAPR", "PRNUM").size());

  // The generator's special horses: a quote in a name, a control byte for an apostrophe, years kept
  // as "0" with an age.
  EXPECT_NE(document.text.find("\"horse\" : \"Ronja \\\"die Schnelle\\\"\""), std::string::npos);
  EXPECT_NE(document.text.find("\"horse\" : \"Chico\\u0019s Boy\""), std::string::npos);
  // Returns the first horse with that knr, or a null value when there is none, so a missing horse
  // shows up as a failed comparison.
  auto horseOf = [&](const std::string& knr) {
    for (const json& horse : parsed["horses"])
      if (horse["knr"] == knr) return horse;
    return json();
  };
  EXPECT_EQ(horseOf("0107")["bornYear"], "2015");  // year "0", age 9
  EXPECT_EQ(horseOf("0145")["bornYear"], "2012");  // year "0", age 12

  // A change member exactly where the entry names another horse than its own.
  std::size_t changes = 0;
  toris::dbf::DbfTable entries;
  entries.Open(cache.cacheFolder, std::string(kVnr) + "VAPR.DBF");
  for (entries.First(); !entries.Eof(); entries.Next())
    if (!entries.IsDeleted() && !entries.FieldText("PRNUM").empty() &&
        !entries.FieldText("PFWECHSEL").empty() &&
        entries.FieldText("PFWECHSEL") != entries.FieldText("PFSCHL"))
      ++changes;
  EXPECT_EQ(
      static_cast<std::size_t>(std::count_if(parsed["entries"].begin(), parsed["entries"].end(),
                                             [](const json& entry) { return entry.contains("change"); })),
      changes);
}

class MasterListUploadTest : public ::testing::Test {
 protected:
  // Starts the simulator process with its data under temp/sim and writes the small show into the
  // cache. The context then wires up the recording host, real HTTP clients without a proxy, the
  // sent-byte counter, the project, the year 2024 and a repaint counter.
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "the simulator is started the POSIX way";
#else
    fs::create_directories(Cache());
    WriteSmallShow(Cache());
    // Start returns empty text on success and an error text otherwise, which the assertion prints.
    ASSERT_EQ(sim_.Start(fs::path(BRANTEL_BIN_DIR) / "velkaro-sim", temp_ / "sim", temp_.Path()), "");
    context_.host = &host_;
    context_.access = {"127.0.0.1:" + std::to_string(sim_.Port()) + "/ajax", "1.0.0.4",
                       [] {
                         return NewHttpClient({"1.0.0.4", "", 0});
                       },
                       [this](std::int64_t bytes) { sentBytes_.Add(bytes); }};
    context_.uploadPassword = "upload";
    context_.cacheFolder = Cache();
    context_.currentVnr = kVnr;
    context_.projectId = "DEMO1";
    context_.currentYear = [] { return 2024; };
    context_.repaintLog = [this] { ++repaints_; };
#endif
  }

  fs::path Cache() const {
    return temp_ / "cache";
  }
  fs::path Stored() const {
    // Where the simulator unpacks the uploaded document for project DEMO1.
    return temp_ / "sim" / "projects" / "DEMO1" / "masterlist.json";
  }

  // Fetches the simulator's request log through its /_sim/log path. Gives null when the simulator
  // does not answer.
  json SimLog() {
    httplib::Client client("127.0.0.1", sim_.Port());
    auto res = client.Get("/_sim/log");
    return res ? json::parse(res->body) : json();
  }

  // Nothing but the tables stays in the cache folder.
  void ExpectOnlyTablesLeft() {
    for (const auto& entry : fs::directory_iterator(Cache()))
      EXPECT_EQ(entry.path().extension(), ".DBF") << entry.path();
  }

  testsupport::TempDir temp_;
  testsupport::SimProcess sim_;
  testsupport::RecordingHost host_;
  SentBytes sentBytes_;
  int repaints_ = 0;
  MasterListUploadContext context_;
};

// Exactly one POST reaches the simulator: project, password and the zipped document, in that
// order. Only the start and done lines are logged.
TEST_F(MasterListUploadTest, SendsTheDocumentAndNothingElse) {
  EXPECT_EQ(UploadMasterList(context_), MasterListOutcome::Uploaded);
  EXPECT_EQ(host_.Log(), (std::vector<std::string>{kMasterListStartLine, kMasterListDoneLine}));
  EXPECT_TRUE(host_.Messages().empty());

  const json log = SimLog();
  ASSERT_EQ(log.size(), 1u) << log.dump(1);
  const json& request = log[0];
  EXPECT_EQ(request["method"], "POST");
  EXPECT_EQ(request["path"], "/ajax/upd_masterlist.php");
  EXPECT_EQ(request["user_agent"], "Mozilla/3.0 (compatible; Indy Library)");
  EXPECT_EQ(request["reply"], "ok");
  const json& fields = request["fields"];
  ASSERT_EQ(fields.size(), 3u) << fields.dump(1);
  EXPECT_EQ(fields[0]["name"], "project");
  EXPECT_EQ(fields[0]["value"], "DEMO1");
  EXPECT_EQ(fields[1]["name"], "password");
  // The log records whether the password matched, not its value.
  EXPECT_EQ(fields[1]["secret"], "ok");
  EXPECT_EQ(fields[2]["name"], "json");
  EXPECT_EQ(fields[2]["filename"], kMasterListArchiveName);
  EXPECT_EQ(fields[2]["content_type"], "application/zip");

  // The service unpacked exactly the bytes of the document's file.
  EXPECT_EQ(ReadFile(Stored()), MasterListFileText(BuildMasterList(SourceOf(Cache()))));
  // The byte count covers more than the archive part alone.
  EXPECT_GT(sentBytes_.Value(), static_cast<std::int32_t>(fields[2]["size"].get<int>()));
  ExpectOnlyTablesLeft();
}

// With a wrong password, the simulator's reply is shown once and logged wrapped in a red font tag.
// The log is repainted once, nothing is stored, and the temporary files are still removed.
TEST_F(MasterListUploadTest, RefusalIsShownAndLoggedInRed) {
  context_.uploadPassword = "falsch";
  EXPECT_EQ(UploadMasterList(context_), MasterListOutcome::Refused);
  const std::string reply = "Fehler: Das Upload-Passwort ist falsch.";
  EXPECT_EQ(host_.Messages(), std::vector<std::string>{reply});
  EXPECT_EQ(host_.Log(),
            (std::vector<std::string>{kMasterListStartLine, "<FONT COLOR=\"#ff0000\">" + reply + "</FONT>"}));
  EXPECT_EQ(repaints_, 1);
  EXPECT_FALSE(fs::exists(Stored()));
  ExpectOnlyTablesLeft();
}

// With the simulator stopped, the transport error is logged in red after the start line. No bytes
// are counted and the temporary files are removed.
TEST_F(MasterListUploadTest, TransportErrorIsLoggedAndFilesGo) {
  ASSERT_TRUE(sim_.Stop());
  EXPECT_EQ(UploadMasterList(context_), MasterListOutcome::TransportError);
  const std::vector<std::string> log = host_.Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].rfind("<FONT COLOR=\"#ff0000\">Fehler: ", 0), 0u) << log[1];
  EXPECT_EQ(sentBytes_.Value(), 0);
  ExpectOnlyTablesLeft();
}

// Without riders there is no document, so the upload ends before any log line, message or request.
TEST_F(MasterListUploadTest, UnreadableRidersSendNothingSilently) {
  fs::remove(Cache() / (std::string(kVnr) + "RT.DBF"));
  EXPECT_EQ(UploadMasterList(context_), MasterListOutcome::NotSent);
  EXPECT_TRUE(host_.Log().empty());
  EXPECT_TRUE(host_.Messages().empty());
  EXPECT_TRUE(SimLog().empty());
}

// The unreadable horse table is reported as two messages, class name then message, and the
// document still goes out with empty horses.
TEST_F(MasterListUploadTest, UnreadableHorsesShowTheErrorAndSendTheRest) {
  fs::remove(Cache() / (std::string(kVnr) + "PF.DBF"));
  EXPECT_EQ(UploadMasterList(context_), MasterListOutcome::Uploaded);
  const std::vector<std::string> messages = host_.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Exception class name = toris::dbf::DbfError");
  EXPECT_EQ(messages[1].rfind("Exception message = ", 0), 0u);
  EXPECT_NE(ReadFile(Stored()).find("\"horses\" : [], \"entries\" : ["), std::string::npos);
}

// The project id names the files in the cache folder: one with a folder part is refused.
TEST_F(MasterListUploadTest, ProjectIdThatIsNoFileNameIsRefused) {
  // A project id with a folder part would place files outside the cache folder. It is refused with
  // one log line, and no request is sent.
  context_.projectId = "../DEMO1";
  EXPECT_EQ(UploadMasterList(context_), MasterListOutcome::NotSent);
  ASSERT_EQ(host_.Log().size(), 1u);
  EXPECT_NE(host_.Log()[0].find("taugt nicht als Dateiname"), std::string::npos);
  EXPECT_TRUE(SimLog().empty());
  // No file may appear where this id would have put it, one level above the cache folder.
  EXPECT_FALSE(fs::exists(temp_ / "DEMO1.json"));
}

}  // namespace
}  // namespace service
