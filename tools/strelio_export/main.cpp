// strelio-export --toris DIR --vnr N --competition KEY [--final] [--header-only] --out FILE.xml
// Refreshes a private cache from DIR, runs the competition export and writes the results document.

#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "base/xc_core.h"
#include "results/export_competition.h"
#include "toris/table_cache.h"

namespace {

// The activity log goes to stderr, without its markup.
class StderrHost : public base::Host {
 public:
  void AppendLog(const std::string& line) override { std::cerr << base::StripTags(line) << "\n"; }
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
};

int Usage() {
  std::cerr << "Aufruf: strelio-export --toris ORDNER --vnr N --competition NR[/ABT] [--final] [--header-only] "
               "--out DATEI.xml\n";
  return 2;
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
  std::string toris, vnr, competition, out;
  bool final = false, headerOnly = false;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto next = [&](std::string& target) {
      if (i + 1 >= args.size()) return false;
      target = args[++i];
      return true;
    };
    if (a == "--toris" ? !next(toris)
        : a == "--vnr" ? !next(vnr)
        : a == "--competition" ? !next(competition)
        : a == "--out" ? !next(out)
        : a == "--final" ? (final = true, false)
        : a == "--header-only" ? (headerOnly = true, false)
                               : true)
      return Usage();
  }
  if (toris.empty() || vnr.empty() || competition.empty() || out.empty()) return Usage();
  const size_t slash = competition.find('/');
  const std::string number = competition.substr(0, slash);
  const std::string section = slash == std::string::npos ? "" : competition.substr(slash + 1);
  StderrHost host;
  try {
    if (!std::filesystem::is_directory(toris)) {
      std::cerr << "Toris-Ordner nicht gefunden: " << toris << "\n";
      return 1;
    }
    PrivateFolder cache;
    toris::CacheConfig config;
    config.cacheFolder = cache.path;
    config.forceCopy = true;
    config.vnr = vnr;
    config.mode = toris::DataSourceMode::Folder;
    config.torisDataFolder = toris;
    if (!toris::RefreshCache(config, host)) {
      std::cerr << "Veranstaltung " << vnr << ": die Tabellen konnten nicht vollst\xE4" "ndig gelesen werden.\n";
      return 1;
    }
    results::ExportContext context;
    context.cacheFolder = cache.path;
    context.currentVnr = vnr;
    context.programVersion = "1.0.0.0";
    context.host = &host;
    results::ExportRun run = results::ExportCompetition(context, number, section, headerOnly, final);
    if (!run.competitionRowFound || !run.headerRowFound) {
      std::cerr << "Pr\xFC" "fung " << competition << " der Veranstaltung " << vnr << " nicht gefunden.\n";
      return 1;
    }
    run.document->SaveToFile(out);
  } catch (const std::exception& e) {
    std::cerr << "Fehler: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
