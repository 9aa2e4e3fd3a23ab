#pragma once
// The data reconcile ("Datenabgleich", Button2): sends in one go the participant master list, the
// schedule (every competition's header without starters) or the full start and result lists of every
// competition in the grid. The send-all dialog asks which; the core refreshes the cache and runs the
// master list upload or the program's export of every row, whose jobs the upload queue sends.
// User-interface thread.

#include <functional>
#include <optional>
#include <string>

#include "base/host.h"
#include "service/login.h"
#include "shell/main_state.h"
#include "shell/program_export.h"
#include "shell/toris_glue.h"
#include "toris/competition_grid.h"

namespace shell {

// Tdialog_sendall.
inline constexpr char kSendAllCaption[] =
    "Alle Pr\xFC"
    "fungseinstellungen senden";
inline constexpr char kSendAllLine1[] = "Sollen die Einstellungen aus Toris von der Veranstaltung";
inline constexpr char kSendAllLine2[] = "ins Internet zur eingerichteten Veranstaltung";
inline constexpr char kSendAllLine3[] =
    "\xFC"
    "bertragen werden?";
inline constexpr char kSendAllMasterListChoice[] = "Teilnehmerliste (Reiter + Pferde) hochladen";
inline constexpr char kSendAllScheduleChoice[] = "Zeitplan ins Internet kopieren";
inline constexpr char kSendAllFullListsChoice[] =
    "Start- und Ergebnislisten \xFC"
    "bertragen";
inline constexpr char kSendAllApplyButton[] =
    "\xDC"
    "bernehmen";
inline constexpr char kSendAllCancelButton[] = "Abbrechen";

inline constexpr char kReconcileStartLine[] =
    "<FONT COLOR=\"#00dc00\"><B>Aktualisiere Pr\xFC"
    "fungsdaten</B></FONT>";
inline constexpr char kReconcileCacheErrorLine[] =
    "<FONT COLOR=\"#dc0000\"><B>Fehler beim Caching der Torisdaten!</B></FONT>";
inline constexpr char kReconcileAbortLine[] = "<FONT COLOR=\"#dc0000\"><B>Upload abgebrochen ...</B></FONT>";
inline constexpr char kPhaseHintCaption[] = "Hinweis";
inline constexpr char kPhaseHintText[] =
    "Der aktuelle Zeitplan enth\xE4lt Pr\xFC"
    "fungen (Vielseitigkeit / Fahren) zu denen in Toris keine genauen Startzeiten existieren. Bitte "
    "\xDC"
    "berpr\xFC"
    "fen Sie den erstellen Zeitplan im Internet und nehmen sie gegebenenfalls Korrekturen vor!";

// The project's name as the dialog shows it (bold): value 1 of the project entry, trimmed, every "_" a
// blank.
std::string SendAllProjectName(const std::string& projectName);

// The dialog's three mutually exclusive choices: RadioButton1 (chosen at first), CheckBox1, CheckBox2.
enum class ReconcileChoice { MasterList, Schedule, FullLists };

struct DataReconcileContext {
  MainState* state = nullptr;
  const toris::CompetitionGrid* grid = nullptr;
  base::Host* host = nullptr;
  TorisContext toris;                // the cache refresh
  ProgramExportContext exporting;    // the program's export, packing and queueing of one competition
  service::ServiceAccess access;     // the master list upload
  std::string uploadPassword;        // the fixed upload password (a setting)
  std::function<void()> repaintLog;  // may be empty

  // ComboBox1 has a project entry selected.
  std::function<bool()> projectSelected;
  // Switches Button2 and ButtonStartStop off.
  std::function<void()> disableButtons;
  // Shows Tdialog_sendall; nothing when the operator chose "Abbrechen".
  std::function<std::optional<ReconcileChoice>()> showDialog;
  // A message box with caption and the information icon.
  std::function<void(const std::string& text, const std::string& caption)> showInformation;
  // Hides the schedule banner of the main window; may be empty.
  std::function<void()> hideScheduleBanner;
};

enum class ReconcileOutcome { NoProject, Cancelled, CacheFailed, Done };

// Button2Click: the project check, the dialog, the cache refresh, then the exports of every row
// (schedule or full lists) or the master list, and the hint for eventing and driving phases.
ReconcileOutcome RunDataReconcile(const DataReconcileContext& context);

// The schedule banner's link: every row exported header-only and final, without dialog, cache refresh
// and hint; the banner is hidden afterwards.
void UploadScheduleFromBanner(const DataReconcileContext& context);

}  // namespace shell
