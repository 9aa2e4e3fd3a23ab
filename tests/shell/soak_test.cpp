// A show day on the fake clock: 20 competitions on automatic while Toris keeps writing its tables, the
// real export, upload queue and worker sending every job to the velkaro simulator. Every job written
// reaches the service exactly once, nothing waits for the operator, the log keeps its 100 lines and the
// process does not grow. The short forms run with every test; the ten-hour forms carry the ctest label
// "soak" (ctest --preset soak) and print the peak memory at hour 1 and at the end.

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <thread>

#include "demo_show/demo_show.h"
#include "entries/apply_riding.h"
#include "service/http_client.h"
#include "service/sent_bytes.h"
#include "service/upload_queue.h"
#include "service/upload_worker.h"
#include "shell/live_cycle.h"
#include "shell/program_export.h"
#include "shell/service_glue.h"
#include "shell/toris_glue.h"
#include "support/live_timers.h"
#include "support/recording_host.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "toris/dbf/cdx_index.h"
#include "toris/dbf/dbf_table.h"
#include "toris/table_cache.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using testsupport::FakeClock;
using testsupport::LiveTimers;

constexpr char kVnr[] = "312405017";
constexpr char kAccessToken[] = "0123456789abcdef0123456789abcdef01234567";
constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr int kCompetitions = 20;

// Kilobytes of a /proc/self/status line ("VmRSS", "VmHWM"); 0 where there is none.
long StatusKb(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
  return 0;
}

class QuietView : public service::UploadView {
 public:
  std::string StatusCaption() const override { return caption_; }
  void SetStatusCaption(const std::string& caption) override { caption_ = caption; }
  void SetSentBytesCaption(const std::string&) override {}
  void RepaintLog() override {}

 private:
  std::string caption_ = service::kStatusCaption;
};

// A start place of the demo show whose rider owns its horse: the online entry withdraws and enters it
// again, turn about.
struct StartPlace {
  entries::Tentry_record entry;
  bool taken = true;
};

class SoakTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "the simulator is started the POSIX way";
#else
    demo_show::Options options;
    options.outDir = temp_ / "show";
    options.vnr = kVnr;
    show_ = demo_show::Generate(options);
    ASSERT_EQ(sim_.Start(fs::path(BRANTEL_BIN_DIR) / "velkaro-sim", temp_ / "sim", temp_.Path()), "");
    paths_ = ProgramPathsFor(temp_ / "program" / "Strelio", temp_ / "tmp");
    fs::create_directories(paths_.ProgramFolder);
    fs::create_directories(paths_.UploadFolder);
    state_.ProjectId = "DEMO1";
    state_.CurrentVnr = kVnr;
    state_.DataSourceMode = DataSourceMode::Folder;
    state_.TorisDataFolder = show_.dataFolder.string();
    state_.StartSetToris = true;
    torisContext_.cacheFolder = paths_.CacheFolder;
    torisContext_.host = &host_;
    ASSERT_TRUE(RefreshCache(state_, torisContext_));
    toris::GridOptions gridOptions;
    gridOptions.cacheFolder = paths_.CacheFolder;
    gridOptions.vnr = kVnr;
    grid_ = toris::FillCompetitionGrid(gridOptions).grid;
    for (std::size_t i = 0; i < grid_.rows.size() && rows_.size() < kCompetitions; ++i)
      if (grid_.rows[i].HasButtons()) rows_.push_back(static_cast<int>(i));
    ASSERT_EQ(rows_.size(), static_cast<std::size_t>(kCompetitions));

    service_.access = {AdminBase(), "1.0.0.4",
                       [] {
                         return service::NewHttpClient({"1.0.0.4", "", 0});
                       },
                       [this](std::int64_t bytes) { sentBytes_.Add(bytes); }};
    service_.host = &host_;
    service_.programFolder = paths_.ProgramFolder;
    worker_ = std::make_unique<service::WorkerThread>([this](const std::atomic<bool>& terminate) {
      service::UploadWorkerContext context;
      context.host = &host_;
      context.view = &view_;
      context.uploadFolder = paths_.UploadFolder;
      context.uploadPassword = "upload";
      context.newClient = service_.access.newClient;
      context.sentBytes = &sentBytes_;
      context.refreshServerState = WorkerServerStateRefresh(state_, grid_, service_);
      context.terminate = &terminate;
      service::ProcessUploadJobs(context);
    });
    exporting_.state = &state_;
    exporting_.grid = &grid_;
    exporting_.host = &host_;
    exporting_.paths = paths_;
    exporting_.adminBase = AdminBase();
    exporting_.programVersion = "1.0.0.4";
    exporting_.jobHooks.startWorker = [this] {
      if (!worker_->IsActive()) worker_->Start();
    };
    exporting_.now = [this] { return clock_.Now(); };

    LiveContext context;
    context.state = &state_;
    context.grid = &grid_;
    context.host = &host_;
    context.refreshCache = [this] { RefreshCache(state_, torisContext_); };
    context.exportCompetition = [this](const std::string& number, const std::string& section, bool headerOnly,
                                       bool final) {
      const results::ExportRun run = ExportCompetition(exporting_, number, section, headerOnly, final);
      if (run.document && !run.noStarters) ++queued_[run.document->clabb];
    };
    context.colourGridRows = [this] { ColourGridRows(state_, grid_); };
    context.now = [this] { return clock_.Now(); };
    cycle_ = std::make_unique<LiveCycle>(context);
    timers_ = std::make_unique<LiveTimers>(*cycle_, clock_);
    fileTimeZero_ = fs::file_time_type::clock::now();
