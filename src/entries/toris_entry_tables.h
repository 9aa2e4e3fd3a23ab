#pragma once
// What the riding and driving operations share when they read and write Toris's live tables: opening
// the event tables with their filters, the exact comparisons the substring filters need, the walk in
// index order, the field writes and the operator's messages. Internal to the entries library.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/host.h"
#include "entries/entries_model.h"
#include "entries/entry_answer.h"
#include "toris/dbf/dbf_table.h"

namespace entries {

inline constexpr char kFreePlaceHead[] = "XXXX";
// SBEREIT of a start place confirmed online, and of one withdrawn.
inline constexpr char kReadyMark[] = "\x11";
inline constexpr char kWithdrawnMark[] = "-";
// The messages' line break: line feed, then carriage return, as the program has always shown it.
inline constexpr char kMessageBreak[] = "\n\r";

// vnr + table + ".DBF" with vnr + table + ".CDX", walked in the index's first tag, filtered on the
// competition ("AT('class', PRNUM) <> 0"). Texts stay in the OEM code page. Throws DbfError, also when
// one of `readFields` (besides PRNUM and RPNR) is missing, so that the walk does not fail record by record.
toris::dbf::DbfTable OpenCompetitionTable(const EntriesApplyContext& context, const std::string& table,
                                          const std::string& classNumber,
                                          const std::vector<std::string>& readFields);
// vnr + table + ".DBF" without index, filtered on the rider ("AT('id_rider', RPNR) <> 0"). Throws DbfError.
toris::dbf::DbfTable OpenRiderTable(const EntriesApplyContext& context, const std::string& table,
                                    const std::string& idRider);

// The field text without trailing blanks; empty when the field cannot be read.
std::string TextOrEmpty(const toris::dbf::DbfTable& table, std::string_view field);

// The current record belongs to the request's competition and rider: PRNUM equal to the class (the
// filter only finds it somewhere inside PRNUM, so class 1 would also meet 10, 11 and 21), ABTEILUNG to
// the division, RPNR to the rider number. Exact and case-sensitive. Throws DbfError when unreadable.
bool IsRecordOf(const toris::dbf::DbfTable& table, const Tentry_record& entry);

// Walks from the first visible record in the table's order to the first record that is not deleted and
// that `matches` accepts, and stays there. A record that cannot be read is shown with the error's own
// text and passed over. False when the walk ends without one.
bool FindFirst(toris::dbf::DbfTable& table, base::Host& host, const std::function<bool()>& matches);

struct FieldWrite {
  std::string field;
  std::string text;  // OEM bytes, padded with blanks to the field's width
};

// Puts the current record into edit mode, sets the fields and stores it; the engine flushes the record
// and its index before it returns, so Toris sees the change before the service hears of it. Throws
// DbfError when the engine refuses; the record and its index are then as they were.
void WriteFields(toris::dbf::DbfTable& table, const std::vector<FieldWrite>& writes);
// The fields' stored bytes of the current record, to put them back with WriteFields.
std::vector<FieldWrite> StoredValues(const toris::dbf::DbfTable& table,
                                     const std::vector<FieldWrite>& writes);

// The competition's start letter from the grid; when there is none the operator is told and the
// letter is empty.
std::string StartLetterOrWarn(const EntriesApplyContext& context, const Tentry_record& entry);

// "'text'".
std::string Quoted(const std::string& text);
// "12", or "12/2" with a division.
std::string CompetitionName(const Tentry_record& entry);

// "Achtung: Die Startmeldung für Anna Berger, Kopfnummer '0101' in Prüfung '1' konnte in Toris nicht
// geschrieben werden:" + the engine's reason + that Toris is unchanged and nothing confirmed.
// `what` is "Startmeldung" or "Streichung", `label` "Kopfnummer" or "Gespann".
std::string RefusedMessage(const std::string& what, const Tentry_record& entry, const std::string& label,
                           const std::string& value, const std::string& reason);

}  // namespace entries
