// Live latency: from Toris writing a result (the competition's entry table, then its change log
// NOTIFY.DBF) to the velkaro simulator holding the new results XML, with the interval "on change" and
// the real one-second tick. The core runs as the program runs it: the live cycle on its one-second
// timer, the upload watcher every 40 ms, the real upload worker thread and HTTP client, the simulator as
// its own process. A second thread plays Toris and watches the simulator's stored document.
// Prints the median over 20 changes and its ratio to the 1.5-second target.
//
//   live_latency_bench [changes]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/date_time.h"
#include "base/host.h"
#include "base/xc_core.h"
#include "demo_show/demo_show.h"
#include "service/sent_bytes.h"
#include "service/upload_queue.h"
#include "service/upload_worker.h"
#include "shell/live_cycle.h"
#include "shell/program_export.h"
#include "shell/toris_glue.h"
#include "support/sim_process.h"
#include "toris/dbf/dbf_table.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The show number is given to the demo show and the main state, and it prefixes the entries
// table's file name.
constexpr char kVnr[] = "312405017";
// Matched against the trimmed PRNUM, the grid row's key and the simulator's stored file name
// ("7.xml").
constexpr char kCompetition[] = "7";
constexpr double kTargetSeconds = 1.5;

// The user-interface thread's queue: work posted by the worker runs in the main loop, in order.
class LoopHost : public base::Host {
 public:
  // Every log path ends in Note, whose count of "Fehler" lines decides the exit code.
  void AppendLog(const std::string& line) override { Note(line); }
  void AddLogDirect(const std::string& line) override { Note(line); }
  void ShowMessage(const std::string& text) override { Note("Meldung: " + text); }
  bool AskYesNo(const std::string&) override { return false; }
  std::optional<std::string> ChooseFolder(const base::FolderChoice&) override { return std::nullopt; }
  void ProcessMessages() override {}
  // Work is only queued here; it runs when the main loop calls RunPosted.
  void Post(std::function<void()> work) override {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  void PostAndWait(std::function<void()> work) override {
    // On the loop's own thread the work runs at once, because waiting there would block the only
    // thread that drains the queue.
    if (std::this_thread::get_id() == uiThread_) {
      work();
      return;
    }
    // done is read and written under mutex_, and set only after work() has returned, so the caller
    // cannot resume before the work finishes.
    bool done = false;
    Post([&] {
      work();
      std::lock_guard lock(mutex_);
      done = true;
      ran_.notify_all();
    });
    std::unique_lock lock(mutex_);
    ran_.wait(lock, [&] { return done; });
  }

  // The lock is released before each item runs, so running work can post more items, which this
  // same call also runs before returning on an empty queue.
  void RunPosted() {
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return;
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      work();
    }
  }
  int Errors() const { return errors_.load(); }

 private:
  // Only lines containing "Fehler" are counted and printed; printMutex_ keeps lines from several
  // threads from interleaving.
  void Note(const std::string& line) {
    if (line.find("Fehler") != std::string::npos) {
      ++errors_;
      std::lock_guard lock(printMutex_);
      std::cerr << base::StripTags(line) << "\n";
    }
  }

  // Captured at construction, so the host must be built on the thread that later calls RunPosted.
  std::thread::id uiThread_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable ran_;
  std::deque<std::function<void()>> queue_;
  std::atomic<int> errors_{0};
  std::mutex printMutex_;
};

class NoUploadView : public service::UploadView {
 public:
  std::string StatusCaption() const override { return service::kStatusCaption; }
  void SetStatusCaption(const std::string&) override {}
  void SetSentBytesCaption(const std::string&) override {}
  void RepaintLog() override {}
};

// The extra parentheses keep the declaration from parsing as a function; a missing file yields an
// empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What Toris does when a result is stored: the starter's row in the entry table, then the change log.
void WriteResult(const fs::path& dataFolder, int change) {
  // Only the first live row of the competition is changed, and ZEIT1 gets 60 + change (61, 62,
  // ...), so each write differs from the one before.
  toris::dbf::DbfTable entries;
  entries.Open(dataFolder, std::string(kVnr) + "VAPR.DBF");
  for (entries.First(); !entries.Eof(); entries.Next()) {
    if (entries.IsDeleted() || base::Trim(entries.FieldText("PRNUM")) != kCompetition) continue;
    entries.Edit();
    entries.SetFieldNumber("ZEIT1", 60 + change);
    entries.Post();
    break;
  }
  // The entries table is closed before the change log is touched, keeping Toris's order: the
  // result first, then NOTIFY.DBF.
  entries.Close();
  toris::dbf::DbfTable notify;
  notify.Open(dataFolder, "NOTIFY.DBF");
  notify.First();
  notify.Edit();
  notify.SetFieldText("ZEIT", base::FormatLongTime(base::Now()));
  notify.Post();
  notify.Close();
}

