// A flaky service: every script the web-service client calls, and the update download, answers garbage
// (bytes that are no text, half JSON, a proxy's HTML page, a megabyte of nothing, JSON of the wrong
// shape), and an upload stalls. Nothing throws, nothing shown to the operator claims a success, nothing
// is replaced, and the next ordinary reply is taken.

#include <gtest/gtest.h>
#include <httplib.h>

#include <zip.h>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "service/competition_settings.h"
#include "service/http_client.h"
#include "service/login.h"
#include "service/master_list.h"
#include "service/release_notes.h"
#include "service/self_update.h"
#include "service/server_state.h"
#include "service/upload_job.h"
#include "service/upload_queue.h"
#include "service/upload_worker.h"
#include "support/recording_host.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "update_test_key.h"

namespace service {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct Garbage {
  const char* what;
  std::string body;
};

std::vector<Garbage> GarbageReplies() {
  return {
      {"bytes that are no text", std::string("\x00\xFF\xFE\x01garbage\x7F", 12)},
      {"half JSON", "{\"12_1\": [\"R\", {\"x\":"},
      {"a proxy's error page", "<html><body><h1>502 Bad Gateway</h1></body></html>"},
      {"a megabyte of nothing", std::string(1 << 20, 'x')},
      {"JSON of the wrong shape", "{\"12_1\": 5, \"13\": {\"a\": null}, \"x\": [1, 2]}"},
  };
}

class QuietView : public UploadView {
 public:
  std::string StatusCaption() const override { return kStatusBusyCaption; }
  void SetStatusCaption(const std::string&) override {}
  void SetSentBytesCaption(const std::string&) override {}
  void RepaintLog() override {}
};

class FaultRepliesTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "the simulator is started the POSIX way";
#else
    ASSERT_EQ(sim_.Start(fs::path(BRANTEL_BIN_DIR) / "velkaro-sim", temp_ / "sim", temp_.Path()), "");
    access_ = {AdminBase(), "1.0.0.4", [] { return NewHttpClient({"1.0.0.4", "", 0}); }, {}};
    fs::create_directories(temp_ / "program");
#endif
  }

  std::string AdminBase() const {
    return "127.0.0.1:" + std::to_string(sim_.Port()) + "/ajax";
  }

  void Script(const json& script) {
    httplib::Client client("127.0.0.1", sim_.Port());
    const auto reply = client.Post("/_sim/script", script.dump(), "application/json");
    ASSERT_TRUE(reply && reply->body == "ok") << script.dump();
  }

  LoginInput Login() const {
    return {"demo", "velkaro", "312405017", "", 0};
  }

  testsupport::TempDir temp_;
  testsupport::SimProcess sim_;
  testsupport::RecordingHost host_;
  ServiceAccess access_;
};

// The simulator takes a scripted body as a JSON string: bytes above 0x7F travel as their UTF-8 form,
// which is no less garbage to the program.
json Body(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      text += c;
    } else {
      text += static_cast<char>(0xC0 | (b >> 6));
      text += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return text;
}

TEST_F(FaultRepliesTest, LoginBuildAndProjectsGarbage) {
  for (const Garbage& garbage : GarbageReplies()) {
    SCOPED_TRACE(garbage.what);
    host_.ClearRecords();
    // A garbled build number shows no update banner; the projects still come.
    Script({{"script", "get_build.php"}, {"body", Body(garbage.body)}});
    LoginOutcome outcome;
    ASSERT_NO_THROW(outcome = RequestLogin(access_, Login(), host_, temp_ / "program"));
    EXPECT_FALSE(outcome.updateBanner);
    EXPECT_EQ(outcome.status, LoginStatus::Listed);
    ASSERT_FALSE(outcome.reply.projects.empty());
    EXPECT_EQ(outcome.reply.projects.front().id, "DEMO1");

    // A garbled project list is never taken for a refusal, and is shown when it is a page.
    Script({{"script", "get_projects2.php"}, {"body", Body(garbage.body)}});
    ASSERT_NO_THROW(outcome = RequestLogin(access_, Login(), host_, temp_ / "program"));
    EXPECT_NE(outcome.status, LoginStatus::Refused);
    EXPECT_NE(outcome.status, LoginStatus::TransportFailed);
    if (garbage.body.find("<html") != std::string::npos) {
      ASSERT_FALSE(host_.Messages().empty());
      EXPECT_EQ(host_.Messages().front(), garbage.body);
    }
  }
  // The next ordinary reply logs in as ever.
  host_.ClearRecords();
  const LoginOutcome outcome = RequestLogin(access_, Login(), host_, temp_ / "program");
  EXPECT_EQ(outcome.status, LoginStatus::Listed);
  EXPECT_TRUE(host_.Messages().empty());
}

