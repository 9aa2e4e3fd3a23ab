#include "entries/apply_driving.h"

#include <optional>

#include "entries/start_name.h"
#include "entries/toris_entry_tables.h"

namespace entries {

namespace toris_dbf = toris::dbf;

namespace {

struct CarriageHorse {
  std::string kopfnr;
  std::string pfschl;
  std::string changeKey;
  std::string pfnam;
};

std::string Slot(const char* field, int slot) {
  return field + std::to_string(slot);
}

bool IsCarriageOf(const toris_dbf::DbfTable& carriages, const Tentry_record& entry) {
  return IsRecordOf(carriages, entry) && carriages.TrimmedStoredText("GESPANN") == entry.carriage;
}

bool IsDrivingPlaceOf(const toris_dbf::DbfTable& places, const Tentry_record& entry) {
  return IsRecordOf(places, entry) && places.TrimmedStoredText("RUENUM") == entry.carriage;
}

// The driver's NAME from RT (RPNR compared exactly); empty when there is none.
std::string DriverName(const EntriesApplyContext& context, const Tentry_record& entry) {
  toris_dbf::DbfTable riders = OpenRiderTable(context, "RT", entry.idRider);
  for (; !riders.Eof(); riders.Next()) {
    try {
      if (!riders.IsDeleted() && riders.TrimmedStoredText("RPNR") == entry.idRider) {
        return riders.TrimmedStoredText("NAME");
      }
    } catch (const toris_dbf::DbfError&) {
    }
  }
  return {};
}

struct HorseList {
  std::vector<CarriageHorse> horses;  // in PF order, at most six
  std::string grklapon;               // of the last horse taken
  std::string grcmpon;
};

// The driver's horses named in cnr, in table order. RPNR is compared exactly: the filter alone would
// also let through the horses of a driver whose number contains this one.
HorseList DriversHorses(const EntriesApplyContext& context, const Tentry_record& entry,
                        const std::vector<std::string>& heads) {
  HorseList list;
  toris_dbf::DbfTable horses = OpenRiderTable(context, "PF", entry.idRider);
  for (; !horses.Eof() && list.horses.size() < kCarriageSlots; horses.Next()) {
    try {
      if (horses.IsDeleted() || horses.TrimmedStoredText("RPNR") != entry.idRider) continue;
      const std::string head = horses.TrimmedStoredText("KOPFNR");
      bool named = false;
      for (const std::string& item : heads) named = named || (!item.empty() && item == head);
      if (!named) continue;
      const std::string key = horses.TrimmedStoredText("PFSCHL");
      CarriageHorse horse{head, key, key, horses.TrimmedStoredText("PFNAM")};
      const std::string grklapon = horses.TrimmedStoredText("GRKLAPON");
      const std::string grcmpon = horses.TrimmedStoredText("GRCMPON");
      list.horses.push_back(std::move(horse));
      list.grklapon = grklapon;
      list.grcmpon = grcmpon;
    } catch (const toris_dbf::DbfError&) {
    }
  }
  return list;
}

// Writes the carriage (when found), then the start place (when found). When the start place is refused
// after the carriage was written, the carriage's former bytes go back. Throws DbfError when refused.
void WriteCarriageAndPlace(toris_dbf::DbfTable* carriages, const std::vector<FieldWrite>& carriageWrites,
                           toris_dbf::DbfTable* places, const std::vector<FieldWrite>& placeWrites) {
  std::vector<FieldWrite> carriageBefore;
  if (carriages) {
    carriageBefore = StoredValues(*carriages, carriageWrites);
    WriteFields(*carriages, carriageWrites);
  }
  if (!places) return;
  try {
    WriteFields(*places, placeWrites);
  } catch (const toris_dbf::DbfError& e) {
    if (carriages) {
      try {
        WriteFields(*carriages, carriageBefore);
      } catch (const toris_dbf::DbfError& undo) {
        throw toris_dbf::DbfError(std::string(e.what()) + kMessageBreak +
                                  "Der Gespann-Datensatz konnte nicht zur\xFC"
                                  "ckgesetzt werden: " +
                                  undo.what());
      }
    }
    throw;
  }
}

}  // namespace

std::string DrivingWithdrawalNotFoundMessage(const Tentry_record& entry) {
  return "Achtung: Die Streichung f\xFCr " + entry.rider + ", Gepann " + Quoted(entry.carriage) +
         " in Pr\xFC"
         "fung " +
         Quoted(entry.classNumber) + " konnte in Toris nicht durchgef\xFChrt werden," + kMessageBreak +
         "da der zugeh\xF6rige Startplatz nicht gefunden wurde!" + kMessageBreak +
         "Bitte die \xC4nderung manuell in Toris vornehmen";
}

std::string DrivingEntryNotFoundMessage(const Tentry_record& entry) {
  return "Achtung: Die Startmeldung f\xFCr " + entry.rider + ", Gespann " + Quoted(entry.carriage) +
         " in Pr\xFC"
         "fung " +
         Quoted(entry.classNumber) +
         " konnte in Toris nicht durchgef\xFChrt werden, da der zugeh\xF6rige Startplatz nicht gefunden "
         "wurde!Bitte die \xC4nderung manuell in Toris vornehmen";
}

std::vector<std::string> CarriageHeads(const std::string& cnr) {
  std::vector<std::string> heads;
  std::string item;
  size_t at = 0;
  while (at < cnr.size() && cnr[at] == ' ') ++at;
  if (at == cnr.size()) return heads;
  for (;;) {
    const size_t end = cnr.find_first_of("| ", at);
    heads.push_back(cnr.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end;
    while (at < cnr.size() && cnr[at] == ' ') ++at;
    if (at < cnr.size() && cnr[at] == '|') {
      ++at;
      while (at < cnr.size() && cnr[at] == ' ') ++at;
      if (at == cnr.size()) heads.emplace_back();  // a trailing "|" ends with an empty item
    }
    if (at >= cnr.size()) break;
  }
  if (heads.size() > kCarriageSlots) heads.resize(kCarriageSlots);
  return heads;
}

ServiceReport ApplyDrivingEntry(const EntriesApplyContext& context, const Tentry_record& entry) {
  if (!context.startSetToris) return SendConfirmation(context, entry);
  base::Host& host = *context.host;
  const std::string startLetter = StartLetterOrWarn(context, entry);
  const std::vector<std::string> heads = CarriageHeads(entry.cnr);
  try {
    const std::string driver = DriverName(context, entry);
    const HorseList horses = DriversHorses(context, entry, heads);
    const std::string startName = StartNameOf(driver, startLetter);

    // The start place decides: without it nothing is written, not even the carriage.
    toris_dbf::DbfTable places =
        OpenCompetitionTable(context, "VAPR", entry.classNumber, {"KOPFNR", "RUENUM"});
    const bool placeFound = FindFirst(places, host, [&] {
      if (!IsDrivingPlaceOf(places, entry)) return false;
      const std::string head = places.TrimmedStoredText("KOPFNR");
      return head == kFreePlaceHead || (heads.size() == 1 && head == heads[0]);
    });
    if (!placeFound) {
      host.ShowMessage(DrivingEntryNotFoundMessage(entry));
      return {};
    }

    toris_dbf::DbfTable carriages = OpenCompetitionTable(context, "VAFA", entry.classNumber, {"GESPANN"});
    const bool carriageFound = FindFirst(carriages, host, [&] { return IsCarriageOf(carriages, entry); });
    std::vector<FieldWrite> carriageWrites;
    for (size_t i = 0; i < heads.size(); ++i) {
      if (heads[i].empty()) continue;
      const int slot = static_cast<int>(i) + 1;
      for (const CarriageHorse& horse : horses.horses) {
        if (horse.kopfnr != heads[i]) continue;
        carriageWrites.push_back({Slot("KOPFNR", slot), horse.kopfnr});
        carriageWrites.push_back({Slot("PFSCHL", slot), horse.pfschl});
        carriageWrites.push_back({Slot("PFWECH", slot), horse.changeKey});
        carriageWrites.push_back({Slot("PFNAM", slot), horse.pfnam});
        carriageWrites.push_back({Slot("GALPHA", slot), std::string(1, static_cast<char>('A' + i))});
      }
    }
    carriageWrites.push_back({"STARTNAM", startName});
    carriageWrites.push_back({"GRKLAPON", horses.grklapon});
    carriageWrites.push_back({"GRCMPON", horses.grcmpon});
    carriageWrites.push_back({"SBEREIT", kReadyMark});

    WriteCarriageAndPlace(carriageFound ? &carriages : nullptr, carriageWrites, &places,
                          {{"SBEREIT", kReadyMark}});
  } catch (const toris_dbf::DbfError& e) {
    host.ShowMessage(RefusedMessage("Startmeldung", entry, "Gespann", entry.carriage, e.what()));
    return {};
  }
  return SendConfirmation(context, entry);
}

ServiceReport ApplyDrivingWithdrawal(const EntriesApplyContext& context, const Tentry_record& entry) {
  if (!context.startSetToris) return SendConfirmation(context, entry);
  base::Host& host = *context.host;
  try {
    toris_dbf::DbfTable carriages = OpenCompetitionTable(context, "VAFA", entry.classNumber, {"GESPANN"});
    const bool carriageFound = FindFirst(carriages, host, [&] { return IsCarriageOf(carriages, entry); });
    toris_dbf::DbfTable places =
        OpenCompetitionTable(context, "VAPR", entry.classNumber, {"KOPFNR", "RUENUM"});
    const bool placeFound = FindFirst(places, host, [&] {
      return IsDrivingPlaceOf(places, entry) && places.TrimmedStoredText("KOPFNR") == kFreePlaceHead;
    });
    if (!carriageFound && !placeFound) {
      host.ShowMessage(DrivingWithdrawalNotFoundMessage(entry));
      return {};
    }
    // Slot 6 keeps its horse, as it always has.
    std::vector<FieldWrite> carriageWrites;
    for (int slot = 1; slot <= kCarriageSlots - 1; ++slot) {
      for (const char* field : {"KOPFNR", "PFNAM", "PFSCHL", "PFWECH", "GALPHA"}) {
        carriageWrites.push_back({Slot(field, slot), ""});
      }
    }
    carriageWrites.push_back({"GRKLAPON", ""});
    carriageWrites.push_back({"GRCMPON", ""});
    carriageWrites.push_back({"STARTNAM", ""});
    carriageWrites.push_back({"SBEREIT", kWithdrawnMark});
    WriteCarriageAndPlace(carriageFound ? &carriages : nullptr, carriageWrites,
                          placeFound ? &places : nullptr, {{"SBEREIT", kWithdrawnMark}});
  } catch (const toris_dbf::DbfError& e) {
    host.ShowMessage(RefusedMessage("Streichung", entry, "Gespann", entry.carriage, e.what()));
    return {};
  }
  return SendConfirmation(context, entry);
}

}  // namespace entries
