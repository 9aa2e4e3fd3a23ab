/*
 * Fetches and stores the settings of one competition on a web service. LoadCompetitionSettings
 * builds the GET URL, and ReadSettingsReply turns the JSON reply into the values to show plus a
 * SettingsSnapshot of what the service held. SaveCompetitionSettings later has
 * CollectSettingsChanges diff the edited values against that snapshot, so a snapshot from a load
 * must come before a save. Chosen PDF documents are zipped by WriteDocumentArchive and posted with
 * the changed fields as one multipart request. Start times travel as Unix seconds and are shifted
 * to local time by a fixed offset of one or two hours chosen by IsSummerTime.
 */
#include "service/competition_settings.h"

#include <zip.h>

#include <chrono>
#include <exception>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "base/ansi_utf8.h"
#include "base/number_format.h"
#include "base/xc_core.h"
#include "service/login.h"

namespace service {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The judging layouts by index, as kept in SettingsValues::layout: a caption, the result codes and
// the column names. The service keeps only the two comma texts, so an entry is recognized by
// matching both verbatim. Entry 0 has neither and stands for no matching layout.
constexpr std::array<JudgingLayout, kJudgingLayoutCount> kLayouts = {{
    {" Automatische Anzeige", "", ""},
    {" Wertnote", "r1", "Wertnote"},
    {" Fehler/Wertnote", "r1,r5", "Fehler,Wertnote"},
    {" Wertnote mit Stechen (Fehler/Zeit)", "r1,r2,t2", "Wertnote,Stechen<BR>Fehler,&nbsp;<BR>Zeit"},
    {" Wertnote mit Zeitpunkten", "r1,t1,r2,t2", "Fehler<BR>Punkte,Zeit,Grundnote,Endnote"},
    {" Nur Fehler", "r1", "Fehler"},
    {" Fehler/Zeit", "r1,t1", "Fehler,Zeit"},
    {" Fehler/Zeit mit Stechen", "r1,t1,r2,t2",
     "Umlauf<BR>Fehler,&nbsp;<BR>Zeit,Stechen<BR>Fehler,&nbsp;<BR>Zeit"},
    {" Fehler/Zeit mit Siegerrunde", "r1,t1,r2,t2",
     "Umlauf<BR>Fehler,&nbsp;<BR>Zeit,Siegerrunde<BR>Fehler,&nbsp;<BR>Zeit"},
    {" Fehler/Zeit in 2. Uml\xE4ufen", "r1,t1,r2,t2",
     "1.Umlauf<BR>Fehler,&nbsp;<BR>Zeit,2.Umlauf<BR>Fehler,&nbsp;<BR>Zeit"},
    {" Fehler/Zeit in 2. Uml\xE4ufen und Stechen", "r1,t1,r2,t2,r3,t3",
     "1.Umlauf<BR>Fehler,&nbsp;<BR>Zeit,2.Umlauf<BR>Fehler,&nbsp;<BR>Zeit,Stechen<BR>Fehler,&nbsp;<BR>Zeit"},
    {" 2 Phasenspringpr\xFC"
     "fung",
     "r1,t1,r2,t2", "Phase&nbsp;1<BR>Fehler,&nbsp;<BR>Zeit,Phase&nbsp;2<BR>Fehler,&nbsp;<BR>Zeit"},
    {" 2 Phasenspringpr\xFC"
     "fung (2.Phase WN)",
     "r2,t2,r1", "Phase&nbsp;1<BR>Fehler,&nbsp;<BR>Zeit,Phase&nbsp;2<BR>Wertnote"},
    {" Punktespringen", "r1,t1", "Punkte,Zeit"},
    {" Zeitspringen", "t1", "Zeit"},
    {" Dressur Gesamt", "t3", "Gesamt"},
    {" Dressur H,C,M", "t1,r2,t2,t3", "H,C,M,Gesamt"},
    {" Dressur E,H,C,M,B", "r1,t1,r2,t2,r3,t3", "E,H,C,M,B,Gesamt"},
    {" Barriere- / M\xE4"
     "chtigkeitsspringen",
     "r1,r2,r3,r4,r5",
     "Umlauf<BR>Fehler,1.Stechen<BR>Fehler,2.Stechen<BR>Fehler,3.Stechen<BR>Fehler,4.Stechen<BR>Fehler"},
    {" Vielseitigkeit - Dressur", "r1", "Dressur"},
    {" Vielseitigkeit - Dressur / Gel\xE4nde", "r1,t1,r3", "Dressur,Gel\xE4nde,Gesamt"},
    {" Vielseitigkeit - Dressur / Springen", "r1,r2,r3", "Dressur,Springen,Gesamt"},
    {" Vielseitigkeit - Dressur / Gel\xE4nde / Springen", "r1,t1,r2,r3",
     "Dressur,Gel\xE4nde,Springen,Gesamt"},
    {" Vielseitigkeit - Dressur / Springen / Gel\xE4nde", "r1,r2,t1,r3",
     "Dressur,Springen,Gel\xE4nde,Gesamt"},
    {" Nationenpreis - Fehler-Zeit / Fehler / Stechen", "r1,t1,r2,r3,t3",
     "1.Umlauf<BR>Fehler,&nbsp;<BR>Zeit,2.Umlauf<BR>Fehler,Stechen<BR>Fehler,&nbsp;<BR>Zeit"},
    {" Fahren (A+D+E /Hindernisse)", "r1,t1,r2,t3,r3", "Phase A,Phase D,Phase E,Hindernisse,Gesamt"},
    {" Fahren (2 Uml\xE4ufe Zeitwertung)", "t1,t2,t1+t2", "Umlauf 1<BR>Zeit,Umlauf 2<BR>Zeit,Gesamt"},
    {" Fahren (Kombiwertung)", "r1,t1,r2,r3", "Dressur,Gel\xE4nde,Hindernis,Gesamt"},
}};

// The day of the last Sunday of a month.
base::DateTime LastSunday(int year, int month) {
  const base::DateTime last = base::EncodeDate(year, month, base::DaysInMonth(year, month));
  // Steps back from the month's last day by DayOfWeek(last) - 1 days, so a last day that DayOfWeek
  // numbers 1 is returned unchanged.
  return last - (base::DayOfWeek(last) - 1);
}

// A member as text: strings as they are (Windows-1252), numbers and booleans as the service would
// print them, anything else (missing, null, objects) empty.
std::string MemberText(const json& object, const char* key) {
  const auto found = object.find(key);
  // A missing key gives empty text, the same as an empty string, which is what callers test for.
  if (found == object.end()) return {};
  if (found->is_string()) return base::Utf8ToCp1252(found->get<std::string>());
  // Signed and unsigned integers are each printed through their own type, so an unsigned value
  // above the signed 64-bit range still prints exactly.
  if (found->is_number_integer()) return std::to_string(found->get<std::int64_t>());
  if (found->is_number_unsigned()) return std::to_string(found->get<std::uint64_t>());
  if (found->is_number_float()) return base::FloatToStr(found->get<double>());
  // Booleans become "1" and "0", the same text that ReadSettingsReply compares the flag members
  // with.
  if (found->is_boolean()) return found->get<bool>() ? "1" : "0";
  return {};
}

// "starttime" as a positive Unix time the date-time routines can take; 0 otherwise.
std::int64_t StartTimeMember(const json& object) {
  const auto found = object.find("starttime");
  if (found == object.end()) return 0;
  std::int64_t value = 0;
  if (found->is_number_integer() || found->is_number_unsigned()) {
    // An unsigned value above the 32-bit range is refused before get<std::int64_t>, which could
    // not hold the largest unsigned values.
    if (found->is_number_unsigned() &&
        found->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
      return 0;
    value = found->get<std::int64_t>();
  } else if (found->is_string()) {
    const std::string text = found->get<std::string>();
    // Text that IsInteger rejects gives 0 rather than whatever ToIntTolerant would make of it.
    if (!base::IsInteger(text)) return 0;
    value = base::ToIntTolerant(text);
  } else {
    return 0;
  }
  // Zero, negatives and values past the 32-bit unsigned range all give 0, which callers take as no
  // start time; for example both -5 and "0" end here.
  if (value <= 0 || value > std::numeric_limits<std::uint32_t>::max()) return 0;
  return value;
}

// The part of a path after its last "\" or "/": how the service names the document.
std::string BareName(const std::string& text) {
  // For example "C:\Docs\plan.pdf" and "docs/plan.pdf" both give "plan.pdf"; a text with neither
  // separator is returned whole.
  const std::size_t slash = text.find_last_of("\\/");
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

void LogError(base::Host& host, const std::string& text) {
  // Log lines are HTML, and errors are wrapped in a red FONT element.
  host.AddLogDirect("<FONT COLOR=\"#ff0000\">" + text + "</FONT>");
}

}  // namespace

const std::array<JudgingLayout, kJudgingLayoutCount>& JudgingLayouts() {
  return kLayouts;
}

int MatchJudgingLayout(const std::string& results, const std::string& colnames) {
  int match = 0;
  // Starts at 1, so entry 0 is never matched, and when several entries share both texts the last
  // one wins. For example, results "r1" belongs to entries 1, 5 and 19, and only the column names
  // pick one of them; "r1" with empty colnames gives 0.
  for (int i = 1; i < kJudgingLayoutCount; ++i) {
    if (results == kLayouts[i].results && colnames == kLayouts[i].colnames) match = i;
  }
  return match;
}

bool IsSummerTime(base::DateTime date) {
  int year = 0;
  int month = 0;
  int day = 0;
  base::DecodeDate(date, year, month, day);
  // Years before 1980 never count as summer time.
  if (year < 1980) return false;
  // Re-encoding the decoded day drops the time of day, so whole days are compared: the starting
  // Sunday counts as summer from midnight on, and the ending Sunday does not count at all.
  const base::DateTime today = base::EncodeDate(year, month, day);
  const base::DateTime begin = LastSunday(year, 3);
  // The period ends on the last Sunday of September up to 1995 and of October from 1996 on.
  const base::DateTime end = LastSunday(year, year <= 1995 ? 9 : 10);
  return today >= begin && today < end;
}

base::DateTime StartTimeToLocal(std::uint32_t unixSeconds) {
  const base::DateTime utc = base::UnixToDateTime(unixSeconds);
  // The season is judged from the UTC value's day, and the offset is added as a fraction of a day:
  // 7200 seconds in summer, 3600 otherwise.
  return utc + (IsSummerTime(utc) ? 7200.0 : 3600.0) / base::kSecondsPerDay;
}

std::int64_t LocalToStartTime(base::DateTime local) {
  // The reverse of StartTimeToLocal, except that the season is judged from the local value instead
  // of from UTC.
  return static_cast<std::int64_t>(base::DateTimeToUnix(local)) - (IsSummerTime(local) ? 7200 : 3600);
}

std::string SettingsUrl(const std::string& adminBase, const SettingsTarget& target) {
  // The query carries only the four target fields, each URL-encoded; unlike the fields of a save,
  // it has no password.
  return ServiceUrl(adminBase, kGetSettingsScript) + "?user=" + base::UrlEncode(target.userName, false) +
         "&database=" + base::UrlEncode(target.projectId, false) +
         "&class=" + base::UrlEncode(target.number, false) + "&abt=" + base::UrlEncode(target.section, false);
}

std::optional<LoadedSettings> ReadSettingsReply(const std::string& reply, const SettingsValues& shown) {
  // Parses without exceptions: malformed text yields a discarded value, and the text is then tried
  // once more after conversion from Windows-1252.
  json parsed = json::parse(reply, nullptr, false);
  // The service may answer in Windows-1252 rather than UTF-8.
  if (parsed.is_discarded()) parsed = json::parse(base::Cp1252ToUtf8(reply), nullptr, false);
  // A reply that parses to an array or a scalar is refused just like unparsable text.
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;

  // Starts from the shown values, so members that the reply leaves out or sends empty keep what
  // was on screen.
  LoadedSettings loaded{shown, {}};
  SettingsValues& values = loaded.values;
  for (int i = 0; i < kDocumentSlotCount; ++i) {
    std::string name = MemberText(parsed, kDocumentSlots[i].key);
    // Document names, placed and currency replace the shown values only when they are non-empty.
    if (!name.empty()) values.documents[i] = std::move(name);
  }
  if (std::string placed = MemberText(parsed, "placed"); !placed.empty()) values.placed = std::move(placed);
  if (std::string currency = MemberText(parsed, "currency"); !currency.empty())
    values.currency = std::move(currency);
  const std::int64_t starttime = StartTimeMember(parsed);
  if (starttime > 0) values.start = StartTimeToLocal(static_cast<std::uint32_t>(starttime));
  // Flags are always overwritten, so a missing member or any text other than "1" gives false.
  for (int i = 0; i < kSettingsFlagCount; ++i)
    values.flags[i] = MemberText(parsed, kSettingsFlagKeys[i]) == "1";
  const std::string results = MemberText(parsed, "results");
  const std::string colnames = MemberText(parsed, "colnames");
  // The layout is always replaced, and a pair of texts that no entry matches gives 0.
  values.layout = MatchJudgingLayout(results, colnames);

  SettingsSnapshot& snapshot = loaded.snapshot;
  // The snapshot keeps the form's values for placed, currency and documents, but the raw results
  // and colnames texts and the raw starttime (0 when missing). CollectSettingsChanges diffs
  // against exactly these.
  snapshot.placed = values.placed;
  snapshot.currency = values.currency;
  snapshot.results = results;
  snapshot.colnames = colnames;
  snapshot.flags = values.flags;
  snapshot.starttime = starttime;
  snapshot.documents = values.documents;
  return loaded;
}

std::optional<LoadedSettings> LoadCompetitionSettings(const SettingsService& service,
                                                      const SettingsTarget& target,
                                                      const SettingsValues& shown, base::Host& host) {
  std::optional<LoadedSettings> loaded;
  // Any std::exception from the client, and an unusable reply, end the same way: no settings and
  // one message to the user.
  try {
    HttpRequest request;
    request.url = SettingsUrl(service.adminBase, target);
    request.agent = UserAgent::Program;
    const std::string reply = service.newClient()->Get(request);
    loaded = ReadSettingsReply(reply, shown);
  } catch (const std::exception&) {
    loaded.reset();
  }
  if (!loaded) host.ShowMessage(kSettingsLoadFailedMessage);
  return loaded;
}

SettingsChanges CollectSettingsChanges(const SettingsTarget& target, const SettingsSnapshot& snapshot,
                                       const SettingsValues& values,
                                       const std::array<DocumentChoice, kDocumentSlotCount>& documents) {
  SettingsChanges changes;
  auto add = [&changes](const char* name, std::string value) {
    changes.fields.push_back(FormField{name, std::move(value)});
  };
  // These five identity fields lead every request in this order; each field after them is sent
  // only when it differs from the snapshot.
  add("user", target.userName);
  add("passwd", target.password);
  add("database", target.projectId);
  add("class", target.number);
  add("abt", target.section);
  if (values.placed != snapshot.placed) add("placed", values.placed);
  if (values.currency != snapshot.currency) add("currency", values.currency);
  // Layout 0 or an index outside the table sends neither results nor colnames, which leaves the
  // service's texts as they are.
  if (values.layout > 0 && values.layout < kJudgingLayoutCount) {
    const JudgingLayout& layout = kLayouts[values.layout];
    if (snapshot.results != layout.results) add("results", layout.results);
    if (snapshot.colnames != layout.colnames) add("colnames", layout.colnames);
  }
  for (int i = 0; i < kSettingsFlagCount; ++i) {
    if (values.flags[i] != snapshot.flags[i]) add(kSettingsFlagKeys[i], values.flags[i] ? "1" : "0");
  }
  // The start is always converted and compared, so with a snapshot start of 0 (none received), any
  // start that converts to a nonzero time is sent.
  const std::int64_t starttime = LocalToStartTime(values.start);
  if (starttime != snapshot.starttime) add("starttime", std::to_string(starttime));
  for (int i = 0; i < kDocumentSlotCount; ++i) {
    const DocumentChoice& choice = documents[i];
    if (choice.text == snapshot.documents[i]) continue;
    // Clearing a document sends its clear field with "1" instead of a name.
    if (choice.text.empty()) {
      add(kDocumentSlots[i].clearField, "1");
      continue;
    }
    // The file comes from choice.file when that is set; otherwise the text itself is taken as the
    // path.
    const fs::path file = choice.file.empty() ? fs::path(choice.text) : choice.file;
    std::error_code error;
    if (!fs::is_regular_file(file, error)) continue;  // a name that is no file sends nothing
    changes.archiveFiles.push_back(file);
    // The service gets only the bare name of the text, while the archive entry uses the file's own
    // file name; the two agree when the text is the path.
    add(kDocumentSlots[i].newField, BareName(choice.text));
  }
  return changes;
}

bool WriteDocumentArchive(const fs::path& archive, const std::vector<fs::path>& files) {
  std::error_code ignored;
  // Any old archive is deleted first, and ZIP_TRUNCATE also empties one that remains.
  fs::remove(archive, ignored);
  int error = 0;
  zip_t* zip = zip_open(archive.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (zip == nullptr) return false;
  for (const fs::path& file : files) {
    // Start 0 with length -1 adds each file whole; libzip writes the data when zip_close runs, so
    // the files must still exist then.
    zip_source_t* source = zip_source_file(zip, file.string().c_str(), 0, -1);
    if (source == nullptr) {
      zip_discard(zip);
      return false;
    }
    // A second file of the same bare name replaces the first, as the service would store it.
    const zip_int64_t index =
        zip_file_add(zip, file.filename().string().c_str(), source, ZIP_FL_ENC_GUESS | ZIP_FL_OVERWRITE);
    // On a failed add libzip does not take over the source, so it is freed here; after a
    // successful add the archive owns it.
    if (index < 0) zip_source_free(source);
    // Every entry is deflated at level 9, and a failure at either step abandons the whole archive
    // with zip_discard.
    if (index < 0 || zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9) < 0) {
      zip_discard(zip);
      return false;
    }
  }
  // A failed zip_close leaves the handle open, so it is discarded here and any partly written file
  // is removed; the function returns true only when the close succeeds.
  if (zip_close(zip) < 0) {
    zip_discard(zip);
    fs::remove(archive, ignored);
    return false;
  }
  return true;
}

SaveOutcome SaveCompetitionSettings(const SettingsService& service, const SettingsTarget& target,
                                    const SettingsSnapshot& snapshot, const SettingsValues& values,
                                    const std::array<DocumentChoice, kDocumentSlotCount>& documents,
                                    const fs::path& programFolder, base::Host& host) {
  const SettingsChanges changes = CollectSettingsChanges(target, snapshot, values, documents);
  const fs::path archive = programFolder / kPdfArchiveName;
  std::error_code ignored;
  // A stale archive from an earlier save is removed first, so only the files chosen now can be
  // sent.
  fs::remove(archive, ignored);

  HttpRequest request;
  request.url = ServiceUrl(service.adminBase, kSetSettingsScript);
  request.agent = UserAgent::UpdateClient;
  request.fields = changes.fields;
  // An archive is built only when at least one document file was chosen; otherwise the request
  // carries fields only.
  if (!changes.archiveFiles.empty()) {
    if (!WriteDocumentArchive(archive, changes.archiveFiles)) {
      // Sending without the documents would tell the service of files it never got.
      const std::string text = "Die PDF-Dokumente konnten nicht gepackt werden (" + archive.string() + ").";
      LogError(host, "Fehler: " + text);
      host.ShowMessage(text);
      return SaveOutcome::ArchiveFailed;
    }
    // The archive goes as the form part "pdf", under its fixed name.
    request.file = FilePart{"pdf", archive, kPdfArchiveName};
  }

  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  SaveOutcome outcome = SaveOutcome::Saved;
  try {
    const std::string reply = service.newClient()->PostMultipart(request);
    // Only the exact reply "ok" counts as saved; any other text is taken as the service's refusal
    // and is shown and logged as it came.
    if (reply != "ok") {
      host.ShowMessage(reply);
      LogError(host, reply);
      outcome = SaveOutcome::Refused;
    }
  } catch (const std::exception& error) {
    LogError(host, std::string("Fehler: ") + error.what());
    outcome = SaveOutcome::TransportFailed;
  }
  // The archive is deleted after every send, whatever the outcome.
  fs::remove(archive, ignored);
  return outcome;
}

}  // namespace service
