#pragma once
// The operator's answer to one waiting online request: "NEIN" declines it on the service; "JA" writes a
// start entry or withdrawal into Toris's live tables (apply_riding.h, apply_driving.h) and then confirms
// it on the service. Everything here runs on the user-interface thread: messages and the question go
// through the host, the requests are blocking.

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/host.h"
#include "entries/entries_model.h"
#include "service/http_client.h"
#include "toris/competition_grid.h"

namespace entries {

inline constexpr char kExecuteScript[] = "set_smo_execute.php";
inline constexpr char kDeclineQuestion[] = "Wollen Sie diese Anfrage wirklich ablehnen?";
// How long a decline or confirmation waits for the service. The reply itself is not read; the wait only
// has to let the request arrive.
inline constexpr std::int32_t kReportTimeoutMs = 5000;

struct EntriesApplyContext {
  base::Host* host = nullptr;
  service::HttpClientFactory newClient;  // proxy as configured
  std::string apiHost;                   // without scheme, e.g. "127.0.0.1:8085"
  std::string accessToken;               // sent, never shown
  std::string vnr;                       // CurrentVnr: prefix of the event tables
  std::string projectId;
  bool startSetToris = true;              // start_set_toris: off only confirms, Toris is not touched
  std::filesystem::path torisDataFolder;  // the live tables, written in place
  // The competition grid, for the start letters; null counts as a grid without the competition.
  const toris::CompetitionGrid* grid = nullptr;
  // How long a write waits for a record or index lock that Toris holds.
  int lockWaitMilliseconds = 3000;
};

// What went to the service about one request.
struct ServiceReport {
  bool sent = false;      // a decline or confirmation was requested (false: nothing went out)
  bool answered = false;  // the service replied (no transport failure)
  std::string reply;      // its reply text
  // The service took the report ("ok").
  bool Accepted() const { return answered && reply == "ok"; }
};

// The report URL: every value that came from the service is URL-encoded (plus for blank), so that no
// value can add or change a parameter. `applied` is "Y" (confirmation) or "N" (decline).
std::string ExecuteUrl(const EntriesApplyContext& context, const std::string& applied,
                       const Tentry_record& entry);

// DeclineEntry: asks the operator; on yes reports the decline. Toris is not touched.
ServiceReport DeclineEntry(const EntriesApplyContext& context, const Tentry_record& entry);

// SendConfirmation: reports the request as carried out. Called only after Toris holds the change (or
// when Toris writing is off).
ServiceReport SendConfirmation(const EntriesApplyContext& context, const Tentry_record& entry);

// The dispatch of the entries window's "JA" (accept true) and "NEIN" (accept false): declines, or enters
// or withdraws a riding or driving start by the request's state and carriage.
ServiceReport AnswerRequest(const EntriesApplyContext& context, const Tentry_record& entry, bool accept);

}  // namespace entries
