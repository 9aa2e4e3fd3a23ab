#pragma once
// What the web service tells about online entries: the waiting count behind the tray badge, the list of
// waiting requests and the competitions with the end of their online entry. Texts leave here as
// Windows-1252 bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "entries/entries_model.h"

namespace entries {

// One competition as the entries window lists it, in the order of the service's reply.
struct Tclass_record {
  std::int32_t id = 0;             // "id": not used further
  std::string classNumber;         // "class"
  std::string division;            // "division": may be empty or the text "null"
  std::string starttime;           // "starttime": "YYYY-MM-DD HH:MM:SS"
  base::DateTime ClosingTime = 0;  // end of online entry, from starttime and closing
  std::string closing;             // "closing": the closing mode ("AUTO", "PRE18", "MANUAL", ...)
  std::string closing_datetime;    // "closing_datetime": for "MANUAL"; emptied with a short starttime
  std::string caption;             // "caption"
  std::string closed;              // "closed": "Y" when online entry is closed
};

using ClassList = std::vector<Tclass_record>;

// The tray badges: "?", "0" to "50" and "-1".
bool IsBadgeName(const std::string& name);

// The badge a waiting-count reply asks for: "50" above 50, the reply itself for any other whole number;
// nothing for a reply that is no whole number (the tray then keeps its picture). A whole number without
// a badge ("-7", "007") is passed on as it is and changes nothing when shown.
std::optional<std::string> BadgeNameOfReply(const std::string& reply);

// The tray icon as ShowTrayCount leaves it.
struct TrayBadge {
  bool visible = false;
  std::string name = "?";  // the picture shown; "?" at design time
};

// ShowTrayCount: an empty name hides the icon, a name without badge changes nothing, any other name
// shows its badge.
void ShowTrayCount(TrayBadge& tray, const std::string& name);

// The waiting requests of a details reply: an array of objects (or an object whose members are such
// objects), "id" read as a number, every other key as text; a missing key gives 0 or empty text, a
// JSON null the text "null". A reply that is no JSON gives an empty list.
EntryList ParseEntriesReply(const std::string& reply);

// The competitions of a classes reply, read the same way, each with its ClosingTime.
ClassList ParseClassesReply(const std::string& reply);

// The end of online entry of a competition from its starttime and closing mode. A starttime that is not
// 19 characters long gives 0 and empties closingDatetime.
base::DateTime ClosingTime(const std::string& starttime, const std::string& closing,
                           std::string& closingDatetime);

// Label1 after a fetch: "Es liegt 1 Startmeldung vor!" or "Es liegen <n> Startmeldungen vor!".
std::string EntriesSummaryText(std::size_t count);

}  // namespace entries
