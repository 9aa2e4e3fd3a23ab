#include "results/export_starters.h"

namespace results {

void ExportStarters(ExportRun&, const ExportContext&) {}

}  // namespace results
