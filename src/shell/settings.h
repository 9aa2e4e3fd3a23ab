#pragma once
// The program's stored settings: where each value lives, when it is read and written, and how a
// failed read behaves. Settings live under the current user's key Software\DRELLIX\Fennilo, with one
// sub-key per event number for the event's XML channels and its online-entries switch.
//
// Every read is one guarded block: the first read that fails (a value of the wrong type, an
// unreadable store) ends the block silently; what was read before it stays applied, the rest keeps
// its previous contents. A missing key reads as if all its values were absent. Failed writes are
// ignored by the caller; the functions report them.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/os/settings_store.h"
#include "shell/main_state.h"

namespace shell {

inline constexpr char kSettingsKey[] = "Software\\DRELLIX\\Fennilo";

// Software\DRELLIX\Fennilo\<vnr>
std::string EventSettingsKey(const std::string& vnr);

// The stored "source" number as a mode; any number but 1, 2, 3 leaves the mode as it is.
std::optional<DataSourceMode> DataSourceModeFromStored(std::int32_t stored);

struct StartupSettingsResult {
  // A read failed: the Toris location falls back to its default configuration file.
  bool readFailed = false;
  // toris_data when the mode read was Folder; never set when readFailed.
  std::optional<std::string> torisDataCandidate;
};

// At window creation, before the Toris database is located: user, password, TorisActive, Sorting,
// StartStop, start_startup, HookTorisOnline, PreliminaryStartlists, source, toris_data (mode Folder
// only, as the candidate path), LastVANR.
StartupSettingsResult ReadStartupSettings(MainState& state, base::os::SettingsStore& store);

struct LoadSettingsResult {
  // Set when the event's start_online was read: the entries-window button is shown exactly when true.
  std::optional<bool> startOnline;
  bool readFailed = false;
};

// The running settings, re-read at many points: source, toris_data (mode Folder), toris_export (mode
// ExportFolder), the partner folders, toris_refresh, toris_ferrovex, start_set_toris; then, with a
// current event, its channels (rebuilt) and start_online.
LoadSettingsResult LoadSettings(MainState& state, base::os::SettingsStore& store);

// At close: user, password (protected where the platform offers it), TorisActive, LastVANR, Sorting,
// StartStop, HookTorisOnline, PreliminaryStartlists. False when a write failed (later ones are skipped).
bool StoreCloseSettings(const MainState& state, base::os::SettingsStore& store);

// When the entries window opens: start_stayontop and start_alignright, each only if present.
void ReadEntriesWindowSettings(base::os::SettingsStore& store, bool& stayOnTop, bool& alignRight);

// The interval choices of the setup dialog, in list order: 30, 60, 120 seconds, only on change,
// watch the Ferrovex folder.
inline constexpr std::array<std::int32_t, 5> kRefreshChoices = {30, 60, 120, 0, 99999};
// The list entry of a stored interval; a value not in the list selects entry 0.
int RefreshChoiceIndex(std::int32_t stored);

struct SetupChannel {
  std::string competitions;           // competition keys joined by ","
  std::optional<std::string> folder;  // read: empty when path_N is absent (the dialog shows its own default)
};

// What the setup dialog shows and stores.
struct SetupValues {
  DataSourceMode source = DataSourceMode::Automatic;
  std::string torisData;
  std::string torisExport;
  std::string kestrinShow;
  std::string kestrinSta;
  std::string ferrovex;
  bool startSetToris = false;
  bool startStayOnTop = false;
  bool startAlignRight = false;
  bool startStartup = false;
  // toris_refresh as stored (30 when absent); write: nothing is stored when empty.
  std::optional<std::int32_t> refresh = 30;
  // Per-event values, read and written only with a current event. Rows in screen order.
  std::vector<SetupChannel> channels;
  bool startOnline = false;
};

// The dialog's reading: main key, then the event's key when currentVnr is not empty.
SetupValues ReadSetupValues(base::os::SettingsStore& store, const std::string& currentVnr);

// The dialog's confirmation: every main-key value; with a current event the channels whose trimmed
// competition text is not empty, numbered densely from 0 in row order, then count and start_online.
// False when a write failed (later ones are skipped).
bool WriteSetupValues(const SetupValues& values, base::os::SettingsStore& store,
                      const std::string& currentVnr);

}  // namespace shell
