// The live automation on a fake clock: hours of a show run in a fraction of a second. Most tests
// watch the calls into a recording export over the demo show's grid; two send real uploads through
// the program's export, the upload queue and worker to the velkaro simulator.

#include "shell/live_cycle.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "base/xc_core.h"
#include "demo_show/demo_show.h"
#include "service/sent_bytes.h"
#include "service/upload_queue.h"
#include "service/upload_worker.h"
#include "shell/program_export.h"
#include "shell/service_glue.h"
#include "shell/toris_glue.h"
#include "support/live_timers.h"
#include "support/recording_host.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "toris/table_cache.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::FakeClock;
using testsupport::LiveTimers;

// The show number given to the demo generator and the table cache in both fixtures.
constexpr char kVnr[] = "312405017";
// The fake clock counts milliseconds; ExportCall.ms, AdvanceTo and the timers all use this unit.
constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;

// 08:00 on the show day, where the fake clock starts; scheduled starts below are minute offsets
// from it.
base::DateTime ShowMorning() {
  return base::EncodeDateTime({2024, 6, 14, 8, 0, 0, 0});
}

// The demo show's competition grid as the delayed start fills it.
toris::CompetitionGrid DemoGrid(const fs::path& root, demo_show::GeneratedShow* generated = nullptr) {
  demo_show::Options options;
  options.outDir = root / "show";
  options.vnr = kVnr;
  const demo_show::GeneratedShow show = demo_show::Generate(options);
  if (generated) *generated = show;
  testsupport::RecordingHost host;
  toris::CacheConfig cache;
  cache.cacheFolder = root / "grid-cache";
  cache.vnr = kVnr;
  cache.mode = toris::DataSourceMode::Folder;
  cache.torisDataFolder = show.dataFolder.string();
  fs::create_directories(cache.cacheFolder);
  if (!toris::RefreshCache(cache, host)) throw std::runtime_error("demo show not cached");
  toris::GridOptions gridOptions;
  gridOptions.cacheFolder = cache.cacheFolder;
  gridOptions.vnr = kVnr;
  return toris::FillCompetitionGrid(gridOptions).grid;
}

int RowOf(const toris::CompetitionGrid& grid, const std::string& key) {
  for (std::size_t i = 0; i < grid.rows.size(); ++i)
    if (grid.rows[i].Key() == key) return static_cast<int>(i);
  // Throwing fails the test at once instead of letting callers index the grid with -1.
  throw std::runtime_error("no grid row " + key);
}

// The cycle form splits at the first "/" and keeps trailing letters in the section; the button
// form moves D, G and S from the section onto the number, so "12/S2G" gives number "12GS" and
// section "2".
TEST(LiveCycleKeys, SplitIntoNumberAndSection) {
  const struct {
    const char* key;
    KeyParts cycle;
    KeyParts button;
  } cases[] = {
      {"12", {"12", ""}, {"12", ""}},
      {"12/2", {"12", "2"}, {"12", "2"}},
      {"12D", {"12D", ""}, {"12D", ""}},
      {"12/2S", {"12", "2S"}, {"12S", "2"}},
      {"12/2D", {"12", "2D"}, {"12D", "2"}},
      {"12/S2G", {"12", "S2G"}, {"12GS", "2"}},  // D, G, S in that order
      {"12/2/3", {"12", "2/3"}, {"12", "2/3"}},  // only the first "/" splits
  };
  for (const auto& c : cases) {
    const KeyParts cycle = SplitKeyCycleForm(c.key);
    const KeyParts button = SplitKeyButtonForm(c.key);
    EXPECT_EQ(cycle.number + "|" + cycle.section, c.cycle.number + "|" + c.cycle.section) << c.key;
    EXPECT_EQ(button.number + "|" + button.section, c.button.number + "|" + c.button.section) << c.key;
  }
  // Up to 99 characters of section.
  EXPECT_EQ(SplitKeyCycleForm("7/" + std::string(120, 'x')).section, std::string(99, 'x'));
}

// The cycle over the demo show's grid with a recording export.
class LiveCycleTest : public ::testing::Test {
 protected:
  // One record per call of the export callback, taken before the callback may throw, with the fake
  // time in ms.
  struct ExportCall {
    std::int64_t ms;
    std::string number;
    std::string section;
    bool final;
  };

  // The demo grid is built once for the suite; each test copies it in SetUp, so changes to grid_
  // stay within one test.
  static void SetUpTestSuite() {
    root_ = new testsupport::TempDir;
    demoGrid_ = new toris::CompetitionGrid(DemoGrid(root_->Path()));
  }
  static void TearDownTestSuite() {
    delete demoGrid_;
    delete root_;
  }

