// strelio-export --toris DIR --vnr N --competition KEY [--final] [--header-only] [--out FILE.xml]
//                 [--upload URL --project ID]
// Refreshes a private cache from DIR, runs the competition export and writes the results document.
// With --upload the export is packaged as the program does it (archive, upload job) and sent through
// the upload queue and its worker to the service at URL ("http://host[:port]/ajax") for project ID.

#include <atomic>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/ansi_utf8.h"
#include "base/os/settings_store.h"
#include "base/xc_core.h"
#include "results/export_competition.h"
#include "service/upload_queue.h"
#include "service/upload_worker.h"
#include "shell/export_packaging.h"
#include "shell/service_secrets.h"
#include "toris/dbf/dbf_table.h"
#include "toris/table_cache.h"

namespace {

// Texts are Windows-1252; a terminal off Windows reads UTF-8.
std::string ForTerminal(const std::string& text) {
#ifdef _WIN32
  return text;
#else
  return base::Cp1252ToUtf8(text);
#endif
}

std::mutex sayMutex;  // the upload worker writes too

// `text` is Windows-1252; `path` comes from the command line and is printed as given.
void Say(const std::string& text, const std::string& path = {}, const std::string& after = {}) {
  std::lock_guard lock(sayMutex);
  std::cerr << ForTerminal(text) << path << ForTerminal(after) << "\n";
}

// The activity log goes to stderr, without its markup. An upload counts as sent only when the
// worker's success line came.
class StderrHost : public base::Host {
 public:
  void AppendLog(const std::string& line) override {
    if (line.find(" hochgeladen ... ") != std::string::npos) uploaded = true;
    Say(base::StripTags(line));
  }
  void AddLogDirect(const std::string& line) override { AppendLog(line); }
  void ShowMessage(const std::string& text) override { AppendLog(text); }
  bool AskYesNo(const std::string& text) override {
    AppendLog(text);
    return false;
  }
  std::optional<std::string> ChooseFolder(const base::FolderChoice&) override { return std::nullopt; }
  void ProcessMessages() override {}
  void Post(std::function<void()> work) override { work(); }
  void PostAndWait(std::function<void()> work) override { work(); }

  std::atomic<bool> uploaded{false};
};

// The worker's controls have no window here.
class NoUploadView : public service::UploadView {
 public:
  std::string StatusCaption() const override { return service::kStatusCaption; }
  void SetStatusCaption(const std::string&) override {}
  void SetSentBytesCaption(const std::string&) override {}
  void RepaintLog() override {}
};

// "http://host[:port]/path" without its scheme and a closing "/": the service base the jobs name.
// Only plain HTTP, as the program speaks it.
std::optional<std::string> AdminBaseOf(std::string url) {
  const std::string scheme = "http://";
  if (url.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
  url.erase(0, scheme.size());
  while (!url.empty() && url.back() == '/') url.pop_back();
  if (url.empty() || url.find_first_of(" \t\r\n?#") != std::string::npos) return std::nullopt;
  return url;
}

// The fixed upload password is a setting of this machine, with the program's default.
std::string UploadPassword() {
  try {
    if (auto store = base::os::OpenSettingsStore()) return shell::LoadServiceSecrets(*store).UploadPassword;
  } catch (const std::exception&) {
  }
  return shell::kDefaultUploadPassword;
}

int Usage() {
  std::cerr
      << "Aufruf: strelio-export --toris ORDNER --vnr N --competition NR[/ABT] [--final] [--header-only] "
         "[--out DATEI.xml] [--upload http://HOST/ajax --project ID]\n";
  return 2;
}

// The event number becomes part of table file names: letters and digits only, so that it can never
// reach another folder.
bool IsPlainEventNumber(const std::string& vnr) {
  if (vnr.empty()) return false;
  for (char c : vnr) {
    const bool letterOrDigit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letterOrDigit) return false;
  }
  return true;
}

// True when at least one of the event's own tables reached the cache.
bool EventTablesCached(const std::filesystem::path& cacheFolder, const std::string& vnr) {
  const std::vector<toris::CacheTable> all = toris::FileRefreshTables(vnr);
  const std::vector<toris::CacheTable> shared = toris::FileRefreshTables("");
  for (std::size_t i = shared.size(); i < all.size(); ++i) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(cacheFolder / all[i].destination, ec)) return true;
  }
  return false;
}

// True when the cached event list (VA.DBF) has a live row of the event.
bool EventListed(const std::filesystem::path& cacheFolder, const std::string& vnr) {
  toris::dbf::DbfTable table;
  table.Open(cacheFolder, "VA.DBF");
  for (table.First(); !table.Eof(); table.Next()) {
    if (!table.IsDeleted() && base::Trim(table.FieldText("VNR")) == vnr) return true;
  }
  return false;
}

