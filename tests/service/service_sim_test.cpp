// The local velkaro service: the built velkaro-sim is started on a free port with a fresh data folder
// and spoken to with httplib's client, as the program would.

#include <gtest/gtest.h>
#include <httplib.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "service_sim/sim_service.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// Drives the velkaro-sim simulator as a separate process over HTTP, the way the program's client
// talks to the service. Helpers build what is sent: MakeZip packs entries with libzip, ResultsXml
// writes a results document, and Cp1252 turns expected German error texts into the single-byte
// form the service replies in. The ServiceSimTest fixture starts the simulator for each test on a
// free port over a fresh data folder. It sends GET, multipart and /_sim/ control requests and
// reads the simulator's request log, while stored files are checked directly in the data folder.
// ReadFile returns a file's whole content in binary.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A zip archive with the given entries, as the program's packaging makes it.
std::string MakeZip(const fs::path& folder, const std::vector<std::pair<std::string, std::string>>& entries) {
  const fs::path file = folder / "upload.zip";
  // Every call reuses the name upload.zip in the given folder, so the previous archive is deleted
  // first. The returned bytes are a copy, so results of earlier calls stay valid.
  fs::remove(file);
  int error = 0;
  zip_t* archive = zip_open(file.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open");
  for (const auto& [name, data] : entries) {
    // With a zero last argument, libzip does not free the buffer and reads it only at zip_close,
    // so the entries must outlive the close, as they do here.
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0)
      throw std::runtime_error("zip_file_add");
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
  // The archive is read back from disk because libzip writes it only in zip_close.
  return ReadFile(file);
}

// A results document in the program's form: byte-order mark, CR LF, UTF-8.
std::string ResultsXml(const std::string& clabb, int total, int remains,
                       const std::string& riderName = "Anna Rei\xC3\x9F") {
  // Starts with the UTF-8 byte-order mark and uses CR LF line ends, so the upload test can compare
  // the stored copy byte for byte.
  std::string xml =
      "\xEF\xBB\xBF<data PropFormat=\"node\">\r\n  <TResultsProvider>\r\n    <mId>0</mId>\r\n"
      "    <name>Springpferdepr\xC3\xBC"
      "fung Kl. A*</name>\r\n";
  // An empty clabb leaves the element out; in the refused-upload test, the name in the error then
  // comes from the archive name.
  if (!clabb.empty()) xml += "    <clabb>" + clabb + "</clabb>\r\n";
  xml += "    <total>" + std::to_string(total) + "</total>\r\n    <remains>" + std::to_string(remains) +
         "</remains>\r\n";
  // With competitors, the first has a rank and a show-jumping result with a comma decimal, and the
  // second has neither.
  if (total > 0) {
    xml +=
        "    <Competitors>\r\n      <o>\r\n        <id>1</id>\r\n        "
        "<startingNumber>1</startingNumber>\r\n"
        "        <rank>1</rank>\r\n        <fullName>" +
        riderName +
        "</fullName>\r\n"
        "        <horseName>Filou</horseName>\r\n        <horseId>0</horseId>\r\n"
        "        <Results>\r\n          <o>\r\n            "
        "<resultItemType>ritShowJumping</resultItemType>\r\n"
        "            <faults>0</faults>\r\n            <time>61,23</time>\r\n          </o>\r\n"
        "        </Results>\r\n      </o>\r\n      <o>\r\n        <id>2</id>\r\n"
        "        <startingNumber>2</startingNumber>\r\n        <fullName>Ben Adler</fullName>\r\n"
        "        <horseId>0</horseId>\r\n      </o>\r\n    </Competitors>\r\n";
  }
  return xml + "    <Preliminary>0</Preliminary>\r\n  </TResultsProvider>\r\n</data>";
}

// Windows-1252 text as the service sends it.
std::string Cp1252(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // Each two-byte UTF-8 character led by 0xC3 becomes one byte by adding 0x40 to its second
    // byte, so ä (C3 A4) becomes E4. Other bytes are copied unchanged, so only letters from U+00C0
    // to U+00FF are converted.
    if (c == 0xC3 && i + 1 < utf8.size()) {
      out += static_cast<char>(static_cast<unsigned char>(utf8[++i]) + 0x40);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

class ServiceSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    // On Windows the test is skipped before any simulator is started.
    GTEST_SKIP() << "the simulator tests start the process the POSIX way";
#endif
  }

  void TearDown() override {
    // Stopping here also ends a simulator left running by a failed assertion.
    StopSim();
  }

  // Starts velkaro-sim on a free port with the data folder of this test.
  void StartSim(const std::vector<std::string>& extra = {}) {
    // Start reports a problem text, which is empty on success; the port is known only after the
    // start.
    const std::string problem =
        sim_.Start(fs::path(BRANTEL_BIN_DIR) / "velkaro-sim", Data(), temp_.Path(), extra);
    ASSERT_EQ(problem, "");
    port_ = sim_.Port();
  }

  void StopSim() {
    // A stop request ends the server cleanly, also while a scripted stall is still waiting.
    if (sim_.Running()) {
      EXPECT_TRUE(sim_.Stop()) << "velkaro-sim did not end cleanly";
    }
  }

  httplib::Client Client() const {
    return httplib::Client("127.0.0.1", port_);
  }

  std::string Get(const std::string& target) {
    auto res = Client().Get(target.c_str());
    // A failed request gives a marker text, so a comparison shows what happened instead of
    // dereferencing an empty result.
    if (!res) return "<transport error>";
    return res->body;
  }

  // Multipart POST in the program's form: text fields first, then one "application/zip" file part.
  httplib::Result Post(const std::string& path,
                       const std::vector<std::pair<std::string, std::string>>& fields,
                       const std::string& fileField = "", const std::string& fileName = "",
                       const std::string& fileData = "") {
    httplib::MultipartFormDataItems items;
    // Text fields carry no file name or content type, matching the program's form.
    for (const auto& [name, value] : fields) items.push_back({name, value, "", ""});
    if (!fileField.empty()) items.push_back({fileField, fileData, fileName, "application/zip"});
    return Client().Post(path.c_str(), items);
  }

  std::string PostText(const std::string& path,
                       const std::vector<std::pair<std::string, std::string>>& fields,
                       const std::string& fileField = "", const std::string& fileName = "",
                       const std::string& fileData = "") {
    auto res = Post(path, fields, fileField, fileName, fileData);
    return res ? res->body : "<transport error>";
  }

  std::string Upload(const std::string& zip, const std::string& password = "upload",
                     const std::string& archiveName = "C:\\Temp\\velkaro\\upload\\12_1-461234567.zip") {
    // The default field is sent already percent-encoded, and the log later shows it unchanged.
    return PostText("/ajax/set_update.php",
                    {{"project", "DEMO1"}, {"password", password}, {"default", "SP%20A"}}, "xml", archiveName,
                    zip);
  }

  std::string Control(const std::string& command, const json& body) {
    // Control commands go to /_sim/ with a JSON body; the reply is "ok" when the simulator accepts
    // them.
    auto res = Client().Post(("/_sim/" + command).c_str(), body.dump(), "application/json");
    return res ? res->body : "<transport error>";
  }

  json Log() {
    // json::parse throws if the reply is not JSON, for example the transport-error marker.
    return json::parse(Get("/_sim/log"));
  }

  fs::path Data() const {
    // The simulator's data folder lies inside the test's temporary folder, so each test starts
    // from nothing.
    return temp_ / "data";
  }
  fs::path Results() const {
    return Data() / "projects" / "DEMO1" / "results";
  }

  // Members are destroyed in reverse order, so sim_ goes before the temporary folder it uses.
  testsupport::TempDir temp_;
  // Zero until StartSim reads the simulator's port.
  int port_ = 0;
  testsupport::SimProcess sim_;
};

TEST_F(ServiceSimTest, LoginRepliesFlagLinesAndQuotedProjectsOrRefuses) {
  // A password with a blank and an ampersand, to check the decoding of %20 and %26.
  StartSim({"--password", "ge heim&1"});
  struct Case {
    std::string query;
    std::string reply;
  } cases[] = {
      // The program URL-encodes the password, blanks as %20.
      {"user=demo&passwd=ge%20heim%261&vnr=1&version=1.0.0.1&time=1700000000",
       "<DoKestrin>\n<DoStarterOnline>\n\"DEMO1\",\"Brantel Demo-Turnier\",\"\"\n"},
      {"user=demo&passwd=ge%20heim&vnr=1&version=1.0.0.1&time=1700000000", "<error>"},
      {"user=Demo&passwd=ge%20heim%261&vnr=1&version=1.0.0.1&time=1700000000", "<error>"},
      {"user=demo", "<error>"},
  };
  // Only the user name in its exact case, together with the fully decoded password, gets the flag
  // lines and the quoted project. The empty third field means there is no schedule yet.
  for (const Case& c : cases) EXPECT_EQ(Get("/ajax/get_projects2.php?" + c.query), c.reply) << c.query;
  EXPECT_EQ(Get("/ajax/get_build.php"), "1");

  // The log shows that the password matched, never the password itself.
  const json log = Log();
  // Four login calls and the build query.
  ASSERT_EQ(log.size(), 5u);
  // The second query field is the password, logged as *** together with whether it matched.
  EXPECT_EQ(log[0]["query"][1], json({{"name", "passwd"}, {"value", "***"}, {"secret", "ok"}}));
  EXPECT_EQ(log[1]["query"][1]["secret"], "wrong");
  // No part of the password appears anywhere in the log.
  EXPECT_EQ(log.dump().find("heim"), std::string::npos);
}

TEST_F(ServiceSimTest, UploadKeepsTheXmlByteForByteAndSetsTheState) {
  StartSim();
  // Before any upload, the state is an empty JSON array.
  EXPECT_EQ(Get("/ajax/get_state.php?project=DEMO1"), "[]");
  const std::string xml = ResultsXml("12_1", 2, 1);
  ASSERT_EQ(Upload(MakeZip(temp_.Path(), {{"DEMO1.xml", xml}})), "ok");

  // The stored file equals the XML inside the archive, byte-order mark and CR LF included.
  EXPECT_EQ(ReadFile(Results() / "12_1.xml"), xml);
  // With one of two competitors still to go, the key reads "L".
  EXPECT_EQ(json::parse(Get("/ajax/get_state.php?project=DEMO1")), json({{"12_1", "L"}}));
  // The project now holds a schedule.
  EXPECT_NE(Get("/ajax/get_projects2.php?user=demo&passwd=velkaro&vnr=1")
                .find("\"DEMO1\",\"Brantel Demo-Turnier\",\"1\""),
            std::string::npos);

  // The request log: fields in the order sent, URL-encoded values decoded only where checked.
  const json upload = Log()[1];
  // Log entry 1, since entry 0 is the state query made before the upload.
  EXPECT_EQ(upload["method"], "POST");
  EXPECT_EQ(upload["path"], "/ajax/set_update.php");
  ASSERT_EQ(upload["fields"].size(), 4u);
  EXPECT_EQ(upload["fields"][0], json({{"name", "project"}, {"value", "DEMO1"}}));
  EXPECT_EQ(upload["fields"][1], json({{"name", "password"}, {"value", "***"}, {"secret", "ok"}}));
  EXPECT_EQ(upload["fields"][2], json({{"name", "default"}, {"value", "SP%20A"}}));
  EXPECT_EQ(upload["fields"][3]["name"], "xml");
  // The client's archive name is logged as sent, backslashes included.
  EXPECT_EQ(upload["fields"][3]["filename"], "C:\\Temp\\velkaro\\upload\\12_1-461234567.zip");
  EXPECT_EQ(upload["fields"][3]["content_type"], "application/zip");
  EXPECT_GT(upload["fields"][3]["size"].get<int>(), 0);
  EXPECT_EQ(upload["reply"], "ok");

  // A newer upload replaces the older one; an eventing phase answers under both of its keys.
  const std::string final = ResultsXml("12_1", 2, 0);
  ASSERT_EQ(Upload(MakeZip(temp_.Path(), {{"DEMO1.xml", final}})), "ok");
  // This document has no competitors and the key 7S_2; it is stored beside 12_1 and leaves that
  // file as it was.
  ASSERT_EQ(Upload(MakeZip(temp_.Path(), {{"DEMO1.xml", ResultsXml("7S_2", 0, 0)}})), "ok");
  EXPECT_EQ(ReadFile(Results() / "12_1.xml"), final);
  // With nobody remaining, 12_1 turns to "R". The eventing phase 7S_2 appears as both 7_2 and
  // 7_2S, each with "S".
  EXPECT_EQ(json::parse(Get("/ajax/get_state.php?project=DEMO1")),
            json({{"12_1", "R"}, {"7_2", "S"}, {"7_2S", "S"}}));
}

TEST_F(ServiceSimTest, BadUploadsAreRefusedWithATextAndStoreNothing) {
  StartSim();
  // A valid archive, refused below only because of the password.
  const std::string good = MakeZip(temp_.Path(), {{"DEMO1.xml", ResultsXml("12_1", 1, 1)}});
  struct Case {
    const char* what;
    std::string zip;
    std::string password;
    std::string archiveName;
    std::string reply;
  } cases[] = {
      {"upload password", good, "uploaD", "12_1-1.zip", "Fehler: Das Upload-Passwort ist falsch."},
      {"not a zip", "PK no zip", "upload", "12_1-1.zip",
       Cp1252("Fehler: Das Archiv ist besch\xC3\xA4"
              "digt.")},
      {"entry with a folder", MakeZip(temp_.Path(), {{"../DEMO1.xml", ResultsXml("12_1", 1, 1)}}), "upload",
       "12_1-1.zip", Cp1252("Fehler: Ung\xC3\xBCltiger Dateiname im Archiv.")},
      {"escaping class", MakeZip(temp_.Path(), {{"DEMO1.xml", ResultsXml("../../../evil", 1, 1)}}), "upload",
       "12_1-1.zip",
       Cp1252("Fehler: Ung\xC3\xBCltiger Pr\xC3\xBC"
              "fungsname \"../../../evil\".")},
      {"escaping archive name", MakeZip(temp_.Path(), {{"DEMO1.xml", ResultsXml("", 1, 1)}}), "upload",
       "/tmp/x/..\\..-1.zip",
       Cp1252("Fehler: Ung\xC3\xBCltiger Pr\xC3\xBC"
              "fungsname \"..\".")},
      {"no xml inside", MakeZip(temp_.Path(), {{"DEMO1.txt", "x"}}), "upload", "12_1-1.zip",
       Cp1252("Fehler: Das Archiv enth\xC3\xA4lt keine XML-Datei.")},
      {"broken xml", MakeZip(temp_.Path(), {{"DEMO1.xml", "<data><TResultsProvider>"}}), "upload",
       "12_1-1.zip", "Fehler: Die XML-Daten sind nicht lesbar."},
  };
  // Every case runs against the same server, so a file stored by any of them would show in the
  // checks after the loop.
  for (const Case& c : cases) EXPECT_EQ(Upload(c.zip, c.password, c.archiveName), c.reply) << c.what;
  // A refused upload does not even create the results folder.
  EXPECT_FALSE(fs::exists(Results()));
  EXPECT_FALSE(fs::exists(temp_ / "evil.xml"));
  // The state stays an empty array.
  EXPECT_EQ(Get("/ajax/get_state.php?project=DEMO1"), "[]");
}

TEST_F(ServiceSimTest, StateObjectAsSetThroughTheControlApi) {
  StartSim();
  EXPECT_EQ(Get("/ajax/get_state.php?project=DEMO1"), "[]");
  // An unknown project also answers with an empty array, not an error.
  EXPECT_EQ(Get("/ajax/get_state.php?project=NONE"), "[]");
  ASSERT_EQ(Control("state", {{"project", "DEMO1"}, {"key", "12_1"}, {"state", "R"}}), "ok");
  ASSERT_EQ(Control("state", {{"project", "DEMO1"}, {"key", "13"}, {"state", "S"}}), "ok");
  EXPECT_EQ(Get("/ajax/get_state.php?project=DEMO1"), "{\"12_1\":\"R\",\"13\":\"S\"}");
  // An empty state removes the key from the object.
  ASSERT_EQ(Control("state", {{"project", "DEMO1"}, {"key", "13"}, {"state", ""}}), "ok");
  EXPECT_EQ(Get("/ajax/get_state.php?project=DEMO1"), "{\"12_1\":\"R\"}");

  // The states survive a restart.
  StopSim();
  StartSim();
  EXPECT_EQ(Get("/ajax/get_state.php?project=DEMO1"), "{\"12_1\":\"R\"}");
}

TEST_F(ServiceSimTest, ScriptedRepliesStatusDelayAndDroppedConnection) {
  StartSim();
  // Status and body, once; the next request is answered normally.
  ASSERT_EQ(Control("script", {{"script", "get_state.php"}, {"status", 500}, {"body", "kaputt"}}), "ok");
  auto res = Client().Get("/ajax/get_state.php?project=DEMO1");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
  EXPECT_EQ(res->body, "kaputt");
  EXPECT_EQ(Get("/ajax/get_state.php?project=DEMO1"), "[]");

  // A reply "OK" with a line break, for the client's strict "ok" rule.
  ASSERT_EQ(Control("script", {{"script", "/ajax/set_update.php"}, {"body", "OK\r\n"}}), "ok");
  // The scripted body reaches the client unchanged, line break included.
  EXPECT_EQ(Upload(MakeZip(temp_.Path(), {{"DEMO1.xml", ResultsXml("12_1", 1, 1)}})), "OK\r\n");

  // A dropped connection: the client sees a transport error and nothing is stored.
  ASSERT_EQ(Control("script", {{"script", "set_update.php"}, {"drop", true}}), "ok");
  auto dropped = Post("/ajax/set_update.php", {{"project", "DEMO1"}, {"password", "upload"}}, "xml",
                      "12_1-1.zip", MakeZip(temp_.Path(), {{"DEMO1.xml", ResultsXml("12_1", 1, 1)}}));
  // There is no result at all, only a transport error.
  EXPECT_FALSE(dropped);
  EXPECT_FALSE(fs::exists(Results()));

  // A stall longer than the client waits; the server still stops at once.
  ASSERT_EQ(Control("script", {{"script", "get_state.php"}, {"delay_ms", 60000}}), "ok");
  httplib::Client impatient = Client();
  // 200000 microseconds, a fifth of a second, far shorter than the scripted delay.
  impatient.set_read_timeout(0, 200000);
  auto stalled = impatient.Get("/ajax/get_state.php?project=DEMO1");
  ASSERT_FALSE(stalled);
  // A read error: the connection was made, but no reply came in time.
  EXPECT_EQ(stalled.error(), httplib::Error::Read);

  const json log = Log();
  ASSERT_EQ(log.size(), 4u);  // the stalled request is still waiting
  // The entries are the 500 reply, the normal state query, the scripted upload and the dropped
  // upload, in that order.
  EXPECT_EQ(log[0]["status"], 500);
  EXPECT_EQ(log[3]["note"], "dropped");

  // Reset forgets the log and every scripted reply.
  ASSERT_EQ(Control("script", {{"script", "get_build.php"}, {"drop", true}}), "ok");
  // After the reset, the scripted drop set just before no longer applies.
  ASSERT_EQ(Control("reset", json::object()), "ok");
  EXPECT_EQ(Get("/ajax/get_build.php"), "1");
  // Only the get_build request remains in the log.
  EXPECT_EQ(Log().size(), 1u);

  // A status of 42 is refused, as is an unknown command.
  EXPECT_NE(Control("script", {{"script", "get_build.php"}, {"status", 42}}), "ok");
  EXPECT_NE(Control("nonsense", json::object()), "ok");
}

TEST_F(ServiceSimTest, PreviewShowsTheLatestUploadEscaped) {
  StartSim();
  // The name is given already escaped in the XML, so its text is <script>Eve & Co and the page
  // must escape it again.
  ASSERT_EQ(
      Upload(MakeZip(temp_.Path(), {{"DEMO1.xml", ResultsXml("12_1", 2, 1, "&lt;script&gt;Eve &amp; Co")}})),
      "ok");
  const std::string index = Get("/");
  EXPECT_NE(index.find("href=\"/preview/DEMO1/12_1\""), std::string::npos);
  const std::string page = Get("/preview/DEMO1/12_1");
  EXPECT_NE(page.find("Ergebnisliste"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;Eve &amp; Co"), std::string::npos);
  // No raw script tag may reach the page.
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_NE(page.find("Anna"), page.find("Ben Adler"));
  auto missing = Client().Get("/preview/DEMO1/..");
  ASSERT_TRUE(missing);
  // A class named .. finds no preview page.
  EXPECT_EQ(missing->status, 404);
}

TEST_F(ServiceSimTest, CompetitionSettingsRoundTripWithDocuments) {
  StartSim();
  const std::string query = "/ajax/get_settings.php?user=demo&database=DEMO1&class=12S&abt=2";
  const json fresh = json::parse(Get(query));
  // Before any setting, the start time is the number 0 and the team flag is the string "0".
  EXPECT_EQ(fresh["starttime"], 0);
  EXPECT_EQ(fresh["team"], "0");
  // An unknown user gets the plain "<error>" reply.
  EXPECT_EQ(Get("/ajax/get_settings.php?user=nobody&database=DEMO1&class=12&abt="), "<error>");

  const std::vector<std::pair<std::string, std::string>> base = {
      {"user", "demo"}, {"passwd", "velkaro"}, {"database", "DEMO1"}, {"class", "12S"}, {"abt", "2"}};
  // Base fields come first, then the extra ones in the given order.
  auto with = [&](std::vector<std::pair<std::string, std::string>> extra) {
    auto fields = base;
    fields.insert(fields.end(), extra.begin(), extra.end());
    return fields;
  };
  // The PDF travels inside a zip, posted as the pdf file part named ~PDF.zip.
  const std::string pdf = MakeZip(temp_.Path(), {{"Startliste 12.pdf", "%PDF-1.4"}});
  EXPECT_EQ(PostText("/ajax/set_settings.php",
                     with({{"currency", "CHF"},
                           {"results", "r1"},
                           {"colnames", "Fehler"},
                           {"team", "1"},
                           {"starttime", "1893481200"},
                           {"PDF_start_filename", "Startliste 12.pdf"}}),
                     "pdf", "~PDF.zip", pdf),
            "ok");
  json stored = json::parse(Get(query));
  EXPECT_EQ(stored["currency"], "CHF");
  EXPECT_EQ(stored["results"], "r1");
  EXPECT_EQ(stored["colnames"], "Fehler");
  EXPECT_EQ(stored["team"], "1");
  EXPECT_EQ(stored["starttime"], 1893481200);
  EXPECT_EQ(stored["pdf_start"], "Startliste 12.pdf");
  // Stored under the class and division joined by an underscore, so 12S and 2 give 12S_2.
  EXPECT_EQ(ReadFile(Data() / "projects" / "DEMO1" / "documents" / "12S_2" / "Startliste 12.pdf"),
            "%PDF-1.4");

  // pdf_startdel clears the stored document name.
  EXPECT_EQ(PostText("/ajax/set_settings.php", with({{"pdf_startdel", "1"}})), "ok");
  EXPECT_EQ(json::parse(Get(query))["pdf_start"], "");

  // Refused, and nothing changed: wrong password, a flag that is no flag, a document name with a folder.
  auto refusedFields = base;
  // Index 1 is the passwd field of base.
  refusedFields[1].second = "falsch";
  EXPECT_EQ(PostText("/ajax/set_settings.php", refusedFields), "Fehler: Benutzername oder Passwort falsch.");
  // The currency is refused together with the bad team flag, so it is still CHF below.
  EXPECT_NE(PostText("/ajax/set_settings.php", with({{"currency", "USD"}, {"team", "ja"}})), "ok");
  EXPECT_NE(PostText("/ajax/set_settings.php", with({{"link1_filename", "..\\boot.ini"}})), "ok");
  EXPECT_EQ(json::parse(Get(query))["currency"], "CHF");

  // A competition closed on the web ignores further uploads.
  EXPECT_EQ(PostText("/ajax/set_settings.php", with({{"finished", "1"}})), "ok");
  // Once the competition is finished, the upload is still answered with ok, but no results file is
  // written.
  ASSERT_EQ(Upload(MakeZip(temp_.Path(), {{"DEMO1.xml", ResultsXml("12S_2", 1, 1)}})), "ok");
  EXPECT_FALSE(fs::exists(Results() / "12S_2.xml"));
}

TEST_F(ServiceSimTest, OnlineEntriesNeedTheAccessToken) {
  StartSim();
  // The demo project starts with two waiting entries, and an unknown project answers -1.
  EXPECT_EQ(Get("/get_smo_waiting.php?vnr=1&db=DEMO1"), "2");
  EXPECT_EQ(Get("/get_smo_waiting.php?vnr=1&db=NONE"), "-1");
  const json details = json::parse(Get("/get_smo_details.php?vnr=1&db=DEMO1&hash=1"));
  ASSERT_EQ(details.size(), 2u);
  EXPECT_EQ(json::parse(Get("/get_smo_classes.php?vnr=1&db=DEMO1")).size(), 2u);

  const std::string token = "0123456789abcdef0123456789abcdef01234567";
  const std::string decline =
      "/set_smo_execute.php?vnr=1&db=DEMO1&applied=N&state=Y&class=3&division=&id_rider=10234567&cnr=0123&"
      "hash=";
  // A wrong hash is refused, and the waiting count stays at two.
  EXPECT_EQ(Get(decline + "wrong"), "Fehler: Zugriff verweigert.");
  EXPECT_EQ(Get("/get_smo_waiting.php?vnr=1&db=DEMO1"), "2");
  EXPECT_EQ(Get(decline + token), "ok");
  EXPECT_EQ(Get("/get_smo_waiting.php?vnr=1&db=DEMO1"), "1");
  // The same entry cannot be declined twice.
  EXPECT_EQ(Get(decline + token), "Fehler: Anfrage nicht gefunden.");

  const std::string document = MakeZip(temp_.Path(), {{"DEMO1.json", "{ \"event\" : \"1\"}\r\n"}});
  EXPECT_EQ(PostText("/set_smo_database.php", {{"project", "DEMO1"}, {"hash", "x"}, {"vnr", "1"}}, "json",
                     "~SMO_DATABASE.zip", document),
            "Fehler: Zugriff verweigert.");
  EXPECT_EQ(PostText("/set_smo_database.php", {{"project", "DEMO1"}, {"hash", token}, {"vnr", "1"}}, "json",
                     "~SMO_DATABASE.zip", document),
            "ok");
  // The JSON is stored as entries_database.json byte for byte, CR LF included.
  EXPECT_EQ(ReadFile(Data() / "projects" / "DEMO1" / "entries_database.json"), "{ \"event\" : \"1\"}\r\n");
  // The token itself never appears in the log.
  EXPECT_EQ(Log().dump().find(token), std::string::npos);
}

TEST_F(ServiceSimTest, MasterListIsStored) {
  StartSim();
  const std::string list = "{ \"event\" : \"1\", \"database\" : \"DEMO1\", \"riders\" : []}\r\n";
  const std::string zip = MakeZip(temp_.Path(), {{"DEMO1.json", list}});
  EXPECT_EQ(PostText("/ajax/upd_masterlist.php", {{"project", "DEMO1"}, {"password", "nope"}}, "json",
                     "~MASTERLIST_UPDATE.zip", zip),
            "Fehler: Das Upload-Passwort ist falsch.");
  EXPECT_EQ(PostText("/ajax/upd_masterlist.php", {{"project", "DEMO1"}, {"password", "upload"}}, "json",
                     "~MASTERLIST_UPDATE.zip", zip),
            "ok");
  // Stored byte for byte as masterlist.json.
  EXPECT_EQ(ReadFile(Data() / "projects" / "DEMO1" / "masterlist.json"), list);
}

TEST(ServiceSimDataTest, BrokenProjectFileStopsTheStartAndStaysAsItWas) {
  testsupport::TempDir temp;
  { service_sim::SimService seeded(temp.Path(), {}); }
  // The first service ended with its block, before its project file is overwritten.
  std::ofstream(temp / "projects.json", std::ios::trunc) << "{ broken";
  // The start throws on the broken file instead of writing a fresh one over it.
  EXPECT_THROW(service_sim::SimService(temp.Path(), {}), std::runtime_error);
  EXPECT_EQ(ReadFile(temp / "projects.json"), "{ broken");
}

}  // namespace