#endif
  }

  void TearDown() override {
    if (worker_) worker_->WaitFor();
  }

  std::string AdminBase() const {
    return "127.0.0.1:" + std::to_string(sim_.Port()) + "/ajax";
  }

  // The worker and the upload watcher as the window runs them: jobs are sent, their lines logged.
  void SendQueued() {
    for (;;) {
      host_.RunPosted();
      const service::WatcherTick tick =
          watcher_.Tick(paths_.UploadFolder, grid_, view_.StatusCaption(), exporting_.jobHooks.startWorker);
      if (!worker_->IsActive() && !tick.counterVisible) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker_->WaitFor();
    host_.RunPosted();
  }

  void SwitchOnAll() {
    for (const int row : rows_) timers_->Do([&] { cycle_->ClassGridButtonClick(toris::kStartColumn, row); });
    SendQueued();
  }

  // Toris at work: a rider's faults change, with the table's stamp at the show's clock so that the
  // cache sees it whatever the real clock did meanwhile.
  void TorisWritesAResult() {
    toris::dbf::DbfOpenOptions options;
    options.indexFile = std::string(kVnr) + "VAPR.CDX";
    toris::dbf::DbfTable table;
    table.Open(show_.dataFolder, std::string(kVnr) + "VAPR.DBF", options);
    std::uniform_int_distribution<std::uint32_t> record(1, table.RecordCount());
    do {
      table.GoTo(record(random_));
    } while (table.IsDeleted());
    table.Edit();
    table.SetFieldNumber("FEHLER", std::uniform_int_distribution<int>(0, 20)(random_));
    table.Post();
    table.Close();
    Stamp(show_.dataFolder / (std::string(kVnr) + "VAPR.DBF"));
  }

  // Toris's change log, written at the show's clock.
  void TorisWritesItsChangeLog() {
    Stamp(show_.dataFolder / "NOTIFY.DBF");
  }

  void Stamp(const fs::path& file) {
    fs::last_write_time(file, fileTimeZero_ + std::chrono::milliseconds(clock_.Ms()));
  }

  // The uploads the simulator saw since the last look, per competition code; forgets them there.
  std::map<std::string, int> TakeUploads() {
    httplib::Client client("127.0.0.1", sim_.Port());
    const auto reply = client.Get("/_sim/log");
    std::map<std::string, int> uploads;
    if (!reply) {
      ADD_FAILURE() << "simulator log not readable";
      return uploads;
    }
    for (const auto& entry : nlohmann::json::parse(reply->body)) {
      if (entry["path"] != "/ajax/set_update.php") continue;
      EXPECT_EQ(entry["reply"], "ok");
      for (const auto& field : entry["fields"]) {
        if (field["name"] != "xml") continue;
        const std::string archive = fs::path(field["filename"].get<std::string>()).filename().string();
        EXPECT_TRUE(archivesSeen_.insert(archive).second) << archive << " sent twice";
        ++uploads[archive.substr(0, archive.rfind('-'))];
      }
    }
    EXPECT_TRUE(client.Post("/_sim/reset", "{}", "application/json"));
    return uploads;
  }

  // Every job queued since the last look reached the service once.
  void ExpectEveryJobSentOnce(const std::string& when) {
    const std::map<std::string, int> uploads = TakeUploads();
    EXPECT_EQ(uploads, queued_) << when;
    int jobs = 0;
    for (const auto& [code, count] : queued_) jobs += count;
    jobsTotal_ += jobs;
    queued_.clear();
  }

  void ExpectQuietRun(const std::string& when) {
    EXPECT_TRUE(host_.Messages().empty()) << when << ": " << host_.Messages().front();
    EXPECT_LE(host_.Log().size(), testsupport::RecordingHost::kLogLimit) << when;
    for (const std::string& line : host_.Log())
      EXPECT_EQ(line.find("Fehler"), std::string::npos) << when << ": " << line;
  }

  StartPlace FindStartPlace() {
    toris::dbf::DbfTable places;
    places.Open(show_.dataFolder, std::string(kVnr) + "VAPR.DBF");
    toris::dbf::DbfTable horses;
    horses.Open(show_.dataFolder, std::string(kVnr) + "PF.DBF");
    for (places.First(); !places.Eof(); places.Next()) {
      const std::string head = places.TrimmedStoredText("KOPFNR");
      const std::string rider = places.TrimmedStoredText("RPNR");
      if (places.IsDeleted() || head.empty() || head == "XXXX" || rider.empty()) continue;
      for (horses.First(); !horses.Eof(); horses.Next()) {
        if (horses.IsDeleted() || horses.TrimmedStoredText("KOPFNR") != head ||
            horses.TrimmedStoredText("RPNR") != rider)
          continue;
        StartPlace place;
        place.entry.classNumber = places.TrimmedStoredText("PRNUM");
        place.entry.division = places.TrimmedStoredText("ABTEILUNG");
        place.entry.idRider = rider;
        place.entry.cnr = head;
        place.entry.rider = "Soak";
        return place;
      }
    }
    ADD_FAILURE() << "no start place with its rider's horse";
    return {};
  }

  // "JA" on an online request for the start place: alternately its withdrawal and its entry, written
  // into the live tables and confirmed to the service.
  void AcceptOnlineRequest(StartPlace& place) {
    entries::EntriesApplyContext context;
    context.host = &host_;
    context.newClient = service_.access.newClient;
    context.apiHost = "127.0.0.1:" + std::to_string(sim_.Port());
    context.accessToken = kAccessToken;
    context.vnr = kVnr;
    context.projectId = state_.ProjectId;
    context.torisDataFolder = show_.dataFolder;
    context.grid = &grid_;
    place.entry.state = place.taken ? "N" : "Y";
    const entries::ServiceReport report = place.taken ? entries::ApplyRidingWithdrawal(context, place.entry)
                                                      : entries::ApplyRidingEntry(context, place.entry);
    EXPECT_TRUE(report.sent) << (host_.Messages().empty() ? "" : host_.Messages().back());
    place.taken = !place.taken;
    ++entriesApplied_;
    Stamp(show_.dataFolder / (std::string(kVnr) + "VAPR.DBF"));
  }

  void ExpectVaprIndexIntact() {
    toris::dbf::DbfTable table;
    table.Open(show_.dataFolder, std::string(kVnr) + "VAPR.DBF");
    std::vector<std::vector<std::uint8_t>> copies;
    for (std::uint32_t recno = 1; recno <= table.RecordCount(); ++recno) {
      table.GoTo(recno);
      const toris::dbf::RecordBytes record = table.CurrentRecord();
      copies.emplace_back(record.begin(), record.end());
    }
    std::vector<toris::dbf::RecordBytes> records(copies.begin(), copies.end());
    const toris::dbf::CdxCheckReport report =
        toris::dbf::CheckCdx(show_.dataFolder / (std::string(kVnr) + "VAPR.CDX"), table.Layout(), records);
    EXPECT_TRUE(report.ok) << (report.problems.empty() ? "" : report.problems.front());
  }

  // Interval 30 for `hours`, Toris writing a result every 20 seconds, an online request accepted every
  // `entriesEveryMs` (0: none).
  void RunIntervalThirty(std::int64_t duration, std::int64_t entriesEveryMs) {
    state_.RefreshInterval = 30;
    SwitchOnAll();
    ExpectEveryJobSentOnce("switched on");
    StartPlace place;
    if (entriesEveryMs > 0) place = FindStartPlace();
    for (std::int64_t at = kSecond; at <= duration; at += kSecond) {
      timers_->Advance(kSecond);
      if (at % (20 * kSecond) == 0) TorisWritesAResult();
      if (entriesEveryMs > 0 && at % entriesEveryMs == 0) AcceptOnlineRequest(place);
      SendQueued();
      if (at % kHour == 0) HourDone(at / kHour);
    }
    ExpectEveryJobSentOnce("end");
    ExpectQuietRun("end");
    // 30 s of countdown and one pass second: a pass every 31 s, every competition in each.
    EXPECT_EQ(jobsTotal_, kCompetitions * (1 + duration / (31 * kSecond)));
    EXPECT_TRUE(cycle_->View().timer1.enabled);
    ExpectVaprIndexIntact();
  }

  // Interval "on change", Toris writing its change log at random moments (every 3 to 120 s).
  void RunOnChange(std::int64_t duration) {
    state_.RefreshInterval = 0;
    SwitchOnAll();
    std::uniform_int_distribution<std::int64_t> pause(3, 120);
    std::int64_t nextChange = pause(random_) * kSecond;
    int changes = 0;
    for (std::int64_t at = kSecond; at <= duration; at += kSecond) {
      timers_->Advance(kSecond);
      if (at == nextChange) {
        if (changes % 2 == 0) TorisWritesAResult();
        TorisWritesItsChangeLog();
        ++changes;
        nextChange = at + pause(random_) * kSecond;
      }
      SendQueued();
      if (at % kHour == 0) HourDone(at / kHour);
    }
    ExpectEveryJobSentOnce("end");
    ExpectQuietRun("end");
    // The first tick after switching on sees the log for the first time; then one pass per change.
    EXPECT_EQ(jobsTotal_, kCompetitions * (1 + changes));
  }

  void HourDone(std::int64_t hour) {
    ExpectEveryJobSentOnce("hour " + std::to_string(hour));
    // The simulator's log was emptied with each look: an archive of an earlier hour cannot come back
    // unless sent again, and the names kept would grow the process by themselves.
    archivesSeen_.clear();
    ExpectQuietRun("hour " + std::to_string(hour));
    if (hour == 1) {
      rssHourOne_ = StatusKb("VmRSS");
      peakHourOne_ = StatusKb("VmHWM");
    }
    std::cout << "[ soak     ] hour " << hour << ": " << jobsTotal_ << " jobs sent, RSS " << StatusKb("VmRSS")
              << " kB, peak " << StatusKb("VmHWM") << " kB" << std::endl;
  }

  // After the long forms: the process at the end against hour 1.
  void ExpectNoGrowth() {
    const long rss = StatusKb("VmRSS");
    const long peak = StatusKb("VmHWM");
    std::cout << "[ soak     ] peak RSS hour 1: " << peakHourOne_ << " kB, at the end: " << peak
              << " kB; RSS hour 1: " << rssHourOne_ << " kB, at the end: " << rss << " kB" << std::endl;
    EXPECT_LE(rss, rssHourOne_ + 8 * 1024) << "the process grew by more than 8 MB after hour 1";
  }

  testsupport::TempDir temp_;
  testsupport::RecordingHost host_;
  testsupport::SimProcess sim_;
  demo_show::GeneratedShow show_;
  ProgramPaths paths_;
  TorisContext torisContext_;
  MainState state_;
  toris::CompetitionGrid grid_;
  std::vector<int> rows_;
  ServiceContext service_;
  service::SentBytes sentBytes_;
  QuietView view_;
  service::UploadWatcher watcher_;
  std::unique_ptr<service::WorkerThread> worker_;
  FakeClock clock_{base::EncodeDateTime({2024, 6, 14, 8, 0, 0, 0})};
  ProgramExportContext exporting_;
  std::unique_ptr<LiveCycle> cycle_;
  std::unique_ptr<LiveTimers> timers_;
  fs::file_time_type fileTimeZero_;
  std::mt19937 random_{20241213};
  std::map<std::string, int> queued_;  // jobs written per competition code since the last look
  std::set<std::string> archivesSeen_;
  int jobsTotal_ = 0;
  int entriesApplied_ = 0;
  long rssHourOne_ = 0;
  long peakHourOne_ = 0;
};