TEST_F(FaultRepliesTest, ServerStateGarbageKeepsTheLists) {
  const std::vector<std::string> keys = {"12/1", "13"};
  for (const Garbage& garbage : GarbageReplies()) {
    SCOPED_TRACE(garbage.what);
    toris::StateLists lists;
    lists.r = {"12/1"};
    lists.s = {"13"};
    Script({{"script", "get_state.php"}, {"body", Body(garbage.body)}});
    const std::optional<std::string> reply = FetchServerState(access_, "DEMO1");
    ASSERT_TRUE(reply.has_value());
    ASSERT_NO_THROW(ApplyServerState(reply, keys, lists));
    if (garbage.body.front() != '{' || garbage.body.back() != '}') {
      // No JSON at all: the marks stay as they were.
      EXPECT_EQ(lists.r, std::vector<std::string>{"12/1"});
      EXPECT_EQ(lists.s, std::vector<std::string>{"13"});
    } else {
      // JSON with values that are no state letters: no key is in any list.
      EXPECT_TRUE(lists.r.empty() && lists.l.empty() && lists.v.empty() && lists.s.empty());
    }
  }
}

TEST_F(FaultRepliesTest, SettingsAndReleaseNotesGarbage) {
  const SettingsService settings{AdminBase(), "1.0.0.4", access_.newClient};
  const SettingsTarget target{"demo", "velkaro", "DEMO1", "7", ""};
  for (const Garbage& garbage : GarbageReplies()) {
    SCOPED_TRACE(garbage.what);
    host_.ClearRecords();
    Script({{"script", "get_settings.php"}, {"body", Body(garbage.body)}});
    std::optional<LoadedSettings> loaded;
    ASSERT_NO_THROW(loaded = LoadCompetitionSettings(settings, target, SettingsValues{}, host_));
    if (garbage.body.front() != '{' || garbage.body.back() != '}') {
      EXPECT_FALSE(loaded.has_value());
      EXPECT_EQ(host_.Messages().size(), 1u);
    }

    Script({{"script", "get_version.php"}, {"body", Body(garbage.body)}});
    std::optional<std::string> notes;
    ASSERT_NO_THROW(notes = RequestReleaseNotes(access_));
    ASSERT_TRUE(notes.has_value());
    EXPECT_NO_THROW(ReleaseNoteRows(*notes));
  }
}

