#pragma once
// What the result-line stages see while the starter walk stands on one entry row.

#include "results/export_competition.h"
#include "results/xml_results_provider.h"

namespace toris::dbf {
class DbfTable;
}

namespace results {

struct StarterLines {
  const ExportContext& context;
  ExportRun& run;
  toris::dbf::DbfTable& entry;  // positioned on the starter's row of the entries table
  TCompetitor& competitor;
  // Both start at 0 for every starter; the mark lines and the phase lines share them.
  std::int32_t phaseCounter = 0;
  double runningSum = 0;
  double obstacleSum = 0;
};

}  // namespace results
