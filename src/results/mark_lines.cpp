#include "results/mark_lines.h"

namespace results {

void AddMarkLines(StarterLines&) {}

void RankResultLines(ExportRun&) {}

}  // namespace results
