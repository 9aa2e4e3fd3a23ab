/*
 * Builds the master list as one JSON text from three tables in the cache folder (riders, horses,
 * entries), then packs it into a single-file archive and posts it to the service. UploadMasterList
 * sets the order: BuildMasterList reads the tables, each recorded read error is shown to the
 * operator, and SendMasterList uploads. A rider table that cannot be read drops the whole
 * document. A horse or entry table that fails keeps the objects read up to the error. The
 * temporary JSON and archive files are removed after every attempt that got as far as naming them.
 */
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
  // The demangled buffer is allocated with malloc and freed by std::free through the unique_ptr;
  // on failure the raw type name is returned.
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
  // The unchanged text is returned without a copy when the sequence does not occur.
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

// Every value goes through the JSON escaping, also those Toris keeps as codes or numbers: for such
// values it changes nothing, and a stray quote or backslash in one cannot break the document. The
// apostrophes are put back first (see WithApostrophes).
void AppendQuoted(std::string& out, std::string_view text) {
  static constexpr std::string_view kEntity = "\\&apos";
  out += '"';
  // Each part before an occurrence is escaped, the apostrophe is added, and the search restarts on
  // the rest. Example: "O\&aposNeil" is written as "O'Neil" in quotes.
  for (std::size_t at = text.find(kEntity); at != std::string_view::npos; at = text.find(kEntity)) {
    base::AppendJsonEscaped(out, text.substr(0, at));
    out += '\'';
    text.remove_prefix(at + kEntity.size());
  }
  base::AppendJsonEscaped(out, text);
  out += '"';
}

// Reads one table in a loop: fields by handle, texts as views, no string per value.
class Reader {
 public:
  Reader(const fs::path& folder, const std::string& fileName) {
    toris::dbf::DbfOpenOptions options;
    // Texts come back translated from the OEM code page; AddStoredIfSet undoes this where the
    // service wants the table's own bytes.
    options.translateOem = true;
    table_.Open(folder, fileName, options);
  }
  // The table stays open for the whole life of the reader and is closed on every way out,
  // including exceptions.
  ~Reader() { table_.Close(); }

  DbfTable& Table() { return table_; }
  // The text of a field that is not empty; empty for an empty field.
  std::string_view Text(FieldHandle field) const { return table_.ValueView(field).Text(); }
  bool IsNull(FieldHandle field) const { return table_.ValueView(field).IsNull(); }

  void Add(JsonRunWriter& run, const char* name, std::string_view text) const {
    AppendQuoted(run.AddMember(name), text);
  }
  // "name" : "text", only when the field is not empty.
  void AddIfSet(JsonRunWriter& run, const char* name, FieldHandle field) const {
    const toris::dbf::FieldValueView value = table_.ValueView(field);
    if (!value.IsNull()) Add(run, name, value.Text());
  }
  // The same with the table's own bytes: the translated text turned back into the OEM code page.
  void AddStoredIfSet(JsonRunWriter& run, const char* name, FieldHandle field) {
    const toris::dbf::FieldValueView value = table_.ValueView(field);
    if (value.IsNull()) return;
    // One buffer is reused for every value, so converting back to OEM costs no new string per
    // field.
    oemText_.assign(value.Text());
    base::AnsiToOemInPlace(oemText_);
    Add(run, name, oemText_);
  }

 private:
  DbfTable table_;
  std::string oemText_;
};

void AddRiderObjects(const MasterListSource& source, JsonRunWriter& run) {
  Reader reader(source.cacheFolder, source.currentVnr + "RT.DBF");
  DbfTable& t = reader.Table();
  const FieldHandle rpnr = t.Field("RPNR"), feinr = t.Field("FEINR"), vschl = t.Field("VSCHL"),
                    name = t.Field("NAME"), gebdat = t.Field("GEBDAT"), sex = t.Field("SEX"),
                    feinat = t.Field("FEINAT"), vname = t.Field("VNAME");
  // The array order fixes the member order ld, lj, lc, lf, lv in every rider object.
  const std::pair<const char*, FieldHandle> levels[] = {{"ld", t.Field("LKLDRE")},
                                                        {"lj", t.Field("LKLSPR")},
                                                        {"lc", t.Field("LKLGEV")},
                                                        {"lf", t.Field("LKLFAH")},
                                                        {"lv", t.Field("LKLVOL")}};
  // Numbers only the records that are not deleted, starting at 1. If the first record is deleted
  // and two follow, they get 1 and 2.
  int id = 0;
  for (t.First(); !t.Eof(); t.Next()) {
    if (t.IsDeleted()) continue;
    run.BeginObject();
    run.AddBare("id", std::to_string(++id));
    reader.AddIfSet(run, "idDE", rpnr);
    reader.AddIfSet(run, "idFEI", feinr);
    reader.AddIfSet(run, "idClub", vschl);
    reader.AddIfSet(run, "name", name);
    reader.AddIfSet(run, "birthday", gebdat);
    reader.AddIfSet(run, "sex", sex);
    reader.AddIfSet(run, "nation", feinat);
    reader.AddIfSet(run, "club", vname);
    for (const auto& [member, field] : levels) reader.AddIfSet(run, member, field);
    run.EndObject();
  }
}

