#pragma once
// The last stage of a competition export: the preliminary mark of a start list, the XML in the
// program folder, the partner show-system files, the XML channels and the channel file, the archive
// and the upload job, and the grid afterwards. User-interface thread.

#include <filesystem>
#include <functional>
#include <string>

#include "base/date_time.h"
#include "base/host.h"
#include "results/export_competition.h"
#include "service/upload_job.h"
#include "shell/main_state.h"
#include "toris/competition_grid.h"

namespace shell {

inline constexpr char kTemporaryArchiveName[] = "~MARBECK_UPDATE_0.zip";
inline constexpr char kChannelFileName[] = ".velkaro";
inline constexpr char kChannelFileErrorLine[] = "Fehler beim Speichern der XML Daten  ...";
inline constexpr char kChannelTmpErrorLine[] = "Fehler beim L\xF6schen von velkaro.tmp";

struct PackagingContext {
  MainState* state = nullptr;
  toris::CompetitionGrid* grid = nullptr;
  base::Host* host = nullptr;
  std::filesystem::path programFolder;  // the XML, the archive and the channel file
  service::UploadJobPlace jobPlace;     // cache and upload folder, AdminBase
  service::UploadJobHooks jobHooks;     // worker start and the upload watcher Timer2
  std::function<base::DateTime()> now;  // empty: the clock
  std::function<void()> refreshGrid;    // repaint and refresh ClassGrid; may be empty
};

// Number + phase letter, and "_" + section when there is one ("12S_2"): names job and archive.
std::string CompetitionCode(const results::ExportState& state);
// Number + phase letter, and "/" + section ("12S/2"): what the channel lists name.
std::string ChannelKey(const results::ExportState& state);
// Number, and "/" + section, without the phase letter ("12/2"): the form of the state lists.
std::string StateKey(const results::ExportState& state);

std::string PreliminaryQuestionText(const std::string& stateKey);

// Decides `Preliminary` of a start list nobody has ridden yet (setting PreliminaryStartlists on).
void AskPreliminary(results::ExportRun& run, const PackagingContext& context);

// Writes, packs and queues the finished document. Errors of the partner files, the channels and the
// archive are passed over so that the upload still happens; a job that cannot be written is logged in
// red. The XML of the program folder is gone afterwards in every case. A document that cannot be
// written to the program folder throws (results::XmlError) and nothing is queued.
void PackageExport(results::ExportRun& run, const PackagingContext& context);

// Hooks both into the export (preliminaryQuestion and finishRun). The context is copied; what its
// pointers name must outlive the exports.
void WireExportPackaging(results::ExportContext& exportContext, const PackagingContext& context);

}  // namespace shell
