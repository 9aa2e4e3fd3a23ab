#pragma once
// The Toris events: the selector's entries from the cached VA.DBF, and which event is current (the
// one Toris has active, the one used last, or the one the operator picks).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace toris {

// One entry of the event selector: the event number and the second column, two blanks, the place
// and, unless the place already names it, a blank and the year.
struct EventEntry {
  std::string number;
  std::string secondColumn;
};

struct EventList {
  std::vector<EventEntry> entries;
  // The place of the event stored as last used, when the table lists it.
  std::optional<std::string> lastEventName;
};

// The second column of an entry from the place (ORT) and the year (JJJJ), both as read.
std::string EventSecondColumn(const std::string& place, const std::string& year);

// Reads the cached VA.DBF: every event not marked deleted whose number does not begin with "V", in
// table order. A reading error ends the list early; a table that cannot be opened gives no entries.
EventList LoadEventList(const std::filesystem::path& cacheFolder, const std::string& lastVnr);

// The selector entry of an event number; -1 when it is not listed.
int FindEventEntry(const std::vector<EventEntry>& entries, const std::string& vnr);

struct CurrentEvent {
  std::string vnr;
  std::string year;
  std::string name;
};

// The first record of the cached VAA.DBF (Toris's active event): VNR, JJJJ and the place ORT.
// Nothing when it cannot be read.
std::optional<CurrentEvent> ReadActiveEvent(const std::filesystem::path& cacheFolder);

// At the delayed start: with torisActive the active event replaces the current one (a failed read
// leaves it); if there is still no current event, the one used last takes its place.
void DetermineCurrentEvent(CurrentEvent& current, bool torisActive, const std::string& lastVnr,
                           const std::string& lastEventName, const std::filesystem::path& cacheFolder);

// The year of an event number: 2000 + the number in its 3rd and 4th characters; empty when that
// gives 2000 ("00" or no number there).
std::string YearFromEventNumber(const std::string& vnr);

// The event the operator picked in the selector: its number, its second column trimmed, the year
// from the number.
CurrentEvent EventFromEntry(const EventEntry& entry);

}  // namespace toris
