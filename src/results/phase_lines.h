#pragma once
// Result lines counted in faults, times and penalty points: cross-country, marathon, jumping rounds,
// jump-off status, the eventing total; the eventing rules after the walk and the end of the rankings.

#include "results/starter_lines.h"

namespace results {

// Adds the phase lines of the starter the walk stands on, after its mark lines.
void AddPhaseLines(StarterLines& starter);

// After the walk, before the line ranks: remains, premie and placed of eventing.
void ApplyEventingRules(ExportRun& run);

// After the line ranks: the internal driving discipline "G" becomes "F".
void EndRankings(ExportRun& run);

}  // namespace results