// The save of the web settings: garbage, a proxy's page with status 500 and a connection dropped
// mid-reply are never taken for "ok"; the service keeps its settings, the document archive is gone, and
// the next ordinary reply saves.
TEST_F(FaultRepliesTest, SettingsSaveGarbageIsNeverASave) {
  const SettingsService settings{AdminBase(), "1.0.0.4", access_.newClient};
  const SettingsTarget target{"demo", "velkaro", "DEMO1", "7", ""};
  const std::optional<LoadedSettings> loaded =
      LoadCompetitionSettings(settings, target, SettingsValues{}, host_);
  ASSERT_TRUE(loaded.has_value());
  SettingsValues changed = loaded->values;
  changed.currency = "CHF";
  std::array<DocumentChoice, kDocumentSlotCount> documents;
  const fs::path plan = temp_ / "plan.pdf";
  std::ofstream(plan, std::ios::binary) << "%PDF-1.4 plan";
  documents[6].text = plan.string();
  const fs::path program = temp_ / "program";
  auto save = [&] {
    return SaveCompetitionSettings(settings, target, loaded->snapshot, changed, documents, program, host_);
  };
  auto storedCurrency = [&] {
    testsupport::RecordingHost quiet;
    const std::optional<LoadedSettings> now =
        LoadCompetitionSettings(settings, target, SettingsValues{}, quiet);
    return now ? now->values.currency : std::string("(nicht lesbar)");
  };
  const std::string red = "<FONT COLOR=\"#ff0000\">";

  for (const Garbage& garbage : GarbageReplies()) {
    SCOPED_TRACE(garbage.what);
    host_.ClearRecords();
    Script({{"script", "set_settings.php"}, {"body", Body(garbage.body)}});
    SaveOutcome outcome = SaveOutcome::Saved;
    ASSERT_NO_THROW(outcome = save());
    EXPECT_EQ(outcome, SaveOutcome::Refused);
    EXPECT_EQ(host_.Messages(), std::vector<std::string>{garbage.body});
    EXPECT_EQ(host_.Log(), std::vector<std::string>{red + garbage.body + "</FONT>"});
    EXPECT_TRUE(fs::is_empty(program));
    EXPECT_EQ(storedCurrency(), "EUR");
  }

  host_.ClearRecords();
  Script({{"script", "set_settings.php"}, {"status", 500}, {"body", GarbageReplies()[2].body}});
  EXPECT_EQ(save(), SaveOutcome::Refused);
  EXPECT_EQ(host_.Messages(), std::vector<std::string>{GarbageReplies()[2].body});

  host_.ClearRecords();
  Script({{"script", "set_settings.php"}, {"drop", true}});
  EXPECT_EQ(save(), SaveOutcome::TransportFailed);
  EXPECT_TRUE(host_.Messages().empty());
  ASSERT_EQ(host_.Log().size(), 1u);
  // curl's own detail follows in brackets.
  const std::string cut = red +
                          "Fehler: Die Verbindung zum Server wurde w\xE4hrend der \xDC"
                          "bertragung unterbrochen (";
  EXPECT_EQ(host_.Log()[0].rfind(cut, 0), 0u) << host_.Log()[0];
  EXPECT_TRUE(fs::is_empty(program));
  EXPECT_EQ(storedCurrency(), "EUR");

  // The service answers as it should: saved, silently, with the document.
  host_.ClearRecords();
  EXPECT_EQ(save(), SaveOutcome::Saved);
  EXPECT_TRUE(host_.Messages().empty());
  EXPECT_TRUE(host_.Log().empty());
  EXPECT_TRUE(fs::is_empty(program));
  EXPECT_EQ(storedCurrency(), "CHF");
}

TEST_F(FaultRepliesTest, MasterListGarbageIsARefusalShownOnce) {
  MasterListUploadContext context;
  context.host = &host_;
  context.access = access_;
  context.uploadPassword = "upload";
  context.cacheFolder = temp_ / "cache";
  context.currentVnr = "312405017";
  context.projectId = "DEMO1";
  fs::create_directories(context.cacheFolder);
  for (const Garbage& garbage : GarbageReplies()) {
    SCOPED_TRACE(garbage.what);
    host_.ClearRecords();
    Script({{"script", "upd_masterlist.php"}, {"body", Body(garbage.body)}});
    MasterListOutcome outcome = MasterListOutcome::Uploaded;
    ASSERT_NO_THROW(outcome = SendMasterList(MasterListDocument{true, "[]", {}}, context));
    EXPECT_EQ(outcome, MasterListOutcome::Refused);
    ASSERT_EQ(host_.Messages().size(), 1u);
    EXPECT_EQ(host_.Messages()[0], garbage.body);
    EXPECT_TRUE(fs::is_empty(context.cacheFolder));
  }
}

TEST_F(FaultRepliesTest, ServiceUnreachableIsSilentOrShownOnceAndChangesNothing) {
  sim_.Stop();
  host_.ClearRecords();
  // The login ends silently, as the window was.
  EXPECT_EQ(RequestLogin(access_, Login(), host_, temp_ / "program").status, LoginStatus::TransportFailed);
  EXPECT_TRUE(host_.Messages().empty());
  // The state lists keep their marks.
  toris::StateLists lists;
  lists.r = {"12/1"};
  ApplyServerState(FetchServerState(access_, "DEMO1"), {"12/1"}, lists);
  EXPECT_EQ(lists.r, std::vector<std::string>{"12/1"});
  // The settings dialog says so once; the release notes are simply missing.
  const SettingsService settings{AdminBase(), "1.0.0.4", access_.newClient};
  EXPECT_FALSE(
      LoadCompetitionSettings(settings, {"demo", "velkaro", "DEMO1", "7", ""}, SettingsValues{}, host_));
  EXPECT_EQ(host_.Messages().size(), 1u);
  EXPECT_FALSE(RequestReleaseNotes(access_).has_value());
}