  void SetUp() override {
    grid_ = *demoGrid_;
    state_.RefreshInterval = 30;
    state_.TorisDataFolder = (temp_ / "Daten").string();
    LiveContext context;
    context.state = &state_;
    context.grid = &grid_;
    context.host = &host_;
    context.loadSettings = [this] {
      ++settingsLoads_;
      // failSettings_ counts how many loads still throw: set to 1, the next load throws and
      // decrements it to 0, later loads succeed.
      if (failSettings_ > 0 && failSettings_-- > 0) throw std::runtime_error("Registry nicht lesbar");
    };
    context.refreshCache = [this] { ++cacheRefreshes_; };
    context.exportCompetition = [this](const std::string& number, const std::string& section, bool headerOnly,
                                       bool final) {
      EXPECT_FALSE(headerOnly);
      calls_.push_back({clock_.Ms(), number, section, final});
      // "*" makes every export throw; any other value fails only that number, and the call is
      // still recorded.
      if (number == failingNumber_ || failingNumber_ == "*") throw std::runtime_error("Tabelle defekt");
      // Blocking the timers makes the export take this long on the fake clock.
      if (exportBlockMs_ > 0) timers_->Block(exportBlockMs_);
    };
    context.colourGridRows = [this] { ++colourings_; };
    context.openWebSettings = [this](const std::string& number, const std::string& section,
                                     const std::string& heading) {
      webSettings_.push_back(number + "|" + section + "|" + heading);
    };
    context.fileStamp = [this](const fs::path& file) {
      stampedFiles_.push_back(file);
      // Every query records the file asked for; with stampReadable_ false the query throws instead
      // of returning notifyStamp_.
      if (!stampReadable_) throw std::runtime_error("NOTIFY.DBF gesperrt");
      return notifyStamp_;
    };
    context.now = [this] { return clock_.Now(); };
    cycle_ = std::make_unique<LiveCycle>(context);
    // The timers drive this cycle on the fake clock, so the cycle must exist first.
    timers_ = std::make_unique<LiveTimers>(*cycle_, clock_);
  }

  void Click(int column, const std::string& key) {
    timers_->Do([&] { cycle_->ClassGridButtonClick(column, RowOf(grid_, key)); });
  }
  void StopAll() {
    timers_->Do([&] { cycle_->Button_StopClick(); });
  }
  // Takes an absolute time in ms since the morning, not a step.
  void AdvanceTo(std::int64_t ms) { timers_->Advance(ms - clock_.Ms()); }

  const std::string& StartCell(const std::string& key) const {
    return grid_.rows[static_cast<std::size_t>(RowOf(grid_, key))].cells[toris::kStartColumn];
  }
  // The seconds at which `number` was exported.
  std::vector<std::int64_t> ExportSeconds(const std::string& number) const {
    std::vector<std::int64_t> seconds;
    for (const ExportCall& call : calls_)
      if (call.number == number) seconds.push_back(call.ms / kSecond);
    return seconds;
  }
  // Keys in call order from index `from`, "number" or "number/section", to check the order of a
  // pass's exports.
  std::vector<std::string> ExportedKeys(std::size_t from = 0) const {
    std::vector<std::string> keys;
    for (std::size_t i = from; i < calls_.size(); ++i)
      keys.push_back(calls_[i].section.empty() ? calls_[i].number
                                               : calls_[i].number + "/" + calls_[i].section);
    return keys;
  }
  // Counts log lines equal to kPassStartLine, one per pass that started.
  int PassLines() const {
    const std::vector<std::string> log = host_.Log();
    return static_cast<int>(std::count(log.begin(), log.end(), std::string(kPassStartLine)));
  }
  const LiveView& View() const { return cycle_->View(); }

  // Inclusive steps: Every(0, 31, 3600) gives 0, 31, ... 3596, 117 values.
  static std::vector<std::int64_t> Every(std::int64_t first, std::int64_t step, std::int64_t last) {
    std::vector<std::int64_t> seconds;
    for (std::int64_t s = first; s <= last; s += step) seconds.push_back(s);
    return seconds;
  }

  static testsupport::TempDir* root_;
  static toris::CompetitionGrid* demoGrid_;

  testsupport::TempDir temp_;
  testsupport::RecordingHost host_;
  MainState state_;
  toris::CompetitionGrid grid_;
  FakeClock clock_{ShowMorning()};
  std::unique_ptr<LiveCycle> cycle_;
  std::unique_ptr<LiveTimers> timers_;

