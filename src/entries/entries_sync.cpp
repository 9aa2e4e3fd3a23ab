/*
 * Builds the JSON document that mirrors the event's Toris tables and posts it to the service.
 * SyncEntriesDatabase gathers the input, and BuildEntriesDocument writes the head and then the
 * sections in order: riders and horses (full only), entries, carriages, and competitions (full
 * only, with PR1 as the schedule). Each section is a JSON array followed by a comma, and the final
 * comma becomes the closing brace. A riders failure drops that section, a horses, entries or
 * carriages failure aborts the document, and failing competition or schedule records are logged
 * and skipped. SendEntriesDocument saves the text, packs it into a one-file archive, posts it as
 * multipart, and then removes both files.
 */
#include "entries/entries_sync.h"

#include <chrono>
#include <exception>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "base/number_format.h"
#include "base/xc_core.h"
#include "entries/computer_name.h"
#include "service/document_archive.h"
#include "service/json_text.h"
#include "toris/dbf/dbf_table.h"

namespace entries {

namespace fs = std::filesystem;
using service::JsonRunWriter;
using toris::dbf::DbfTable;
using toris::dbf::FieldHandle;

namespace {

// Red HTML font markers for lines in the host's log.
constexpr char kRedStart[] = "<FONT COLOR=\"#ff0000\">";
constexpr char kRedErrorStart[] = "<FONT COLOR=\"#ff0000\">Fehler: ";
constexpr char kFontEnd[] = "</FONT>";

// Fields stay in OEM bytes; only the texts passed through AnsiText are translated.
void OpenTable(DbfTable& table, const fs::path& folder, const std::string& fileName) {
  toris::dbf::DbfOpenOptions options;
  options.translateOem = false;
  table.Open(folder, fileName, options);
}

// A table read record by record, its fields resolved once by name. Every value goes through the JSON
// escaping, also where the document would take a field raw: for the numbers and keys Toris holds that
// changes nothing, and a stray quote or backslash can no longer break the document.
class TableReader {
 public:
  // A column the table lacks fails only when it is read, with the table's own message, as a read by
  // name would: a table without records, or a record passed over before, never asks for it.
  struct Column {
    const char* name = "";
    FieldHandle handle;
  };

  TableReader(const fs::path& folder, const std::string& fileName) { OpenTable(table_, folder, fileName); }

  DbfTable& Table() { return table_; }
  // A missing field gives an invalid handle instead of throwing now; Text and IsNull throw later,
  // on first use.
  Column Resolve(const char* name) const { return {name, table_.FindField(name).value_or(FieldHandle())}; }

  // The field's text as FieldText gives it; valid until the table moves on.
  std::string_view Text(const Column& column) const {
    // Field is called only for the exception it throws; its result is not used.
    if (!column.handle.IsValid()) table_.Field(column.name);  // throws the missing field's error
    // The view points into the table's buffer and must be used or copied before the table moves
    // on.
    return table_.FieldView(column.handle);
  }
  bool IsNull(const Column& column) const {
    if (!column.handle.IsValid()) table_.Field(column.name);
    return table_.ValueView(column.handle).IsNull();
  }
  // The text translated from the OEM code page, in a buffer of the reader's (valid until the next call).
  std::string_view AnsiText(std::string_view oemText) {
    // The buffer is reused, so the view from the previous call becomes invalid; callers add each
    // value before translating the next.
    ansi_.assign(oemText);
    base::OemToAnsiInPlace(ansi_);
    return ansi_;
  }

 private:
  DbfTable table_;
  std::string ansi_;
};
using Column = TableReader::Column;

// A member written only when it has a value.
void AddIfSet(JsonRunWriter& run, std::string_view key, std::string_view value) {
  // A blank field leaves no key at all in the object.
  if (!value.empty()) run.AddEscaped(key, value);
}

// "name" : [ the run ], and the "," every section of the document is followed by.
class Section {
 public:
  // The opening is written at construction and Finish must close it. When an exception skips
  // Finish, the array stays open, which is why BuildEntriesDocument cuts the riders back or
  // aborts.
  Section(std::string& text, std::string_view name) : text_(text) {
    text_ += '"';
    text_ += name;
    text_ += "\" : [";
  }
  // Every section ends with a comma; BuildEntriesDocument overwrites the last one with '}'.
  void Finish() { text_ += "],"; }