// The upload worker against a garbled, a stalled and an ordinary reply, one job each. The design sets
// no time-out on uploads, so a stall of a living service is waited out: scripted at 2 s per job here
// instead of 30 s, with the user-interface thread running meanwhile and a job queued during the stall sent in
// the same pass.
class FaultUploadTest : public FaultRepliesTest {
 protected:
  void SetUp() override {
    FaultRepliesTest::SetUp();
    if (IsSkipped()) return;
    host_.SimulateUiLoop(true);
    upload_ = temp_ / "cache" / "upload";
    fs::create_directories(upload_);
    worker_ = std::make_unique<WorkerThread>([this](const std::atomic<bool>& terminate) {
      UploadWorkerContext context;
      context.host = &host_;
      context.view = &view_;
      context.uploadFolder = upload_;
      context.uploadPassword = "upload";
      context.newClient = access_.newClient;
      context.sentBytes = &sentBytes_;
      context.terminate = &terminate;
      ProcessUploadJobs(context);
    });
  }
  void TearDown() override {
    if (worker_) worker_->WaitFor();
  }

  void QueueJob(const std::string& code) {
    const fs::path archive = temp_ / "program" / "~MARBECK_UPDATE_0.zip";
    {
      std::ofstream out(archive, std::ios::binary);
      out << "PK\x05\x06" << std::string(18, '\0');  // an empty archive
    }
    UploadJobData job;
    job.archive = archive;
    job.code = code;
    job.database = "DEMO1";
    job.rv = "PKT";
    WriteUploadJob(job, {temp_ / "cache", upload_, AdminBase()}, host_, {}, base::Now() + ++jobs_ / 86400.0);
  }

  // The window's loop until the worker has ended.
  void RunUntilSent(const std::function<void()>& meanwhile = {}) {
    if (!worker_->IsActive()) worker_->Start();
    bool once = false;
    while (worker_->IsActive()) {
      host_.RunPosted();
      if (meanwhile && !once) {
        meanwhile();
        once = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    worker_->WaitFor();
    host_.RunPosted();
  }

  fs::path upload_;
  QuietView view_;
  SentBytes sentBytes_;
  std::unique_ptr<WorkerThread> worker_;
  int jobs_ = 0;
};

TEST_F(FaultUploadTest, GarbledReplyIsAnErrorShownOnce) {
  for (const Garbage& garbage : GarbageReplies()) {
    SCOPED_TRACE(garbage.what);
    host_.ClearRecords();
    Script({{"script", "set_update.php"}, {"body", Body(garbage.body)}});
    QueueJob("7");
    RunUntilSent();
    ASSERT_EQ(host_.Messages().size(), 1u);
    // The service's reply comes back in the program's code page: the bytes as scripted.
    EXPECT_EQ(host_.Messages().front(), garbage.body);
    for (const std::string& line : host_.Log()) EXPECT_EQ(line.find("OK!"), std::string::npos) << line;
    EXPECT_EQ(std::distance(fs::directory_iterator(upload_), fs::directory_iterator()), 0);
  }
}

TEST_F(FaultUploadTest, StalledUploadIsWaitedOutWhileTheWindowRuns) {
  Script({{"script", "set_update.php"}, {"delay_ms", 2000}, {"body", "ok"}, {"times", 2}});
  QueueJob("7");
  const auto started = std::chrono::steady_clock::now();
  std::size_t postsWhileStalled = 0;
  RunUntilSent([&] {
    // The window meanwhile: another export queues its job, the counter shows it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QueueJob("8");
    postsWhileStalled = host_.RunPosted();
    UploadWatcher watcher;
    toris::CompetitionGrid grid;
    EXPECT_EQ(watcher.Tick(upload_, grid, kStatusBusyCaption, [] {}).counterText, "(1/1)");
  });
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(3900));
  (void)postsWhileStalled;
  EXPECT_TRUE(host_.Messages().empty());
  const std::vector<std::string> log = host_.Log();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) { return line.find("OK!") != std::string::npos; }),
            2);
}

// The update download against garbage: a body that is no archive (with the published signature), a
// proxy's page with status 404, a transfer cut off after its announced length, a garbled or missing
// signature. The program folder stays exactly as it was (no half download, no moved program file), the
// operator is told once or, for a broken transfer, nothing; the next proper download installs.
class FaultUpdateTest : public FaultRepliesTest {
 protected:
  void SetUp() override {
    FaultRepliesTest::SetUp();
    if (IsSkipped()) return;
    Write(temp_ / "program" / "Strelio", "old program");
    Write(temp_ / "program" / "proxy.txt", "proxy\n8080\n");
    archive_ = StoredZip("Strelio", "new program");
    Write(temp_ / "sim" / "download" / "Strelio.zip", archive_);
    Write(temp_ / "sim" / "download" / "Strelio.zip.sig", key_.Sign(archive_));
  }