  std::vector<ExportCall> calls_;
  std::vector<std::string> webSettings_;
  std::vector<fs::path> stampedFiles_;
  std::string failingNumber_;
  std::int64_t exportBlockMs_ = 0;
  int failSettings_ = 0;
  int settingsLoads_ = 0;
  int cacheRefreshes_ = 0;
  int colourings_ = 0;
  // Stamps are day fractions; tests move them by n / kSecondsPerDay, that is n seconds.
  base::DateTime notifyStamp_ = 45000.5;
  bool stampReadable_ = true;
};

testsupport::TempDir* LiveCycleTest::root_ = nullptr;
toris::CompetitionGrid* LiveCycleTest::demoGrid_ = nullptr;

// Switching on exports at once, then counts 30 seconds down, one per tick; the pass comes on the
// tick after 0, so passes fall every 31 s.
TEST_F(LiveCycleTest, IntervalThirtyUploadsAtOnceThenEveryThirtyOneSeconds) {
  Click(toris::kStartColumn, "7");
  EXPECT_EQ(StartCell("7"), toris::kStopCaption);
  EXPECT_TRUE(View().timer1.enabled);
  EXPECT_TRUE(View().stopAllEnabled);
  EXPECT_EQ(View().timer1.tag, 30);
  ASSERT_EQ(ExportSeconds("7"), (std::vector<std::int64_t>{0}));
  EXPECT_EQ(cacheRefreshes_, 1);
  EXPECT_EQ(colourings_, 1);

  AdvanceTo(1 * kSecond);
  EXPECT_EQ(View().statusCaption, " Status (Update in 29 Sek.) ");
  AdvanceTo(30 * kSecond);
  EXPECT_EQ(View().statusCaption, " Status (Update in 0 Sek.) ");
  EXPECT_EQ(calls_.size(), 1u);
  AdvanceTo(31 * kSecond);
  EXPECT_EQ(View().statusCaption, kStatusIdleCaption);
  EXPECT_EQ(PassLines(), 1);

  AdvanceTo(60 * kMinute);
  EXPECT_EQ(ExportSeconds("7"), Every(0, 31, 3600)) << "a pass every 31 seconds for an hour";
  EXPECT_FALSE(calls_.back().final);
}

TEST_F(LiveCycleTest, SwitchingOnASecondCompetitionRestartsTheCountdownForBoth) {
  Click(toris::kStartColumn, "7");
  // Passes at 0 and 31; by 45 the countdown stands at 16.
  AdvanceTo(45 * kSecond);  // pass at 31, count at 16
  // Switching on a row exports it at once and resets the shared countdown to 30, so the next pass
  // for both is at 45 + 31 = 76.
  Click(toris::kStartColumn, "1");
  EXPECT_EQ(ExportSeconds("1"), (std::vector<std::int64_t>{45}));
  EXPECT_EQ(View().timer1.tag, 30);
  const std::size_t before = calls_.size();
  AdvanceTo(76 * kSecond);
  EXPECT_EQ(ExportedKeys(before), (std::vector<std::string>{"1", "7"})) << "top to bottom";
  EXPECT_EQ(calls_.back().ms, 76 * kSecond);
}

// Interval 0 waits for a newer NOTIFY.DBF stamp; the first tick passes because no stamp has been
// stored yet.
TEST_F(LiveCycleTest, OnChangeUploadsOnlyWhenNotifyStampGrows) {
  state_.RefreshInterval = 0;
  Click(toris::kStartColumn, "7");
  EXPECT_TRUE(calls_.empty()) << "no upload at switch-on";
  AdvanceTo(1 * kSecond);
  EXPECT_EQ(ExportSeconds("7"), (std::vector<std::int64_t>{1})) << "the first tick: nothing seen yet";
  EXPECT_EQ(state_.LastNotifyAge, notifyStamp_);
  ASSERT_FALSE(stampedFiles_.empty());
  EXPECT_EQ(stampedFiles_.back(), NotifyFolder(state_) / "NOTIFY.DBF");

  AdvanceTo(60 * kMinute);
  EXPECT_EQ(calls_.size(), 1u) << "an unchanged change log starts no pass";
  EXPECT_TRUE(View().timer1.enabled);
  EXPECT_EQ(PassLines(), 1);

  // Two seconds newer: the next tick runs a pass at 3601.
  notifyStamp_ += 2.0 / base::kSecondsPerDay;
  AdvanceTo(60 * kMinute + 1 * kSecond);
  EXPECT_EQ(ExportSeconds("7").back(), 3601);
  // Eight seconds older than at first: only a stamp later than the stored one starts a pass.
  notifyStamp_ -= 10.0 / base::kSecondsPerDay;  // an older copy put back
  AdvanceTo(70 * kMinute);
  EXPECT_EQ(calls_.size(), 2u);

  // An unreadable stamp runs a pass on every tick: 4201, 4202 and 4203 add three calls to the two.
  stampReadable_ = false;  // no stamp: the pass runs every tick
  AdvanceTo(70 * kMinute + 3 * kSecond);
  EXPECT_EQ(calls_.size(), 5u);
}

