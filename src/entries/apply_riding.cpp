#include "entries/apply_riding.h"

#include <optional>

#include "entries/start_name.h"
#include "entries/toris_entry_tables.h"

namespace entries {

namespace toris_dbf = toris::dbf;

namespace {

struct Horse {
  std::string kopfnr;
  std::string pfschl;
  std::string pfnam;
  std::string grklapon;
  std::string grcmpon;
};

// The rider's horse with the request's head number: RPNR compared exactly, since the filter would also
// let another rider's horses through whose number contains the rider's. A record that cannot be read
// is passed over.
std::optional<Horse> FindRidersHorse(const EntriesApplyContext& context, const Tentry_record& entry) {
  toris_dbf::DbfTable horses = OpenRiderTable(context, "PF", entry.idRider);
  for (; !horses.Eof(); horses.Next()) {
    try {
      if (horses.IsDeleted() || horses.TrimmedStoredText("KOPFNR") != entry.cnr ||
          horses.TrimmedStoredText("RPNR") != entry.idRider) {
        continue;
      }
      return Horse{horses.TrimmedStoredText("KOPFNR"), horses.TrimmedStoredText("PFSCHL"),
                   horses.TrimmedStoredText("PFNAM"), horses.TrimmedStoredText("GRKLAPON"),
                   horses.TrimmedStoredText("GRCMPON")};
    } catch (const toris_dbf::DbfError&) {
    }
  }
  return std::nullopt;
}

}  // namespace

std::string RidingWithdrawalNotFoundMessage(const Tentry_record& entry) {
  return "Achtung: Die Streichung f\xFCr " + entry.rider + ", Kopfnummer " + Quoted(entry.cnr) +
         " in Pr\xFC"
         "fung " +
         Quoted(entry.classNumber) + " konnte in Toris nicht durchgef\xFChrt werden," + kMessageBreak +
         "da der zugeh\xF6rige Startplatz nicht gefunden wurde!" + kMessageBreak +
         "Bitte die \xC4nderung manuell in Toris vornehmen";
}

std::string RidingEntryNotFoundMessage(const Tentry_record& entry) {
  return "Achtung: Die Startmeldung f\xFCr " + entry.rider + ", Kopfnummer " + Quoted(entry.cnr) +
         " in Pr\xFC"
         "fung " +
         Quoted(entry.classNumber) +
         " konnte in Toris nicht durchgef\xFChrt werden, da der zugeh\xF6rige Startplatz nicht gefunden "
         "wurde!Bitte die \xC4nderung manuell in Toris vornehmen";
}

std::string RidingHorseNotFoundMessage(const Tentry_record& entry) {
  return "Achtung: Die Startmeldung f\xFCr " + entry.rider + ", Kopfnummer " + Quoted(entry.cnr) +
         " in Pr\xFC"
         "fung " +
         Quoted(CompetitionName(entry)) + " konnte in Toris nicht durchgef\xFChrt werden," + kMessageBreak +
         "da unter den Pferden des Reiters keines diese Kopfnummer hat!" + kMessageBreak +
         "Toris wurde nicht ge\xE4ndert und die Meldung nicht best\xE4tigt. Bitte die \xC4nderung manuell in "
         "Toris vornehmen";
}

ServiceReport ApplyRidingEntry(const EntriesApplyContext& context, const Tentry_record& entry) {
  if (!context.startSetToris) return SendConfirmation(context, entry);
  base::Host& host = *context.host;
  const std::string startLetter = StartLetterOrWarn(context, entry);
  try {
    const std::optional<Horse> horse = FindRidersHorse(context, entry);
    if (!horse) {
      host.ShowMessage(RidingHorseNotFoundMessage(entry));
      return {};
    }
    toris_dbf::DbfTable places = OpenCompetitionTable(context, "VAPR", entry.classNumber, {"KOPFNR"});
    const bool found = FindFirst(places, host, [&] {
      if (!IsRecordOf(places, entry)) return false;
      const std::string head = places.TrimmedStoredText("KOPFNR");
      return head == kFreePlaceHead || head.empty() || head == entry.cnr;
    });
    if (!found) {
      host.ShowMessage(RidingEntryNotFoundMessage(entry));
      return {};
    }
    WriteFields(places, {
                            {"KOPFNR", horse->kopfnr},
                            {"PFSCHL", horse->pfschl},
                            {"PFWECHSEL", horse->pfschl},
                            {"PFNAM", horse->pfnam},
                            {"GRKLAPON", horse->grklapon},
                            {"GRCMPON", horse->grcmpon},
                            {"PSTARTNAM", StartNameOf(horse->pfnam, startLetter)},
                            {"RESERVE1", Info3Of(entry.info)},
                            {"SBEREIT", kReadyMark},
                        });
  } catch (const toris_dbf::DbfError& e) {
    host.ShowMessage(RefusedMessage("Startmeldung", entry, "Kopfnummer", entry.cnr, e.what()));
    return {};
  }
  return SendConfirmation(context, entry);
}

ServiceReport ApplyRidingWithdrawal(const EntriesApplyContext& context, const Tentry_record& entry) {
  if (!context.startSetToris) return SendConfirmation(context, entry);
  base::Host& host = *context.host;
  try {
    toris_dbf::DbfTable places = OpenCompetitionTable(context, "VAPR", entry.classNumber, {"KOPFNR"});
    const bool found = FindFirst(places, host, [&] {
      return IsRecordOf(places, entry) && places.TrimmedStoredText("KOPFNR") == entry.cnr;
    });
    if (!found) {
      host.ShowMessage(RidingWithdrawalNotFoundMessage(entry));
      return {};
    }
    WriteFields(places, {
                            {"KOPFNR", kFreePlaceHead},
                            {"PFSCHL", ""},
                            {"PFWECHSEL", ""},
                            {"PFNAM", "***"},
                            {"GRKLAPON", ""},
                            {"GRCMPON", ""},
                            {"PSTARTNAM", ""},
                            {"RESERVE1", "  "},
                            {"SBEREIT", kWithdrawnMark},
                        });
  } catch (const toris_dbf::DbfError& e) {
    host.ShowMessage(RefusedMessage("Streichung", entry, "Kopfnummer", entry.cnr, e.what()));
    return {};
  }
  return SendConfirmation(context, entry);
}

}  // namespace entries
