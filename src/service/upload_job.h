#pragma once
// Writing an upload job: the export's archive goes into the upload folder under a stamped name, the
// job file is written as ".pre" and becomes visible to the worker only by its rename to ".job".
// User-interface thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/date_time.h"
#include "base/host.h"

namespace service {

inline constexpr char kUploadScript[] = "set_update.php";
inline constexpr char kJobCreatedLine[] = "Upload Daten erstellt ...";

struct UploadJobData {
  std::filesystem::path archive;       // the export's temporary archive; moved away by the writer
  std::string code;                    // competition code, e.g. "12S_2": names the job and its archive
  std::string database;                // ProjectId
  std::string rv;                      // ScoringKind; written even when empty
  std::optional<std::int32_t> remain;  // both absent for a header-only export
  std::optional<std::int32_t> total;
};

struct UploadJobPlace {
  std::filesystem::path cacheFolder;
  std::filesystem::path uploadFolder;
  std::string adminBase;  // host + path of the service, without scheme
};

// What the window wires: starting the worker unless it is active (may throw) and the watcher timer.
struct UploadJobHooks {
  std::function<void()> startWorker;
  std::function<void()> switchWatcherOn;
};

// code + "-" + the day number of now with up to 15 significant digits and its decimal comma dropped +
// ".zip", e.g. "12_1-460038765432176.zip".
std::string UploadArchiveName(const std::string& code, base::DateTime now);

// The job file's bytes: section "[data]" and the keys url, file, class, database, rv, remain, total in
// this order (remain and total only when given), Windows line ends.
std::string UploadJobText(const UploadJobData& job, const std::filesystem::path& archiveInQueue,
                          const std::string& adminBase);

// Moves the archive, writes the job, logs "Upload Daten erstellt ...", starts the worker (a failing
// start is logged in red) and switches the watcher on. Returns the ".job" path. Throws
// std::runtime_error with a German text, leaving no job, when the folders, the archive or the job file
// cannot be made, or when a value would break the job file.
std::filesystem::path WriteUploadJob(const UploadJobData& job, const UploadJobPlace& place, base::Host& host,
                                     const UploadJobHooks& hooks, base::DateTime now);

}  // namespace service