// In export-folder mode the change log is watched in the import folder of the export path,
// otherwise in the Toris data folder.
TEST_F(LiveCycleTest, OnChangeWatchesTheImportFolderInExportFolderMode) {
  state_.DataSourceMode = DataSourceMode::ExportFolder;
  state_.ExportFolderPath = (temp_ / "Export").string();
  EXPECT_EQ(NotifyFolder(state_), toris::ImportFolder(state_.ExportFolderPath));
  state_.DataSourceMode = DataSourceMode::Folder;
  EXPECT_EQ(NotifyFolder(state_), temp_ / "Daten");
}

// The Ferrovex interval waits for a "<number>.tor" marker of a running competition; it then
// exports every running competition and deletes only the markers of running ones.
TEST_F(LiveCycleTest, FerrovexMarkerStartsAPassAndOnlyRunningCompetitionsLoseTheirMarkers) {
  state_.RefreshInterval = kFerrovexInterval;
  const fs::path folder = temp_ / "ferrovex";
  fs::create_directories(folder);
  state_.FerrovexFolder = folder.string() + "\\\\";  // doubled backslashes count once
  auto touch = [&](const std::string& name) { std::ofstream(folder / name) << "x"; };

  Click(toris::kStartColumn, "7");
  Click(toris::kStartColumn, "1");
  EXPECT_TRUE(calls_.empty()) << "the Ferrovex interval waits for its marker";
  touch("9.tor");  // competition 9 is not on automatic
  AdvanceTo(10 * kMinute);
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(fs::exists(folder / "9.tor"));

  touch("7.tor");
  AdvanceTo(10 * kMinute + 1 * kSecond);
  EXPECT_EQ(ExportedKeys(), (std::vector<std::string>{"1", "7"})) << "every running competition";
  EXPECT_FALSE(fs::exists(folder / "7.tor"));
  EXPECT_TRUE(fs::exists(folder / "9.tor"));
  AdvanceTo(20 * kMinute);
  EXPECT_EQ(calls_.size(), 2u) << "the marker was taken";

  // A competition switched off leaves its marker alone.
  Click(toris::kStartColumn, "1");
  touch("1.tor");
  AdvanceTo(30 * kMinute);
  EXPECT_EQ(calls_.size(), 2u);
  EXPECT_TRUE(fs::exists(folder / "1.tor"));
}

// A final upload exports once with final set and switches its row off; the cycle stops only when
// no row is left on.
TEST_F(LiveCycleTest, FinalUploadSwitchesTheRowOffAndTheLastOneStopsTheCycle) {
  Click(toris::kStartColumn, "7");
  Click(toris::kStartColumn, "1");
  AdvanceTo(40 * kSecond);
  calls_.clear();

  Click(toris::kFinalColumn, "7");
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_TRUE(calls_[0].final);
  EXPECT_EQ(StartCell("7"), toris::kAutomaticCaption);
  EXPECT_TRUE(View().timer1.enabled) << "1 still runs";
  AdvanceTo(5 * kMinute);
  // Compares the calls from index 1 with a list of "1" of the same length, so every later export
  // is competition 1.
  EXPECT_EQ(ExportedKeys(1), std::vector<std::string>(ExportedKeys(1).size(), "1"));

  calls_.clear();
  Click(toris::kFinalColumn, "1");
  EXPECT_EQ(calls_.size(), 1u);
  EXPECT_FALSE(View().timer1.enabled);
  EXPECT_EQ(View().statusCaption, kStatusIdleCaption);
  const int ticks = timers_->CycleTicks();
  AdvanceTo(60 * kMinute);
  EXPECT_EQ(calls_.size(), 1u);
  // An unchanged tick count proves the timer no longer ticks, not just that nothing was exported.
  EXPECT_EQ(timers_->CycleTicks(), ticks) << "the cycle has stopped";
}