void AddHorseObjects(const MasterListSource& source, JsonRunWriter& run) {
  Reader reader(source.cacheFolder, source.currentVnr + "PF.DBF");
  DbfTable& t = reader.Table();
  const FieldHandle kopfnr = t.Field("KOPFNR"), rpnr = t.Field("RPNR"), pfnam = t.Field("PFNAM"),
                    gebjahr = t.Field("GEBJAHR"), pfalter = t.Field("PFALTER"), sex = t.Field("SEX"),
                    zuchher = t.Field("ZUCHHER"), farbe = t.Field("FARBE"), isoschl = t.Field("ISOSCHL"),
                    feinr2 = t.Field("FEINR2"), vnam = t.Field("VNAM"), vschl = t.Field("VSCHL"),
                    mnam = t.Field("MNAM"), mschl = t.Field("MSCHL"), zname = t.Field("ZNAME"),
                    bname = t.Field("BNAME");
  for (t.First(); !t.Eof(); t.Next()) {
    // A horse without a KOPFNR is left out entirely, because knr is its required member.
    if (t.IsDeleted() || reader.IsNull(kopfnr)) continue;
    run.BeginObject();
    reader.Add(run, "knr", reader.Text(kopfnr));
    reader.AddIfSet(run, "rnr", rpnr);
    reader.AddStoredIfSet(run, "horse", pfnam);
    if (!reader.IsNull(gebjahr)) {
      const std::string_view year = reader.Text(gebjahr);
      // With GEBJAHR empty, no bornYear is written even when an age is known.
      if (base::Trim(year) != "0") {
        reader.Add(run, "bornYear", year);
      } else if (!reader.IsNull(pfalter)) {
        // Toris keeps "0" as the year of a horse it knows only by its age.
        reader.Add(run, "bornYear",
                   std::to_string(source.currentYear - base::ToIntTolerant(reader.Text(pfalter))));
      }
    }
    reader.AddIfSet(run, "sex", sex);
    reader.AddIfSet(run, "race", zuchher);
    reader.AddIfSet(run, "color", farbe);
    reader.AddIfSet(run, "idDE", isoschl);
    reader.AddIfSet(run, "idFEI", feinr2);
    reader.AddStoredIfSet(run, "father", vnam);
    // The id is written only when IsUsableId accepts the field's text; an empty field yields empty
    // text.
    if (base::IsUsableId(reader.Text(vschl))) reader.Add(run, "idfather_DE", reader.Text(vschl));
    reader.AddStoredIfSet(run, "grandfather", mnam);
    if (base::IsUsableId(reader.Text(mschl))) reader.Add(run, "idgrandfather_DE", reader.Text(mschl));
    reader.AddStoredIfSet(run, "breeder", zname);
    reader.AddStoredIfSet(run, "owner", bname);
    run.EndObject();
  }
}

void AddEntryObjects(const MasterListSource& source, JsonRunWriter& run) {
  Reader reader(source.cacheFolder, source.currentVnr + "VAPR.DBF");
  DbfTable& t = reader.Table();
  const FieldHandle prnum = t.Field("PRNUM"), abteilung = t.Field("ABTEILUNG"), rpnr = t.Field("RPNR"),
                    name = t.Field("NAME"), kopfnr = t.Field("KOPFNR"), pfwechsel = t.Field("PFWECHSEL"),
                    pfschl = t.Field("PFSCHL");
  for (t.First(); !t.Eof(); t.Next()) {
    // Entries without PRNUM are skipped, because class is their required member.
    if (t.IsDeleted() || reader.IsNull(prnum)) continue;
    run.BeginObject();
    reader.Add(run, "class", reader.Text(prnum));
    reader.AddIfSet(run, "group", abteilung);
    reader.AddIfSet(run, "rnr", rpnr);
    reader.AddIfSet(run, "name", name);
    reader.AddIfSet(run, "knr", kopfnr);
    // A changed horse only; Toris fills PFWECHSEL with the horse's own key as well. Both views are of
    // the same record and stay valid together.
    if (!reader.IsNull(pfwechsel) && reader.Text(pfwechsel) != reader.Text(pfschl))
      reader.Add(run, "change", reader.Text(pfwechsel));
    run.EndObject();
  }
}

