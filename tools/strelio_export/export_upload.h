#pragma once
// --upload: the export packaged as the program does it (archive, upload job, partner files) and sent
// through the upload queue and its worker. Built only where the HTTP client is (not in the Windows
// cross build).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/host.h"
#include "results/export_competition.h"

namespace strelio_export {

// "http://host[:port]/path" without its scheme and a closing "/": the service base the jobs name.
// Only plain HTTP, as the program speaks it.
std::optional<std::string> AdminBaseOf(std::string url);

struct UploadTarget {
  std::string adminBase;  // from AdminBaseOf
  std::string project;
  std::string vnr;
  std::string staFolder;   // KestrinStaFolder; may be empty
  std::string showFolder;  // KestrinShowFolder; may be empty
};

class ExportUpload {
 public:
  // Works in `workFolder` (program folder, job and upload folders); it must outlive the upload.
  ExportUpload(const UploadTarget& target, const std::filesystem::path& workFolder, base::Host& host);
  ~ExportUpload();
  ExportUpload(const ExportUpload&) = delete;
  ExportUpload& operator=(const ExportUpload&) = delete;

  // Hooks the program's packaging into the export.
  void Wire(results::ExportContext& context);
  // Waits until the worker has sent the queued job.
  void WaitFor();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace strelio_export