TEST_F(LiveCycleTest, SwitchingTheLastRowOffKeepsTheUploadStatus) {
  Click(toris::kStartColumn, "7");
  // The watcher's caption set by hand; switching the last row off must not reset it to idle.
  cycle_->View().statusCaption = kStatusUploadingCaption;  // the watcher saw the job
  Click(toris::kStartColumn, "7");
  EXPECT_EQ(StartCell("7"), toris::kAutomaticCaption);
  EXPECT_FALSE(View().timer1.enabled);
  EXPECT_EQ(View().statusCaption, kStatusUploadingCaption);
}

TEST_F(LiveCycleTest, StopAllSwitchesEveryRowOffUntilOneIsSwitchedOnAgain) {
  Click(toris::kStartColumn, "7");
  Click(toris::kStartColumn, "1");
  StopAll();
  EXPECT_FALSE(cycle_->AnyRowAutomatic());
  EXPECT_FALSE(View().timer1.enabled);
  EXPECT_FALSE(View().stopAllEnabled);
  calls_.clear();
  AdvanceTo(30 * kMinute);
  EXPECT_TRUE(calls_.empty());

  Click(toris::kStartColumn, "1");
  AdvanceTo(30 * kMinute + 31 * kSecond);
  // Switching on at 1800 exports at once, and the next pass comes 31 s later.
  EXPECT_EQ(ExportSeconds("1"), (std::vector<std::int64_t>{1800, 1831}));
}

TEST_F(LiveCycleTest, ScheduledStartFiresOnceAndNeverForPastStarts) {
  const base::DateTime start = ShowMorning();
  auto at = [&](int minutes) { return start + minutes / (24.0 * 60.0); };
  // Only the first entry may fire: the second lies before the start, the third falls while
  // AutoStart is off, the fifth's second is covered by a blocked export.
  state_.Schedule = {
      {"7", "", "", "", at(10), "", false},   // fires at 08:10:00
      {"1", "", "", "", at(-60), "", false},  // already past at the start
      {"4", "", "", "", at(20), "", false},   // AutoStart is off by then
      {"5", "", "", "", at(40), "", false},   // the window is blocked over its second
  };
  timers_->Do([&] { cycle_->MenuStartStopClick(); });
  EXPECT_TRUE(state_.AutoStart);
  EXPECT_TRUE(View().timerStartStopEnabled);

  // One ms before 08:10 nothing has fired; by 250 ms after it the start has run.
  AdvanceTo(10 * kMinute - 1);
  EXPECT_TRUE(calls_.empty());
  AdvanceTo(10 * kMinute + 250);
  EXPECT_EQ(StartCell("7"), toris::kStopCaption);
  EXPECT_EQ(ExportSeconds("7"), (std::vector<std::int64_t>{600})) << "interval 30: uploaded at once";
  EXPECT_TRUE(state_.Schedule[0].handled);

  // Clicking stop within the second of the scheduled start leaves the row off, because the entry
  // is already marked handled.
  Click(toris::kStartColumn, "7");  // stopped again within the same second: the schedule leaves it off
  AdvanceTo(11 * kMinute);
  EXPECT_EQ(StartCell("7"), toris::kAutomaticCaption);
  timers_->Do([&] { cycle_->MenuStartStopClick(); });
  EXPECT_FALSE(View().timerStartStopEnabled);
  AdvanceTo(30 * kMinute);
  timers_->Do([&] { cycle_->MenuStartStopClick(); });
  AdvanceTo(40 * kMinute - 600);
  // The export blocks the timers from 08:39:59.4 to 08:40:01.4, so no tick sees 08:40:00.
  timers_->Block(2 * kSecond);  // a long export over 08:40:00
  AdvanceTo(3 * 60 * kMinute);

  EXPECT_EQ(ExportSeconds("7"), (std::vector<std::int64_t>{600}));
  for (const char* key : {"1", "4", "5"}) EXPECT_EQ(StartCell(key), toris::kAutomaticCaption) << key;
  EXPECT_FALSE(state_.Schedule[1].handled);
  EXPECT_FALSE(state_.Schedule[2].handled);
  EXPECT_FALSE(state_.Schedule[3].handled);
}