TEST_F(SoakTest, IntervalThirtyWhileTorisWrites) {
  RunIntervalThirty(5 * kMinute, 0);
}

TEST_F(SoakTest, OnChangeWithRandomChangeLogWrites) {
  RunOnChange(5 * kMinute);
}

TEST_F(SoakTest, OnlineEntriesAcceptedWhileTheUploadsRun) {
  RunIntervalThirty(5 * kMinute, 40 * kSecond);
  EXPECT_GE(entriesApplied_, 7);
}

// Toris caught appending to its competitions table (the header counts a record half on the disk):
// every export of the pass fails, so the cycle backs off in 5-second steps, quietly; once Toris has
// finished, the next pass uploads every competition again.
TEST_F(SoakTest, EveryExportFailingBacksOffUntilTorisIsDone) {
  state_.RefreshInterval = 30;
  SwitchOnAll();
  ExpectEveryJobSentOnce("switched on");
  const fs::path live = show_.dataFolder / "PR.DBF";
  std::string whole;
  {
    std::ifstream in(live, std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string appending = whole;
  std::uint32_t count = 0;
  for (int i = 3; i >= 0; --i)
    count = count << 8 | static_cast<unsigned char>(whole[static_cast<std::size_t>(4 + i)]);
  ++count;
  for (int i = 0; i < 4; ++i)
    appending[static_cast<std::size_t>(4 + i)] = static_cast<char>(count >> (8 * i));
  appending.pop_back();  // the end-of-file mark
  appending += std::string(40, ' ');
  const auto write = [&](const std::string& bytes) {
    std::ofstream(live, std::ios::binary | std::ios::trunc) << bytes;
    Stamp(live);
  };
  timers_->Advance(10 * kSecond);
  write(appending);
  for (std::int64_t at = 0; at < 4 * kMinute; at += kSecond) {
    timers_->Advance(kSecond);
    SendQueued();
  }
  EXPECT_TRUE(queued_.empty()) << "nothing half read is sent";
  EXPECT_EQ(cycle_->View().timer1.intervalMs, kCycleBackOffMs);
  EXPECT_TRUE(cycle_->View().timer1.enabled);
  EXPECT_TRUE(cycle_->AnyRowAutomatic());

  write(whole);
  for (std::int64_t at = 0; at < 3 * kMinute; at += kSecond) {
    timers_->Advance(kSecond);
    SendQueued();
  }
  EXPECT_EQ(cycle_->View().timer1.intervalMs, kCycleTickMs);
  EXPECT_GE(queued_.size(), static_cast<std::size_t>(kCompetitions));
  ExpectEveryJobSentOnce("after Toris finished");
  ExpectQuietRun("after Toris finished");
}

// The show day: ten hours each. Run by the label "soak" only.
TEST_F(SoakTest, DISABLED_TenHoursIntervalThirty) {
  RunIntervalThirty(10 * kHour, 0);
  ExpectNoGrowth();
}

TEST_F(SoakTest, DISABLED_TenHoursOnChange) {
  RunOnChange(10 * kHour);
  ExpectNoGrowth();
}

TEST_F(SoakTest, DISABLED_TenHoursWithOnlineEntries) {
  RunIntervalThirty(10 * kHour, 3 * kMinute);
  ExpectNoGrowth();
}

}  // namespace
}  // namespace shell
