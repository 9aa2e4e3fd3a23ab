// The road of one result: a demo show is exported, packaged and queued; the real worker sends the job
// over the real HTTP client to the local velkaro simulator, which stores the document and reports the
// competition's state, which colours the grid. The test thread plays the user-interface thread.

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "demo_show/demo_show.h"
#include "service/sent_bytes.h"
#include "service/upload_queue.h"
#include "service/upload_worker.h"
#include "shell/export_packaging.h"
#include "shell/service_glue.h"
#include "support/recording_host.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "toris/table_cache.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class NoView : public service::UploadView {
 public:
  std::string StatusCaption() const override { return service::kStatusBusyCaption; }
  void SetStatusCaption(const std::string&) override {}
  void SetSentBytesCaption(const std::string&) override {}
  void RepaintLog() override {}
};

constexpr char kVnr[] = "312405017";

class UploadEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "the simulator is started the POSIX way";
#else
    demo_show::Options options;
    options.outDir = temp_ / "show";
    options.vnr = kVnr;
    const demo_show::GeneratedShow show = demo_show::Generate(options);
    toris::CacheConfig cache;
    cache.cacheFolder = temp_ / "tables";
    cache.forceCopy = true;
    cache.vnr = kVnr;
    cache.mode = toris::DataSourceMode::Folder;
    cache.torisDataFolder = show.dataFolder.string();
    fs::create_directories(cache.cacheFolder);
    ASSERT_TRUE(toris::RefreshCache(cache, host_));
    toris::GridOptions gridOptions;
    gridOptions.cacheFolder = cache.cacheFolder;
    gridOptions.vnr = kVnr;
    grid_ = toris::FillCompetitionGrid(gridOptions).grid;
    fs::create_directories(temp_ / "program");
    StartSim();

    state_.UserName = "demo";
    state_.Password = "velkaro";
    state_.CurrentVnr = kVnr;
    service_.access = {AdminBase(), "1.0.0.4",
                       [] {
                         return service::NewHttpClient({"1.0.0.4", "", 0});
                       },
                       [this](std::int64_t bytes) { sentBytes_.Add(bytes); }};
    service_.host = &host_;
    service_.programFolder = temp_ / "program";

    worker_ = std::make_unique<service::WorkerThread>([this](const std::atomic<bool>& terminate) {
      service::UploadWorkerContext context;
      context.host = &host_;
      context.view = &view_;
      context.uploadFolder = UploadFolder();
      context.uploadPassword = "upload";
      context.newClient = service_.access.newClient;
      context.sentBytes = &sentBytes_;
      context.refreshServerState = WorkerServerStateRefresh(state_, grid_, service_);
      context.terminate = &terminate;
      service::ProcessUploadJobs(context);
    });

    PackagingContext packaging;
    packaging.state = &state_;
    packaging.grid = &grid_;
    packaging.host = &host_;
    packaging.programFolder = temp_ / "program";
    packaging.jobPlace = {temp_ / "cache", UploadFolder(), AdminBase()};
    packaging.jobHooks.startWorker = [this] { ++workerStartsAsked_; };
    exportContext_.cacheFolder = temp_ / "tables";
    exportContext_.currentVnr = kVnr;
    exportContext_.programVersion = "1.0.0.4";
    exportContext_.host = &host_;
    WireExportPackaging(exportContext_, packaging);
    host_.SimulateUiLoop(true);