// A failing pass start switches the tick to kCycleBackOffMs and restarts the countdown at 30;
// thirty 5-second steps plus the pass tick put the next pass at 31 + 155 = 186.
TEST_F(LiveCycleTest, ErrorOutsideTheExportsBacksOffToFiveSecondSteps) {
  Click(toris::kStartColumn, "7");  // uploads at 0
  failSettings_ = 1;                // the next pass fails at its start
  AdvanceTo(31 * kSecond);
  EXPECT_EQ(View().timer1.intervalMs, kCycleBackOffMs);
  EXPECT_TRUE(View().timer1.enabled);
  EXPECT_EQ(View().timer1.tag, 30);
  AdvanceTo(36 * kSecond);
  EXPECT_EQ(View().statusCaption, CountdownCaption(29)) << "counting in 5-second steps";
  // 30 steps of 5 seconds, then the pass, back at one second.
  AdvanceTo(31 * kSecond + 155 * kSecond);
  EXPECT_EQ(ExportSeconds("7"), (std::vector<std::int64_t>{0, 186}));
  EXPECT_EQ(View().timer1.intervalMs, kCycleTickMs);
  // After a good pass the tick is back at one second: the next pass is at 186 + 31 = 217.
  AdvanceTo(186 * kSecond + 31 * kSecond);
  EXPECT_EQ(ExportSeconds("7").back(), 217);

  // On change: the back-off ends with the next 5-second tick.
  state_.RefreshInterval = 0;
  failSettings_ = 1;
  const std::size_t before = calls_.size();
  // In on-change mode the first failing tick enters back-off; the next 5-second tick, at 223, runs
  // the pass.
  AdvanceTo(218 * kSecond);  // the countdown tick at 217 + 1 ends the count; this tick fails
  AdvanceTo(218 * kSecond + 4 * kSecond);
  EXPECT_EQ(calls_.size(), before);
  AdvanceTo(218 * kSecond + 5 * kSecond);
  EXPECT_EQ(calls_.size(), before + 1);
}

// A failing export is skipped and the pass goes on to the next row; when every export fails the
// pass counts as failed and backs off, while the rows stay on.
TEST_F(LiveCycleTest, FailingExportsAreSkippedAndAPassWithoutAnyBacksOff) {
  Click(toris::kStartColumn, "7");
  Click(toris::kStartColumn, "1");
  failingNumber_ = "1";
  calls_.clear();
  AdvanceTo(31 * kSecond);
  EXPECT_EQ(ExportedKeys(), (std::vector<std::string>{"1", "7"})) << "the next row follows a failure";
  EXPECT_TRUE(View().timer1.enabled);

  // Every export fails (the tables are broken for a while): the rows still show "Stop", so the cycle
  // keeps trying, its countdown in 5-second steps, instead of ending unnoticed.
  failingNumber_ = "*";
  AdvanceTo(62 * kSecond);
  EXPECT_TRUE(View().timer1.enabled);
  EXPECT_TRUE(View().stopAllEnabled);
  EXPECT_EQ(View().timer1.intervalMs, kCycleBackOffMs);
  const std::size_t afterFailedPass = calls_.size();
  AdvanceTo(62 * kSecond + 30 * 5 * kSecond - kSecond);
  EXPECT_EQ(calls_.size(), afterFailedPass) << "30 countdown steps of 5 seconds";

  failingNumber_.clear();  // the tables are readable again: the next pass uploads both
  // Thirty 5-second steps and the pass tick after the failed pass at 62: both competitions are
  // exported at 217.
  AdvanceTo(62 * kSecond + 31 * 5 * kSecond);
  EXPECT_EQ(calls_.size(), afterFailedPass + 2);
  EXPECT_EQ(View().timer1.intervalMs, kCycleTickMs);

  // Switched off by hand, nothing is left on automatic: the cycle ends.
  Click(toris::kStartColumn, "7");
  Click(toris::kStartColumn, "1");
  EXPECT_FALSE(View().timer1.enabled);
  const std::size_t afterStop = calls_.size();
  AdvanceTo(30 * kMinute);
  EXPECT_EQ(calls_.size(), afterStop);
}

