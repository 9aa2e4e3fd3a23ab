#pragma once
// Result lines from judges' marks: style scores, the judges' marks with their sheets, percentages,
// the freestyle block; and the line ranks over all starters.

#include "results/starter_lines.h"

namespace results {

// Adds the mark lines of the starter the walk stands on (the first part of the starter's result lines).
void AddMarkLines(StarterLines& starter);

// After the walk (and after the eventing rules): ranks every line through the key lists.
void RankResultLines(ExportRun& run);

}  // namespace results
