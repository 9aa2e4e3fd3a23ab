#pragma once
// What is particular to team competitions: a starter's team and its team's result.

#include <memory>

#include "results/starter_lines.h"
#include "toris/dbf/dbf_table.h"

namespace results {

// The event's team names (VAMS) and team results (MS), each opened on first use and kept for the run
// in ExportRun::teamTables.
struct TeamTables {
  toris::dbf::DbfTable names;
  toris::dbf::DbfTable results;
};

// Team number and name of the starter (step 7 of the fill): TeamNr is MANUM as stored, TeamName the
// entry's STEXT, else the team number, unless the event's team table names the team. TextBefore is
// cleared. Nothing happens when the entry has no MANUM.
void FillTeamData(StarterLines& starter);

// The team's placing and result line from the table of team results (step 18 of the fill): the first
// row of the starter's team in this competition gives `rank` and a ritShowJumpingTotal line with
// phase "4", the faults before and the time after the "/" of ERGEBNIS.
void FillTeamResult(StarterLines& starter);

}  // namespace results
