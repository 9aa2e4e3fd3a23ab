#pragma once
// The program's ExportCompetition(number, section, headerOnly, final) as the window, the live cycle,
// the send-all dialog and the schedule banner call it: one export over the private cache, packed and
// queued for upload with the program's folders, project and service address.

#include <functional>
#include <string>

#include "base/date_time.h"
#include "base/host.h"
#include "results/export_competition.h"
#include "service/upload_job.h"
#include "shell/main_state.h"
#include "shell/startup.h"
#include "toris/competition_grid.h"

namespace shell {

struct ProgramExportContext {
  MainState* state = nullptr;
  toris::CompetitionGrid* grid = nullptr;
  base::Host* host = nullptr;
  ProgramPaths paths;          // the cache the export reads, the program and upload folders
  std::string adminBase;       // ProcessOptions::AdminBase: where the jobs are sent
  std::string programVersion;  // the file version: the document's orgId
  // Starting the upload worker unless it is active, and switching the upload watcher Timer2 on.
  service::UploadJobHooks jobHooks;
  std::function<void()> disableProjectList;  // ComboBox1; may be empty
  std::function<void()> refreshGrid;         // repaint and refresh ClassGrid; may be empty
  std::function<base::DateTime()> now;       // names the queued archive; empty: the clock
};

// One export: the document, the show-system files, the channels, the archive and the upload job.
// Returns the run, whose document becomes the window's current one. Throws when the export fails (a
// table that cannot be read, a document that cannot be written), so that the live cycle can count it.
results::ExportRun ExportCompetition(const ProgramExportContext& context, const std::string& number,
                                     const std::string& section, bool headerOnly, bool final);

}  // namespace shell
