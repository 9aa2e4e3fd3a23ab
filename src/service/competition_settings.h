#pragma once
// The web settings of one competition of the bound project: reading them from get_settings.php,
// what the settings dialog shows, and the save that sends set_settings.php only what the operator
// changed (with the chosen PDF documents in one archive). The dialog (app/dlg_class) only moves
// values between its controls and these records.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "base/host.h"
#include "service/http_client.h"

namespace service {

inline constexpr char kGetSettingsScript[] = "get_settings.php";
inline constexpr char kSetSettingsScript[] = "set_settings.php";
// Written into the program folder while a save runs, deleted after it.
inline constexpr char kPdfArchiveName[] = "~PDF.zip";
inline constexpr char kSettingsLoadFailedMessage[] =
    "Die online Pr\xFC"
    "fungsdaten konnten nicht ausgelesen werden!";

// One entry of the judging-layout list: the text shown and the pair the service stores.
struct JudgingLayout {
  const char* display;   // begins with one blank
  const char* results;   // stored value of each result column, e.g. "r1,t1"
  const char* colnames;  // the columns' headings
};
inline constexpr int kJudgingLayoutCount = 28;
// Entry 0 (" Automatische Anzeige") has no pair: the service decides.
const std::array<JudgingLayout, kJudgingLayoutCount>& JudgingLayouts();
// The entry whose pair equals both texts exactly (the later one when two do), else 0.
int MatchJudgingLayout(const std::string& results, const std::string& colnames);

// The ten display flags, in the order a save sends them.
inline constexpr int kSettingsFlagCount = 10;
inline constexpr std::array<const char*, kSettingsFlagCount> kSettingsFlagKeys = {
    "continue", "newtime",   "ca",          "dprocent", "team",
    "finished", "invisible", "nostartlist", "live",     "show_marks"};

// The eight document slots, in the order a save handles them.
struct DocumentSlot {
  const char* key;         // read from the reply
  const char* newField;    // sent with the bare name of a newly chosen file
  const char* clearField;  // sent with "1" when the field was emptied
};
inline constexpr int kDocumentSlotCount = 8;
inline constexpr std::array<DocumentSlot, kDocumentSlotCount> kDocumentSlots = {{
    {"pdf_start", "PDF_start_filename", "pdf_startdel"},
    {"pdf_result", "PDF_result_filename", "pdf_resultdel"},
    {"link1", "link1_filename", "pdf_link1del"},
    {"link2", "link2_filename", "pdf_link2del"},
    {"link3", "link3_filename", "pdf_link3del"},
    {"link4", "link4_filename", "pdf_link4del"},
    {"parcour", "parcour_filename", "parcourdel"},
    {"parcour2", "parcour2_filename", "parcour2del"},
}};

// Summer time as the service's start times count it: never before 1980; from the last Sunday of March
// (00:00) until the day before the last Sunday of October, up to 1995 of September. The time of day
// is ignored.
bool IsSummerTime(base::DateTime date);
// A start time from the service (seconds since 1970, UTC) as local date-time, and back.
base::DateTime StartTimeToLocal(std::uint32_t unixSeconds);
std::int64_t LocalToStartTime(base::DateTime local);

// Which competition: the bound project and the grid row's number and section.
struct SettingsTarget {
  std::string userName;
  std::string password;  // sent with the save only, never logged
  std::string projectId;
  std::string number;   // "class", with a phase letter D, G or S
  std::string section;  // "abt", may be empty
};

// What the dialog shows. A load starts from what the controls hold and overwrites what the reply fills.
struct SettingsValues {
  std::string placed = "0";
  std::string currency;
  int layout = 0;  // index into JudgingLayouts()
  std::array<bool, kSettingsFlagCount> flags{};
  base::DateTime start = 0;                               // local date and time of day of the two pickers
  std::array<std::string, kDocumentSlotCount> documents;  // file name as shown (bare, or a chosen path)
};

// What a load received, for the comparison of the save.
struct SettingsSnapshot {
  std::string placed;
  std::string currency;
  std::string results;
  std::string colnames;
  std::array<bool, kSettingsFlagCount> flags{};
  std::int64_t starttime = 0;  // 0 when the service holds none
  std::array<std::string, kDocumentSlotCount> documents;
};

struct LoadedSettings {
  SettingsValues values;
  SettingsSnapshot snapshot;
};

// "http://" + adminBase + "/get_settings.php?user=...&database=...&class=...&abt=...", each value
// URL-encoded.
std::string SettingsUrl(const std::string& adminBase, const SettingsTarget& target);

// Reads a reply into the shown values (starting from `shown`); nullopt when it is no JSON object.
std::optional<LoadedSettings> ReadSettingsReply(const std::string& reply, const SettingsValues& shown);

struct SettingsService {
  std::string adminBase;  // the fixed administration address, without scheme
  std::string programVersion;
  HttpClientFactory newClient;
};

// The GET with the program's user agent. Nullopt after a transport error or a reply that is no JSON
// object; the message box has been shown then.
std::optional<LoadedSettings> LoadCompetitionSettings(const SettingsService& service,
                                                      const SettingsTarget& target,
                                                      const SettingsValues& shown, base::Host& host);

// A document field's text and the file it names (the dialog converts the text to a path; empty: the
// text itself is the path).
struct DocumentChoice {
  std::string text;
  std::filesystem::path file;
};

// The fields of the save, in the order they are sent, and the files that go into the archive.
struct SettingsChanges {
  std::vector<FormField> fields;
  std::vector<std::filesystem::path> archiveFiles;  // each under its bare name
};
SettingsChanges CollectSettingsChanges(const SettingsTarget& target, const SettingsSnapshot& snapshot,
                                       const SettingsValues& values,
                                       const std::array<DocumentChoice, kDocumentSlotCount>& documents);

// The archive with every file at the highest compression; an old one is replaced. False when it could
// not be written (nothing half-written is left).
bool WriteDocumentArchive(const std::filesystem::path& archive,
                          const std::vector<std::filesystem::path>& files);

enum class SaveOutcome { Saved, Refused, TransportFailed, ArchiveFailed };

// The whole save: the changes, the archive "~PDF.zip" in programFolder, a short pause, the POST with
// the update client's user agent, the outcome in the log (and a refusal in a message box), and the
// archive removed again.
SaveOutcome SaveCompetitionSettings(const SettingsService& service, const SettingsTarget& target,
                                    const SettingsSnapshot& snapshot, const SettingsValues& values,
                                    const std::array<DocumentChoice, kDocumentSlotCount>& documents,
                                    const std::filesystem::path& programFolder, base::Host& host);

}  // namespace service