// Runs one table's objects into the document; an error keeps what was read before (an object begun is
// taken back) and is noted for the exception boxes.
void AddRun(const MasterListSource& source, void (*addObjects)(const MasterListSource&, JsonRunWriter&),
            std::string& text, std::vector<TableReadError>& errors) {
  // Each run gets its own writer, so the comma rule restarts for every array.
  JsonRunWriter run(text);
  try {
    addObjects(source, run);
  } catch (const std::exception& error) {
    // Cuts the text back to the end of the last ended object, so the array stays well formed.
    run.DropOpenObject();
    errors.push_back({ExceptionClassName(error), error.what()});
  } catch (...) {
    run.DropOpenObject();
    errors.push_back({"unknown", "unknown error"});
  }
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
  std::string& text = document.text;
  // The header values get only the apostrophe replacement, not AppendQuoted.
  text = "{ \"event\" : \"" + WithApostrophes(source.currentVnr) + "\", \"database\" : \"" +
         WithApostrophes(source.projectId) + "\", \"riders\" : [";
  try {
    JsonRunWriter riders(text);
    AddRiderObjects(source, riders);
  } catch (...) {
    return MasterListDocument();
  }
  document.ridersRead = true;
  text += "], \"horses\" : [";
  AddRun(source, AddHorseObjects, text, document.errors);
  text += "], \"entries\" : [";
  AddRun(source, AddEntryObjects, text, document.errors);
  text += "]}";
  return document;
}

std::string MasterListFileText(const MasterListDocument& document) {
  return WithCrlfLines(document.text);
}

MasterListOutcome SendMasterList(const MasterListDocument& document, const MasterListUploadContext& context) {
  base::Host& host = *context.host;
  // Checked before any file is written, so a document that was never read leaves no files behind.
  if (!document.ridersRead) return MasterListOutcome::NotSent;
  // The project id becomes the JSON file name.
  if (!IsPlainFileName(context.projectId)) {
    host.AppendLog(
        RedLine("Fehler: Die Projektkennung \"" + context.projectId + "\" taugt nicht als Dateiname."));
    return MasterListOutcome::NotSent;
  }
  const fs::path jsonFile = context.cacheFolder / (context.projectId + ".json");
  const fs::path archive = context.cacheFolder / kMasterListArchiveName;
  // The && skips the archive when saving the JSON failed.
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
      // Waits 100 ms before a fresh client is made for the post.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::unique_ptr<HttpClient> client = context.access.newClient();
      const std::string reply = client->PostMultipart(request);
      // Counted only after the post returns: the body size computed from the request plus the URL
      // length. A thrown error counts nothing.
      if (context.access.countSentBytes)
        context.access.countSentBytes(MultipartBodySize(request) +
                                      static_cast<std::int64_t>(request.url.size()));
      // Only the exact reply "ok" counts as success. Any other text is shown, logged in red and
      // reported as Refused.
      if (reply == "ok") {
        host.AppendLog(kMasterListDoneLine);
        outcome = MasterListOutcome::Uploaded;
      } else {
        // The host's log is written with AddLogDirect here, followed by an explicit repaint when
        // one is given.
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
  // The error_code overloads keep a missing or locked file from throwing, so every outcome is
  // returned after the cleanup.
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
  // The clock year is used only when the context gives no year function.
  source.currentYear = context.currentYear ? context.currentYear() : ClockYear();
  const MasterListDocument document = BuildMasterList(source);
  // Each read error produces two message boxes before the upload, and the upload still goes ahead
  // with what was read.
  for (const TableReadError& error : document.errors) {
    context.host->ShowMessage("Exception class name = " + error.className);
    context.host->ShowMessage("Exception message = " + error.message);
  }
  return SendMasterList(document, context);
}

}  // namespace service