// Takes a copy so sorting leaves the caller's vector as it was; an even count averages the middle
// two, so {0.4, 0.6, 0.8, 1.0} gives 0.7. Callers pass at least one value.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  // A non-numeric argument makes atoi return 0, which max raises to one change; without an
  // argument, 20.
  const int changes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  std::random_device randomDevice;
  const fs::path root = fs::temp_directory_path() / ("brantel-live-bench-" + std::to_string(randomDevice()));
  fs::create_directories(root);
  // Declared before the simulator and everything else, so it is destroyed last and every return
  // removes the whole tree.
  struct Cleanup {
    fs::path root;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(root, ignored);
    }
  } cleanup{root};

  demo_show::Options options;
  options.outDir = root / "show";
  options.vnr = kVnr;
  const demo_show::GeneratedShow show = demo_show::Generate(options);

  testsupport::SimProcess sim;
  const fs::path simExe = fs::absolute(argv[0]).parent_path() / "velkaro-sim";
  // Start returns an empty string on success, otherwise the problem's text.
  if (const std::string problem = sim.Start(simExe, root / "sim", root); !problem.empty()) {
    std::cerr << problem << " (" << simExe.string() << ")\n";
    return 1;
  }
  // Where the simulator stores project DEMO1's results for the competition; the Toris thread polls
  // this file.
  const fs::path stored =
      root / "sim" / "projects" / "DEMO1" / "results" / (std::string(kCompetition) + ".xml");

  LoopHost host;
  shell::MainState state;
  state.ProjectId = "DEMO1";
  state.CurrentVnr = kVnr;
  state.DataSourceMode = shell::DataSourceMode::Folder;
  state.TorisDataFolder = show.dataFolder.string();
  // Zero is the refresh setting this benchmark measures, the one its output calls "on change".
  state.RefreshInterval = 0;
  const shell::ProgramPaths paths = shell::ProgramPathsFor(root / "program" / "Strelio", root / "tmp");
  fs::create_directories(paths.ProgramFolder);
  fs::create_directories(paths.UploadFolder);

  shell::TorisContext torisContext;
  torisContext.cacheFolder = paths.CacheFolder;
  torisContext.host = &host;
  // The cache is refreshed and the grid filled before the live cycle is built, so the row search
  // below can find the competition.
  shell::RefreshCache(state, torisContext);
  toris::CompetitionGrid grid;
  shell::FillCompetitionGrid(state, grid, torisContext);

  service::SentBytes sentBytes;
  NoUploadView view;
  service::WorkerThread worker([&](const std::atomic<bool>& terminate) {
    service::UploadWorkerContext context;
    context.host = &host;
    context.view = &view;
    context.uploadFolder = paths.UploadFolder;
    context.uploadPassword = "upload";
    context.newClient = [] { return service::NewHttpClient({"1.0.0.0", "", 0}); };
    context.sentBytes = &sentBytes;
    context.terminate = &terminate;
    service::ProcessUploadJobs(context);
  });
  // Starts the worker only if it is not already running, so repeated calls from the export and the
  // watcher never start it twice.
  auto startWorker = [&worker] {
    if (!worker.IsActive()) worker.Start();
  };
  bool watcherOn = false;

  shell::ProgramExportContext exporting;
  exporting.state = &state;
  exporting.grid = &grid;
  exporting.host = &host;
  exporting.paths = paths;
  exporting.adminBase = "127.0.0.1:" + std::to_string(sim.Port()) + "/ajax";
  exporting.programVersion = "1.0.0.0";
  exporting.jobHooks.startWorker = startWorker;
  // The watcher stays off until an export switches it on; the main loop ticks it only after that.
  exporting.jobHooks.switchWatcherOn = [&watcherOn] { watcherOn = true; };

  shell::LiveContext context;
  context.state = &state;
  context.grid = &grid;
  context.host = &host;
  context.refreshCache = [&] { shell::RefreshCache(state, torisContext); };
  context.exportCompetition = [&](const std::string& number, const std::string& section, bool headerOnly,
                                  bool final) {
    shell::ExportCompetition(exporting, number, section, headerOnly, final);
  };
  context.colourGridRows = [&] { shell::ColourGridRows(state, grid); };
  shell::LiveCycle cycle(context);

  // If the competition is not in the grid, the benchmark exits with an error.
  int row = -1;
  for (std::size_t i = 0; i < grid.rows.size(); ++i)
    if (grid.rows[i].Key() == kCompetition) row = static_cast<int>(i);
  if (row < 0) {
    std::cerr << "competition " << kCompetition << " not in the grid\n";
    return 1;
  }

  // Toris and an observer of the service in one: waits for the first upload, then writes a result
  // at a random moment at least two seconds (one step of the file stamps) after the previous one and
  // measures until the service holds a new document.
  std::vector<double> latencies;
  // These atomics are shared with the main loop; latencies is written only by the Toris thread and
  // read after join.
  std::atomic<bool> finished{false};
  std::atomic<bool> failed{false};
  std::thread toris([&] {
    std::mt19937 random(randomDevice());
    std::uniform_int_distribution<int> pause(2100, 3100);
    // Polls every 2 ms; an empty or unchanged file counts as nothing new yet, and an empty return
    // means the limit passed.
    auto waitForNew = [&](const std::string& previous, Clock::time_point limit) {
      for (;;) {
        std::string now = ReadFile(stored);
        if (!now.empty() && now != previous) return now;
        if (Clock::now() > limit) return std::string();
        std::this_thread::sleep_for(2ms);
      }
    };
    // Without a first upload within 30 seconds, no change is written and the run fails.
    std::string current = waitForNew("", Clock::now() + 30s);
    if (current.empty()) failed = true;
    for (int i = 0; i < changes && !failed; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
      WriteResult(show.dataFolder, i + 1);
      // Timing starts once both tables are written and closed, so the latency excludes Toris's own
      // writing.
      const Clock::time_point written = Clock::now();
      current = waitForNew(current, written + 30s);
      if (current.empty()) {
        failed = true;
        break;
      }
      latencies.push_back(std::chrono::duration<double>(Clock::now() - written).count());
    }
    // Set on failure too, so the main loop always ends.
    finished = true;
  });

  // The user-interface thread: Timer1 every second (or as the cycle sets it), Timer2 every 40 ms.
  cycle.ClassGridButtonClick(toris::kStartColumn, row);
  service::UploadWatcher watcher;
  std::string statusCaption = service::kStatusCaption;
  Clock::time_point nextCycle = Clock::now() + std::chrono::milliseconds(cycle.View().timer1.intervalMs);
  Clock::time_point nextWatch = Clock::now() + std::chrono::milliseconds(service::kWatcherIntervalMs);
  while (!finished) {
    const Clock::time_point now = Clock::now();
    // The interval is read again after each tick, because the cycle may change or disable its
    // timer.
    if (cycle.View().timer1.enabled && now >= nextCycle) {
      cycle.Timer1Timer();
      nextCycle = Clock::now() + std::chrono::milliseconds(cycle.View().timer1.intervalMs);
    }
    if (watcherOn && now >= nextWatch) {
      const service::WatcherTick tick = watcher.Tick(paths.UploadFolder, grid, statusCaption, startWorker);
      if (tick.statusCaption) statusCaption = *tick.statusCaption;
      nextWatch = Clock::now() + std::chrono::milliseconds(service::kWatcherIntervalMs);
    }
    // Work the worker posted runs here, which also releases a worker waiting in PostAndWait.
    host.RunPosted();
    // A disabled timer counts as a second away, and the sleep is capped at 5 ms so posted work
    // never waits long.
    const Clock::time_point next =
        std::min(cycle.View().timer1.enabled ? nextCycle : now + 1s, watcherOn ? nextWatch : now + 1s);
    std::this_thread::sleep_until(std::min(next, Clock::now() + 5ms));
  }
  // The Toris thread is joined first, then the worker is waited for, and a final RunPosted runs
  // whatever it posted while finishing.
  toris.join();
  worker.WaitFor();
  host.RunPosted();
  sim.Stop();

  // The run fails if any change timed out or none was measured.
  if (failed || latencies.empty()) {
    std::cerr << "the service did not receive the change (" << latencies.size() << " of " << changes << ")\n";
    return 1;
  }
  const double median = Median(latencies);
  const auto [low, high] = std::minmax_element(latencies.begin(), latencies.end());
  std::printf("live latency, interval on change, %zu changes: median %.3f s (min %.3f s, max %.3f s)\n",
              latencies.size(), median, *low, *high);
  std::printf("median / target %.1f s = %.2f%s\n", kTargetSeconds, median / kTargetSeconds,
              host.Errors() ? " (errors in the log, see above)" : "");
  std::printf("latency live-on-change-median %.2f s (target < %.1f s)\n", median, kTargetSeconds);
  // Exit code 0 only when the median is under the target and no "Fehler" line was logged.
  return median < kTargetSeconds && host.Errors() == 0 ? 0 : 1;
}
