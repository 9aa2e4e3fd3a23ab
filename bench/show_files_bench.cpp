// The partner show-system files of a large competition: STA, PFX and display file, each written to a
// temporary folder, for 200 and 1000 starters (all placed, prize money, three result lines each).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "base/host.h"
#include "quiet_host.h"
#include "results/xml_results_provider.h"
#include "showsystem/show_files.h"

namespace {

using bench::QuietHost;

void Fill(results::TResultsProvider& model, int starters) {
  model.clabb = "12_1";
  model.name =
      "Springpr\xFC"
      "fung Kl. S mit Stechen";
  model.discipline = "H";
  model.TorisVNR = "312405017";
  for (int j = 0; j < 5; ++j) model.Officials.Add().SetFullName("Richter Nummer" + std::to_string(j));
  for (int i = 0; i < starters; ++i) {
    results::TCompetitor& c = model.Competitors.Add();
    c.id = i + 1;
    c.startingNumber = c.startingOrder = std::to_string(i + 1);
    c.rank = c.realrank = std::to_string(starters - i);
    c.combinationNumber = std::to_string(100 + i);
    c.firstName = "Anna";
    c.lastName =
        "M\xFCller-L\xFC"
        "denscheid";
    c.horseName = "Cornet's Daughter \"" + std::to_string(i) + "\"; II";
    c.orgName = "RV Musterstadt e.V.";
    c.sire = "Cornet Obolensky";
    c.damSire = "Quidam de Revel";
    c.premie = std::to_string(i % 7 * 50) + ",5";
    for (int k = 1; k <= 3; ++k) {
      results::TCompetitorResultItem& line = c.Results.Add();
      line.resultItemType = results::TCompetitorResultItemType::ritShowJumping;
      line.phase = std::to_string(k);
      line.faults = "4,00";
      line.timeFaults = "0,25";
      line.SetTime("65,5");
      line.text = "4,25 Strafpunkte   65,50 sec";
    }
  }
}

std::filesystem::path BenchFolder() {
  const auto folder = std::filesystem::temp_directory_path() / "brantel_show_files_bench";
  std::filesystem::create_directories(folder);
  return folder;
}

void BM_WriteStaPfxAndDisplay(benchmark::State& state) {
  results::TResultsProvider model;
  Fill(model, static_cast<int>(state.range(0)));
  QuietHost host;
  const std::string folder = BenchFolder().string();
  for (auto _ : state) {
    std::filesystem::remove(std::filesystem::path(folder) / "Anzeige.002");
    benchmark::DoNotOptimize(showsystem::WriteDisplayFile(model, folder));
    benchmark::DoNotOptimize(showsystem::WriteStaFile(model, folder, host));
    benchmark::DoNotOptimize(showsystem::WritePfxFile(model, 0, "FZ", folder, host));
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_WriteStaPfxAndDisplay)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
