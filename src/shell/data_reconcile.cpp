#include "shell/data_reconcile.h"

#include <algorithm>
#include <vector>

#include "base/date_time.h"
#include "base/xc_core.h"
#include "service/master_list.h"
#include "shell/live_cycle.h"

namespace shell {
namespace {

// Exports every competition row; true when a row names an eventing or driving phase, for which Toris
// keeps no exact start times.
bool ExportEveryRow(const DataReconcileContext& context, bool headerOnly) {
  // The keys as the grid shows them now; an export may repaint the grid meanwhile.
  std::vector<std::string> keys;
  for (const toris::GridRow& row : context.grid->rows) keys.push_back(row.Key());
  bool phases = false;
  for (const std::string& key : keys) {
    // Date rows carry a date where the key stands.
    if (key.empty() || key.find('.') != std::string::npos) continue;
    try {
      const KeyParts parts = SplitKeyButtonForm(key);
      if (parts.number.find_first_of("DGS") != std::string::npos) phases = true;
      ExportCompetition(context.exporting, parts.number, parts.section, headerOnly, true);
    } catch (const std::exception& error) {
      // Said in the log, so that a competition left out is not taken for sent; the other rows still go.
      context.host->AppendLog(std::string("<FONT COLOR=\"#ff0000\">Fehler: ") + error.what() + "</FONT>");
    }
    context.host->ProcessMessages();
  }
  return phases;
}

int CurrentYear(const TorisContext& toris) {
  int year = 0, month = 0, day = 0;
  base::DecodeDate(toris.now ? toris.now() : base::Now(), year, month, day);
  return year;
}

}  // namespace

std::string SendAllProjectName(const std::string& projectName) {
  std::string name = base::Trim(projectName);
  std::replace(name.begin(), name.end(), '_', ' ');
  return name;
}

ReconcileOutcome RunDataReconcile(const DataReconcileContext& context) {
  if (!context.projectSelected || !context.projectSelected()) {
    if (context.disableButtons) context.disableButtons();
    return ReconcileOutcome::NoProject;
  }
  const std::optional<ReconcileChoice> choice = context.showDialog ? context.showDialog() : std::nullopt;
  if (!choice) return ReconcileOutcome::Cancelled;

  base::Host& host = *context.host;
  try {
    host.AppendLog(kReconcileStartLine);
    if (!RefreshCache(*context.state, context.toris)) {
      host.AppendLog(kReconcileCacheErrorLine);
      host.AppendLog(kReconcileAbortLine);
      return ReconcileOutcome::CacheFailed;
    }
    bool phases = false;
    if (*choice != ReconcileChoice::MasterList)
      phases = ExportEveryRow(context, *choice == ReconcileChoice::Schedule);
    if (*choice == ReconcileChoice::MasterList) {
      service::MasterListUploadContext upload;
      upload.host = &host;
      upload.access = context.access;
      upload.uploadPassword = context.uploadPassword;
      upload.cacheFolder = context.toris.cacheFolder;
      upload.currentVnr = context.state->CurrentVnr;
      upload.projectId = context.state->ProjectId;
      upload.currentYear = [&context] { return CurrentYear(context.toris); };
      upload.repaintLog = context.repaintLog;
      service::UploadMasterList(upload);
    }
    if (phases && context.showInformation) context.showInformation(kPhaseHintText, kPhaseHintCaption);
  } catch (const std::exception&) {
    // Anything else ends the handler; what was sent stays sent.
  }
  return ReconcileOutcome::Done;
}

void UploadScheduleFromBanner(const DataReconcileContext& context) {
  try {
    ExportEveryRow(context, true);
  } catch (const std::exception&) {
  }
  if (context.hideScheduleBanner) context.hideScheduleBanner();
}

}  // namespace shell