  static void Write(const fs::path& path, const std::string& data) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << data;
  }

  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  // A zip archive with one stored entry.
  std::string StoredZip(const std::string& name, const std::string& data) {
    const fs::path file = temp_ / "made.zip";
    int error = 0;
    zip_t* zip = zip_open(file.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (zip == nullptr) throw std::runtime_error("zip_open");
    zip_source_t* source = zip_source_buffer(zip, data.data(), data.size(), 0);
    if (source == nullptr || zip_file_add(zip, name.c_str(), source, 0) < 0 || zip_close(zip) != 0)
      throw std::runtime_error("zip " + name);
    const std::string bytes = Read(file);
    fs::remove(file);
    return bytes;
  }

  // Every file of the program folder with its content.
  std::string ProgramFolder() const {
    std::string out;
    for (const auto& entry : fs::recursive_directory_iterator(temp_ / "program"))
      out += fs::relative(entry.path(), temp_ / "program").generic_string() + "=" + Read(entry.path()) + "\n";
    return out;
  }

  UpdateOutcome Download() {
    UpdateEnvironment environment;
    environment.programFile = temp_ / "program" / "Strelio";
    environment.downloadUrl = UpdateDownloadUrl(AdminBase());
    environment.trustedKeys = {key_.Public()};
    environment.newClient = [] { return NewHttpClient({"1.0.0.4", "", 0}); };
    environment.startProgram = [this](const fs::path& file) { started_.push_back(Read(file)); };
    environment.endProgram = [this] { ++ended_; };
    return DownloadUpdate(environment, host_);
  }

  testsupport::TestUpdateKey key_;
  std::string archive_;
  std::vector<std::string> started_;
  int ended_ = 0;
};

TEST_F(FaultUpdateTest, GarbageDownloadsChangeNothing) {
  const std::string before = ProgramFolder();
  const std::string page = GarbageReplies()[2].body;
  struct Case {
    std::string what;
    json script;
    UpdateOutcome outcome;
    std::vector<std::string> messages;
  };
  std::vector<Case> cases;
  for (const Garbage& garbage : GarbageReplies())
    cases.push_back({std::string("archive: ") + garbage.what,
                     {{"script", "Strelio.zip"}, {"body", Body(garbage.body)}},
                     UpdateOutcome::Refused,
                     {SignatureRefusedMessage()}});
  cases.push_back({"archive: an error page with status 404",
                   {{"script", "Strelio.zip"}, {"status", 404}, {"body", page}},
                   UpdateOutcome::Refused,
                   {SignatureRefusedMessage()}});
  cases.push_back({"archive: connection closed before the announced length",
                   {{"script", "Strelio.zip"}, {"drop", true}},
                   UpdateOutcome::TransportFailed,
                   {}});
  cases.push_back({"signature: an error page",
                   {{"script", "Strelio.zip.sig"}, {"body", page}},
                   UpdateOutcome::Refused,
                   {SignatureRefusedMessage()}});
  cases.push_back({"signature: connection closed before the announced length",
                   {{"script", "Strelio.zip.sig"}, {"drop", true}},
                   UpdateOutcome::Refused,
                   {SignatureRefusedMessage()}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_.ClearRecords();
    Script(c.script);
    UpdateOutcome outcome = UpdateOutcome::Started;
    ASSERT_NO_THROW(outcome = Download());
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(host_.Messages(), c.messages);
    EXPECT_EQ(ProgramFolder(), before);
    EXPECT_TRUE(started_.empty());
    EXPECT_EQ(ended_, 0);
  }

  // The service serves the release as it should: installed, the old program beside it.
  host_.ClearRecords();
  EXPECT_EQ(Download(), UpdateOutcome::Started);
  EXPECT_TRUE(host_.Messages().empty());
  EXPECT_EQ(started_, std::vector<std::string>{"new program"});
  EXPECT_EQ(Read(temp_ / "program" / "Strelio_updated"), "old program");
  EXPECT_EQ(Read(temp_ / "program" / "update.zip"), archive_);
}

}  // namespace
}  // namespace service
