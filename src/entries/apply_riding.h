#pragma once
// Accepted riding start entries and withdrawals, written into the rider's start place in the event's
// entry table (vnr + "VAPR.DBF" with its CDX) and then confirmed on the service. The program fills or
// empties a start place Toris already holds; it never adds or deletes a record. Nothing is confirmed
// that Toris does not hold: a place not found, a horse not the rider's, or a write the engine refuses
// gives a message and no confirmation, and leaves the tables as they were.

#include <string>

#include "entries/entries_model.h"
#include "entries/entry_answer.h"

namespace entries {

// "Achtung: Die Streichung für <rider>, Kopfnummer '<cnr>' in Prüfung '<class>' konnte in Toris nicht
// durchgeführt werden," ... "da der zugehörige Startplatz nicht gefunden wurde!" ...
std::string RidingWithdrawalNotFoundMessage(const Tentry_record& entry);
// The same for a start entry, on one line.
std::string RidingEntryNotFoundMessage(const Tentry_record& entry);
// The horse with the request's head number is not one of the rider's horses.
std::string RidingHorseNotFoundMessage(const Tentry_record& entry);

// ApplyRidingEntry: "JA" on a riding start entry. With Toris writing on: the rider's horse with head
// number cnr from PF, the first start place of the rider in the competition (index order) that is free
// ("XXXX" or blank) or already holds that horse; the horse, its start name, RESERVE1 from the info and
// SBEREIT 0x11 written and flushed; then the confirmation. Toris writing off: only the confirmation.
ServiceReport ApplyRidingEntry(const EntriesApplyContext& context, const Tentry_record& entry);

// ApplyRidingWithdrawal: "JA" on a riding withdrawal. With Toris writing on: the first start place of
// the rider in the competition (index order) that holds head number cnr is emptied (KOPFNR "XXXX",
// PFNAM "***", SBEREIT "-"), flushed, then confirmed. Toris writing off: only the confirmation.
ServiceReport ApplyRidingWithdrawal(const EntriesApplyContext& context, const Tentry_record& entry);

}  // namespace entries
