// RefreshCache when nothing changed, against its floor: one stat of every file it looks at (each
// table in the Toris folder and its copy in the cache). Both on the demo show and on the big one;
// the ratios (CPU time: this machine is shared, so wall time waits on others) are printed at the end.

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <cstdio>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/host.h"
#include "demo_show/demo_show.h"
#include "quiet_host.h"
#include "toris/table_cache.h"

namespace {

using bench::QuietHost;

// A generated show with its cache filled once, removed at the end.
struct CachedShow {
  std::filesystem::path root;
  toris::CacheConfig config;
  QuietHost host;
  std::vector<std::string> files;  // every source and cache file, for the floor

  explicit CachedShow(demo_show::Scale scale) {
    std::random_device random;
    root = std::filesystem::temp_directory_path() / ("brantel-refresh-bench-" + std::to_string(random()));
    demo_show::Options options;
    options.outDir = root / "show";
    options.scale = scale;
    const demo_show::GeneratedShow show = demo_show::Generate(options);
    config.cacheFolder = root / "cache";
    config.vnr = options.vnr;
    config.mode = toris::DataSourceMode::Folder;
    config.torisDataFolder = show.dataFolder.string();
    if (!toris::RefreshCache(config, host)) std::cerr << "the first refresh did not cache every table\n";
    for (const toris::CacheTable& table : toris::FileRefreshTables(config.vnr)) {
      files.push_back((show.dataFolder / table.source).string());
      files.push_back((config.cacheFolder / table.destination).string());
    }
  }
  ~CachedShow() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};

CachedShow& Show(int scale) {
  static std::unique_ptr<CachedShow> shows[2];
  if (!shows[scale])
    shows[scale] = std::make_unique<CachedShow>(scale ? demo_show::Scale::Big : demo_show::Scale::Normal);
  return *shows[scale];
}

const char* ScaleName(int scale) {
  return scale ? "big" : "normal";
}

void BM_RefreshCacheUnchanged(benchmark::State& state) {
  CachedShow& show = Show(static_cast<int>(state.range(0)));
  bool complete = true;
  for (auto _ : state) complete = toris::RefreshCache(show.config, show.host) && complete;
  if (!complete) state.SkipWithError("a table was missing");
  state.SetLabel(ScaleName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_RefreshCacheUnchanged)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_StatFloor(benchmark::State& state) {
  CachedShow& show = Show(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const std::string& file : show.files) {
      struct stat status;
      benchmark::DoNotOptimize(::stat(file.c_str(), &status));
    }
  }
  state.SetLabel(ScaleName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_StatFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// Keeps every run's time, to print the ratios after the console report.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (int scale : {0, 1}) {
      const std::string arg = "/" + std::to_string(scale);
      const double refresh = TimeOf("BM_RefreshCacheUnchanged" + arg);
      const double floor = TimeOf("BM_StatFloor" + arg);
      if (refresh > 0 && floor > 0) {
        std::cout << "refresh / stat, CPU time (" << ScaleName(scale) << "): " << refresh / floor << "\n";
        std::printf("ratio refresh-cache/stat-%s %.1f (target <= 2)\n", ScaleName(scale), refresh / floor);
      }
    }
  }

 private:
  double TimeOf(const std::string& benchmark) const {
    for (const auto& [name, time] : times_)
      if (name.rfind(benchmark, 0) == 0) return time;
    return 0;
  }
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