#endif
  }

  void TearDown() override {
    if (worker_) worker_->WaitFor();
    StopSim();
  }

  void StartSim() {
    const std::string problem =
        sim_.Start(fs::path(BRANTEL_BIN_DIR) / "velkaro-sim", temp_ / "sim", temp_.Path());
    ASSERT_EQ(problem, "");
    port_ = sim_.Port();
  }

  void StopSim() {
    sim_.Stop();
  }

  std::string AdminBase() const {
    return "127.0.0.1:" + std::to_string(port_) + "/ajax";
  }
  fs::path UploadFolder() const {
    return temp_ / "cache" / "upload";
  }

  std::string Control(const std::string& command, const json& body) {
    httplib::Client client("127.0.0.1", port_);
    auto res = client.Post(("/_sim/" + command).c_str(), body.dump(), "application/json");
    return res ? res->body : "<transport error>";
  }
  json SimGet(const std::string& target) {
    httplib::Client client("127.0.0.1", port_);
    auto res = client.Get(target.c_str());
    return res ? json::parse(res->body) : json();
  }
  // The set_update requests the simulator saw.
  std::vector<json> Uploads() {
    std::vector<json> uploads;
    for (const json& entry : SimGet("/_sim/log"))
      if (entry["path"] == "/ajax/set_update.php") uploads.push_back(entry);
    return uploads;
  }

  void LogIn() {
    LoginView view;
    Btn_ConnectClick(state_, view, grid_, service_);
    ASSERT_EQ(view.connectTag, 1);
    ASSERT_EQ(state_.ProjectId, "DEMO1");
  }

  // One export as the grid's upload button makes it; returns the bytes SaveToFile gives.
  std::string Export(const std::string& number, const std::string& section) {
    results::ExportRun run = results::ExportCompetition(exportContext_, number, section, false, false);
    const fs::path reference = temp_ / "reference.xml";
    run.document->SaveToFile(reference);
    remains_ = run.document->remains;
    total_ = run.document->total;
    return ReadFile(reference);
  }

  // Starts the worker as the job writer asked, and plays the user-interface loop until it has ended.
  void SendQueued() {
    if (!worker_->IsActive()) worker_->Start();
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (worker_->IsActive() && std::chrono::steady_clock::now() < limit) {
      host_.RunPosted();
      std::this_thread::sleep_for(1ms);
    }
    worker_->WaitFor();
    host_.RunPosted();
  }

  std::string WatcherCounter() {
    const service::WatcherTick tick = watcher_.Tick(UploadFolder(), grid_, service::kStatusCaption, [] {});
    return tick.counterVisible ? tick.counterText : "(hidden)";
  }

  std::vector<fs::path> QueueFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(UploadFolder()))
      if (entry.path().extension() != ".dat") files.push_back(entry.path());
    return files;
  }

  testsupport::TempDir temp_;
  testsupport::RecordingHost host_;
  MainState state_;
  toris::CompetitionGrid grid_;
  ServiceContext service_;
  service::SentBytes sentBytes_;
  NoView view_;
  service::UploadWatcher watcher_;
  std::unique_ptr<service::WorkerThread> worker_;
  results::ExportContext exportContext_;
  int workerStartsAsked_ = 0;
  int remains_ = 0, total_ = 0;
  int port_ = 0;
  testsupport::SimProcess sim_;
};

TEST_F(UploadEndToEndTest, OneResultTravelsToTheServiceAndBackIntoTheGrid) {
  LogIn();
  EXPECT_TRUE(state_.FeatureKestrin && state_.FeatureOnlineEntries);  // the demo project's flags
  const std::string xml = Export("7", "");
  EXPECT_EQ(workerStartsAsked_, 1);
  EXPECT_EQ(WatcherCounter(), "(1/-)");
  EXPECT_FALSE(fs::exists(temp_ / "program" / "DEMO1.xml"));
  host_.ClearRecords();

  SendQueued();
  EXPECT_EQ(WatcherCounter(), "(hidden)");
  EXPECT_TRUE(QueueFiles().empty());
  EXPECT_TRUE(host_.Messages().empty());
  EXPECT_EQ(ReadFile(temp_ / "sim" / "projects" / "DEMO1" / "results" / "7.xml"), xml);

  const std::vector<json> uploads = Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  const json& fields = uploads[0]["fields"];
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0]["name"], "project");
  EXPECT_EQ(fields[0]["value"], "DEMO1");
  EXPECT_EQ(fields[1]["name"], "password");
  EXPECT_EQ(fields[1]["secret"], "ok");
  EXPECT_EQ(fields[2]["name"], "default");
  EXPECT_EQ(fields[2]["value"], "PKT");
  EXPECT_EQ(fields[3]["name"], "xml");
  EXPECT_EQ(fields[3]["content_type"], "application/zip");
  EXPECT_EQ(uploads[0]["user_agent"], "Mozilla/3.0 (compatible; Indy Library)");

  const std::string counts =
      total_ < 1 ? "" : " (" + std::to_string(remains_) + "/" + std::to_string(total_) + ")";
  EXPECT_EQ(host_.Log(),
            (Lines{"Starte Upload von Pr\xFC"
                   "fung <FONT COLOR=\"#0000ff\"><B>7</B></FONT>",
                   "Prf. <B>7</B>" + counts + " hochgeladen ... <FONT COLOR=\"#009900\"><B>OK!</B></FONT>"}));

  // The service's state for 7 is back in the lists and the row's colour.
  const json states = SimGet("/ajax/get_state.php?project=DEMO1");
  ASSERT_TRUE(states.is_object() && states.contains("7")) << states.dump();
  const std::string letter = states["7"];
  const std::vector<std::string>* list = letter == "R"   ? &state_.StateListR
                                         : letter == "L" ? &state_.StateListL
                                         : letter == "V" ? &state_.StateListV
                                                         : &state_.StateListS;
  EXPECT_EQ(*list, Lines{"7"}) << letter;
  const auto row =
      std::find_if(grid_.rows.begin(), grid_.rows.end(), [](const auto& r) { return r.Key() == "7"; });
  ASSERT_NE(row, grid_.rows.end());
  toris::CompetitionGrid expected = grid_;
  toris::ColourGridRows(expected, toris::StateLists{state_.StateListR, state_.StateListL, state_.StateListV,
                                                    state_.StateListS});
  EXPECT_EQ(row->background, expected.rows[static_cast<std::size_t>(row - grid_.rows.begin())].background);
  EXPECT_NE(row->background, "#FFFFFF");
  EXPECT_NE(row->background, "#FFFAEE");
}