// Send and settings buttons split the key in button form; send exports without switching the row
// on, settings opens the web page with number, section and a heading of the bold key and the
// trimmed title cell.
TEST_F(LiveCycleTest, ButtonsOfUploadFinalAndSettingsUseTheButtonForm) {
  const std::string part = [&] {
    for (const toris::GridRow& row : grid_.rows)
      if (row.kind == toris::GridRowKind::EventingPart) return row.Key();
    return std::string();
  }();
  ASSERT_FALSE(part.empty()) << "the demo show has an eventing competition";
  const KeyParts parts = SplitKeyButtonForm(part);

  Click(toris::kSendColumn, part);
  Click(toris::kSettingsColumn, part);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].number + "|" + calls_[0].section, parts.number + "|" + parts.section);
  EXPECT_EQ(StartCell(part), toris::kAutomaticCaption) << "uploading now does not switch on";
  ASSERT_EQ(webSettings_.size(), 1u);
  const std::string title = base::Trim(grid_.rows[static_cast<std::size_t>(RowOf(grid_, part))].cells[1]);
  EXPECT_EQ(webSettings_[0], parts.number + "|" + parts.section + "|<B>" + part + "</B> " + title);
  // Two refreshes after the two clicks, while the settings click exports nothing.
  EXPECT_EQ(cacheRefreshes_, 2);

  failingNumber_ = parts.number;  // an upload by hand that fails is shown in the log
  host_.ClearRecords();
  Click(toris::kSendColumn, part);
  EXPECT_EQ(host_.Log(), (std::vector<std::string>{"<FONT COLOR=\"#ff0000\">Fehler: Tabelle defekt</FONT>"}));
}

// --- With the program's export and the velkaro simulator --------------------------------------------

class NoUploadView : public service::UploadView {
 public:
  std::string StatusCaption() const override { return service::kStatusCaption; }
  void SetStatusCaption(const std::string&) override {}
  void SetSentBytesCaption(const std::string&) override {}
  void RepaintLog() override {}
};

class LiveCycleUploadTest : public ::testing::Test {
 protected:
  // Starts the simulator and an upload worker that runs ProcessUploadJobs until told to stop, then
  // wires the cycle to the real cache refresh, export and row colouring.
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "the simulator is started the POSIX way";
#else
    grid_ = DemoGrid(temp_.Path(), &show_);
    ASSERT_EQ(sim_.Start(fs::path(BRANTEL_BIN_DIR) / "velkaro-sim", temp_ / "sim", temp_.Path()), "");
    paths_ = ProgramPathsFor(temp_ / "program" / "Strelio", temp_ / "tmp");
    fs::create_directories(paths_.ProgramFolder);
    fs::create_directories(paths_.UploadFolder);
    state_.ProjectId = "DEMO1";
    state_.CurrentVnr = kVnr;
    state_.DataSourceMode = DataSourceMode::Folder;
    state_.TorisDataFolder = show_.dataFolder.string();
    state_.RefreshInterval = 30;

    worker_ = std::make_unique<service::WorkerThread>([this](const std::atomic<bool>& terminate) {
      service::UploadWorkerContext context;
      context.host = &host_;
      context.view = &view_;
      context.uploadFolder = paths_.UploadFolder;
      context.uploadPassword = "upload";
      context.newClient = [] { return service::NewHttpClient({"1.0.0.4", "", 0}); };
      context.sentBytes = &sentBytes_;
      context.terminate = &terminate;
      service::ProcessUploadJobs(context);
    });
    // Every field is set before the export lambda below copies this context; a field set after the
    // copy would not reach the cycle's exports.
    ProgramExportContext& exporting = exporting_;
    exporting.state = &state_;
    exporting.grid = &grid_;
    exporting.host = &host_;
    exporting.paths = paths_;
    exporting.adminBase = "127.0.0.1:" + std::to_string(sim_.Port()) + "/ajax";
    exporting.programVersion = "1.0.0.4";
    exporting.jobHooks.startWorker = [this] {
      // Packaging calls this hook for each job; the worker thread is started only when it is not
      // already running.
      if (!worker_->IsActive()) worker_->Start();
    };
    exporting.now = [this] { return clock_.Now(); };
    torisContext_.cacheFolder = paths_.CacheFolder;
    torisContext_.host = &host_;

