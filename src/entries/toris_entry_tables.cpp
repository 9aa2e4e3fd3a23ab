/*
 * Helpers shared by the riding and driving code that reads and writes Toris's event tables. Two
 * openers filter a table on a competition or on a rider. Exact record tests narrow those substring
 * filters, and FindFirst walks to the first live record a test accepts. WriteFields makes guarded
 * writes, and StoredValues reads the current bytes of the fields a write will touch so that
 * WriteFields can restore them. The rest builds the texts shown to the operator.
 */
#include "entries/toris_entry_tables.h"

#include <optional>

#include "entries/start_name.h"

namespace entries {

namespace toris_dbf = toris::dbf;

toris_dbf::DbfTable OpenCompetitionTable(const EntriesApplyContext& context, const std::string& table,
                                         const std::string& classNumber,
                                         const std::vector<std::string>& readFields) {
  toris_dbf::DbfOpenOptions options;
  // With translateOem false, texts stay in the OEM code page, matching the OEM bytes FieldWrite
  // carries and StartNameOf produces.
  options.translateOem = false;
  options.indexFile = context.vnr + table + ".CDX";
  options.lockWaitMilliseconds = context.lockWaitMilliseconds;
  toris_dbf::DbfTable result;
  result.Open(context.torisDataFolder, context.vnr + table + ".DBF", options);
  // PRNUM and RPNR are requested before the extra fields, so a table lacking any of them fails on
  // opening rather than record by record during the walk.
  result.Field("PRNUM");
  result.Field("RPNR");
  for (const std::string& field : readFields) result.Field(field);
  // The filter finds the class anywhere inside PRNUM, so it only narrows the walk; IsRecordOf
  // makes the exact test.
  result.SetSubstringFilter(classNumber, "PRNUM");
  result.SetFiltered(true);
  return result;
}

toris_dbf::DbfTable OpenRiderTable(const EntriesApplyContext& context, const std::string& table,
                                   const std::string& idRider) {
  toris_dbf::DbfOpenOptions options;
  // No index file is set here, unlike OpenCompetitionTable.
  options.translateOem = false;
  options.lockWaitMilliseconds = context.lockWaitMilliseconds;
  toris_dbf::DbfTable result;
  result.Open(context.torisDataFolder, context.vnr + table + ".DBF", options);
  result.SetSubstringFilter(idRider, "RPNR");
  result.SetFiltered(true);
  return result;
}

std::string TextOrEmpty(const toris_dbf::DbfTable& table, std::string_view field) {
  try {
    return table.TrimmedStoredText(field);
  } catch (const toris_dbf::DbfError&) {
    return {};
  }
}

bool IsRecordOf(const toris_dbf::DbfTable& table, const Tentry_record& entry) {
  return table.TrimmedStoredText("PRNUM") == entry.classNumber &&
         TextOrEmpty(table, "ABTEILUNG") == entry.division &&
         table.TrimmedStoredText("RPNR") == entry.idRider;
}

bool FindFirst(toris_dbf::DbfTable& table, base::Host& host, const std::function<bool()>& matches) {
  for (table.First(); !table.Eof(); table.Next()) {
    try {
      // A throw from IsDeleted or from `matches` is shown, and the walk goes on with the next
      // record instead of ending.
      if (!table.IsDeleted() && matches()) return true;
    } catch (const std::exception& e) {
      host.ShowMessage(e.what());
    }
  }
  return false;
}

void WriteFields(toris_dbf::DbfTable& table, const std::vector<FieldWrite>& writes) {
  table.Edit();
  try {
    for (const FieldWrite& write : writes) table.SetFieldText(write.field, write.text);
    table.Post();
  } catch (...) {
    table.Cancel();
    throw;
  }
}

std::vector<FieldWrite> StoredValues(const toris_dbf::DbfTable& table,
                                     const std::vector<FieldWrite>& writes) {
  std::vector<FieldWrite> values;
  values.reserve(writes.size());
  // Only the field names of `writes` are used; each text is replaced by the untrimmed stored
  // bytes, so writing them back gives the record its former contents.
  for (const FieldWrite& write : writes) values.push_back({write.field, table.StoredText(write.field)});
  return values;
}

std::string StartLetterOrWarn(const EntriesApplyContext& context, const Tentry_record& entry) {
  std::optional<std::string> letter;
  // A null grid leaves `letter` empty, just like a competition missing from the grid; either way
  // the operator is warned and the start name counts from A.
  if (context.grid) letter = StartLetterOf(*context.grid, entry.classNumber, entry.division);
  if (letter) return *letter;
  context.host->ShowMessage(kStartLetterMissingMessage);
  return {};
}

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

std::string CompetitionName(const Tentry_record& entry) {
  // Class "12" with division "2" gives "12/2"; with an empty division just "12".
  return entry.division.empty() ? entry.classNumber : entry.classNumber + "/" + entry.division;
}

std::string RefusedMessage(const std::string& what, const Tentry_record& entry, const std::string& label,
                           const std::string& value, const std::string& reason) {
  return "Achtung: Die " + what + " f\xFCr " + entry.rider + ", " + label + " " + Quoted(value) +
         " in Pr\xFC"
         "fung " +
         Quoted(CompetitionName(entry)) + " konnte in Toris nicht geschrieben werden:" + kMessageBreak +
         reason + kMessageBreak +
         "Toris wurde nicht ge\xE4ndert und die Meldung nicht best\xE4tigt. Bitte die \xC4nderung manuell in "
         "Toris vornehmen";
}

}  // namespace entries
