// strelio-sync --toris DIR --vnr N --project ID (--master-list | --entries-full | --entries-short)
//              --out FILE [--upload http://HOST/ajax]
// Builds one of the JSON documents the program sends to the service from the Toris folder DIR, for
// event N and project ID, and writes its exact bytes (the text that is zipped) to FILE. With --upload it
// packs and posts the document as the program does, to the service at "http://host[:port]/ajax".
//
// --master-list: riders, horses and entries, read from a private cache refreshed from DIR.
// --entries-full, --entries-short: the entries database as connect and the entries window's "Sync" send
// it, read from the same kind of cache; it goes to set_smo_database.php at the host of the --upload
// address (the online-entries scripts sit at the service's root), with the access token of the
// settings.
//
// Exit code 0 on success; otherwise a German message on stderr and 1 (2 for a wrong command line).

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "base/xc_core.h"
#include "common/tool_args.h"
#include "common/tool_session.h"
#include "entries/computer_name.h"
#include "entries/entries_sync.h"
#include "service/document_archive.h"
#include "service/http_client.h"
#include "service/master_list.h"

namespace {

namespace fs = std::filesystem;
using tools::kToolProgramVersion;
using tools::Say;

// The documents the tool builds; exactly one of their switches is given.
enum class DocumentKind { None, MasterList, EntriesFull, EntriesShort };

struct DocumentSwitch {
  const char* name;
  DocumentKind kind;
};
constexpr DocumentSwitch kDocumentSwitches[] = {
    {"--master-list", DocumentKind::MasterList},
    {"--entries-full", DocumentKind::EntriesFull},
    {"--entries-short", DocumentKind::EntriesShort},
};

struct Arguments {
  std::string toris, vnr, project, out, upload;
  DocumentKind document = DocumentKind::None;
};

int Usage() {
  std::cerr << "Aufruf: strelio-sync --toris ORDNER --vnr N --project ID (--master-list | --entries-full | "
               "--entries-short) --out DATEI [--upload http://HOST/ajax]\n";
  return 2;
}

std::optional<Arguments> Parse(const std::vector<std::string>& args) {
  Arguments parsed;
  const std::pair<const char*, std::string*> options[] = {{"--toris", &parsed.toris},
                                                          {"--vnr", &parsed.vnr},
                                                          {"--project", &parsed.project},
                                                          {"--out", &parsed.out},
                                                          {"--upload", &parsed.upload}};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool known = false;
    for (const auto& [name, target] : options) {
      if (a != name) continue;
      if (i + 1 >= args.size()) return std::nullopt;
      *target = args[++i];
      known = true;
    }
    for (const DocumentSwitch& option : kDocumentSwitches) {
      if (a != option.name) continue;
      // One document per run.
      if (parsed.document != DocumentKind::None) return std::nullopt;
      parsed.document = option.kind;
      known = true;
    }
    if (!known) return std::nullopt;
  }
  if (parsed.toris.empty() || parsed.vnr.empty() || parsed.project.empty() || parsed.out.empty() ||
      parsed.document == DocumentKind::None)
    return std::nullopt;
  return parsed;
}

int CurrentYear() {
  int year = 0, month = 0, day = 0;
  base::DecodeDate(base::Now(), year, month, day);
  return year;
}

bool WriteOut(const Arguments& args, const std::string& bytes) {
  if (service::SaveBytes(fs::path(args.out), bytes)) return true;
  Say("Die Datei kann nicht geschrieben werden: ", args.out);
  return false;
}

int RunMasterList(const Arguments& args, const std::optional<std::string>& adminBase) {
  tools::StderrHost host(false);
  tools::PrivateFolder cache("strelio-sync-");
  if (!tools::CopyShowTables(args.toris, args.vnr, cache.Path(), host)) {
    Say("Fehler beim Caching der Torisdaten! Die Masterliste wurde nicht erstellt.");
    return 1;
  }

  service::MasterListSource source{cache.Path(), args.vnr, args.project, CurrentYear()};
  const service::MasterListDocument document = service::BuildMasterList(source);
  if (!document.ridersRead) {
    Say("Die Reiter der Veranstaltung " + args.vnr + " konnten nicht gelesen werden.");
    return 1;
  }
  // What the program shows in its two message boxes; the document holds what was read before.
  for (const service::TableReadError& error : document.errors) {
    host.ShowMessage("Exception class name = " + error.className);
    host.ShowMessage("Exception message = " + error.message);
  }
  if (!WriteOut(args, service::MasterListFileText(document))) return 1;

  if (adminBase) {
    service::MasterListUploadContext context;
    context.host = &host;
    context.access.adminBase = *adminBase;
    context.access.programVersion = kToolProgramVersion;
    context.access.newClient = [] { return service::NewHttpClient({kToolProgramVersion, "", 0}); };
    context.uploadPassword = tools::StoredUploadPassword();
    context.cacheFolder = cache.Path();
    context.currentVnr = args.vnr;
    context.projectId = args.project;
    if (service::SendMasterList(document, context) != service::MasterListOutcome::Uploaded) {
      Say("Der Upload der Masterliste ist fehlgeschlagen.");
      return 1;
    }
  }
  if (!document.errors.empty()) {
    Say("Die Masterliste ist unvollst\xE4ndig: eine Tabelle konnte nicht gelesen werden.");
    return 1;
  }
  return 0;
}