    LiveContext context;
    context.state = &state_;
    context.grid = &grid_;
    context.host = &host_;
    context.refreshCache = [this] { RefreshCache(state_, torisContext_); };
    context.exportCompetition = [exporting](const std::string& number, const std::string& section,
                                            bool headerOnly, bool final) {
      ExportCompetition(exporting, number, section, headerOnly, final);
    };
    context.colourGridRows = [this] { ColourGridRows(state_, grid_); };
    context.now = [this] { return clock_.Now(); };
    cycle_ = std::make_unique<LiveCycle>(context);
    timers_ = std::make_unique<LiveTimers>(*cycle_, clock_);
#endif
  }

  void TearDown() override {
    // Waits for the worker so it never runs on after the fixture's members are destroyed.
    if (worker_) worker_->WaitFor();
  }

  // Lets the worker send what the cycle queued, then the fake clock runs on to `ms`.
  void AdvanceTo(std::int64_t ms) {
    while (clock_.Ms() < ms) {
      timers_->Advance(std::min<std::int64_t>(kSecond, ms - clock_.Ms()));
      worker_->WaitFor();
      host_.RunPosted();
    }
  }

  // Counts set_update.php requests that the simulator answered "ok"; -1 when the simulator does
  // not reply.
  int Uploads() {
    httplib::Client client("127.0.0.1", sim_.Port());
    const auto reply = client.Get("/_sim/log");
    if (!reply) return -1;
    int count = 0;
    for (const auto& entry : nlohmann::json::parse(reply->body))
      if (entry["path"] == "/ajax/set_update.php" && entry["reply"] == "ok") ++count;
    return count;
  }

  fs::path Stored(const std::string& code) const {
    return temp_ / "sim" / "projects" / "DEMO1" / "results" / (code + ".xml");
  }

  testsupport::TempDir temp_;
  testsupport::RecordingHost host_;
  testsupport::SimProcess sim_;
  demo_show::GeneratedShow show_;
  ProgramPaths paths_;
  TorisContext torisContext_;
  MainState state_;
  toris::CompetitionGrid grid_;
  service::SentBytes sentBytes_;
  NoUploadView view_;
  std::unique_ptr<service::WorkerThread> worker_;
  FakeClock clock_{ShowMorning()};
  ProgramExportContext exporting_;
  std::unique_ptr<LiveCycle> cycle_;
  std::unique_ptr<LiveTimers> timers_;
};

TEST_F(LiveCycleUploadTest, IntervalThirtyReachesTheServiceAtOnceAndAfterThirtyOneSeconds) {
  timers_->Do([&] { cycle_->ClassGridButtonClick(toris::kStartColumn, RowOf(grid_, "7")); });
  AdvanceTo(1 * kSecond);
  EXPECT_EQ(Uploads(), 1);
  ASSERT_TRUE(fs::exists(Stored("7")));
  AdvanceTo(30 * kSecond);
  EXPECT_EQ(Uploads(), 1);
  AdvanceTo(31 * kSecond);
  // Passes at 0 and 31 have reached the service; 62 and 93 make four by 93 s.
  EXPECT_EQ(Uploads(), 2);
  AdvanceTo(93 * kSecond);
  EXPECT_EQ(Uploads(), 4);
  EXPECT_TRUE(host_.Messages().empty());
  EXPECT_FALSE(fs::exists(paths_.ProgramFolder / "DEMO1.xml"));
}

TEST_F(LiveCycleUploadTest, OnChangeUploadsWhenTorisWritesItsChangeLog) {
  state_.RefreshInterval = 0;
  const fs::path notify = show_.dataFolder / "NOTIFY.DBF";
  const auto written = fs::last_write_time(notify);
  timers_->Do([&] { cycle_->ClassGridButtonClick(toris::kStartColumn, RowOf(grid_, "7")); });
  AdvanceTo(1 * kSecond);
  EXPECT_EQ(Uploads(), 1) << "nothing seen before: the first tick uploads";
  AdvanceTo(5 * kMinute);
  EXPECT_EQ(Uploads(), 1);

  // Moving the change log's write time ten seconds on is what the cycle sees as a change, so one
  // pass follows on the next tick.
  fs::last_write_time(notify, written + 10s);
  AdvanceTo(5 * kMinute + 1 * kSecond);
  EXPECT_EQ(Uploads(), 2);
  AdvanceTo(10 * kMinute);
  EXPECT_EQ(Uploads(), 2);
  EXPECT_TRUE(host_.Messages().empty());
}

TEST_F(LiveCycleUploadTest, ExportThatCannotReadItsTablesThrowsAndQueuesNothing) {
  // Nothing cached yet: the competition tables are missing.
  EXPECT_ANY_THROW(ExportCompetition(exporting_, "7", "", false, false));
  std::vector<fs::path> queued;
  for (const auto& entry : fs::directory_iterator(paths_.UploadFolder)) queued.push_back(entry.path());
  EXPECT_TRUE(queued.empty());

  RefreshCache(state_, torisContext_);
  const results::ExportRun run = ExportCompetition(exporting_, "7", "", false, false);
  ASSERT_TRUE(run.document);
  EXPECT_EQ(run.document->TorisVNR, kVnr);
  // The export returns as soon as the job is queued; waiting for the worker lets the upload reach
  // the simulator before counting.
  worker_->WaitFor();
  EXPECT_EQ(Uploads(), 1);
}

}  // namespace
}  // namespace shell
