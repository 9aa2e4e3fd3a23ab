#pragma once
// What is particular to team competitions: a starter's team and its team's result.

#include "results/starter_lines.h"

namespace results {

// Team number and name of the starter (step 7 of the fill).
void FillTeamData(StarterLines& starter);

// The team's placing and result line from the table of team results (step 18 of the fill).
void FillTeamResult(StarterLines& starter);

}  // namespace results
