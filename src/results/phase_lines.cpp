#include "results/phase_lines.h"

namespace results {

void AddPhaseLines(StarterLines&) {}

void ApplyEventingRules(ExportRun&) {}

void EndRankings(ExportRun& run) {
  if (run.document->discipline == "G") run.document->discipline = "F";
}

}  // namespace results
