// The data reconcile over a demo show, with the program's export, the real upload worker and the
// velkaro simulator: each choice sends what it should and nothing else, a failed cache refresh sends
// nothing, and eventing or driving phases end with the hint.

#include "shell/data_reconcile.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "demo_show/demo_show.h"
#include "service/master_list.h"
#include "service/upload_queue.h"
#include "service/upload_worker.h"
#include "shell/live_cycle.h"
#include "shell/startup.h"
#include "support/recording_host.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Used both as the demo show's number and as the current one in the state, so the generated data
// matches what the program has selected.
constexpr char kVnr[] = "312405017";

// Ignores every call and always reports the idle caption; these tests check only the log, the
// hints and what the simulator received.
class NoUploadView : public service::UploadView {
 public:
  std::string StatusCaption() const override { return service::kStatusCaption; }
  void SetStatusCaption(const std::string&) override {}
  void SetSentBytesCaption(const std::string&) override {}
  void RepaintLog() override {}
};

// Underscores become blanks and the surrounding blanks are dropped.
TEST(SendAllDialog, ProjectNameShowsBlanksForUnderscores) {
  EXPECT_EQ(SendAllProjectName(" Reitturnier_Musterstadt_2024 "), "Reitturnier Musterstadt 2024");
}

class DataReconcileTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    // The whole fixture is skipped on Windows, so every test below runs only where the simulator
    // can be started.
    GTEST_SKIP() << "the simulator is started the POSIX way";
#else
    demo_show::Options options;
    options.outDir = temp_ / "show";
    options.vnr = kVnr;
    // The demo show is generated into the temporary folder; its data folder becomes the program's
    // source in Folder mode.
    const demo_show::GeneratedShow show = demo_show::Generate(options);
    // An empty result means the simulator started; it keeps its state under sim, where the
    // master-list test later finds masterlist.json.
    ASSERT_EQ(sim_.Start(fs::path(BRANTEL_BIN_DIR) / "velkaro-sim", temp_ / "sim", temp_.Path()), "");
    paths_ = ProgramPathsFor(temp_ / "program" / "Strelio", temp_ / "tmp");
    fs::create_directories(paths_.ProgramFolder);
    fs::create_directories(paths_.UploadFolder);
    state_.ProjectId = "DEMO1";
    state_.CurrentVnr = kVnr;
    state_.DataSourceMode = DataSourceMode::Folder;
    state_.TorisDataFolder = show.dataFolder.string();

    context_.state = &state_;
    context_.grid = &grid_;
    context_.host = &host_;
    context_.toris.cacheFolder = paths_.CacheFolder;
    context_.toris.host = &host_;
    // Cache and grid are filled before each test so the reconcile has rows to export; records are
    // cleared afterwards so setup lines do not count.
    ASSERT_TRUE(RefreshCache(state_, context_.toris));
    ASSERT_TRUE(FillCompetitionGrid(state_, grid_, context_.toris));
    host_.ClearRecords();

    const std::string adminBase = "127.0.0.1:" + std::to_string(sim_.Port()) + "/ajax";
    // One worker for the fixture; each start builds a fresh context pointing at the upload folder
    // and the thread's terminate flag.
    worker_ = std::make_unique<service::WorkerThread>([this](const std::atomic<bool>& terminate) {
      service::UploadWorkerContext work;
      work.host = &host_;
      work.view = &view_;
      work.uploadFolder = paths_.UploadFolder;
      // Matches the reconcile context's upload password set below.
      work.uploadPassword = "upload";
      work.newClient = [] { return service::NewHttpClient({"1.0.0.4", "", 0}); };
      work.terminate = &terminate;
      service::ProcessUploadJobs(work);
    });
    context_.exporting.state = &state_;
    context_.exporting.grid = &grid_;
    context_.exporting.host = &host_;
    context_.exporting.paths = paths_;
    context_.exporting.adminBase = adminBase;
    context_.exporting.programVersion = "1.0.0.4";
    // Starts the worker only when it is not already running; a job written during a run is left to
    // that run.
    context_.exporting.jobHooks.startWorker = [this] {
      if (!worker_->IsActive()) worker_->Start();
    };
    context_.access = {adminBase, "1.0.0.4", [] { return service::NewHttpClient({"1.0.0.4", "", 0}); }, {}};
    context_.uploadPassword = "upload";
    context_.projectSelected = [] { return true; };
    context_.disableButtons = [this] { ++disabled_; };
    // Returns the choice the test set; nullopt stands for the operator cancelling.
    context_.showDialog = [this] { return choice_; };
    // Hints are stored as caption|text so one comparison checks both.
    context_.showInformation = [this](const std::string& text, const std::string& caption) {
      hints_.push_back(caption + "|" + text);
    };
    context_.hideScheduleBanner = [this] { ++bannersHidden_; };
