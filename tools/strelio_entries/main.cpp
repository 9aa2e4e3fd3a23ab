// strelio-entries --toris DIR --vnr N --service http://HOST:PORT --project ID [--no-toris-write]
//                 (list | accept K | decline K)
// The waiting online entries of project ID without the window. DIR is the live Toris data folder of
// event N; the service's online-entries scripts are reached at HOST:PORT.
//
//   list       prints the waiting requests as the entries window fetches them, one line each, numbered
//              from 1 in the service's order: number, kind, competition, rider, head number, horse,
//              carriage, info and time, separated by tabs
//   accept K   what "JA" does on request K: writes the entry or withdrawal into Toris (the grid and the
//              start letters come from a private cache of DIR), then confirms it on the service;
//              --no-toris-write only confirms, as with start_set_toris off
//   decline K  what "NEIN" does on request K, the question answered yes
//
// Exit code 0 when the list was fetched or the service took the confirmation or decline; otherwise a
// German message on stderr and 1 (2 for a wrong command line).

#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/ansi_utf8.h"
#include "base/date_time.h"
#include "base/number_format.h"
#include "base/os/settings_store.h"
#include "base/xc_core.h"
#include "entries/entries_poll.h"
#include "entries/entry_answer.h"
#include "service/http_client.h"
#include "shell/service_secrets.h"
#include "toris/competition_grid.h"
#include "toris/table_cache.h"

namespace {

namespace fs = std::filesystem;

constexpr char kProgramVersion[] = "1.0.0.0";

enum class Command { List, Accept, Decline };

struct Arguments {
  std::string toris, vnr, service, project;
  bool torisWrite = true;
  Command command = Command::List;
  std::size_t request = 0;  // 1-based, accept and decline
};

// Texts are Windows-1252; a terminal off Windows reads UTF-8.
std::string ForTerminal(const std::string& text) {
#ifdef _WIN32
  return text;
#else
  return base::Cp1252ToUtf8(text);
#endif
}

void Say(const std::string& text, const std::string& asGiven = {}) {
  std::cerr << ForTerminal(text) << asGiven << "\n";
}

// The log and the message boxes go to stderr without their markup; the decline's question is answered
// yes, as the command asked for it.
class StderrHost : public base::Host {
 public:
  void AppendLog(const std::string& line) override { Say(base::StripTags(line)); }
  void AddLogDirect(const std::string& line) override { AppendLog(line); }
  void ShowMessage(const std::string& text) override { AppendLog(text); }
  bool AskYesNo(const std::string& text) override {
    AppendLog(text + " Ja");
    return true;
  }
  std::optional<std::string> ChooseFolder(const base::FolderChoice&) override { return std::nullopt; }
  void ProcessMessages() override {}
  void Post(std::function<void()> work) override { work(); }
  void PostAndWait(std::function<void()> work) override { work(); }
};

int Usage() {
  std::cerr << "Aufruf: strelio-entries --toris ORDNER --vnr N --service http://HOST:PORT --project ID "
               "[--no-toris-write] (list | accept K | decline K)\n";
  return 2;
}

std::optional<std::size_t> RequestNumber(const std::string& text) {
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const int number = base::StrToIntDef(text, 0);
  if (number < 1) return std::nullopt;
  return static_cast<std::size_t>(number);
}

std::optional<Arguments> Parse(const std::vector<std::string>& args) {
  Arguments parsed;
  bool commandGiven = false;
  const std::pair<const char*, std::string*> options[] = {{"--toris", &parsed.toris},
                                                          {"--vnr", &parsed.vnr},
                                                          {"--service", &parsed.service},
                                                          {"--project", &parsed.project}};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool known = false;
    for (const auto& [name, target] : options) {
      if (a != name) continue;
      if (i + 1 >= args.size()) return std::nullopt;
      *target = args[++i];
      known = true;
    }
    if (a == "--no-toris-write") {
      parsed.torisWrite = false;
      known = true;
    } else if (!known && (a == "list" || a == "accept" || a == "decline")) {
      if (commandGiven) return std::nullopt;
      commandGiven = true;
      known = true;
      parsed.command = a == "list" ? Command::List : a == "accept" ? Command::Accept : Command::Decline;
      if (parsed.command != Command::List) {
        if (i + 1 >= args.size()) return std::nullopt;
        const std::optional<std::size_t> number = RequestNumber(args[++i]);
        if (!number) return std::nullopt;
        parsed.request = *number;
      }
    }
    if (!known) return std::nullopt;
  }
  if (!commandGiven || parsed.toris.empty() || parsed.vnr.empty() || parsed.service.empty() ||
      parsed.project.empty())
    return std::nullopt;
  return parsed;
}

