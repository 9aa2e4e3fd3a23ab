#pragma once
// Finding the folder of the active Toris show database at start-up: Toris's uninstall entry and its
// configuration file TORISWIN.INI, the operator's folder, or Toris's export folder; and when none of
// them leads anywhere, the operator is asked for the folder.
//
// The search runs in two halves because the running settings are loaded between them (they may
// change the mode and the export folder the second half looks at).

#include <optional>
#include <string>

#include "base/host.h"
#include "base/os/settings_store.h"
#include "toris/data_source_mode.h"

namespace toris {

// Where Toris keeps its configuration file unless its installation says otherwise.
inline constexpr char kDefaultTorisConfigFile[] = "C:\\FN20\\AppsLocal\\TORISWIN.INI";

// Toris's uninstall entry in the local-machine hive, read in the 64-bit and in the 32-bit view.
inline constexpr char kTorisUninstallKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TorisWin32";
inline constexpr char kUninstallStringValue[] = "UninstallString";

inline constexpr char kImportFolderMissingMessage[] = "Der Pfad zum Importverzeichnis wurde nicht gefunden!";
inline constexpr char kTorisNotFoundMessage[] =
    "Der Pfad zu einer g\xFCltigen Torisdatenbank wurde nicht gefunden!";
inline constexpr char kTorisFolderDialogCaption[] = "TORIS Datenbank";
inline constexpr char kTorisFolderDialogTitle[] =
    "Toris wurde auf diesem Rechner nicht gefunden! Bitte geben Sie den Pfad zur Datenbank von Toris an:";

// The state of the search: a configuration-file path, an entry value or a folder, and whether a
// valid database folder was found. Paths are kept as system paths (backslashes separate folders
// off Windows too).
struct TorisSearch {
  std::string candidate;
  bool found = false;
};

// The configuration file named by an uninstall string: the text cut after the first "winprg32"
// (the uninstaller lies in Toris's program folder of that name) followed by "\TORISWIN.INI". Without
// "winprg32" the cut falls after the seventh character, as Toris's own readers have always done. A
// leading quote (installers quote the uninstaller's path) is dropped first.
std::string ConfigFileFromUninstallString(const std::string& uninstallString);

// The first half: the candidate from the mode, the uninstall entries (mode Automatic) and the
// default configuration file, then the active database named by VA_AKTIVDB in section [Datei].
// folderSetting: toris_data in mode Folder (nothing: the default stays the candidate).
// defaultConfigFile: the default configuration file (tests point it elsewhere).
TorisSearch SearchTorisDatabase(DataSourceMode mode, const std::optional<std::string>& folderSetting,
                                base::os::SettingsStore& machineStore,
                                const std::string& defaultConfigFile = kDefaultTorisConfigFile);

// The second half, after the running settings were loaded: the export folder check in mode
// ExportFolder (two log lines, a message when it is missing), then the warning and the folder dialog
// when nothing valid was found. Returns the folder to use as TorisDataFolder.
std::string FinishTorisSearch(TorisSearch search, DataSourceMode mode, const std::string& exportFolderPath,
                              base::Host& host);

}  // namespace toris
