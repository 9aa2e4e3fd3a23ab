#pragma once
// Stage 4 of a competition export: the starters with their result lines, the ranks after them and the
// closing rules.

#include "results/export_competition.h"

namespace results {

// Fills Competitors, total and remains. Sets run.noStarters (and logs) when nothing could be exported.
void ExportStarters(ExportRun& run, const ExportContext& context);

}  // namespace results