#endif
  }

  void TearDown() override {
    // The worker's lambda refers to fixture members, so it must end before they are destroyed.
    if (worker_) worker_->WaitFor();
  }

  // Lets the worker send every queued job, as the upload watcher would.
  void SendQueuedJobs() {
    // Up to 100 passes: wait for the worker, run what it posted, and start it again while any .job
    // file remains; jobs left after that fail the test.
    for (int pass = 0; pass < 100; ++pass) {
      worker_->WaitFor();
      host_.RunPosted();
      bool waiting = false;
      for (const auto& entry : fs::directory_iterator(paths_.UploadFolder))
        if (entry.path().extension() == ".job") waiting = true;
      if (!waiting) return;
      worker_->Start();
    }
    FAIL() << "jobs stay in the upload folder";
  }

  // The scripts the simulator was asked for, in order.
  std::vector<std::string> Requests() {
    // The simulator keeps a log of every request it served; only the paths are compared.
    httplib::Client client("127.0.0.1", sim_.Port());
    const auto reply = client.Get("/_sim/log");
    std::vector<std::string> paths;
    // A missing log yields a marker entry, so a check for no requests fails visibly instead of
    // passing on an empty list.
    if (!reply) return {"<no log>"};
    for (const json& entry : json::parse(reply->body)) paths.push_back(entry["path"].get<std::string>());
    return paths;
  }

  // The competition keys an export of every row goes through.
  std::vector<std::string> ExportedKeys() const {
    // Rows with an empty key or a dot are skipped, such as the date row 14.06.2024, so the count
    // matches one upload per competition.
    std::vector<std::string> keys;
    for (const toris::GridRow& row : grid_.rows)
      if (!row.Key().empty() && row.Key().find('.') == std::string::npos) keys.push_back(row.Key());
    return keys;
  }

  testsupport::TempDir temp_;
  testsupport::RecordingHost host_;
  testsupport::SimProcess sim_;
  ProgramPaths paths_;
  MainState state_;
  toris::CompetitionGrid grid_;
  NoUploadView view_;
  std::unique_ptr<service::WorkerThread> worker_;
  DataReconcileContext context_;
  // Master list unless a test picks another choice.
  std::optional<ReconcileChoice> choice_ = ReconcileChoice::MasterList;
  int disabled_ = 0;
  int bannersHidden_ = 0;
  std::vector<std::string> hints_;
};

TEST_F(DataReconcileTest, MasterListSendsNoCompetitions) {
  EXPECT_EQ(RunDataReconcile(context_), ReconcileOutcome::Done);
  SendQueuedJobs();
  EXPECT_EQ(Requests(), std::vector<std::string>{"/ajax/upd_masterlist.php"});
  const std::vector<std::string> log = host_.Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.front(), kReconcileStartLine);
  EXPECT_EQ(log.back(), service::kMasterListDoneLine);
  EXPECT_TRUE(hints_.empty());
  EXPECT_TRUE(fs::exists(temp_ / "sim" / "projects" / "DEMO1" / "masterlist.json"));
}

// One set_update.php per exported key and none for the master list; the program yields to the
// user-interface loop once per key.
TEST_F(DataReconcileTest, ScheduleSendsEveryCompetitionHeaderAndTheHint) {
  choice_ = ReconcileChoice::Schedule;
  EXPECT_EQ(RunDataReconcile(context_), ReconcileOutcome::Done);
  SendQueuedJobs();
  const std::vector<std::string> requests = Requests();
  const std::vector<std::string> keys = ExportedKeys();
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "/ajax/upd_masterlist.php"), 0);
  EXPECT_EQ(static_cast<std::size_t>(std::count(requests.begin(), requests.end(), "/ajax/set_update.php")),
            keys.size());
  // The demo show has eventing and driving phases: Toris keeps no exact start times for them.
  EXPECT_EQ(hints_, std::vector<std::string>{std::string(kPhaseHintCaption) + "|" + kPhaseHintText});
  EXPECT_EQ(host_.ProcessMessagesCount(), static_cast<int>(keys.size()));

  // Header-only: the service holds each competition as a schedule entry (no starters).
  httplib::Client client("127.0.0.1", sim_.Port());
  const auto state = client.Get("/ajax/get_state.php?project=DEMO1");
  ASSERT_TRUE(state);
  const json states = json::parse(state->body);
  ASSERT_FALSE(states.empty());
  // Checked per key, so a competition holding any other letter names itself in the failure.
  for (const auto& [key, letter] : states.items()) EXPECT_EQ(letter, "S") << key;
}

TEST_F(DataReconcileTest, FullListsSendStartersToo) {
  choice_ = ReconcileChoice::FullLists;
  EXPECT_EQ(RunDataReconcile(context_), ReconcileOutcome::Done);
  SendQueuedJobs();
  const std::vector<std::string> requests = Requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "/ajax/upd_masterlist.php"), 0);
  EXPECT_GE(std::count(requests.begin(), requests.end(), "/ajax/set_update.php"), 1);
  httplib::Client client("127.0.0.1", sim_.Port());
  const auto state = client.Get("/ajax/get_state.php?project=DEMO1");
  ASSERT_TRUE(state);
  std::set<std::string> letters;
  const json states = json::parse(state->body);
  for (const auto& [key, letter] : states.items()) letters.insert(letter.get<std::string>());
  // At least one competition holds a letter other than the schedule's S, so starters went out; the
  // demo's phases still give exactly one hint.
  EXPECT_TRUE(letters.count("R") || letters.count("L") || letters.count("V")) << state->body;
  EXPECT_EQ(hints_.size(), 1u);
}

