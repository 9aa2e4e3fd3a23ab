#pragma once
// The judges of the competition from its PR1 row and the judge position letters.

#include "results/export_competition.h"

namespace toris::dbf {
class DbfTable;
}

namespace results {

// Called with PR1 positioned on the competition's header row, after the header fields (discipline,
// Prart, Driving and JudgeCount are set). Settles JudgeCount (0 -> 5 outside dressage-like
// disciplines, 1 for style classes), adds one official per judge named in RICHTER1..5 with the
// position letter of its seat (markers in the name and SPKn override it; the markers then leave the
// name) and leaves the letters the mark lines use in state.PositionLetters; driving ends with its
// fixed order. A slot with an empty name moves the later judges up one position.
void ReadJudgingPanel(toris::dbf::DbfTable& pr1, ExportRun& run);

}  // namespace results