TEST_F(UploadEndToEndTest, FailuresAreShownOnceAndTheNextExportSendsAgain) {
  LogIn();
  const struct {
    const char* name;
    json script;  // empty: the service is down
  } failures[] = {
      {"HTTP 500", {{"script", "set_update.php"}, {"status", 500}, {"body", "Interner Fehler"}}},
      {"OK with a line break", {{"script", "set_update.php"}, {"body", "OK\r\n"}}},
      {"dropped connection", {{"script", "set_update.php"}, {"drop", true}}},
      {"service down", json()},
  };
  for (const auto& failure : failures) {
    host_.ClearRecords();
    if (failure.script.is_null()) {
      StopSim();
    } else {
      ASSERT_EQ(Control("script", failure.script), "ok") << failure.name;
    }
    Export("6", "");
    SendQueued();
    EXPECT_EQ(host_.Messages().size(), 1u) << failure.name;
    EXPECT_TRUE(QueueFiles().empty()) << failure.name;
    const Lines log = host_.Log();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
      return line.find("<B>Fehler:</B>") != std::string::npos;
    })) << failure.name;
  }
  // The service is back: the next export goes through.
  StartSim();
  ASSERT_EQ(Control("reset", json::object()), "ok");
  service_.access.adminBase = AdminBase();
  exportContext_ = {};
  PackagingContext packaging;
  packaging.state = &state_;
  packaging.grid = &grid_;
  packaging.host = &host_;
  packaging.programFolder = temp_ / "program";
  packaging.jobPlace = {temp_ / "cache", UploadFolder(), AdminBase()};
  exportContext_.cacheFolder = temp_ / "tables";
  exportContext_.currentVnr = kVnr;
  exportContext_.host = &host_;
  WireExportPackaging(exportContext_, packaging);
  host_.ClearRecords();
  const std::string xml = Export("6", "");
  SendQueued();
  EXPECT_TRUE(host_.Messages().empty());
  EXPECT_EQ(ReadFile(temp_ / "sim" / "projects" / "DEMO1" / "results" / "6.xml"), xml);
}

}  // namespace
}  // namespace shell

namespace shell {
namespace {

int RunTool(const std::string& arguments) {
  return std::system(
      (std::string(BRANTEL_BIN_DIR) + "/strelio-export " + arguments + " 2>/dev/null").c_str());
}

TEST_F(UploadEndToEndTest, ExportToolSendsOneCompetitionThroughQueueAndWorker) {
  const std::string common = "--toris '" + (temp_ / "show" / "Daten").string() + "' --vnr " + kVnr +
                             " --competition 7 --project DEMO1 --upload http://" + AdminBase() + "/";
  const fs::path out = temp_ / "tool.xml";
  ASSERT_EQ(RunTool(common + " --out '" + out.string() + "'"), 0);
  EXPECT_EQ(ReadFile(temp_ / "sim" / "projects" / "DEMO1" / "results" / "7.xml"), ReadFile(out));
  const std::vector<json> uploads = Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0]["fields"][1]["secret"], "ok");

  ASSERT_EQ(Control("script", {{"script", "set_update.php"}, {"body", "OK\r\n"}}), "ok");
  EXPECT_NE(RunTool(common), 0);
  EXPECT_NE(RunTool(common + " --upload https://" + AdminBase()), 0);  // only plain HTTP
}

}  // namespace
}  // namespace shell
