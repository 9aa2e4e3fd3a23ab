#include "service/master_list.h"

#if defined(__GNUC__) || defined(__clang__)
#include <cxxabi.h>
#endif

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <typeinfo>
#include <utility>

#include "base/date_time.h"
#include "base/xc_core.h"
#include "service/document_archive.h"
#include "service/json_text.h"
#include "toris/dbf/dbf_table.h"

namespace service {
namespace {

namespace fs = std::filesystem;
using toris::dbf::DbfTable;
using toris::dbf::FieldHandle;

std::string ExceptionClassName(const std::exception& error) {
  const char* name = typeid(error).name();
#if defined(__GNUC__) || defined(__clang__)
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                   std::free);
  if (status == 0 && demangled) return demangled.get();
#endif
  return name;
}

// Toris writes an apostrophe as "\&apos" in some texts; the service wants the apostrophe. Done on each
// value before it is escaped, so that the escaped backslash of other texts cannot form the sequence.
std::string WithApostrophes(std::string text) {
  static constexpr std::string_view kEntity = "\\&apos";
  std::size_t at = text.find(kEntity);
  if (at == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  while (at != std::string::npos) {
    out.append(text, from, at - from);
    out += '\'';
    from = at + kEntity.size();
    at = text.find(kEntity, from);
  }
  out.append(text, from);
  return out;
}

// Every value goes through JsonEscape, also those Toris keeps as codes or numbers: for such values it
// changes nothing, and a stray quote or backslash in one cannot break the document.
std::string Escaped(const std::string& text) {
  return base::JsonEscape(WithApostrophes(text));
}

// The table's own bytes: the translated text turned back into the OEM code page.
std::string StoredForm(std::string text) {
  base::AnsiToOemInPlace(text);
  return Escaped(text);
}

class Reader {
 public:
  Reader(const fs::path& folder, const std::string& fileName) {
    toris::dbf::DbfOpenOptions options;
    options.translateOem = true;
    table_.Open(folder, fileName, options);
  }
  ~Reader() { table_.Close(); }

  DbfTable& Table() { return table_; }
  // The text of a field that is not empty; empty for an empty field.
  std::string Text(FieldHandle field) const { return table_.Value(field).Text(); }
  bool IsNull(FieldHandle field) const { return table_.Value(field).IsNull(); }

  // "name" : "text", only when the field is not empty.
  void AddIfSet(JsonObjectText& object, const char* name, FieldHandle field) const {
    const toris::dbf::FieldValue value = table_.Value(field);
    if (!value.IsNull()) object.AddQuoted(name, Escaped(value.Text()));
  }
  void AddStoredIfSet(JsonObjectText& object, const char* name, FieldHandle field) const {
    const toris::dbf::FieldValue value = table_.Value(field);
    if (!value.IsNull()) object.AddQuoted(name, StoredForm(value.Text()));
  }

 private:
  DbfTable table_;
};

std::string RiderObjects(const MasterListSource& source) {
  Reader reader(source.cacheFolder, source.currentVnr + "RT.DBF");
  DbfTable& t = reader.Table();
  const FieldHandle rpnr = t.Field("RPNR"), feinr = t.Field("FEINR"), vschl = t.Field("VSCHL"),
                    name = t.Field("NAME"), gebdat = t.Field("GEBDAT"), sex = t.Field("SEX"),
                    feinat = t.Field("FEINAT"), vname = t.Field("VNAME");
  const std::pair<const char*, FieldHandle> levels[] = {{"ld", t.Field("LKLDRE")},
                                                        {"lj", t.Field("LKLSPR")},
                                                        {"lc", t.Field("LKLGEV")},
                                                        {"lf", t.Field("LKLFAH")},
                                                        {"lv", t.Field("LKLVOL")}};
  JsonRunText run;
  int id = 0;
  for (t.First(); !t.Eof(); t.Next()) {
    if (t.IsDeleted()) continue;
    JsonObjectText rider;
    rider.AddBare("id", std::to_string(++id));
    reader.AddIfSet(rider, "idDE", rpnr);
    reader.AddIfSet(rider, "idFEI", feinr);
    reader.AddIfSet(rider, "idClub", vschl);
    reader.AddIfSet(rider, "name", name);
    reader.AddIfSet(rider, "birthday", gebdat);
    reader.AddIfSet(rider, "sex", sex);
    reader.AddIfSet(rider, "nation", feinat);
    reader.AddIfSet(rider, "club", vname);
    for (const auto& [member, field] : levels) reader.AddIfSet(rider, member, field);
    run.Add(rider);
  }
  return run.Text();
}

// Objects read before an error stay in the run; the error is noted.
void AddHorseObjects(const MasterListSource& source, JsonRunText& run) {
  Reader reader(source.cacheFolder, source.currentVnr + "PF.DBF");
  DbfTable& t = reader.Table();
  const FieldHandle kopfnr = t.Field("KOPFNR"), rpnr = t.Field("RPNR"), pfnam = t.Field("PFNAM"),
                    gebjahr = t.Field("GEBJAHR"), pfalter = t.Field("PFALTER"), sex = t.Field("SEX"),
                    zuchher = t.Field("ZUCHHER"), farbe = t.Field("FARBE"), isoschl = t.Field("ISOSCHL"),
                    feinr2 = t.Field("FEINR2"), vnam = t.Field("VNAM"), vschl = t.Field("VSCHL"),
                    mnam = t.Field("MNAM"), mschl = t.Field("MSCHL"), zname = t.Field("ZNAME"),
                    bname = t.Field("BNAME");
  for (t.First(); !t.Eof(); t.Next()) {
    if (t.IsDeleted() || reader.IsNull(kopfnr)) continue;
    JsonObjectText horse;
    horse.AddQuoted("knr", Escaped(reader.Text(kopfnr)));
    reader.AddIfSet(horse, "rnr", rpnr);
    reader.AddStoredIfSet(horse, "horse", pfnam);
    if (!reader.IsNull(gebjahr)) {
      const std::string year = reader.Text(gebjahr);
      if (base::Trim(year) != "0") {
        horse.AddQuoted("bornYear", Escaped(year));
      } else if (!reader.IsNull(pfalter)) {
        // Toris keeps "0" as the year of a horse it knows only by its age.
        horse.AddQuoted("bornYear",
                        std::to_string(source.currentYear - base::ToIntTolerant(reader.Text(pfalter))));
      }
    }
    reader.AddIfSet(horse, "sex", sex);
    reader.AddIfSet(horse, "race", zuchher);
    reader.AddIfSet(horse, "color", farbe);
    reader.AddIfSet(horse, "idDE", isoschl);
    reader.AddIfSet(horse, "idFEI", feinr2);
    reader.AddStoredIfSet(horse, "father", vnam);
    if (base::IsUsableId(reader.Text(vschl))) horse.AddQuoted("idfather_DE", Escaped(reader.Text(vschl)));
    reader.AddStoredIfSet(horse, "grandfather", mnam);
    if (base::IsUsableId(reader.Text(mschl)))
      horse.AddQuoted("idgrandfather_DE", Escaped(reader.Text(mschl)));
    reader.AddStoredIfSet(horse, "breeder", zname);
    reader.AddStoredIfSet(horse, "owner", bname);
    run.Add(horse);
  }
}

void AddEntryObjects(const MasterListSource& source, JsonRunText& run) {
  Reader reader(source.cacheFolder, source.currentVnr + "VAPR.DBF");
  DbfTable& t = reader.Table();
  const FieldHandle prnum = t.Field("PRNUM"), abteilung = t.Field("ABTEILUNG"), rpnr = t.Field("RPNR"),
                    name = t.Field("NAME"), kopfnr = t.Field("KOPFNR"), pfwechsel = t.Field("PFWECHSEL"),
                    pfschl = t.Field("PFSCHL");
  for (t.First(); !t.Eof(); t.Next()) {
    if (t.IsDeleted() || reader.IsNull(prnum)) continue;
    JsonObjectText entry;
    entry.AddQuoted("class", Escaped(reader.Text(prnum)));
    reader.AddIfSet(entry, "group", abteilung);
    reader.AddIfSet(entry, "rnr", rpnr);
    reader.AddIfSet(entry, "name", name);
    reader.AddIfSet(entry, "knr", kopfnr);
    // A changed horse only; Toris fills PFWECHSEL with the horse's own key as well.
    if (!reader.IsNull(pfwechsel) && reader.Text(pfwechsel) != reader.Text(pfschl))
      entry.AddQuoted("change", Escaped(reader.Text(pfwechsel)));
    run.Add(entry);
  }
}

// Runs one table's objects; an error keeps what was read and is noted for the exception boxes.
template <typename AddObjects>
std::string ReadRun(const MasterListSource& source, AddObjects addObjects,
                    std::vector<TableReadError>& errors) {
  JsonRunText run;
  try {
    addObjects(source, run);
  } catch (const std::exception& error) {
    errors.push_back({ExceptionClassName(error), error.what()});
  } catch (...) {
    errors.push_back({"unknown", "unknown error"});
  }
  return run.Text();
}

int ClockYear() {
  int year = 0, month = 0, day = 0;
  base::DecodeDate(base::Now(), year, month, day);
  return year;
}

std::string RedLine(const std::string& text) {
  return "<FONT COLOR=\"#ff0000\">" + text + "</FONT>";
}

}  // namespace

MasterListDocument BuildMasterList(const MasterListSource& source) {
  MasterListDocument document;
  std::string riders;
  try {
    riders = RiderObjects(source);
  } catch (...) {
    return document;
  }
  document.ridersRead = true;
  const std::string horses = ReadRun(source, AddHorseObjects, document.errors);
  const std::string entries = ReadRun(source, AddEntryObjects, document.errors);
  document.text = "{ \"event\" : \"" + WithApostrophes(source.currentVnr) + "\", \"database\" : \"" +
                  WithApostrophes(source.projectId) + "\", \"riders\" : [" + riders + "], \"horses\" : [" +
                  horses + "], \"entries\" : [" + entries + "]}";
  return document;
}

std::string MasterListFileText(const MasterListDocument& document) {
  return WithCrlfLines(document.text);
}

MasterListOutcome SendMasterList(const MasterListDocument& document, const MasterListUploadContext& context) {
  base::Host& host = *context.host;
  if (!document.ridersRead) return MasterListOutcome::NotSent;
  if (!IsPlainFileName(context.projectId)) {
    host.AppendLog(
        RedLine("Fehler: Die Projektkennung \"" + context.projectId + "\" taugt nicht als Dateiname."));
    return MasterListOutcome::NotSent;
  }
  const fs::path jsonFile = context.cacheFolder / (context.projectId + ".json");
  const fs::path archive = context.cacheFolder / kMasterListArchiveName;
  const bool packed =
      SaveBytes(jsonFile, MasterListFileText(document)) && WriteSingleFileArchive(archive, jsonFile);

  host.AppendLog(kMasterListStartLine);
  MasterListOutcome outcome = MasterListOutcome::NotSent;
  if (!packed) {
    // Without its archive the request would carry no list (or an old one): it is not sent.
    host.AppendLog(RedLine("Fehler: Die Masterliste konnte nicht gespeichert und gepackt werden."));
  } else {
    HttpRequest request;
    request.url = ServiceUrl(context.access.adminBase, kMasterListScript);
    request.agent = UserAgent::Default;
    request.fields.push_back({"project", base::UrlEncode(context.projectId, false)});
    request.fields.push_back({"password", base::UrlEncode(context.uploadPassword, false)});
    request.file = FilePart{"json", archive, kMasterListArchiveName};
    try {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::unique_ptr<HttpClient> client = context.access.newClient();
      const std::string reply = client->PostMultipart(request);
      if (context.access.countSentBytes)
        context.access.countSentBytes(MultipartBodySize(request) +
                                      static_cast<std::int64_t>(request.url.size()));
      if (reply == "ok") {
        host.AppendLog(kMasterListDoneLine);
        outcome = MasterListOutcome::Uploaded;
      } else {
        host.ShowMessage(reply);
        host.AddLogDirect(RedLine(reply));
        if (context.repaintLog) context.repaintLog();
        outcome = MasterListOutcome::Refused;
      }
    } catch (const std::exception& error) {
      host.AppendLog(RedLine(std::string("Fehler: ") + error.what()));
      outcome = MasterListOutcome::TransportError;
    }
  }
  std::error_code ignored;
  fs::remove(jsonFile, ignored);
  fs::remove(archive, ignored);
  return outcome;
}

MasterListOutcome UploadMasterList(const MasterListUploadContext& context) {
  MasterListSource source;
  source.cacheFolder = context.cacheFolder;
  source.currentVnr = context.currentVnr;
  source.projectId = context.projectId;
  source.currentYear = context.currentYear ? context.currentYear() : ClockYear();
  const MasterListDocument document = BuildMasterList(source);
  for (const TableReadError& error : document.errors) {
    context.host->ShowMessage("Exception class name = " + error.className);
    context.host->ShowMessage("Exception message = " + error.message);
  }
  return SendMasterList(document, context);
}

}  // namespace service
