// The export of the big demo show's competition 3 (300 starters, five judges with 48-note sheets)
// from a fresh cache to the saved XML, against its floor: reading the same tables into memory and
// writing the same bytes. The ratio of the two is printed at the end.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/host.h"
#include "demo_show/demo_show.h"
#include "results/export_competition.h"
#include "toris/dbf/dbf_table.h"
#include "toris/table_cache.h"

namespace {

class QuietHost : public base::Host {
 public:
  void AppendLog(const std::string&) override {}
  void AddLogDirect(const std::string&) override {}
  void ShowMessage(const std::string&) override {}
  bool AskYesNo(const std::string&) override { return false; }
  std::optional<std::string> ChooseFolder(const base::FolderChoice&) override { return std::nullopt; }
  void ProcessMessages() override {}
  void Post(std::function<void()> work) override { work(); }
  void PostAndWait(std::function<void()> work) override { work(); }
};

// The big show and its cache, made once for all benchmarks and removed at the end.
struct BigShow {
  std::filesystem::path root;
  std::filesystem::path cache;
  std::filesystem::path xml;
  std::string vnr;
  QuietHost host;

  BigShow() {
    std::random_device random;
    root = std::filesystem::temp_directory_path() / ("brantel-export-bench-" + std::to_string(random()));
    demo_show::Options options;
    options.outDir = root / "show";
    options.scale = demo_show::Scale::Big;
    const demo_show::GeneratedShow show = demo_show::Generate(options);
    vnr = options.vnr;
    cache = root / "cache";
    std::filesystem::create_directories(cache);
    toris::CacheConfig config;
    config.cacheFolder = cache;
    config.forceCopy = true;
    config.vnr = vnr;
    config.mode = toris::DataSourceMode::Folder;
    config.torisDataFolder = show.dataFolder.string();
    toris::RefreshCache(config, host);
    xml = root / "velkaro.xml";
  }
  ~BigShow() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  results::ExportContext Context() {
    results::ExportContext context;
    context.cacheFolder = cache;
    context.currentVnr = vnr;
    context.programVersion = "1.0.0.0";
    context.host = &host;
    return context;
  }

  // The tables the export of a riding dressage competition reads.
  std::vector<std::string> Tables() const {
    return {"NOTIFY.DBF",   "PR.DBF",         "PR1.DBF",        vnr + "RT.DBF",
            vnr + "PF.DBF", vnr + "VAFA.DBF", vnr + "VAPR.DBF", vnr + "FO.DBF"};
  }
};

BigShow& Show() {
  static BigShow show;
  return show;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_ExportCompetition(benchmark::State& state) {
  BigShow& show = Show();
  const results::ExportContext context = show.Context();
  std::size_t starters = 0;
  for (auto _ : state) {
    results::ExportRun run = results::ExportCompetition(context, "3", "", false, false);
    run.document->SaveToFile(show.xml);
    starters = static_cast<std::size_t>(run.document->Competitors.Count());
  }
  state.counters["starters"] = static_cast<double>(starters);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(show.xml)));
}
BENCHMARK(BM_ExportCompetition)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ExportFloor(benchmark::State& state) {
  BigShow& show = Show();
  if (!std::filesystem::exists(show.xml)) {
    results::ExportRun run = results::ExportCompetition(show.Context(), "3", "", false, false);
    run.document->SaveToFile(show.xml);
  }
  const std::string bytes = ReadFile(show.xml);
  const std::filesystem::path out = show.root / "floor.xml";
  const std::vector<std::string> tables = show.Tables();
  for (auto _ : state) {
    for (const std::string& name : tables) {
      toris::dbf::DbfTable table;
      table.Open(show.cache, name);
      benchmark::DoNotOptimize(table.RecordCount());
    }
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ExportFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps every run's time, to print the ratio after the console report.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double exportTime = TimeOf("BM_ExportCompetition");
    const double floorTime = TimeOf("BM_ExportFloor");
    if (exportTime > 0 && floorTime > 0) std::cout << "export / floor: " << exportTime / floorTime << "\n";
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
