#pragma once
// The entries database the web service checks online entries against: riders, horses, entries,
// carriages and competitions of the current event, read from Toris's tables, written as one JSON text
// whose bytes are fixed, packed into a zip archive and posted to the service. The full document is sent
// at connect; the short one (entries and carriages) after the operator has worked through requests.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "base/host.h"
#include "service/http_client.h"

namespace entries {

inline constexpr char kEntriesArchiveName[] = "~SMO_DATABASE.zip";
inline constexpr char kEntriesDatabaseScript[] = "set_smo_database.php";
inline constexpr char kSyncStartLine[] = "Synchronisiere Startmeldungen ...";
inline constexpr char kSyncDoneLine[] =
    "Syncronisierung abgeschlossen ... <FONT COLOR=\"#009900\"><B>OK!</B></FONT>";

// What the document is built from. The tables are read in `tablesFolder` (event tables with the event
// number in front, PR.DBF and PR1.DBF without), texts untranslated, as Toris stores them.
struct EntriesDocumentInput {
  std::filesystem::path tablesFolder;
  std::string vnr;
  std::string projectId;
  std::string fileAge;  // FileAgeText of the riders table
  std::string user;     // the computer's network name
  int currentYear = 0;  // a horse's birth year from its age
  bool full = false;    // riders, horses and competitions too
};

struct EntriesDocument {
  std::string text;                   // ends with the closing brace, objects end with CR LF
  std::vector<std::string> logLines;  // red lines for schedule or competition records passed over
};

// The document cannot be built; what() is the reason. `quiet`: the horses failed, which ends the sync
// without a word, as the program always did.
class EntriesSyncError : public std::runtime_error {
 public:
  EntriesSyncError(const std::string& text, bool quiet) : std::runtime_error(text), quiet_(quiet) {}
  bool Quiet() const { return quiet_; }

 private:
  bool quiet_;
};

// "%d-%d-%d %d:%d:%d": year, month, day, hour, minute, second, no leading zeros.
std::string FileAgeText(base::DateTime stamp);

// Builds the document. A riders table that cannot be read drops the riders; a record of entries or
// carriages that cannot be read is passed over. Throws EntriesSyncError when the horses, the entries or
// the carriages table cannot be read.
EntriesDocument BuildEntriesDocument(const EntriesDocumentInput& input);

// The bytes of the saved document file, which are packed and sent: every line ended by CR LF.
std::string EntriesDocumentFileBytes(const std::string& documentText);

struct EntriesSyncContext {
  base::Host* host = nullptr;
  std::string apiHost;      // without scheme
  std::string accessToken;  // sent, never shown
  std::string vnr;
  std::string projectId;                  // empty: not connected, nothing happens
  std::filesystem::path torisDataFolder;  // the live tables
  std::filesystem::path cacheFolder;      // the document and the archive, removed afterwards
  std::string user;                       // empty: this computer's network name
  service::HttpClientFactory newClient;   // proxy as configured
  // Adds to SentBytes and shows the counter; may be empty.
  std::function<void(std::int64_t)> countSentBytes;
  std::function<base::DateTime()> now;                    // empty: the clock
  std::function<void(int milliseconds)> pauseBeforePost;  // empty: sleeps
};

// Saves the document as ProjectId + ".json" in the cache folder, packs it, posts it with project, access
// token and event number, logs the outcome (a refusal is also shown) and removes both files again. True
// only when the service answered "ok". A project id that is no plain file name is refused in the log.
bool SendEntriesDocument(const EntriesDocument& document, const EntriesSyncContext& context);

// SyncEntriesDatabase: builds the document from the live tables and sends it. User-interface thread;
// true only when the service answered "ok".
bool SyncEntriesDatabase(const EntriesSyncContext& context, bool full);

}  // namespace entries
