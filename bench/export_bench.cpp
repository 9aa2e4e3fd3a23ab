// The export of the big demo show's competition 3 (300 starters, five judges with 48-note sheets)
// from a fresh cache to the saved XML, against its floor: reading the same tables into memory and
// writing the same bytes. The ratio of the two is printed at the end, from the medians of five
// repetitions: "export / floor" on the wall clock, and the line "ratio export/floor" on CPU time, which
// counts the work itself where the wall clock on a shared machine also counts the time other programs
// took.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/host.h"
#include "big_show_cache.h"
#include "results/export_competition.h"
#include "toris/dbf/dbf_table.h"
#include "toris/table_cache.h"

namespace {

// The big show and its cache, made once for all benchmarks and removed at the end.
struct BigShow : bench::BigShowCache {
  std::filesystem::path xml;

  BigShow() : BigShowCache("brantel-export-bench-") { xml = root / "velkaro.xml"; }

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
BENCHMARK(BM_ExportCompetition)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);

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
BENCHMARK(BM_ExportFloor)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);

// Keeps each benchmark's times (the median when repeated, else the last run), to print the ratios
// after the console report.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Without colour: its escape codes would stand in front of the ratio lines that scripts look for.
  RatioReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      Times& times = times_[run.run_name.function_name];
      if (times.median && !median) continue;
      times = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime(), median};
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const Times exportTimes = TimesOf("BM_ExportCompetition");
    const Times floorTimes = TimesOf("BM_ExportFloor");
    if (exportTimes.real > 0 && floorTimes.real > 0)
      std::cout << "export / floor: " << exportTimes.real / floorTimes.real << "\n";
    if (exportTimes.cpu > 0 && floorTimes.cpu > 0) {
      char line[80];
      std::snprintf(line, sizeof line, "ratio export/floor %.1f (target <= 3)\n",
                    exportTimes.cpu / floorTimes.cpu);
      std::cout << line;
    }
  }

 private:
  struct Times {
    double real = 0;
    double cpu = 0;
    bool median = false;
  };
  Times TimesOf(const std::string& benchmark) const {
    const auto found = times_.find(benchmark);
    return found == times_.end() ? Times{} : found->second;
  }
  std::map<std::string, Times> times_;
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
