/*
 * Turns the service's replies into records. A reply is parsed as JSON, or read as Windows-1252
 * when it is not valid UTF-8. Its object elements are taken from either an array or an object, and
 * each field is read as Windows-1252 text, or as an int32 for "id". The waiting-count reply
 * becomes a tray badge name capped at 50. Each competition gets its end of online entry from its
 * start time and closing mode. The window's summary line is built here too.
 */
#include "entries/entries_replies.h"

#include <nlohmann/json.hpp>

#include "base/ansi_utf8.h"
#include "base/number_format.h"
#include "base/xc_core.h"

namespace entries {

namespace {

using nlohmann::json;

// The service sends UTF-8; a reply in the ANSI code page is read as such rather than thrown away.
json ParseReply(const std::string& reply) {
  // With a null callback and exceptions off, parse gives a discarded value instead of throwing.
  // The second try converts Windows-1252 bytes to UTF-8 first. If both fail, the value stays
  // discarded, which is neither array nor object, so Elements yields nothing.
  json parsed = json::parse(reply, nullptr, false);
  if (parsed.is_discarded()) parsed = json::parse(base::Cp1252ToUtf8(reply), nullptr, false);
  return parsed;
}

// The elements of an array, or the member values of an object; only objects count.
std::vector<const json*> Elements(const json& reply) {
  std::vector<const json*> elements;
  // A scalar or discarded reply gives no elements. Iterating an object yields its member values.
  if (!reply.is_array() && !reply.is_object()) return elements;
  for (const json& element : reply)
    if (element.is_object()) elements.push_back(&element);
  return elements;
}

std::string TextOf(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) return {};
  const json& value = *found;
  // Strings are converted from UTF-8 to Windows-1252.
  if (value.is_string()) return base::Utf8ToCp1252(value.get_ref<const std::string&>());
  // A JSON null becomes the four letters "null", which is why division may hold the text "null".
  if (value.is_null()) return "null";
  // Any other value becomes its compact JSON text, for example 12 → "12" and true → "true". The
  // replace handler keeps invalid UTF-8 from throwing.
  return base::Utf8ToCp1252(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

std::int32_t IdOf(const json& object) {
  const auto found = object.find("id");
  if (found == object.end()) return 0;
  if (found->is_number_integer()) {
    const auto value = found->get<std::int64_t>();
    return static_cast<std::int32_t>(value);
  }
  // A floating value is truncated toward zero, so 3.9 → 3. A string is read by StrToIntDef with 0
  // as its default.
  if (found->is_number()) return static_cast<std::int32_t>(found->get<double>());
  if (found->is_string()) return base::StrToIntDef(found->get_ref<const std::string&>(), 0);
  return 0;
}

// "a-b-c" split at `separator` into at least three whole numbers.
bool SplitThree(const std::string& text, char separator, int (&parts)[3]) {
  // Starting with one empty piece means a text without any separator gives one piece, and each
  // separator opens the next. For example, "10:05:30" gives "10", "05", "30".
  std::vector<std::string> pieces(1);
  for (char c : text) {
    if (c == separator)
      pieces.emplace_back();
    else
      pieces.back() += c;
  }
  // More than three pieces is accepted; only the first three are checked and kept.
  if (pieces.size() < 3) return false;
  for (int i = 0; i < 3; ++i) {
    if (!base::IsInteger(pieces[i])) return false;
    parts[i] = base::StrToIntDef(pieces[i], 0);
  }
  return true;
}

// Characters 1-10 as the date, 12-19 as the time of day.
bool ReadServiceDateTime(const std::string& text, base::DateTime& result) {
  int date[3], time[3];
  // substr from 0 never throws on a short text. A text of 11 characters or fewer gives an empty
  // time part, which splits into one piece and fails.
  const std::string datePart = text.substr(0, 10);
  const std::string timePart = text.size() > 11 ? text.substr(11, 8) : std::string();
  if (!SplitThree(datePart, '-', date) || !SplitThree(timePart, ':', time)) return false;
  // TryEncodeDate and TryEncodeTime reject impossible values such as month 13. The result is the
  // day plus the time as a day fraction.
  base::DateTime day = 0, clock = 0;
  if (!base::TryEncodeDate(date[0], date[1], date[2], day) ||
      !base::TryEncodeTime(time[0], time[1], time[2], 0, clock))
    return false;
  result = day + clock;
  return true;
}

}  // namespace

bool IsBadgeName(const std::string& name) {
  // Besides the three special names, a badge is one or two digits with no leading zero and at most
  // 50. For example, "7" is a badge, while "07", "51" and "-7" are not.
  if (name == "?" || name == "-1" || name == "0") return true;
  if (name.empty() || name.size() > 2 || name[0] < '1' || name[0] > '9') return false;
  if (name.size() == 2 && (name[1] < '0' || name[1] > '9')) return false;
  return base::StrToIntDef(name, 0) <= 50;
}

std::optional<std::string> BadgeNameOfReply(const std::string& reply) {
  // "73" gives "50". "-1", "0", "-7" and "007" pass unchanged, and ShowTrayCount then decides
  // whether they show.
  if (!base::IsInteger(reply)) return std::nullopt;
  if (base::StrToIntDef(reply, 0) > 50) return std::string("50");
  return reply;
}

void ShowTrayCount(TrayBadge& tray, const std::string& name) {
  // Only an empty name hides the icon. A name without a badge leaves both visible and name as they
  // were.
  if (name.empty()) {
    tray.visible = false;
    return;
  }
  if (!IsBadgeName(name)) return;
  tray.name = name;
  tray.visible = true;
}

// Every object element gives one record, even with keys missing.
EntryList ParseEntriesReply(const std::string& reply) {
  EntryList list;
  const json parsed = ParseReply(reply);
  for (const json* element : Elements(parsed)) {
    Tentry_record entry;
    entry.id = IdOf(*element);
    entry.classNumber = TextOf(*element, "class");
    entry.division = TextOf(*element, "division");
    entry.rider = TextOf(*element, "rider");
    entry.horse = TextOf(*element, "horse");
    entry.idRider = TextOf(*element, "id_rider");
    entry.carriage = TextOf(*element, "carriage");
    entry.cnr = TextOf(*element, "cnr");
    entry.state = TextOf(*element, "state");
    entry.info = TextOf(*element, "info");
    entry.time = TextOf(*element, "time");
    list.push_back(std::move(entry));
  }
  return list;
}

ClassList ParseClassesReply(const std::string& reply) {
  ClassList list;
  const json parsed = ParseReply(reply);
  for (const json* element : Elements(parsed)) {
    Tclass_record record;
    record.id = IdOf(*element);
    record.classNumber = TextOf(*element, "class");
    record.division = TextOf(*element, "division");
    record.starttime = TextOf(*element, "starttime");
    record.closing = TextOf(*element, "closing");
    record.closing_datetime = TextOf(*element, "closing_datetime");
    record.caption = TextOf(*element, "caption");
    record.closed = TextOf(*element, "closed");
    // closing_datetime is passed by reference, and ClosingTime clears it when starttime is not 19
    // characters long.
    record.ClosingTime = ClosingTime(record.starttime, record.closing, record.closing_datetime);
    list.push_back(std::move(record));
  }
  return list;
}

base::DateTime ClosingTime(const std::string& starttime, const std::string& closing,
                           std::string& closingDatetime) {
  if (starttime.size() != 19) {
    closingDatetime.clear();
    return 0;
  }
  base::DateTime start = 0;
  // A 19-character start that cannot be read gives 0 but keeps closingDatetime.
  if (!ReadServiceDateTime(starttime, start)) return 0;
  // One minute as a fraction of a day, the unit of base::DateTime arithmetic here.
  constexpr double kMinute = 1.0 / (24 * 60);
  static const struct {
    const char* mode;
    int minutesBefore;
  } kBefore[] = {{"15MIN", 15}, {"30MIN", 30}, {"AUTO", 60}, {"90MIN", 90}, {"120MIN", 120}};
  for (const auto& [mode, minutes] : kBefore)
    if (closing == mode) return start - minutes * kMinute;
  // PRE16 to PRE22 mean the day before the start at that full hour. PRE18 gives DateOf(start) - 1
  // + 0.75, which is 18:00 the evening before.
  for (int hour = 16; hour <= 22; ++hour)
    if (closing == "PRE" + base::IntToStr(hour)) return base::DateOf(start) - 1 + hour / 24.0;
  if (closing == "MANUAL") {
    base::DateTime manual = 0;
    // A "MANUAL" closing time that cannot be read falls back to the start.
    return ReadServiceDateTime(closingDatetime, manual) ? manual : start;
  }
  // Any other mode, the empty one included, closes at the start.
  return start;
}

std::string EntriesSummaryText(std::size_t count) {
  // Only 1 takes the singular, so 0 gives "Es liegen 0 Startmeldungen vor!".
  if (count == 1) return "Es liegt 1 Startmeldung vor!";
  return "Es liegen " + base::IntToStr(static_cast<std::int64_t>(count)) + " Startmeldungen vor!";
}

}  // namespace entries
