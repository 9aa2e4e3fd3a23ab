#include "results/judging_panel.h"

namespace results {

void ReadJudgingPanel(toris::dbf::DbfTable&, ExportRun&) {}

}  // namespace results