 private:
  std::string& text_;
};

// The member is sent only when the second key says the horse changed.
std::string_view ChangeOf(std::string_view change, std::string_view key) {
  // For example, change "456" with key "123" gives "456", while change "123" with key "123" gives
  // nothing, and so does an empty change.
  return !change.empty() && change != key ? change : std::string_view();
}

// As base::Trim, without a copy.
std::string_view TrimmedView(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

bool IsConfirmed(const TableReader& reader, const Column& ready) {
  // Only "-" counts as not confirmed, the value a withdrawal writes into SBEREIT; a blank SBEREIT
  // counts as confirmed.
  return TrimmedView(reader.Text(ready)) != "-";
}

void AddRidersSection(const EntriesDocumentInput& input, std::string& text) {
  // Each pair gives the document's key, then the RT field it is read from.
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
  constexpr std::size_t kFields = std::size(kText);
  TableReader reader(input.tablesFolder, input.vnr + "RT.DBF");
  DbfTable& table = reader.Table();
  Column columns[kFields];
  // The loop finds NAME's index; kFields would mean no field is translated.
  std::size_t nameField = kFields;  // the only text translated from the OEM code page
  for (std::size_t i = 0; i < kFields; ++i) {
    columns[i] = reader.Resolve(kText[i][1]);
    if (std::string_view(kText[i][1]) == "NAME") nameField = i;
  }
  Section section(text, "riders");
  JsonRunWriter run(text);
  int number = 0;
  // Deleted records are skipped and the rest are numbered from 1 in table order; "id" is this
  // running number, not RPNR.
  for (table.First(); !table.Eof(); table.Next()) {
    if (table.IsDeleted()) continue;
    run.BeginObject();
    // AddBare writes the value without quotes, as a JSON number.
    run.AddBare("id", base::IntToStr(++number));
    for (std::size_t i = 0; i < kFields; ++i) {
      std::string_view value = reader.Text(columns[i]);
      if (i == nameField) value = reader.AnsiText(value);
      AddIfSet(run, kText[i][0], value);
    }
    run.EndObject();
  }
  section.Finish();
}

// A year set in GEBJAHR wins. An empty year gives nothing. "0" derives the year from PFALTER, so
// age "7" gives currentYear minus 7, and an empty age gives nothing.
std::string BornYear(const TableReader& reader, const Column& year, const Column& age, int currentYear) {
  const std::string_view yearText = reader.Text(year);
  if (yearText.empty()) return {};
  if (yearText != "0") return std::string(yearText);
  const std::string_view ageText = reader.Text(age);
  if (ageText.empty()) return {};
  return base::IntToStr(currentYear - base::ToIntTolerant(ageText));
}

void AddHorsesSection(const EntriesDocumentInput& input, std::string& text) {
  static const char* const kRest[][2] = {{"sex", "SEX"},         {"race", "ZUCHHER"},  {"color", "FARBE"},
                                         {"id_fn", "ISOSCHL"},   {"id_fei", "FEINR2"}, {"pony", "GRKLAPON"},
                                         {"history", "ERFOLGE"}, {"dp", "DREPKT"},     {"sp", "SPRPKT"},
                                         {"gp", "GEVPKT"},       {"fp", "FAHPKT"},     {"vp", "VOLPKT"}};
  constexpr std::size_t kRestFields = std::size(kRest);
  TableReader reader(input.tablesFolder, input.vnr + "PF.DBF");
  DbfTable& table = reader.Table();
  const Column headNumber = reader.Resolve("KOPFNR"), rider = reader.Resolve("RPNR"),
               horseName = reader.Resolve("PFNAM"), list = reader.Resolve("LISTE"),
               year = reader.Resolve("GEBJAHR"), age = reader.Resolve("PFALTER");
  Column rest[kRestFields];
  for (std::size_t i = 0; i < kRestFields; ++i) rest[i] = reader.Resolve(kRest[i][1]);
  Section section(text, "horses");
  JsonRunWriter run(text);
  std::string name;
  for (table.First(); !table.Eof(); table.Next()) {
    if (table.IsDeleted()) continue;
    // A horse without a head number is left out of the document.
    const std::string_view head = reader.Text(headNumber);
    if (head.empty()) continue;
    run.BeginObject();
    run.AddEscaped("cnr", head);
    AddIfSet(run, "id_rider", reader.Text(rider));
    name.clear();
    // Each byte 0x19 is replaced by "'A" before the OEM translation.
    for (char c : reader.Text(horseName)) {
      if (c == '\x19')
        name += "'A";
      else
        name += c;
    }
    AddIfSet(run, "horse_name", reader.AnsiText(name));
    AddIfSet(run, "list", reader.Text(list));
    AddIfSet(run, "born_year", BornYear(reader, year, age, input.currentYear));
    for (std::size_t i = 0; i < kRestFields; ++i) AddIfSet(run, kRest[i][0], reader.Text(rest[i]));
    run.EndObject();
  }
  section.Finish();
}

void AddEntriesSection(const EntriesDocumentInput& input, std::string& text) {
  TableReader reader(input.tablesFolder, input.vnr + "VAPR.DBF");
  DbfTable& table = reader.Table();
  const Column competition = reader.Resolve("PRNUM"), division = reader.Resolve("ABTEILUNG"),
               rider = reader.Resolve("RPNR"), headNumber = reader.Resolve("KOPFNR"),
               change = reader.Resolve("PFWECHSEL"), horseKey = reader.Resolve("PFSCHL"),
               info = reader.Resolve("RESERVE1"), championship = reader.Resolve("MEISTER"),
               ready = reader.Resolve("SBEREIT");
  Section section(text, "entries");
  JsonRunWriter run(text);
  for (table.First(); !table.Eof(); table.Next()) {
    // The try covers one record: a failing read drops its open object and the loop goes on. A
    // missing column therefore empties the section rather than aborting the document.
    try {
      // Records whose PRNUM is null are left out.
      if (table.IsDeleted() || reader.IsNull(competition)) continue;
      run.BeginObject();
      run.AddEscaped("class", reader.Text(competition));
      AddIfSet(run, "division", reader.Text(division));
      AddIfSet(run, "id_rider", reader.Text(rider));
      AddIfSet(run, "cnr", reader.Text(headNumber));
      AddIfSet(run, "change", ChangeOf(reader.Text(change), reader.Text(horseKey)));
      // RESERVE1 is written padded on the left by Info3Of, and trimming gives back the bare info,
      // for example "  P" → "P".
      AddIfSet(run, "info", TrimmedView(reader.Text(info)));
      AddIfSet(run, "championship", reader.Text(championship));
      // Only confirmed places get "confirmed"; no false is ever written.
      if (IsConfirmed(reader, ready)) run.AddBare("confirmed", "true");
      run.EndObject();
    } catch (const std::exception&) {
      // one unreadable start place does not cost the others
      run.DropOpenObject();
    }
  }
  section.Finish();
}

void AddCarriagesSection(const EntriesDocumentInput& input, std::string& text) {
  static const char* const kHeadNumbers[][2] = {{"cnr1", "KOPFNR1"}, {"cnr2", "KOPFNR2"},
                                                {"cnr3", "KOPFNR3"}, {"cnr4", "KOPFNR4"},
                                                {"cnr5", "KOPFNR5"}, {"cnr6", "KOPFNR6"}};
  static const char* const kChanges[][3] = {
      {"change1", "PFWECH1", "PFSCHL1"}, {"change2", "PFWECH2", "PFSCHL2"},
      {"change3", "PFWECH3", "PFSCHL3"}, {"change4", "PFWECH4", "PFSCHL4"},
      {"change5", "PFWECH5", "PFSCHL5"}, {"change6", "PFWECH6", "PFSCHL6"}};
  // Six horses per carriage, and each index pairs KOPFNRn with PFWECHn and PFSCHLn.
  constexpr std::size_t kHorses = std::size(kHeadNumbers);
  TableReader reader(input.tablesFolder, input.vnr + "VAFA.DBF");
  DbfTable& table = reader.Table();
  const Column competition = reader.Resolve("PRNUM"), division = reader.Resolve("ABTEILUNG"),
               rider = reader.Resolve("RPNR"), carriage = reader.Resolve("GESPANN"),
               championship = reader.Resolve("MEISTER"), trackWidth = reader.Resolve("SPURBREITE"),
               ready = reader.Resolve("SBEREIT");
  Column headNumbers[kHorses], changes[kHorses], horseKeys[kHorses];
  for (std::size_t i = 0; i < kHorses; ++i) {
    headNumbers[i] = reader.Resolve(kHeadNumbers[i][1]);
    changes[i] = reader.Resolve(kChanges[i][1]);
    horseKeys[i] = reader.Resolve(kChanges[i][2]);
  }
  Section section(text, "carriages");
  JsonRunWriter run(text);
  for (table.First(); !table.Eof(); table.Next()) {
    try {
      if (table.IsDeleted() || reader.IsNull(competition)) continue;
      const std::string_view riderNumber = reader.Text(rider);
      // Records whose rider number is "------" are left out.
      if (riderNumber == "------") continue;
      run.BeginObject();
      run.AddEscaped("class", reader.Text(competition));
      AddIfSet(run, "division", reader.Text(division));
      AddIfSet(run, "id_rider", riderNumber);
      AddIfSet(run, "id_carriage", reader.Text(carriage));
      // All head numbers are written first, then all changes, each only when set.
      for (std::size_t i = 0; i < kHorses; ++i)
        AddIfSet(run, kHeadNumbers[i][0], reader.Text(headNumbers[i]));
      for (std::size_t i = 0; i < kHorses; ++i)
        AddIfSet(run, kChanges[i][0], ChangeOf(reader.Text(changes[i]), reader.Text(horseKeys[i])));
      AddIfSet(run, "championship", reader.Text(championship));
      AddIfSet(run, "track-width", reader.Text(trackWidth));
      if (IsConfirmed(reader, ready)) run.AddBare("confirmed", "true");
      run.EndObject();
    } catch (const std::exception&) {
      // one unreadable carriage does not cost the others
      run.DropOpenObject();
    }
  }
  section.Finish();
}

// The fields are copied into strings because the table's views die when it moves on.
struct ScheduleRecord {
  std::string date, startTime, carriageType;
};

std::string RedError(const std::string& text) {
  return kRedErrorStart + text + kFontEnd;
}

// The schedule by competition number and section; the first record of a pair counts.
using Schedule = std::map<std::pair<std::string, std::string>, ScheduleRecord>;

// When PR1 cannot be opened or filtered, the schedule is empty and the competitions go without
// times. Unreadable records are logged in red and skipped.
Schedule ReadSchedule(const EntriesDocumentInput& input, std::vector<std::string>& log) {
  Schedule schedule;
  std::optional<TableReader> reader;
  try {
    reader.emplace(input.tablesFolder, "PR1.DBF");
    // Only records passed by the substring filter on VNR are read, once SetFiltered turns the
    // filter on.
    reader->Table().SetSubstringFilter(input.vnr, "VNR");
    reader->Table().SetFiltered(true);
  } catch (const std::exception&) {
    return schedule;  // the competitions go without times
  }
  DbfTable& table = reader->Table();
  const Column number = reader->Resolve("PRNR"), section = reader->Resolve("ABTLG"),
               date = reader->Resolve("DATUM"), startTime = reader->Resolve("STARTDS"),
               carriageType = reader->Resolve("GESPANNART");
  for (table.First(); !table.Eof(); table.Next()) {
    try {
      if (table.IsDeleted()) continue;
      std::pair<std::string, std::string> key{reader->Text(number), reader->Text(section)};
      ScheduleRecord record{std::string(reader->Text(date)), std::string(reader->Text(startTime)),
                            std::string(reader->Text(carriageType))};
      // emplace keeps the first record for a (PRNR, ABTLG) pair and ignores later duplicates.
      schedule.emplace(std::move(key), std::move(record));
    } catch (const std::exception& e) {
      log.push_back(RedError(e.what()));
    }
  }
  return schedule;
}

void AddCompetitionsSection(const EntriesDocumentInput& input, std::string& text,
                            std::vector<std::string>& log) {
  // The schedule is read first, so its errors are logged even when PR then fails to open.
  const Schedule schedule = ReadSchedule(input, log);
  std::optional<TableReader> reader;
  try {
    reader.emplace(input.tablesFolder, "PR.DBF");
    reader->Table().SetSubstringFilter(input.vnr, "VNR");
    reader->Table().SetFiltered(true);
  } catch (const std::exception&) {
    // No Section was constructed yet, so the text is unchanged and the document simply has no
    // competitions key.
    return;  // no competitions section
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
  constexpr std::size_t kHeadFields = std::size(kHead), kRuleFields = std::size(kRules);
  DbfTable& table = reader->Table();
  const Column numberColumn = reader->Resolve("PRNR"), divisionColumn = reader->Resolve("ABTLG"),
               caption = reader->Resolve("PRFBEZ");
  Column head[kHeadFields], rules[kRuleFields];
  for (std::size_t i = 0; i < kHeadFields; ++i) head[i] = reader->Resolve(kHead[i][1]);
  for (std::size_t i = 0; i < kRuleFields; ++i) rules[i] = reader->Resolve(kRules[i][1]);
  Section section(text, "competitions");
  JsonRunWriter run(text);
  // One key is reused across records, matching the Schedule map's (PRNR, ABTLG) pair.
  std::pair<std::string, std::string> key;
  for (table.First(); !table.Eof(); table.Next()) {
    try {
      if (table.IsDeleted()) continue;
      key.first.assign(reader->Text(numberColumn));
      key.second.assign(reader->Text(divisionColumn));
      run.BeginObject();
      run.AddEscaped("class", key.first);
      AddIfSet(run, "division", key.second);
      // Only the caption is translated from the OEM code page.
      AddIfSet(run, "caption", reader->AnsiText(reader->Text(caption)));
      for (std::size_t i = 0; i < kHeadFields; ++i) AddIfSet(run, kHead[i][0], reader->Text(head[i]));
      // The lookup needs the exact PRNR and ABTLG texts; a competition without a schedule match
      // simply has no time, date or carriage type.
      if (const auto planned = schedule.find(key); planned != schedule.end()) {
        AddIfSet(run, "time", planned->second.startTime);
        AddIfSet(run, "date", planned->second.date);
        AddIfSet(run, "carriage-type", planned->second.carriageType);
      }
      for (std::size_t i = 0; i < kRuleFields; ++i) AddIfSet(run, kRules[i][0], reader->Text(rules[i]));
      run.EndObject();
    } catch (const std::exception& e) {
      // A failing competition is dropped and its message logged, while the section goes on.
      run.DropOpenObject();
      log.push_back(RedError(e.what()));
    }
  }
  section.Finish();
}

}  // namespace

// No zero padding is added: month 5, day 3, 9:07:02 gives "<year>-5-3 9:7:2".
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
  // The head opens the object and ends with a comma so that the sections can follow directly.
  text = "{ \"event\" : \"" + base::JsonEscape(input.vnr) + "\", \"database\" : \"" +
         base::JsonEscape(input.projectId) + "\", \"fileage\" : \"" + base::JsonEscape(input.fileAge) +
         "\", \"user\" : \"" + base::JsonEscape(input.user) + "\",";
  if (input.full) {
    // Remembered so that a failed riders section can be cut out completely, leaving the text as if
    // it had never started.
    const std::size_t beforeRiders = text.size();
    try {
      AddRidersSection(input, text);
    } catch (const std::exception&) {
      // the service then works without the riders
      text.resize(beforeRiders);
    }
    try {
      AddHorsesSection(input, text);
    } catch (const std::exception& e) {
      // Unlike an entries or carriages failure, this error is made with true as its second
      // argument.
      throw EntriesSyncError(e.what(), true);
    }
  }
  try {
    AddEntriesSection(input, text);
    AddCarriagesSection(input, text);
  } catch (const EntriesSyncError&) {
    throw;
  } catch (const std::exception& e) {
    // Without its entries the document would tell the service that nobody has entered.
    throw EntriesSyncError(e.what(), false);
  }
  // The competitions never throw out of here; their errors go to document.logLines.
  if (input.full) AddCompetitionsSection(input, text, document.logLines);
  // The last character is the comma after the carriages section, so "...],", becomes "...]}".
  text.back() = '}';
  return document;
}

std::string EntriesDocumentFileBytes(const std::string& documentText) {
  return service::WithCrlfLines(documentText);
}

bool SyncEntriesDatabase(const EntriesSyncContext& context, bool full) {
  // Without a project id or a host nothing is built or sent, and the result is false.
  if (context.projectId.empty() || context.host == nullptr) return false;
  base::Host& host = *context.host;
  // context.now is used when it is given, otherwise the current time.
  const base::DateTime now = context.now ? context.now() : base::Now();

  EntriesDocumentInput input;
  input.tablesFolder = context.torisDataFolder;
  input.vnr = context.vnr;
  input.projectId = context.projectId;
  // The fileage is the FileDate of the event's RT.DBF, in FileAgeText form.
  input.fileAge = FileAgeText(base::FileDate(context.torisDataFolder / (context.vnr + "RT.DBF")));
  // An empty user falls back to the computer's name, which may itself be empty.
  input.user = context.user.empty() ? ComputerName() : context.user;
  // The year used to derive a horse's born year from its age.
  input.currentYear = base::DecodeDateTime(now).year;
  input.full = full;

  EntriesDocument document;
  try {
    document = BuildEntriesDocument(input);
  } catch (const EntriesSyncError& e) {
    // A failed build sends nothing; only an error that is not Quiet is logged.
    if (!e.Quiet()) host.AppendLog(RedError(e.what()));
    return false;
  }
  // Competition and schedule errors are logged before the document is sent.
  for (const std::string& line : document.logLines) host.AppendLog(line);
  return SendEntriesDocument(document, context);
}

bool SendEntriesDocument(const EntriesDocument& document, const EntriesSyncContext& context) {
  if (context.projectId.empty() || context.host == nullptr) return false;
  base::Host& host = *context.host;
  // The project id becomes the cached file's name, so an id that is not a plain file name is
  // refused before anything is written.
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
    // A failing archive takes the catch path and is logged in red like every other error.
    if (!service::WriteSingleFileArchive(archive, documentFile))
      throw std::runtime_error("Das Archiv " + std::string(kEntriesArchiveName) +
                               " kann nicht angelegt werden");
    host.AppendLog(kSyncStartLine);
    // With pauseBeforePost set, it receives the 100 instead of the thread sleeping.
    if (context.pauseBeforePost)
      context.pauseBeforePost(100);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(100));

    service::HttpRequest request;
    request.url = "http://" + context.apiHost + "/" + kEntriesDatabaseScript;
    request.agent = service::UserAgent::Default;
    // Unlike the online-entries GETs, this post goes through the proxy with the default agent.
    request.useProxy = true;
    // Only the project field is URL-encoded; hash and vnr are sent as they are.
    request.fields.push_back({"project", base::UrlEncode(context.projectId, false)});
    request.fields.push_back({"hash", context.accessToken});
    request.fields.push_back({"vnr", context.vnr});
    request.file = service::FilePart{"json", archive, kEntriesArchiveName};
    std::unique_ptr<service::HttpClient> client = context.newClient();
    const std::string reply = client->PostMultipart(request);
    // Counted for any reply: the multipart body size plus the URL length. A throwing post counts
    // nothing.
    if (context.countSentBytes)
      context.countSentBytes(service::MultipartBodySize(request) +
                             static_cast<std::int64_t>(request.url.size()));
    // Only the exact reply "ok" succeeds; any other text is shown in a message and logged in red.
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
  // Both files are removed after success or failure, and removal errors are ignored.
  std::error_code ignored;
  fs::remove(documentFile, ignored);
  fs::remove(archive, ignored);
  return ok;
}

}  // namespace entries
