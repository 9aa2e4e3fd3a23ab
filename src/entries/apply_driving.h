#pragma once
// Accepted driving start entries and withdrawals. A carriage ("Gespann") starts with two records: the
// carriage in vnr + "VAFA.DBF" with its horses in six numbered slots, and a start place in
// vnr + "VAPR.DBF" whose KOPFNR is "XXXX" and whose RUENUM holds the carriage number. Both are located
// before either is written; when the second write is refused the first is put back, so Toris holds both
// changes or neither, and only then is the request confirmed.

#include <string>
#include <vector>

#include "entries/entries_model.h"
#include "entries/entry_answer.h"

namespace entries {

inline constexpr int kCarriageSlots = 6;

// "Achtung: Die Streichung für <rider>, Gepann '<carriage>' in Prüfung '<class>' ..." (the program's
// own spelling of "Gespann" in this one message).
std::string DrivingWithdrawalNotFoundMessage(const Tentry_record& entry);
// "Achtung: Die Startmeldung für <rider>, Gespann '<carriage>' in Prüfung '<class>' ..." on one line.
std::string DrivingEntryNotFoundMessage(const Tentry_record& entry);

// The head numbers of a driving request's cnr: items separated by "|" (a blank also ends an item), in
// their order, empty items kept, at most the first six.
std::vector<std::string> CarriageHeads(const std::string& cnr);

// ApplyDrivingEntry: "JA" on a driving start entry. With Toris writing on: the start place (free, or
// holding the single head number of a one-horse request) must exist, else a message and nothing is
// written. The carriage record, when there is one, gets the driver's horses from PF in the slots of
// their place in cnr (GALPHA "A" to "F"), the driver's start name, the last horse's pony fields and
// SBEREIT 0x11; the start place SBEREIT 0x11. Then the confirmation. Toris writing off: only that.
ServiceReport ApplyDrivingEntry(const EntriesApplyContext& context, const Tentry_record& entry);

// ApplyDrivingWithdrawal: "JA" on a driving withdrawal. With Toris writing on: the carriage record loses
// slots 1 to 5 (slot 6 stays), its start name and pony fields and gets SBEREIT "-"; the start place
// ("XXXX") gets SBEREIT "-". Confirmed when at least one of the two was found and both found ones
// were written. Toris writing off: only the confirmation.
ServiceReport ApplyDrivingWithdrawal(const EntriesApplyContext& context, const Tentry_record& entry);

}  // namespace entries
