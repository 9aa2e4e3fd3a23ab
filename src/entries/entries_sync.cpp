#include "entries/entries_sync.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "base/number_format.h"
#include "base/xc_core.h"
#include "entries/computer_name.h"
#include "service/document_archive.h"
#include "toris/dbf/dbf_table.h"

namespace entries {

namespace fs = std::filesystem;
using toris::dbf::DbfTable;

namespace {

constexpr char kRedStart[] = "<FONT COLOR=\"#ff0000\">";
constexpr char kRedErrorStart[] = "<FONT COLOR=\"#ff0000\">Fehler: ";
constexpr char kFontEnd[] = "</FONT>";

// One JSON object of the document, its members in the order added. Every value goes through
// JsonEscape, also where the document would take a field raw: for the numbers and keys Toris holds
// that changes nothing, and a stray quote or backslash can no longer break the document.
class ObjectText {
 public:
  // The first member is written even when its value is empty.
  ObjectText(const std::string& key, const std::string& value) {
    text_ = "{ \"" + key + "\" : \"" + base::JsonEscape(value) + "\"";
  }
  // The running number of a rider, without quotes.
  ObjectText(const std::string& key, int number) { text_ = "{ \"" + key + "\" : " + base::IntToStr(number); }

  void Add(const std::string& key, const std::string& value) {
    if (value.empty()) return;
    text_ += ",\"" + key + "\" : \"" + base::JsonEscape(value) + "\"";
  }
  void AddBareTrue(const std::string& key) { text_ += ",\"" + key + "\" : true"; }

  std::string Finish() const { return text_ + "}\r\n"; }

 private:
  std::string text_;
};

class SectionText {
 public:
  explicit SectionText(const std::string& name) : text_("\"" + name + "\" : [") {}
  void Add(const std::string& object) {
    if (!empty_) text_ += ",";
    text_ += object;
    empty_ = false;
  }
  std::string Finish() const { return text_ + "],"; }