// "http://host[:port]" (a closing "/" allowed): the host the online-entries scripts sit at. Only plain
// HTTP, as the program speaks it; a path, query or blank is refused.
std::optional<std::string> ApiHostOf(std::string url) {
  const std::string scheme = "http://";
  if (url.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
  url.erase(0, scheme.size());
  while (!url.empty() && url.back() == '/') url.pop_back();
  if (url.empty() || url.find_first_of(" \t\r\n/?#@\\") != std::string::npos) return std::nullopt;
  return url;
}

// The event number becomes part of table file names: letters and digits only.
bool IsPlainEventNumber(const std::string& vnr) {
  if (vnr.empty()) return false;
  for (char c : vnr)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

// The access token is a setting of this machine, with the program's default.
std::string AccessToken() {
  try {
    if (auto store = base::os::OpenSettingsStore()) return shell::LoadServiceSecrets(*store).AccessToken;
  } catch (const std::exception&) {
  }
  return shell::kDefaultAccessToken;
}

// A private folder that is removed again at the end.
struct PrivateFolder {
  fs::path path;
  PrivateFolder() {
    std::random_device random;
    path = fs::temp_directory_path() / ("strelio-entries-" + std::to_string(random()));
    fs::create_directories(path);
  }
  ~PrivateFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// The competition as the entries window shows it: a division "null" or empty is not shown.
std::string CompetitionText(const entries::Tentry_record& entry) {
  if (entry.division.empty() || entry.division == "null") return entry.classNumber;
  return entry.classNumber + "/" + entry.division;
}

std::string Line(std::size_t number, const entries::Tentry_record& entry) {
  const std::string kind = entry.state == "N" ? "Streichung" : "Startmeldung";
  return base::IntToStr(static_cast<std::int64_t>(number)) + "\t" + kind + "\t" + CompetitionText(entry) +
         "\t" + entry.rider + "\t" + entry.cnr + "\t" + entry.horse + "\t" + entry.carriage + "\t" +
         entry.info + "\t" + entry.time;
}

int Run(const Arguments& args, const std::string& apiHost) {
  StderrHost host;
  const service::HttpClientFactory newClient = [] {
    return service::NewHttpClient({kProgramVersion, "", 0});
  };
  const entries::EntriesService service{apiHost, args.vnr, args.project};
  const std::optional<entries::EntryList> requests = entries::RequestEntryList(newClient, service, 1);
  if (!requests) {
    Say("Die wartenden Anfragen konnten nicht vom Service geholt werden: ", args.service);
    return 1;
  }
  if (args.command == Command::List) {
    for (std::size_t i = 0; i < requests->size(); ++i)
      std::cout << ForTerminal(Line(i + 1, (*requests)[i])) << "\n";
    return 0;
  }
  if (args.request > requests->size()) {
    Say("Die Anfrage " + base::IntToStr(static_cast<std::int64_t>(args.request)) + " gibt es nicht (" +
        base::IntToStr(static_cast<std::int64_t>(requests->size())) + " Anfragen warten).");
    return 1;
  }
  const entries::Tentry_record& entry = (*requests)[args.request - 1];

  entries::EntriesApplyContext context;
  context.host = &host;
  context.newClient = newClient;
  context.apiHost = apiHost;
  context.accessToken = AccessToken();
  context.vnr = args.vnr;
  context.projectId = args.project;
  context.startSetToris = args.torisWrite;
  context.torisDataFolder = args.toris;

  // The start letters come from the competition grid, filled from a private cache of the show.
  PrivateFolder cache;
  toris::CompetitionGrid grid;
  if (args.command == Command::Accept && args.torisWrite) {
    toris::CacheConfig config;
    config.cacheFolder = cache.path;
    config.forceCopy = true;
    config.vnr = args.vnr;
    config.mode = toris::DataSourceMode::Folder;
    config.torisDataFolder = args.toris;
    if (!toris::RefreshCache(config, host)) {
      Say("Fehler beim Caching der Torisdaten! Die Anfrage wurde nicht ausgef\xFChrt.");
      return 1;
    }
    toris::GridOptions options;
    options.cacheFolder = cache.path;
    options.vnr = args.vnr;
    options.now = base::Now();
    grid = toris::FillCompetitionGrid(options).grid;
    context.grid = &grid;
  }

  const entries::ServiceReport report =
      entries::AnswerRequest(context, entry, args.command == Command::Accept);
  if (report.Accepted()) return 0;
  if (!report.sent)
    Say("Die Anfrage wurde nicht ausgef\xFChrt; der Service wurde nicht benachrichtigt.");
  else if (!report.answered)
    Say("Der Service hat nicht geantwortet.");
  else
    Say("Der Service hat die Meldung nicht best\xE4tigt: " + report.reply);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Arguments> args = Parse(std::vector<std::string>(argv + 1, argv + argc));
  if (!args) return Usage();
  const std::optional<std::string> apiHost = ApiHostOf(args->service);
  if (!apiHost) {
    Say("Ung\xFCltige Service-Adresse (erwartet http://HOST:PORT): ", args->service);
    return 2;
  }
  if (!IsPlainEventNumber(args->vnr)) {
    Say("Ung\xFCltige Veranstaltungsnummer: ", args->vnr);
    return 2;
  }
  std::error_code ec;
  if (!fs::is_directory(args->toris, ec)) {
    Say("Toris-Ordner nicht gefunden: ", args->toris);
    return 1;
  }
  try {
    return Run(*args, *apiHost);
  } catch (const std::exception& e) {
    Say(std::string("Fehler: ") + e.what());
    return 1;
  }
}
