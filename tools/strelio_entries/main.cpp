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
#include <string>
#include <vector>

#include "base/date_time.h"
#include "base/number_format.h"
#include "base/xc_core.h"
#include "common/tool_args.h"
#include "common/tool_session.h"
#include "entries/entries_poll.h"
#include "entries/entry_answer.h"
#include "service/http_client.h"
#include "toris/competition_grid.h"

namespace {

namespace fs = std::filesystem;
using tools::ForTerminal;
using tools::kToolProgramVersion;
using tools::Say;

enum class Command { List, Accept, Decline };

struct Arguments {
  std::string toris, vnr, service, project;
  bool torisWrite = true;
  Command command = Command::List;
  std::size_t request = 0;  // 1-based, accept and decline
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
  tools::StderrHost host(true);
  const service::HttpClientFactory newClient = [] {
    return service::NewHttpClient({kToolProgramVersion, "", 0});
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
  context.accessToken = tools::StoredAccessToken();
  context.vnr = args.vnr;
  context.projectId = args.project;
  context.startSetToris = args.torisWrite;
  context.torisDataFolder = args.toris;

  // The start letters come from the competition grid, filled from a private cache of the show.
  tools::PrivateFolder cache("strelio-entries-");
  toris::CompetitionGrid grid;
  if (args.command == Command::Accept && args.torisWrite) {
    if (!tools::CopyShowTables(args.toris, args.vnr, cache.Path(), host)) {
      Say("Fehler beim Caching der Torisdaten! Die Anfrage wurde nicht ausgef\xFChrt.");
      return 1;
    }
    toris::GridOptions options;
    options.cacheFolder = cache.Path();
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
  const std::optional<std::string> apiHost = tools::HttpHostAddress(args->service);
  if (!apiHost) {
    Say("Ung\xFCltige Service-Adresse (erwartet http://HOST:PORT): ", args->service);
    return 2;
  }
  if (!tools::IsPlainEventNumber(args->vnr)) {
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