// A private folder that is removed again at the end.
struct PrivateFolder {
  std::filesystem::path path;
  PrivateFolder() {
    std::random_device random;
    path = std::filesystem::temp_directory_path() / ("strelio-export-" + std::to_string(random()));
    std::filesystem::create_directories(path);
  }
  ~PrivateFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string toris, vnr, competition, out, upload, project;
  bool final = false, headerOnly = false;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto next = [&](std::string& target) {
      if (i + 1 >= args.size()) return false;
      target = args[++i];
      return true;
    };
    if (a == "--toris"         ? !next(toris)
        : a == "--vnr"         ? !next(vnr)
        : a == "--competition" ? !next(competition)
        : a == "--out"         ? !next(out)
        : a == "--upload"      ? !next(upload)
        : a == "--project"     ? !next(project)
        : a == "--final"       ? (final = true, false)
        : a == "--header-only" ? (headerOnly = true, false)
                               : true)
      return Usage();
  }
  if (toris.empty() || vnr.empty() || competition.empty()) return Usage();
  if (out.empty() && upload.empty()) return Usage();
  if (upload.empty() != project.empty()) return Usage();
  const std::optional<std::string> adminBase =
      upload.empty() ? std::optional<std::string>() : AdminBaseOf(upload);
  if (!upload.empty() && !adminBase) {
    Say("Ung\xFCltige Service-Adresse (erwartet http://HOST/ajax): ", upload);
    return 2;
  }
  if (!IsPlainEventNumber(vnr)) {
    Say("Ung\xFCltige Veranstaltungsnummer: " + vnr);
    return 2;
  }
  const size_t slash = competition.find('/');
  const std::string number = competition.substr(0, slash);
  const std::string section = slash == std::string::npos ? "" : competition.substr(slash + 1);
  StderrHost host;
  try {
    if (!std::filesystem::is_directory(toris)) {
      Say("Toris-Ordner nicht gefunden: ", toris);
      return 1;
    }
    PrivateFolder cache;
    toris::CacheConfig config;
    config.cacheFolder = cache.path;
    config.forceCopy = true;
    config.vnr = vnr;
    config.mode = toris::DataSourceMode::Folder;
    config.torisDataFolder = toris;
    const bool complete = toris::RefreshCache(config, host);
    if (!EventTablesCached(cache.path, vnr)) {
      Say("Veranstaltung " + vnr + " nicht gefunden: der Toris-Ordner ", toris,
          " enth\xE4lt keine Tabellen dieser Veranstaltung.");
      return 1;
    }
    if (!complete) {
      Say("Veranstaltung " + vnr + ": die Tabellen konnten nicht vollst\xE4ndig gelesen werden.");
      return 1;
    }
    if (!EventListed(cache.path, vnr)) {
      Say("Veranstaltung " + vnr + " ist in der Veranstaltungsliste (VA.DBF) nicht verzeichnet.");
      return 1;
    }
    results::ExportContext context;
    context.cacheFolder = cache.path;
    context.currentVnr = vnr;
    context.programVersion = "1.0.0.0";
    context.host = &host;

    // The upload: the program's packaging, its job writer and its worker thread.
    shell::MainState state;
    state.ProjectId = project;
    state.CurrentVnr = vnr;
    toris::CompetitionGrid grid;
    service::SentBytes sentBytes;
    NoUploadView view;
    const std::string uploadPassword = upload.empty() ? std::string() : UploadPassword();
    service::WorkerThread worker([&](const std::atomic<bool>& terminate) {
      service::UploadWorkerContext work;
      work.host = &host;
      work.view = &view;
      work.uploadFolder = cache.path / "velkaro" / "upload";
      work.uploadPassword = uploadPassword;
      work.newClient = [] { return service::NewHttpClient({"1.0.0.0", "", 0}); };
      work.sentBytes = &sentBytes;
      work.terminate = &terminate;
      service::ProcessUploadJobs(work);
    });
    if (!upload.empty()) {
      shell::PackagingContext packaging;
      packaging.state = &state;
      packaging.grid = &grid;
      packaging.host = &host;
      packaging.programFolder = cache.path / "program";
      std::filesystem::create_directories(packaging.programFolder);
      packaging.jobPlace = {cache.path / "velkaro", cache.path / "velkaro" / "upload", *adminBase};
      packaging.jobHooks.startWorker = [&worker] {
        if (!worker.IsActive()) worker.Start();
      };
      shell::WireExportPackaging(context, packaging);
    }

    results::ExportRun run = results::ExportCompetition(context, number, section, headerOnly, final);
    worker.WaitFor();
    if (!run.competitionRowFound || !run.headerRowFound) {
      Say("Pr\xFC"
          "fung ",
          competition, " der Veranstaltung " + vnr + " nicht gefunden.");
      return 1;
    }
    if (run.noStarters) {
      // The program writes and queues nothing for such a competition; neither does the tool.
      Say("Keine Datei geschrieben: ", out);
      return 3;
    }
    if (!out.empty()) run.document->SaveToFile(out);
    if (!upload.empty() && !host.uploaded) {
      Say("Der Upload ist fehlgeschlagen.");
      return 1;
    }
  } catch (const std::exception& e) {
    Say(std::string("Fehler: ") + e.what());
    return 1;
  }
  return 0;
}
