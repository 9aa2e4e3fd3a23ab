#pragma once
// One run of the competition export: start, phase letter, current starter (NOTIFY), the competition
// row of PR and the header of PR1, over the private copy of the Toris tables.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/host.h"
#include "results/export_state.h"
#include "results/xml_results_provider.h"

namespace toris::dbf {
class DbfTable;
}

namespace results {

struct TeamTables;   // results/team_data.h
struct JudgeSheets;  // results/mark_lines.h
struct PhaseTables;  // results/phase_lines.cpp

struct ExportRun {
  std::unique_ptr<TResultsProvider> document;
  ExportState state;
  bool headerOnly = false;
  bool final = false;
  bool competitionRowFound = false;  // PR
  bool headerRowFound = false;       // PR1
  bool noStarters = false;           // stage 4 found nobody: nothing is written or queued
  // VAMS and MS of the event, read once per run when the first team starter needs them.
  std::shared_ptr<TeamTables> teamTables;
  // FO and FOFA of the event, read once per run when the first mark line needs a judge's sheet.
  std::shared_ptr<JudgeSheets> judgeSheets;
  // VI and VIFA of the event, read once per run when the first starter needs them.
  std::shared_ptr<PhaseTables> phaseTables;
};

struct ExportContext {
  std::filesystem::path cacheFolder;  // the private copy of the Toris tables
  std::string currentVnr;             // the event number
  std::string programVersion;         // becomes orgId
  base::Host* host = nullptr;         // activity log
  // Disables the project list of the main window; may be empty.
  std::function<void()> disableProjectList;
  // The preliminary question of the packaging, asked by the closing rules of stage 4 before the prize
  // money is cleared. May be empty (then `Preliminary` stays as it is).
  std::function<void(ExportRun&, const ExportContext&)> preliminaryQuestion;
  // Stage 5 (packaging, files, upload); called once the document is complete. May be empty.
  std::function<void(ExportRun&, const ExportContext&)> finishRun;
};

// Runs the stages in order and returns the finished run (document and state). Errors outside the
// tolerated row reads propagate to the caller.
ExportRun ExportCompetition(const ExportContext& context, const std::string& number, const std::string& section,
                            bool headerOnly, bool final);

// The single stages, for the run above and for tests.
// The activity-log line at the start of a run.
std::string StartLogLine(const std::string& number, const std::string& section);
// Removes the phase letters from number and section and sets PhaseLetter.
void ApplyPhaseLetter(const std::string& number, const std::string& section, ExportState& state);
// CurrentRecord from NOTIFY.DBF in the cache folder; a missing table leaves it empty.
void ReadCurrentStarter(const std::filesystem::path& cacheFolder, ExportState& state);
// The competition row of PR.DBF; false when there is none.
bool ReadCompetitionRow(const ExportContext& context, ExportRun& run);
// The header row of PR1.DBF; false when there is none. `afterHeader` (judges) is called with the
// table positioned on the header row.
bool ReadHeaderRow(const ExportContext& context, ExportRun& run,
                   const std::function<void(toris::dbf::DbfTable&, ExportRun&)>& afterHeader = {});

}  // namespace results