// A data folder that does not exist makes the refresh fail for both choices; each run ends its log
// with the cache error and abort lines, and across both nothing reaches the simulator.
TEST_F(DataReconcileTest, FailedCacheRefreshSendsNothing) {
  state_.TorisDataFolder = (temp_ / "missing").string();
  for (ReconcileChoice choice : {ReconcileChoice::MasterList, ReconcileChoice::FullLists}) {
    choice_ = choice;
    host_.ClearRecords();
    EXPECT_EQ(RunDataReconcile(context_), ReconcileOutcome::CacheFailed);
    SendQueuedJobs();
    const std::vector<std::string> log = host_.Log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.front(), kReconcileStartLine);
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
              (std::vector<std::string>{kReconcileCacheErrorLine, kReconcileAbortLine}));
  }
  EXPECT_TRUE(Requests().empty());
  EXPECT_TRUE(hints_.empty());
}

// Without a project the buttons are switched off once; a cancelled dialog neither switches them
// off again nor writes a log line nor queues a job.
TEST_F(DataReconcileTest, NoProjectSwitchesTheButtonsOffAndCancelDoesNothing) {
  context_.projectSelected = [] { return false; };
  EXPECT_EQ(RunDataReconcile(context_), ReconcileOutcome::NoProject);
  EXPECT_EQ(disabled_, 1);

  context_.projectSelected = [] { return true; };
  choice_ = std::nullopt;
  EXPECT_EQ(RunDataReconcile(context_), ReconcileOutcome::Cancelled);
  EXPECT_EQ(disabled_, 1);
  SendQueuedJobs();
  EXPECT_TRUE(host_.Log().empty());
  EXPECT_TRUE(Requests().empty());
}

// Phase letters are found in the number after the button form's split: 7/2G and 7G give the hint, 5
// and a date row do not (the rows need not exist in the show: a failed export skips only its row).
TEST_F(DataReconcileTest, PhaseHintFollowsTheKeys) {
  choice_ = ReconcileChoice::Schedule;
  struct Case {
    std::vector<std::string> keys;
    bool hint;
  };
  // The first case mixes a plain number, a date row and an empty key; only each case's first key
  // is printed when it fails.
  for (const Case& c : {Case{{"5", "14.06.2024", ""}, false}, Case{{"7/2G"}, true}, Case{{"7G"}, true}}) {
    grid_.rows.clear();
    for (const std::string& key : c.keys) {
      toris::GridRow row;
      row.cells[toris::kKeyColumn] = key;
      grid_.rows.push_back(row);
    }
    hints_.clear();
    EXPECT_EQ(RunDataReconcile(context_), ReconcileOutcome::Done);
    EXPECT_EQ(hints_.size(), c.hint ? 1u : 0u) << c.keys[0];
  }
  // A worked split: 7/2G gives number 7G and section 2, so the phase letter stays with the number.
  EXPECT_EQ(SplitKeyButtonForm("7/2G").number + "|" + SplitKeyButtonForm("7/2G").section, "7G|2");
}

// The banner path sends one header per exported key like the schedule choice, but writes no line
// containing Aktualisiere, gives no hint and hides the banner once.
TEST_F(DataReconcileTest, ScheduleBannerExportsHeadersWithoutRefreshOrHint) {
  UploadScheduleFromBanner(context_);
  SendQueuedJobs();
  const std::vector<std::string> requests = Requests();
  EXPECT_EQ(static_cast<std::size_t>(std::count(requests.begin(), requests.end(), "/ajax/set_update.php")),
            ExportedKeys().size());
  EXPECT_TRUE(hints_.empty());
  EXPECT_EQ(bannersHidden_, 1);
  for (const std::string& line : host_.Log()) EXPECT_EQ(line.find("Aktualisiere"), std::string::npos) << line;
}

// A competition whose tables cannot be read is said in red and left out; the others still go.
TEST_F(DataReconcileTest, ScheduleBannerLogsARowThatCannotBeExported) {
  // Removing PR.DBF from the cache makes every competition's export fail: one red error line per
  // exported key and no request at all.
  fs::remove(paths_.CacheFolder / "PR.DBF");
  UploadScheduleFromBanner(context_);
  SendQueuedJobs();
  std::size_t errors = 0;
  for (const std::string& line : host_.Log())
    if (line.rfind("<FONT COLOR=\"#ff0000\">Fehler: ", 0) == 0) ++errors;
  EXPECT_EQ(errors, ExportedKeys().size());
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(bannersHidden_, 1);
}

}  // namespace
}  // namespace shell
