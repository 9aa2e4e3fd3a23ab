// strelio-export --toris DIR --vnr N --competition KEY [--final] [--header-only] [--out FILE.xml]
//                 [--sta-folder DIR] [--show-folder DIR] [--upload URL --project ID]
// Refreshes a private cache from DIR, runs the competition export and writes the results document.
// --sta-folder and --show-folder act as the program's partner folders: the STA and PFX files, and the
// display files, are written there as at the end of the program's export.
// With --upload the export is packaged as the program does it (archive, upload job) and sent through
// the upload queue and its worker to the service at URL ("http://host[:port]/ajax") for project ID.

#include <atomic>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "base/ansi_utf8.h"
#include "base/windows_path.h"
#include "base/xc_core.h"
#include "results/export_competition.h"
#include "showsystem/show_files.h"
#include "toris/dbf/dbf_table.h"
#include "toris/table_cache.h"
#ifdef BRANTEL_EXPORT_UPLOAD
#include "export_upload.h"
#endif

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

int Usage() {
  std::cerr
      << "Aufruf: strelio-export --toris ORDNER --vnr N --competition NR[/ABT] [--final] [--header-only] "
         "[--out DATEI.xml] [--sta-folder ORDNER] [--show-folder ORDNER] [--upload http://HOST/ajax "
         "--project ID]\n";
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
  std::string toris, vnr, competition, out, upload, project, staFolder, showFolder;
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
        : a == "--sta-folder"  ? !next(staFolder)
        : a == "--show-folder" ? !next(showFolder)
        : a == "--final"       ? (final = true, false)
        : a == "--header-only" ? (headerOnly = true, false)
                               : true)
      return Usage();
  }
  if (toris.empty() || vnr.empty() || competition.empty()) return Usage();
  if (out.empty() && upload.empty()) return Usage();
  if (upload.empty() != project.empty()) return Usage();
#ifdef BRANTEL_EXPORT_UPLOAD
  const std::optional<std::string> adminBase =
      upload.empty() ? std::optional<std::string>() : strelio_export::AdminBaseOf(upload);
  if (!upload.empty() && !adminBase) {
    Say("Ung\xFCltige Service-Adresse (erwartet http://HOST/ajax): ", upload);
    return 2;
  }
#else
  if (!upload.empty()) {
    Say("Diese Ausgabe von strelio-export kann nicht hochladen (--upload).");
    return 2;
  }
#endif
  // The partner folders are the user's own: one that is not there is an error here, where the program
  // would pass it over silently.
  for (const std::string* folder : {&staFolder, &showFolder}) {
    std::error_code ec;
    if (!folder->empty() && !std::filesystem::is_directory(base::NativePath(*folder), ec)) {
      Say("Ordner nicht gefunden: ", *folder);
      return 1;
    }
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

#ifdef BRANTEL_EXPORT_UPLOAD
    // The upload: the program's packaging, its job writer and its worker thread. The packaging writes
    // the partner files too.
    std::unique_ptr<strelio_export::ExportUpload> uploader;
    if (!upload.empty()) {
      uploader = std::make_unique<strelio_export::ExportUpload>(
          strelio_export::UploadTarget{*adminBase, project, vnr, staFolder, showFolder}, cache.path, host);
      uploader->Wire(context);
    }
#endif
    if (!context.finishRun && (!staFolder.empty() || !showFolder.empty())) {
      // Where the program's packaging writes them, after the document is complete.
      context.finishRun = [&](results::ExportRun& run, const results::ExportContext&) {
        if (run.competitionRowFound && run.headerRowFound)
          showsystem::WriteExportShowFiles(run, staFolder, showFolder, host);
      };
    }

    results::ExportRun run = results::ExportCompetition(context, number, section, headerOnly, final);
#ifdef BRANTEL_EXPORT_UPLOAD
    if (uploader) uploader->WaitFor();
#endif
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