 private:
  std::string text_;
  bool empty_ = true;
};

void OpenTable(DbfTable& table, const fs::path& folder, const std::string& fileName) {
  toris::dbf::DbfOpenOptions options;
  options.translateOem = false;
  table.Open(folder, fileName, options);
}

std::string AnsiOf(std::string oemText) {
  base::OemToAnsiInPlace(oemText);
  return oemText;
}

// The member is sent only when the second key says the horse changed.
std::string ChangeOf(const std::string& change, const std::string& key) {
  return !change.empty() && change != key ? change : std::string();
}

bool IsConfirmed(const DbfTable& table) {
  return base::Trim(table.FieldText("SBEREIT")) != "-";
}

std::string RidersSection(const EntriesDocumentInput& input) {
  static const char* const kText[][2] = {{"id_fn", "RPNR"},
                                         {"id_fei", "FEINR"},
                                         {"id_club", "VSCHL"},
                                         {"name", "NAME"},
                                         {"open_dressage", "OPDRESS"},
                                         {"open_jumping", "OPSPRING"},
                                         {"birthday", "GEBDAT"},
                                         {"street", "STRA"},
                                         {"zip", "PLZ"},
                                         {"city", "ORT"},
                                         {"phone", "TELEFON1"},
                                         {"mobile", "TELEFON2"},
                                         {"sex", "SEX"},
                                         {"nation", "FEINAT"},
                                         {"club", "VNAME"},
                                         {"mail", "EMAIL"},
                                         {"akl", "AKL"},
                                         {"history", "ERFOLGE"},
                                         {"ld", "LKLDRE"},
                                         {"lj", "LKLSPR"},
                                         {"lc", "LKLGEV"},
                                         {"lf", "LKLFAH"},
                                         {"lv", "LKLVOL"},
                                         {"dp", "DREPKT"},
                                         {"sp", "SPRPKT"},
                                         {"gp", "GEVPKT"},
                                         {"fp", "FAHPKT"},
                                         {"vp", "VOLPKT"}};
  DbfTable table;
  OpenTable(table, input.tablesFolder, input.vnr + "RT.DBF");
  SectionText section("riders");
  int number = 0;
  for (table.First(); !table.Eof(); table.Next()) {
    if (table.IsDeleted()) continue;
    ObjectText object("id", ++number);
    for (const auto& [key, field] : kText) {
      std::string value = table.FieldText(field);
      if (std::string_view(field) == "NAME") base::OemToAnsiInPlace(value);
      object.Add(key, value);
    }
    section.Add(object.Finish());
  }
  return section.Finish();
}

std::string BornYear(const DbfTable& table, int currentYear) {
  const std::string year = table.FieldText("GEBJAHR");
  if (year.empty()) return {};
  if (year != "0") return year;
  const std::string age = table.FieldText("PFALTER");
  if (age.empty()) return {};
  return base::IntToStr(currentYear - base::ToIntTolerant(age));
}

std::string HorsesSection(const EntriesDocumentInput& input) {
  DbfTable table;
  OpenTable(table, input.tablesFolder, input.vnr + "PF.DBF");
  SectionText section("horses");
  for (table.First(); !table.Eof(); table.Next()) {
    if (table.IsDeleted()) continue;
    const std::string headNumber = table.FieldText("KOPFNR");
    if (headNumber.empty()) continue;
    ObjectText object("cnr", headNumber);
    object.Add("id_rider", table.FieldText("RPNR"));
    std::string name;
    for (char c : table.FieldText("PFNAM")) {
      if (c == '\x19')
        name += "'A";
      else
        name += c;
    }
    object.Add("horse_name", AnsiOf(name));
    object.Add("list", table.FieldText("LISTE"));
    object.Add("born_year", BornYear(table, input.currentYear));
    static const char* const kRest[][2] = {{"sex", "SEX"},         {"race", "ZUCHHER"},  {"color", "FARBE"},
                                           {"id_fn", "ISOSCHL"},   {"id_fei", "FEINR2"}, {"pony", "GRKLAPON"},
                                           {"history", "ERFOLGE"}, {"dp", "DREPKT"},     {"sp", "SPRPKT"},
                                           {"gp", "GEVPKT"},       {"fp", "FAHPKT"},     {"vp", "VOLPKT"}};
    for (const auto& [key, field] : kRest) object.Add(key, table.FieldText(field));
    section.Add(object.Finish());
  }
  return section.Finish();
}

std::string EntriesSection(const EntriesDocumentInput& input) {
  DbfTable table;
  OpenTable(table, input.tablesFolder, input.vnr + "VAPR.DBF");
  SectionText section("entries");
  for (table.First(); !table.Eof(); table.Next()) {
    try {
      if (table.IsDeleted() || table.Value("PRNUM").IsNull()) continue;
      ObjectText object("class", table.FieldText("PRNUM"));
      object.Add("division", table.FieldText("ABTEILUNG"));
      object.Add("id_rider", table.FieldText("RPNR"));
      object.Add("cnr", table.FieldText("KOPFNR"));
      object.Add("change", ChangeOf(table.FieldText("PFWECHSEL"), table.FieldText("PFSCHL")));
      object.Add("info", base::Trim(table.FieldText("RESERVE1")));
      object.Add("championship", table.FieldText("MEISTER"));
      if (IsConfirmed(table)) object.AddBareTrue("confirmed");
      section.Add(object.Finish());
    } catch (const std::exception&) {
      // one unreadable start place does not cost the others
    }
  }
  return section.Finish();
}

std::string CarriagesSection(const EntriesDocumentInput& input) {
  DbfTable table;
  OpenTable(table, input.tablesFolder, input.vnr + "VAFA.DBF");
  SectionText section("carriages");
  for (table.First(); !table.Eof(); table.Next()) {
    try {
      if (table.IsDeleted() || table.Value("PRNUM").IsNull()) continue;
      const std::string rider = table.FieldText("RPNR");
      if (rider == "------") continue;
      ObjectText object("class", table.FieldText("PRNUM"));
      object.Add("division", table.FieldText("ABTEILUNG"));
      object.Add("id_rider", rider);
      object.Add("id_carriage", table.FieldText("GESPANN"));
      for (int n = 1; n <= 6; ++n)
        object.Add("cnr" + base::IntToStr(n), table.FieldText("KOPFNR" + base::IntToStr(n)));
      for (int n = 1; n <= 6; ++n) {
        const std::string slot = base::IntToStr(n);
        object.Add("change" + slot,
                   ChangeOf(table.FieldText("PFWECH" + slot), table.FieldText("PFSCHL" + slot)));
      }
      object.Add("championship", table.FieldText("MEISTER"));
      object.Add("track-width", table.FieldText("SPURBREITE"));
      if (IsConfirmed(table)) object.AddBareTrue("confirmed");
      section.Add(object.Finish());
    } catch (const std::exception&) {
      // one unreadable carriage does not cost the others
    }
  }
  return section.Finish();
}

struct ScheduleRecord {
  std::string number, section, date, startTime, carriageType;
};

std::string RedError(const std::string& text) {
  return kRedErrorStart + text + kFontEnd;
}

std::vector<ScheduleRecord> ReadSchedule(const EntriesDocumentInput& input, std::vector<std::string>& log) {
  std::vector<ScheduleRecord> schedule;
  DbfTable table;
  try {
    OpenTable(table, input.tablesFolder, "PR1.DBF");
    table.SetSubstringFilter(input.vnr, "VNR");
    table.SetFiltered(true);
  } catch (const std::exception&) {
    return schedule;  // the competitions go without times
  }
  for (table.First(); !table.Eof(); table.Next()) {
    try {
      if (table.IsDeleted()) continue;
      schedule.push_back({table.FieldText("PRNR"), table.FieldText("ABTLG"), table.FieldText("DATUM"),
                          table.FieldText("STARTDS"), table.FieldText("GESPANNART")});
    } catch (const std::exception& e) {
      log.push_back(RedError(e.what()));
    }
  }
  return schedule;
}

std::optional<std::string> CompetitionsSection(const EntriesDocumentInput& input,
                                               std::vector<std::string>& log) {
  const std::vector<ScheduleRecord> schedule = ReadSchedule(input, log);
  DbfTable table;
  try {
    OpenTable(table, input.tablesFolder, "PR.DBF");
    table.SetSubstringFilter(input.vnr, "VNR");
    table.SetFiltered(true);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  static const char* const kHead[][2] = {{"disciplin", "DIS"}, {"category", "KATEGORIE"}, {"level", "KLA"}};
  static const char* const kRules[][2] = {{"rider-lk-from", "RLKLVON"},
                                          {"rider-lk-to", "RLKLBIS"},
                                          {"rider-ak-from", "RAKLVON"},
                                          {"rider-ak-to", "RAKLBIS"},
                                          {"rider-pkt-from", "RPKTVON"},
                                          {"rider-pkt-to", "RPKTBIS"},
                                          {"rider-ek-from", "REKVON"},
                                          {"rider-ek-to", "REKBIS"},
                                          {"rider-sex", "SEX"},
                                          {"rider-allowed-starts", "REITERST"},
                                          {"rider-prf-exclude", "REITERPRF"},
                                          {"rider-clubs", "CHKVEREIN"},
                                          {"horse-alter-from", "PALTERVON"},
                                          {"horse-alter-to", "PALTERBIS"},
                                          {"horse-ek-from", "PEKVON"},
                                          {"horse-ek-to", "PEKBIS"},
                                          {"horse-sex", "PSEX"},
                                          {"horse-allowed-starts", "PFERDST"},
                                          {"horse-prf-exclude", "PFERDPRF"},
                                          {"horse-liste", "PLISTE"},
                                          {"horse-pony", "PONYGROS"},
                                          {"horse-closed", "GESCHLPR"}};
  SectionText section("competitions");
  for (table.First(); !table.Eof(); table.Next()) {
    try {
      if (table.IsDeleted()) continue;
      const std::string number = table.FieldText("PRNR");
      const std::string division = table.FieldText("ABTLG");
      ObjectText object("class", number);
      object.Add("division", division);
      object.Add("caption", AnsiOf(table.FieldText("PRFBEZ")));
      for (const auto& [key, field] : kHead) object.Add(key, table.FieldText(field));
      const ScheduleRecord* planned = nullptr;
      for (const ScheduleRecord& record : schedule) {
        if (record.number == number && record.section == division) {
          planned = &record;
          break;
        }
      }
      if (planned) {
        object.Add("time", planned->startTime);
        object.Add("date", planned->date);
        object.Add("carriage-type", planned->carriageType);
      }
      for (const auto& [key, field] : kRules) object.Add(key, table.FieldText(field));
      section.Add(object.Finish());
    } catch (const std::exception& e) {
      log.push_back(RedError(e.what()));
    }
  }
  return section.Finish();
}

}  // namespace

std::string FileAgeText(base::DateTime stamp) {
  const base::DateTimeParts parts = base::DecodeDateTime(stamp);
  return base::IntToStr(parts.year) + "-" + base::IntToStr(parts.month) + "-" + base::IntToStr(parts.day) +
         " " + base::IntToStr(parts.hour) + ":" + base::IntToStr(parts.minute) + ":" +
         base::IntToStr(parts.second);
}

EntriesDocument BuildEntriesDocument(const EntriesDocumentInput& input) {
  EntriesDocument document;
  // The head's values are ours or the computer's; escaped all the same so that nothing breaks the text.
  std::string& text = document.text;
  text = "{ \"event\" : \"" + base::JsonEscape(input.vnr) + "\", \"database\" : \"" +
         base::JsonEscape(input.projectId) + "\", \"fileage\" : \"" + base::JsonEscape(input.fileAge) +
         "\", \"user\" : \"" + base::JsonEscape(input.user) + "\",";
  if (input.full) {
    try {
      text += RidersSection(input);
    } catch (const std::exception&) {
      // the service then works without the riders
    }
    try {
      text += HorsesSection(input);
    } catch (const std::exception& e) {
      throw EntriesSyncError(e.what(), true);
    }
  }
  try {
    text += EntriesSection(input);
    text += CarriagesSection(input);
  } catch (const EntriesSyncError&) {
    throw;
  } catch (const std::exception& e) {
    // Without its entries the document would tell the service that nobody has entered.
    throw EntriesSyncError(e.what(), false);
  }
  if (input.full) {
    if (std::optional<std::string> competitions = CompetitionsSection(input, document.logLines))
      text += *competitions;
  }
  text.back() = '}';
  return document;
}

std::string EntriesDocumentFileBytes(const std::string& documentText) {
  return service::WithCrlfLines(documentText);
}

bool SyncEntriesDatabase(const EntriesSyncContext& context, bool full) {
  if (context.projectId.empty() || context.host == nullptr) return false;
  base::Host& host = *context.host;
  const base::DateTime now = context.now ? context.now() : base::Now();

  EntriesDocumentInput input;
  input.tablesFolder = context.torisDataFolder;
  input.vnr = context.vnr;
  input.projectId = context.projectId;
  input.fileAge = FileAgeText(base::FileDate(context.torisDataFolder / (context.vnr + "RT.DBF")));
  input.user = context.user.empty() ? ComputerName() : context.user;
  input.currentYear = base::DecodeDateTime(now).year;
  input.full = full;

  EntriesDocument document;
  try {
    document = BuildEntriesDocument(input);
  } catch (const EntriesSyncError& e) {
    if (!e.Quiet()) host.AppendLog(RedError(e.what()));
    return false;
  }
  for (const std::string& line : document.logLines) host.AppendLog(line);
  return SendEntriesDocument(document, context);
}

bool SendEntriesDocument(const EntriesDocument& document, const EntriesSyncContext& context) {
  if (context.projectId.empty() || context.host == nullptr) return false;
  base::Host& host = *context.host;
  if (!service::IsPlainFileName(context.projectId)) {
    host.AppendLog(RedError("Die Projektkennung \"" + context.projectId + "\" taugt nicht als Dateiname."));
    return false;
  }
  const fs::path documentFile = context.cacheFolder / (context.projectId + ".json");
  const fs::path archive = context.cacheFolder / kEntriesArchiveName;
  // A document that cannot be saved shows when the archive is packed.
  service::SaveBytes(documentFile, EntriesDocumentFileBytes(document.text));

  bool ok = false;
  try {
    if (!service::WriteSingleFileArchive(archive, documentFile))
      throw std::runtime_error("Das Archiv " + std::string(kEntriesArchiveName) +
                               " kann nicht angelegt werden");
    host.AppendLog(kSyncStartLine);
    if (context.pauseBeforePost)
      context.pauseBeforePost(100);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(100));

    service::HttpRequest request;
    request.url = "http://" + context.apiHost + "/" + kEntriesDatabaseScript;
    request.agent = service::UserAgent::Default;
    request.useProxy = true;
    request.fields.push_back({"project", base::UrlEncode(context.projectId, false)});
    request.fields.push_back({"hash", context.accessToken});
    request.fields.push_back({"vnr", context.vnr});
    request.file = service::FilePart{"json", archive, kEntriesArchiveName};
    std::unique_ptr<service::HttpClient> client = context.newClient();
    const std::string reply = client->PostMultipart(request);
    if (context.countSentBytes)
      context.countSentBytes(service::MultipartBodySize(request) +
                             static_cast<std::int64_t>(request.url.size()));
    if (reply == "ok") {
      host.AppendLog(kSyncDoneLine);
      ok = true;
    } else {
      host.ShowMessage(reply);
      host.AppendLog(kRedStart + reply + kFontEnd);
    }
  } catch (const std::exception& e) {
    host.AppendLog(RedError(e.what()));
  }
  std::error_code ignored;
  fs::remove(documentFile, ignored);
  fs::remove(archive, ignored);
  return ok;
}

}  // namespace entries
