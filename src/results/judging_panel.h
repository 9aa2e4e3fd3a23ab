#pragma once
// The judges of the competition from its PR1 row and the judge position letters.

#include "results/export_competition.h"

namespace toris::dbf {
class DbfTable;
}

namespace results {

// Called with PR1 positioned on the competition's header row, after the header fields.
void ReadJudgingPanel(toris::dbf::DbfTable& pr1, ExportRun& run);

}  // namespace results
