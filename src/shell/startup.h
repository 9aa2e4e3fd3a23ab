#pragma once
// The core of the main window's creation, first show and close: everything there that is not a widget.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/host.h"
#include "base/os/settings_store.h"
#include "base/os/system_proxy.h"
#include "shell/main_state.h"

namespace shell {

// Where the program keeps its files. Tests point these at temporary folders.
struct ProgramPaths {
  std::filesystem::path ExecutablePath;  // the running program file
  std::filesystem::path ProgramFolder;   // folder of the program file ("proxy.txt", ".velkaro", the XML)
  std::filesystem::path CacheFolder;     // temporary folder + "velkaro"
  std::filesystem::path UploadFolder;    // CacheFolder + "upload"
};

// The layout below a given program file and temporary folder.
ProgramPaths ProgramPathsFor(const std::filesystem::path& executablePath,
                             const std::filesystem::path& tempFolder);
// The layout of this process on this machine.
ProgramPaths SystemProgramPaths();

// The design-time caption of the main window, in Windows-1252.
inline constexpr char kMainDesignCaption[] = "Brantel System f\xFCr Toris";
// Window caption after creation: " (V <version>)" appended, "DEBUG - " in front with "/debug".
std::string MainWindowCaption(const std::string& designCaption, const std::string& version, bool debugMode);

// --- Creation -----------------------------------------------------------------------------------------

// A leftover old program file from a self-update may still be held for a moment by the process that ended;
// deletion is retried, but not for ever: a file that cannot be deleted must not keep the program from
// starting.
inline constexpr int kLeftoverUpdateDeleteTries = 50;
inline constexpr std::chrono::milliseconds kLeftoverUpdateDeletePause{100};

// Deletes "<program file>_updated" while it exists, at most `tries` times with `pause` between tries.
// True when the file is gone (or never was there).
bool DeleteLeftoverUpdate(const std::filesystem::path& executablePath, int tries = kLeftoverUpdateDeleteTries,
                          std::chrono::milliseconds pause = kLeftoverUpdateDeletePause);

// Takes a proxy "host" + up to 10 characters of port text; the port text must read as an integer, else
// both values stay as they were. False when nothing was taken.
bool ApplySystemProxy(MainState& state, const std::optional<base::os::ProxyHostPort>& proxy);

// Creates the cache folder and its upload folder when missing, and deletes every "*.dbf" and "*.zip" file
// in the cache folder so that the first refresh copies every table afresh. Failures are swallowed.
void PrepareCacheFolders(const ProgramPaths& paths);

// "proxy.txt" in the program folder: first line (trimmed) the host, second line (trimmed, tolerant integer)
// the port. A file that cannot be read or has no second line clears both. No file: nothing changes.
void ReadProxyFile(MainState& state, const std::filesystem::path& programFolder);

// The three log lines that name a known proxy; nothing when no proxy host is known.
void LogProxy(const MainState& state, base::Host& host);

// Numbers are formatted by base's own routines with the decimal comma, whatever the process locale says,
// so there is no process-wide format to set; only the random generator is seeded from the clock.
void SeedRandomGenerator();

// The start-up settings, guarded: returns the candidate for the Toris database search (toris_data in mode
// Folder, otherwise the default configuration file, which is also the fallback when the read fails).
std::string ReadStartupSettingsGuarded(MainState& state, base::os::SettingsStore& store);

struct FormCreateResult {
  std::string torisCandidate;  // where the Toris database search starts
};

// Creation, in order: leftover update file, state defaults, system proxy, cache folders, "proxy.txt", the
// proxy log lines, random seed, start-up settings. The widget steps that follow are the window's.
FormCreateResult RunFormCreateSteps(MainState& state, const ProgramPaths& paths, base::Host& host,
                                    base::os::SettingsStore& store);

// The Toris database search from the start-up candidate on (uninstall entry, TORISWIN.INI, the running
// settings, the export folder check, warning and folder dialog); returns the folder for TorisDataFolder.
std::string FinishLocatingTorisDatabase(MainState& state, const std::string& candidate,
                                        base::os::SettingsStore& store, base::Host& host);

// --- First show ---------------------------------------------------------------------------------------

// Shown when the Toris folder does not exist at first show; the program then ends.
inline constexpr char kTorisFolderMissingMessage[] =
    "Der Pfad zur Torisdatenbank wurde nicht gefunden!\r\nProgramm wird beendet";

// Deletes every file in the upload folder: upload jobs of an earlier run are discarded.
void ClearUploadFolder(const ProgramPaths& paths);
// True when the program must end: not in mode ExportFolder, and TorisDataFolder is set but is no
// existing folder.
bool TorisFolderMissing(const MainState& state);
// Creates the cache and upload folders when missing and writes the guard file "dont_delete.dat" with the
// line "do not delete" into the upload folder. Failures are ignored.
void WriteGuardFile(const ProgramPaths& paths);

// --- Delayed start ------------------------------------------------------------------------------------

// The parts of the delayed start (and of every restart) that exist so far: the running settings are read
// again, the cache and upload folders made and the guard file written again. Errors are swallowed.
void RestartWorkingState(MainState& state, const ProgramPaths& paths, base::os::SettingsStore& store);

// --- Close --------------------------------------------------------------------------------------------

// Ends every process of this program, this one last (closing one window ends every instance started
// with "/m" too). Returns the result of the last attempt.
bool TerminateOwnProgram(const ProgramPaths& paths);

// Close, in order: store the settings the window owns, empty the four state lists, then `terminate`.
// The first error ends the steps silently. False when a step failed.
bool RunFormCloseSteps(MainState& state, base::os::SettingsStore& store,
                       const std::function<bool()>& terminate);

}  // namespace shell
