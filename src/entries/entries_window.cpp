/*
 * Turns the shared request and competition lists into the records the entries window draws, and
 * answers one pressed request. EntryGridRecords and ClassGridRecords keep each item's list
 * position as listIndex, build labels from CompetitionLabel and ShownHeadNumber, and pick stripe
 * colours with EntryRowColour. AnswerShownRequest opens an apply with BeginApply, answers the
 * request the operator saw, removes it from the list only if that position still holds the same
 * request, and always closes with EndApply.
 */
#include "entries/entries_window.h"

#include <exception>

#include "base/date_time.h"

namespace entries {

namespace {

// Light second-row colours. Closed competitions also take the withdrawal pair, because
// ClassGridRecords passes `closed` as the withdrawal flag.
constexpr Rgb kEntryRowEven{161, 255, 227};
constexpr Rgb kEntryRowOdd{213, 255, 243};
constexpr Rgb kWithdrawalRowEven{255, 213, 221};
constexpr Rgb kWithdrawalRowOdd{255, 187, 200};

// The markup cell breaks lines only where the markup says so.
std::string NonBreaking(const std::string& text) {
  // Each space becomes "&nbsp;", so the cell wraps only at the markup's own <BR>.
  std::string result;
  for (char c : text) {
    if (c == ' ')
      result += "&nbsp;";
    else
      result += c;
  }
  return result;
}

// Pads to two characters: 7 gives "07", 12 stays "12".
std::string TwoDigits(int value) {
  const std::string digits = std::to_string(value);
  return digits.size() < 2 ? "0" + digits : digits;
}

// Only these seven fields decide whether a listed request is still the shown one; a changed time,
// info, rider or horse text does not count.
bool SameRequest(const Tentry_record& a, const Tentry_record& b) {
  return a.id == b.id && a.classNumber == b.classNumber && a.division == b.division &&
         a.idRider == b.idRider && a.cnr == b.cnr && a.state == b.state && a.carriage == b.carriage;
}

}  // namespace

std::string CompetitionLabel(const std::string& classNumber, const std::string& division) {
  if (division.empty() || division == "null") return classNumber;
  return classNumber + "/" + division;
}

std::string ShownHeadNumber(const std::string& cnr) {
  // "0123" and "01234" give "123"; a lone "0" gives an empty text.
  if (!cnr.empty() && cnr[0] == '0') return cnr.substr(1, 3);
  return cnr;
}

Rgb EntryRowColour(bool withdrawal, std::size_t listIndex) {
  // Parity comes from the list position, so rows left out by ClassGridRecords can leave two shown
  // rows with the same stripe.
  const bool even = listIndex % 2 == 0;
  if (withdrawal) return even ? kWithdrawalRowEven : kWithdrawalRowOdd;
  return even ? kEntryRowEven : kEntryRowOdd;
}

std::vector<EntryGridRecord> EntryGridRecords(const EntryList& requests) {
  std::vector<EntryGridRecord> records;
  records.reserve(requests.size());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const Tentry_record& request = requests[i];
    EntryGridRecord record;
    record.listIndex = i;
    record.request = request;
    // Only state "N" counts as a withdrawal; every other state is shown as a start entry.
    record.withdrawal = request.state == "N";
    record.caption = record.withdrawal ? " STREICHUNG" : " STARTMELDUNG";
    if (request.info == "P")
      record.caption += " (Pony)";
    else if (!request.info.empty())
      record.caption += " (Pos: " + request.info + ")";
    record.timeText = request.time + " Uhr  ";
    record.competition = CompetitionLabel(request.classNumber, request.division);
    record.markup = "<B>" + NonBreaking(request.rider) + "</B><BR>" + ShownHeadNumber(request.cnr) +
                    "<IND x=\"23\">" + NonBreaking(request.horse);
    record.captionColour = record.withdrawal ? kWithdrawalCaptionColour : kEntryCaptionColour;
    record.rowColour = EntryRowColour(record.withdrawal, i);
    records.push_back(std::move(record));
  }
  return records;
}

std::vector<ClassGridRecord> ClassGridRecords(const ClassList& classes, bool onlyOpen) {
  std::vector<ClassGridRecord> records;
  for (std::size_t i = 0; i < classes.size(); ++i) {
    const Tclass_record& competition = classes[i];
    const bool closed = competition.closed == "Y";
    // A skipped competition still uses up its index, so listIndex keeps matching the position in
    // `classes`.
    if (closed && onlyOpen) continue;
    ClassGridRecord record;
    record.listIndex = i;
    record.closed = closed;
    if (closed) {
      record.caption = " GESCHLOSSEN";
    } else {
      // Only the time of day is shown; the date of the closing time is left out.
      int hour = 0, minute = 0, second = 0, millisecond = 0;
      // Rounding comes first, so 17:59:59.6 is shown as "18:00".
      base::DecodeTime(base::RoundToSecond(competition.ClosingTime), hour, minute, second, millisecond);
      record.caption = " OFFEN bis " + TwoDigits(hour) + ":" + TwoDigits(minute) + " Uhr ";
    }
    record.competition = CompetitionLabel(competition.classNumber, competition.division);
    record.title = competition.caption;
    record.captionColour = closed ? kWithdrawalCaptionColour : kEntryCaptionColour;
    record.rowColour = EntryRowColour(closed, i);
    records.push_back(std::move(record));
  }
  return records;
}

bool AnswerShownRequest(EntriesWindowLists& lists, const EntryGridRecord& shown, bool accept,
                        const EntriesApplyContext& context) {
  bool answered = false;
  try {
    Tentry_record listed;
    // When BeginApply returns false, SameRequest is not called and nothing is removed.
    const bool stillListed = lists.BeginApply(shown.listIndex, listed) && SameRequest(listed, shown.request);
    // The shown request is answered even when the list no longer holds it.
    AnswerRequest(context, shown.request, accept);
    if (stillListed) lists.RemoveEntry(shown.listIndex);
    answered = true;
  } catch (const std::exception& error) {
    // Any error leaves `answered` false. The message goes to the log only when a host is set.
    if (context.host != nullptr)
      context.host->AppendLog(std::string("<FONT COLOR=\"#ff0000\">Fehler: ") + error.what() + "</FONT>");
  } catch (...) {
    if (context.host != nullptr)
      context.host->AppendLog("<FONT COLOR=\"#ff0000\">Fehler: unbekannter Fehler</FONT>");
  }
  // Runs after success and after either catch, so every apply that was opened is closed.
  lists.EndApply();
  return answered;
}

}  // namespace entries
