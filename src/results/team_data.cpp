#include "results/team_data.h"

namespace results {

void FillTeamData(StarterLines&) {}

void FillTeamResult(StarterLines&) {}

}  // namespace results
