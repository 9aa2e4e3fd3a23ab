/*
 * Runs the program's export packaging and upload worker without a window. Parts holds the state,
 * grid, byte counter, view and packaging context that the packaging and the worker thread reach by
 * pointer, and the unique_ptr keeps them at fixed addresses. Wire hands the packaging to the
 * export. When a job is queued, the startWorker hook starts the worker if it is idle, and WaitFor
 * blocks on it.
 */
#include "export_upload.h"

#include <atomic>
#include <exception>

#include "base/os/settings_store.h"
#include "service/upload_queue.h"
#include "service/upload_worker.h"
#include "shell/export_packaging.h"
#include "shell/service_secrets.h"

namespace strelio_export {

namespace {

// The worker's controls have no window here.
class NoUploadView : public service::UploadView {
 public:
  // Nothing is stored, so the caption always reads back as service::kStatusCaption, whatever was
  // set.
  std::string StatusCaption() const override { return service::kStatusCaption; }
  void SetStatusCaption(const std::string&) override {}
  void SetSentBytesCaption(const std::string&) override {}
  void RepaintLog() override {}
};

// The fixed upload password is a setting of this machine, with the program's default.
std::string UploadPassword() {
  // A missing store or any exception while loading it falls back to the program's default
  // password.
  try {
    if (auto store = base::os::OpenSettingsStore()) return shell::LoadServiceSecrets(*store).UploadPassword;
  } catch (const std::exception&) {
  }
  return shell::kDefaultUploadPassword;
}

}  // namespace

std::optional<std::string> AdminBaseOf(std::string url) {
  const std::string scheme = "http://";
  if (url.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
  url.erase(0, scheme.size());
  while (!url.empty() && url.back() == '/') url.pop_back();
  if (url.empty() || url.find_first_of(" \t\r\n?#") != std::string::npos) return std::nullopt;
  return url;
}

struct ExportUpload::Parts {
  shell::MainState state;
  toris::CompetitionGrid grid;
  service::SentBytes sentBytes;
  NoUploadView view;
  shell::PackagingContext packaging;
  // It is declared last, so it is built after and destroyed before the members its thread points
  // at.
  service::WorkerThread worker;

  Parts(const UploadTarget& target, const std::filesystem::path& workFolder, base::Host& host)
      : worker([this, &host, workFolder, password = UploadPassword()](const std::atomic<bool>& terminate) {
          service::UploadWorkerContext work;
          work.host = &host;
          work.view = &view;
          work.uploadFolder = workFolder / "velkaro" / "upload";
          work.uploadPassword = password;
          work.newClient = [] { return service::NewHttpClient({"1.0.0.0", "", 0}); };
          work.sentBytes = &sentBytes;
          work.terminate = &terminate;
          service::ProcessUploadJobs(work);
        }) {
    state.ProjectId = target.project;
    state.CurrentVnr = target.vnr;
    state.KestrinStaFolder = target.staFolder;
    state.KestrinShowFolder = target.showFolder;
    packaging.state = &state;
    packaging.grid = &grid;
    packaging.host = &host;
    packaging.programFolder = workFolder / "program";
    std::filesystem::create_directories(packaging.programFolder);
    // The upload folder must match work.uploadFolder, so the worker finds the jobs the packaging
    // writes.
    packaging.jobPlace = {workFolder / "velkaro", workFolder / "velkaro" / "upload", target.adminBase};
    packaging.jobHooks.startWorker = [this] {
      if (!worker.IsActive()) worker.Start();
    };
  }
};

ExportUpload::ExportUpload(const UploadTarget& target, const std::filesystem::path& workFolder,
                           base::Host& host)
    : parts_(std::make_unique<Parts>(target, workFolder, host)) {}

ExportUpload::~ExportUpload() = default;

void ExportUpload::Wire(results::ExportContext& context) {
  shell::WireExportPackaging(context, parts_->packaging);
}

void ExportUpload::WaitFor() {
  parts_->worker.WaitFor();
}

}  // namespace strelio_export
