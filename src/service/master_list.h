#pragma once
// The master list: every rider, horse and entry of the current Toris show, read from the cache copies of
// the event's tables, written as one JSON document built as text, packed into a zip archive and posted
// to the service. The document is a pure function of the tables, so that tests and strelio-sync reach
// its exact bytes; sending it is a step of its own. User-interface thread.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/host.h"
#include "service/login.h"

namespace service {

inline constexpr char kMasterListScript[] = "upd_masterlist.php";
inline constexpr char kMasterListArchiveName[] = "~MASTERLIST_UPDATE.zip";
inline constexpr char kMasterListStartLine[] = "Hochladen der Masterliste ...";
inline constexpr char kMasterListDoneLine[] =
    "Masterliste hochgeladen ... <FONT COLOR=\"#009900\"><B>OK!</B></FONT>";

struct MasterListSource {
  std::filesystem::path cacheFolder;  // holds CurrentVnr + "RT.DBF", "PF.DBF", "VAPR.DBF"
  std::string currentVnr;
  std::string projectId;
  int currentYear = 0;  // a horse known only by its age was born in currentYear - age
};

// A table that could not be read to its end: what the two exception boxes show.
struct TableReadError {
  std::string className;
  std::string message;
};

struct MasterListDocument {
  // False when the riders could not be read: nothing is sent then, and nothing said.
  bool ridersRead = false;
  // The document without the line breaks of its file (see MasterListFileText).
  std::string text;
  // Horses or entries that could not be read to their end; the document holds what was read before.
  std::vector<TableReadError> errors;
};

// Reads the three tables (deleted records skipped, texts translated from OEM) and builds the document.
// Never throws.
MasterListDocument BuildMasterList(const MasterListSource& source);

// The bytes that are zipped and sent: the document's lines, each ended by CR LF.
std::string MasterListFileText(const MasterListDocument& document);

struct MasterListUploadContext {
  base::Host* host = nullptr;
  ServiceAccess access;        // AdminBase, a fresh client per request, the sent-bytes counter
  std::string uploadPassword;  // the fixed upload password (a setting), never shown
  std::filesystem::path cacheFolder;
  std::string currentVnr;
  std::string projectId;
  // The current year; empty: the clock's.
  std::function<int()> currentYear;
  // Repaints the activity log after a refusal; may be empty.
  std::function<void()> repaintLog;
};

enum class MasterListOutcome {
  NotSent,         // riders unreadable, unusable project id, or the archive could not be made
  TransportError,  // logged in red
  Refused,         // the service's reply shown and logged
  Uploaded,        // reply "ok"
};

// Saves the document's file text as ProjectId + ".json" in the cache folder, packs it into
// "~MASTERLIST_UPDATE.zip", posts project, password and the archive, reports the outcome in the log
// and removes both files again.
MasterListOutcome SendMasterList(const MasterListDocument& document, const MasterListUploadContext& context);

// UploadMasterList: builds the document from the cache (showing the exception boxes of a table read
// error), then sends it.
MasterListOutcome UploadMasterList(const MasterListUploadContext& context);

}  // namespace service