// The host of "host[:port]/path": where the online-entries scripts are.
std::string ApiHostOf(const std::string& adminBase) {
  return adminBase.substr(0, adminBase.find('/'));
}

int RunEntries(const Arguments& args, const std::optional<std::string>& adminBase, bool full) {
  tools::StderrHost host(false);
  tools::PrivateFolder cache("strelio-sync-");
  if (!tools::CopyShowTables(args.toris, args.vnr, cache.Path(), host)) {
    Say("Fehler beim Caching der Torisdaten! Die Startmeldungsdaten wurden nicht erstellt.");
    return 1;
  }
  entries::EntriesDocumentInput input;
  input.tablesFolder = cache.Path();
  input.vnr = args.vnr;
  input.projectId = args.project;
  // The age is the live riders table's, as the program sends it.
  input.fileAge = entries::FileAgeText(base::FileDate(fs::path(args.toris) / (args.vnr + "RT.DBF")));
  input.user = entries::ComputerName();
  input.currentYear = CurrentYear();
  input.full = full;
  entries::EntriesDocument document;
  try {
    document = entries::BuildEntriesDocument(input);
  } catch (const entries::EntriesSyncError& e) {
    Say(std::string("Die Startmeldungsdaten konnten nicht erstellt werden: ") + e.what());
    return 1;
  }
  for (const std::string& line : document.logLines) host.AppendLog(line);
  if (!WriteOut(args, entries::EntriesDocumentFileBytes(document.text))) return 1;

  if (adminBase) {
    entries::EntriesSyncContext context;
    context.host = &host;
    context.apiHost = ApiHostOf(*adminBase);
    context.accessToken = tools::StoredAccessToken();
    context.vnr = args.vnr;
    context.projectId = args.project;
    context.torisDataFolder = args.toris;
    context.cacheFolder = cache.Path();
    context.newClient = [] { return service::NewHttpClient({kToolProgramVersion, "", 0}); };
    if (!entries::SendEntriesDocument(document, context)) {
      Say("Der Upload der Startmeldungsdaten ist fehlgeschlagen.");
      return 1;
    }
  }
  if (!document.logLines.empty()) {
    Say("Die Startmeldungsdaten sind unvollst\xE4ndig: eine Pr\xFC"
        "fung konnte nicht gelesen werden.");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Arguments> args = Parse(std::vector<std::string>(argv + 1, argv + argc));
  if (!args) return Usage();
  const std::optional<std::string> adminBase =
      args->upload.empty() ? std::optional<std::string>() : tools::HttpBaseAddress(args->upload);
  if (!args->upload.empty() && !adminBase) {
    Say("Ung\xFCltige Service-Adresse (erwartet http://HOST/ajax): ", args->upload);
    return 2;
  }
  if (!tools::IsPlainEventNumber(args->vnr)) {
    Say("Ung\xFCltige Veranstaltungsnummer: " + args->vnr);
    return 2;
  }
  // The project id names the document's file.
  if (!service::IsPlainFileName(args->project)) {
    Say("Ung\xFCltige Projektkennung: ", args->project);
    return 2;
  }
  std::error_code ec;
  if (!fs::is_directory(args->toris, ec)) {
    Say("Toris-Ordner nicht gefunden: ", args->toris);
    return 1;
  }
  try {
    switch (args->document) {
      case DocumentKind::MasterList:
        return RunMasterList(*args, adminBase);
      case DocumentKind::EntriesFull:
      case DocumentKind::EntriesShort:
        return RunEntries(*args, adminBase, args->document == DocumentKind::EntriesFull);
      case DocumentKind::None:
        break;
    }
  } catch (const std::exception& e) {
    Say(std::string("Fehler: ") + e.what());
    return 1;
  }
  return Usage();
}
