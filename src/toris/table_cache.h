#pragma once
// The private cache of the Toris tables. Exports and the grid never read Toris's live tables: before
// each piece of work the tables they need are copied into the cache folder, each only when it
// changed. Copying a file Toris holds open is safe where reading it through a database engine might
// not be, and it gives every export a consistent snapshot.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/host.h"
#include "toris/data_source_mode.h"

namespace toris {

// The system's temporary folder + "velkaro".
std::filesystem::path CacheFolder(const std::filesystem::path& tempFolder);
// CacheFolder + "upload".
std::filesystem::path UploadFolder(const std::filesystem::path& cacheFolder);

// Mode ExportFolder: the whole text of "expfold.tor" in the export folder, trimmed, doubled
// backslashes made single; without that file the export folder + "\import1". Worked out afresh at
// every use. An "expfold.tor" that cannot be read counts as missing.
std::filesystem::path ImportFolder(const std::string& exportFolderPath);

// One table of a refresh: file name in the source folder, file name in the cache.
struct CacheTable {
  std::string source;
  std::string destination;
  // NOTIFY.DBF: a missing one is not reported, an error copying it is reported as not cached.
  bool guarded = false;
};

// The tables of the file refresh (modes Automatic and Folder) and of the import refresh (mode
// ExportFolder), in copy order. The file refresh lists the event tables only when vnr is not empty.
std::vector<CacheTable> FileRefreshTables(const std::string& vnr);
std::vector<CacheTable> ImportRefreshTables(const std::string& vnr);

struct CacheConfig {
  std::filesystem::path cacheFolder;
  bool forceCopy = false;  // "/copy": every table whatever its date and size
  std::string vnr;         // the current event; empty: none
  DataSourceMode mode = DataSourceMode::Automatic;
  std::string torisDataFolder;   // source of the file refresh
  std::string exportFolderPath;  // gives the source of the import refresh
};

// How a refresh copies and waits; tests replace both.
struct CopyHooks {
  // Copies one table; false when the source cannot be opened (tried again), throws when the
  // destination cannot be written. Default: base::CopyTableFile.
  std::function<bool(const std::filesystem::path&, const std::filesystem::path&)> copy;
  // Waits between tries. Default: sleeps.
  std::function<void(std::chrono::milliseconds)> sleep;
};

inline constexpr int kCopyTries = 21;
inline constexpr std::chrono::milliseconds kCopyRetryPause{500};

// Copies source to destination when the destination is missing, forceCopy is set, or the two differ
// in last-write time (two-second steps) or size. A source that cannot be opened is tried 21 times,
// 500 ms apart. Returns the source's file name when it is missing or could not be copied, else empty.
// Throws when the destination cannot be created.
std::string CopyIfChanged(const std::filesystem::path& source, const std::filesystem::path& destination,
                          bool forceCopy, const CopyHooks& hooks = {});

// Brings the cache up to date: the import refresh in mode ExportFolder, otherwise the file refresh.
// Logs the start and every table it could not cache; the file refresh also shows the two exception
// boxes when something else goes wrong. True when every table was copied or found unchanged.
bool RefreshCache(const CacheConfig& config, base::Host& host, const CopyHooks& hooks = {});

}  // namespace toris
