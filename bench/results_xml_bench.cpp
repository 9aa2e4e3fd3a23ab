// Writing and reading the results XML of a large competition (200 starters, six result lines each).

#include <benchmark/benchmark.h>

#include <string>

#include "results/xml_results_provider.h"

namespace {

void Fill(results::TResultsProvider& provider) {
  provider.name =
      "Gro\xDF"
      "er Preis von M\xFCnchen & Umgebung";
  provider.classNumber = "12";
  for (int j = 0; j < 5; ++j) provider.Officials.Add().SetFullName("Richter Nummer" + std::to_string(j));
  for (int i = 0; i < 200; ++i) {
    results::TCompetitor& c = provider.Competitors.Add();
    c.id = i + 1;
    c.startingNumber = c.startingOrder = std::to_string(i + 1);
    c.fullName =
        "Anna M\xFCller-L\xFC"
        "denscheid";
    c.firstName = "Anna";
    c.lastName =
        "M\xFCller-L\xFC"
        "denscheid";
    c.horseName = "Cornet's Daughter <" + std::to_string(i) + ">";
    c.orgName = "RV Musterstadt e.V.";
    c.sire = "Cornet Obolensky";
    c.damSire = "Quidam de Revel";
    c.cHash = "ad7b82a439a2c197e39cc58722205176";
    for (int k = 0; k < 6; ++k) {
      results::TCompetitorResultItem& line = c.Results.Add();
      line.resultItemType = results::TCompetitorResultItemType::ritDressage;
      line.judgeBy = 'C';
      line.score = "7,5";
      line.procent = "72,500";
      line.SetTime("65,5");
      line.scoresheet = "7;8;6,5;7;7;8;6;7,5;8;7";
    }
  }
}

void BM_WriteResultsXml(benchmark::State& state) {
  results::TResultsProvider provider;
  Fill(provider);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string xml = provider.AsXml();
    bytes = xml.size();
    benchmark::DoNotOptimize(xml.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteResultsXml)->Unit(benchmark::kMillisecond);

void BM_ReadResultsXml(benchmark::State& state) {
  results::TResultsProvider provider;
  Fill(provider);
  const std::string xml = provider.AsXml();
  for (auto _ : state) {
    results::TResultsProvider read;
    read.LoadFromXml(xml);
    benchmark::DoNotOptimize(read.Competitors.Count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_ReadResultsXml)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
