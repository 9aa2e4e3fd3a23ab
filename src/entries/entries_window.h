#pragma once
// What the entries window shows, without widgets: the two-row records of its request and competition
// grids (texts, colours, the list position each record stands for) and the answer to a "JA" or "NEIN"
// press on the shared request list. The window draws these records and runs the press on its
// user-interface thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "entries/entries_model.h"
#include "entries/entries_poll.h"
#include "entries/entries_replies.h"
#include "entries/entry_answer.h"

namespace entries {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kEntryCaptionColour{0, 128, 0};       // green: start entry, open competition
inline constexpr Rgb kWithdrawalCaptionColour{128, 0, 0};  // maroon: withdrawal, closed competition
inline constexpr Rgb kEntryBarEnd{0, 221, 0};              // the colour bar's gradient ends
inline constexpr Rgb kWithdrawalBarEnd{255, 0, 0};

inline constexpr char kNoEntriesText[] = "Keine Startmeldungen vorhanden";
inline constexpr char kNoClassesText[] =
    "Keine Pr\xFC"
    "fungen vorhanden";
inline constexpr char kClassButtonMessage[] =
    "Hier kann ab dem n\xE4"
    "chsten Release, direkt die Einstellungen der Pr\xFC"
    "fung bearbeitet werden!";

// The competition as both grids show it: class, and "/" + division unless that is empty or "null".
std::string CompetitionLabel(const std::string& classNumber, const std::string& division);

// The head number shown: cnr, or its characters 2 to 4 when it begins with "0" (0123 and 01234 -> 123).
std::string ShownHeadNumber(const std::string& cnr);

// The light colour of a record's second row, by kind and by the parity of its list position.
Rgb EntryRowColour(bool withdrawal, std::size_t listIndex);

// One request in GridStart: caption row and detail row.
struct EntryGridRecord {
  std::size_t listIndex = 0;  // the hidden number of column 0
  Tentry_record request;      // what the operator sees; the press answers this one
  bool withdrawal = false;    // state "N" (the grid tests for "N", the dispatch for "Y")
  std::string caption;        // " STARTMELDUNG" / " STREICHUNG", then " (Pony)" or " (Pos: x)"
  std::string timeText;       // time + " Uhr  "
  std::string competition;    // column 1 of the detail row
  std::string markup;         // column 2: rider bold, head number and horse on the second line
  Rgb captionColour;
  Rgb rowColour;
};

std::vector<EntryGridRecord> EntryGridRecords(const EntryList& requests);

// One competition in GridClass.
struct ClassGridRecord {
  std::size_t listIndex = 0;
  bool closed = false;
  std::string caption;  // " OFFEN bis HH:MM Uhr " or " GESCHLOSSEN"
  std::string competition;
  std::string title;  // the competition's caption
  Rgb captionColour;
  Rgb rowColour;  // by the parity of the list position, not of the shown row
};

// The competitions shown; closed ones are left out while "Nur offene Prüfungen anzeigen" is ticked.
std::vector<ClassGridRecord> ClassGridRecords(const ClassList& classes, bool onlyOpen);

// GridStartButtonClick without its widgets: ApplyBusy while the press runs, the dispatch by state and
// carriage, and the removal of the pressed request from the list. `shown` is the request the operator
// pressed the button of, at `listIndex` when the grid was filled. A fetch may have replaced the list
// since then: the shown request is answered all the same, and the list loses position `listIndex` only
// when that still holds the same request (the next fetch brings the list up to date).
// True when the request was answered (also when the operator cancelled the decline or the start place
// was not found); false when the answer failed with an error, which is logged in red.
bool AnswerShownRequest(EntriesWindowLists& lists, const EntryGridRecord& shown, bool accept,
                        const EntriesApplyContext& context);

}  // namespace entries
