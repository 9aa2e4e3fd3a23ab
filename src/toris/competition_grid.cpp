#include "toris/competition_grid.h"

#include <algorithm>
#include <string_view>

#include "base/xc_core.h"
#include "toris/dbf/dbf_table.h"

namespace toris {
namespace {

constexpr char kEventingType[] = "VI";
constexpr char kHiddenMark[] = "X";  // Toris: not to be published online

std::string TrimText(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return std::string(text);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Compares two runs of digits by value without converting them (no overflow on long runs).
int CompareDigits(std::string_view a, std::string_view b) {
  while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
  while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a.compare(b) > 0 ? 1 : 0);
}

// Competition keys in number order: runs of digits by value, everything else by its bytes, so that
// 2 < 10 and 12 < 12/2 < 12/10.
bool KeyLess(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const bool digitA = IsDigit(a[i]);
    const bool digitB = IsDigit(b[j]);
    if (digitA != digitB) return digitA;
    std::size_t endA = i;
    std::size_t endB = j;
    while (endA < a.size() && IsDigit(a[endA]) == digitA) ++endA;
    while (endB < b.size() && IsDigit(b[endB]) == digitB) ++endB;
    const std::string_view runA = a.substr(i, endA - i);
    const std::string_view runB = b.substr(j, endB - j);
    const int order = digitA ? CompareDigits(runA, runB) : runA.compare(runB);
    if (order != 0) return order < 0;
    i = endA;
    j = endB;
  }
  return a.size() - i < b.size() - j;
}

std::string Text(const dbf::DbfTable& table, std::string_view field) {
  return table.HasField(field) ? table.FieldText(field) : std::string();
}

struct ScheduleRecord {
  std::string vnr;
  std::string number;
  std::string section;
  std::string type;
  std::string startTime;
  std::string date;
};

// The rows that move together when the grid is sorted: a competition, an eventing competition with
// its parts, or a date row.
struct SortUnit {
  std::vector<GridRow> rows;
  std::string key;      // competition key without the eventing suffixes
  std::string sortKey;  // column 7 without the eventing suffixes
  std::string date;     // the date part of sortKey
  bool dateRow = false;
};

bool DateOrderLess(const SortUnit& a, const SortUnit& b) {
  if (a.date != b.date) return a.date < b.date;
  // A day's date row comes before the day's competitions, whatever their start time text.
  if (a.dateRow != b.dateRow) return a.dateRow;
  return a.sortKey < b.sortKey;
}

GridRow MakeRow(GridRowKind kind, const std::string& key, const std::string& title,
                const std::string& startLetter, const std::string& sortKey) {
  GridRow row;
  row.kind = kind;
  row.cells[kKeyColumn] = key;
  row.cells[kTitleColumn] = title;
  if (row.HasButtons()) {
    row.cells[kStartColumn] = kAutomaticCaption;
    row.cells[kSendColumn] = kUploadCaption;
  }
  row.cells[kStartLetterColumn] = startLetter;
  row.cells[kSortKeyColumn] = sortKey;
  return row;
}

bool Contains(const std::vector<std::string>& list, const std::string& key) {
  return std::find(list.begin(), list.end(), key) != list.end();
}

}  // namespace

std::string DateSortText(const std::string& datum) {
  const std::size_t first = datum.find('.');
  if (first == std::string::npos) return datum;
  const std::size_t second = datum.find('.', first + 1);
  if (second == std::string::npos || datum.find('.', second + 1) != std::string::npos) return datum;
  return datum.substr(second + 1) + "-" + datum.substr(first + 1, second - first - 1) + "-" +
         datum.substr(0, first);
}

std::string DateRowText(const std::string& dateSortText) {
  std::string shown = dateSortText;
  const std::size_t first = dateSortText.find('-');
  const std::size_t second = first == std::string::npos ? first : dateSortText.find('-', first + 1);
  if (second != std::string::npos && dateSortText.find('-', second + 1) == std::string::npos) {
    shown = dateSortText.substr(second + 1) + "." + dateSortText.substr(first + 1, second - first - 1) + "." +
            dateSortText.substr(0, first);
  }
  return std::string(19, ' ') + shown;
}

GridFill FillCompetitionGrid(const GridOptions& options, const StateLists& states) {
  GridFill fill;
  dbf::DbfOpenOptions open;
  open.translateOem = true;

  // PR1 holds each competition's type, date and start.
  std::vector<ScheduleRecord> details;
  {
    dbf::DbfTable pr1;
    pr1.Open(options.cacheFolder, "PR1.DBF", open);
    pr1.SetSubstringFilter(options.vnr, "VNR");
    pr1.SetFiltered(true);
    for (pr1.First(); !pr1.Eof(); pr1.Next()) {
      if (pr1.IsDeleted()) continue;
      details.push_back({TrimText(pr1.FieldText("VNR")), TrimText(pr1.FieldText("PRNR")),
                         TrimText(pr1.FieldText("ABTLG")), TrimText(Text(pr1, "PRART")),
                         TrimText(Text(pr1, "STARTDS")), TrimText(Text(pr1, "DATUM"))});
    }
  }

  dbf::DbfTable pr;
  pr.Open(options.cacheFolder, "PR.DBF", open);
  pr.SetSubstringFilter(options.vnr, "VNR");
  pr.SetFiltered(true);

  std::vector<SortUnit> units;
  std::vector<std::string> dates;
  bool hidden = false;
  for (pr.First(); !pr.Eof(); pr.Next()) {
    if (pr.IsDeleted()) continue;
    // AT() finds substrings: only the event itself counts.
    if (TrimText(pr.FieldText("VNR")) != options.vnr) continue;
    if (options.hookTorisOnline && TrimText(Text(pr, "REFNUM")) == kHiddenMark) {
      hidden = true;
      continue;
    }
    const std::string number = TrimText(pr.FieldText("PRNR"));
    const std::string section = TrimText(pr.FieldText("ABTLG"));
    const std::string key = section.empty() ? number : number + "/" + section;
    const std::string title = " " + base::FixOemUmlauts(Text(pr, "PRFBEZ"));
    const std::string startLetter = Text(pr, "STARTFOL");

    // A competition without its PR1 record has no type, date or start of its own and is not scheduled.
    std::string type;
    std::string startTime;
    std::string date;
    const auto detail = std::find_if(details.begin(), details.end(), [&](const ScheduleRecord& d) {
      return d.vnr == options.vnr && d.number == number && d.section == section;
    });
    if (detail != details.end()) {
      type = detail->type;
      startTime = detail->startTime;
      date = DateSortText(detail->date);
      TFN20Class entry;
      entry.number = detail->number;
      entry.section = detail->section;
      if (!detail->date.empty() && !detail->startTime.empty()) {
        base::DateTime day = 0;
        base::DateTime time = 0;
        if (base::TryParseShortDate(detail->date, day) && base::TryParseTime(detail->startTime, time)) {
          entry.scheduledStart = day + time;
        }
      }
      // A start that has passed, or none at all, is never acted on by the schedule; an unreadable
      // start is left at 0 and not handled, which no clock time ever matches.
      const bool startReadable =
          entry.scheduledStart != 0 || detail->date.empty() || detail->startTime.empty();
      entry.handled = startReadable && options.now > entry.scheduledStart;
      fill.schedule.push_back(entry);
      if (!date.empty() && std::find(dates.begin(), dates.end(), date) == dates.end()) dates.push_back(date);
    }

    SortUnit unit;
    unit.key = key;
    unit.sortKey = date + " " + startTime;
    unit.date = date;
    if (type != kEventingType) {
      unit.rows.push_back(MakeRow(GridRowKind::Competition, key, title, startLetter, unit.sortKey));
    } else {
      unit.rows.push_back(
          MakeRow(GridRowKind::EventingHead, key + "AAA", title, startLetter, unit.sortKey + "A"));
      unit.rows.push_back(MakeRow(GridRowKind::EventingPart, key + "D",
                                  "   > Teilpr\xFC"
                                  "fung (Dressur)",
                                  startLetter, unit.sortKey + "B"));
      unit.rows.push_back(MakeRow(GridRowKind::EventingPart, key + "G",
                                  "   > Teilpr\xFC"
                                  "fung (Gel\xE4nde)",
                                  startLetter, unit.sortKey + "C"));
      unit.rows.push_back(MakeRow(GridRowKind::EventingPart, key + "S",
                                  "   > Teilpr\xFC"
                                  "fung (Springen)",
                                  startLetter, unit.sortKey + "D"));
    }
    units.push_back(std::move(unit));
  }
  pr.Close();

  CompetitionGrid& grid = fill.grid;
  if (units.empty()) {
    GridRow message;
    message.kind = GridRowKind::Message;
    message.cells[kTitleColumn] = hidden ? kOnlyHiddenCompetitionsMessage : kNoCompetitionsMessage;
    grid.rows.push_back(std::move(message));
    grid.markup = true;
    return fill;
  }

  if (options.sortOrder == 1) {
    for (const std::string& date : dates) {
      SortUnit unit;
      unit.dateRow = true;
      unit.date = date;
      unit.sortKey = date + " 00:00:00";
      GridRow row;
      row.kind = GridRowKind::DateRow;
      row.cells[kKeyColumn] = DateRowText(date);
      row.cells[kSortKeyColumn] = unit.sortKey;
      row.background = kDateRowBackground;
      unit.rows.push_back(std::move(row));
      units.push_back(std::move(unit));
    }
    std::stable_sort(units.begin(), units.end(), DateOrderLess);
  } else {
    std::stable_sort(units.begin(), units.end(),
                     [](const SortUnit& a, const SortUnit& b) { return KeyLess(a.key, b.key); });
  }
  for (SortUnit& unit : units) {
    for (GridRow& row : unit.rows) grid.rows.push_back(std::move(row));
  }

  ColourGridRows(grid, states);
  for (GridRow& row : grid.rows) {
    if (row.Key().find("AAA") != std::string::npos) row.cells[kKeyColumn].clear();
  }
  return fill;
}

void ColourGridRows(CompetitionGrid& grid, const StateLists& states) {
  for (std::size_t i = 0; i < grid.rows.size(); ++i) {
    GridRow& row = grid.rows[i];
    if (row.Key().empty() || row.kind == GridRowKind::DateRow || row.kind == GridRowKind::Message) continue;
    const bool odd = (i + 1) % 2 == 1;
    const std::string& key = row.Key();
    row.textColour = Contains(states.l, key) ? "#FF0000" : "";
    if (Contains(states.v, key)) {
      row.background = odd ? "#FFEECC" : "#F2E2C2";
    } else if (Contains(states.s, key)) {
      row.background = odd ? "#CCEEFF" : "#C2E2F2";
    } else if (Contains(states.l, key)) {
      row.background = odd ? "#FFDDCC" : "#F2D2C2";
    } else if (Contains(states.r, key)) {
      row.background = odd ? "#CCFFEE" : "#C2F2E2";
    } else {
      row.background = odd ? "#FFFFFF" : "#FFFAEE";
    }
  }
}

bool IsRowAutomatic(const CompetitionGrid& grid, const std::string& number, const std::string& section) {
  const std::string key = section.empty() ? number : number + "/" + section;
  return std::any_of(grid.rows.begin(), grid.rows.end(), [&](const GridRow& row) {
    return row.Key() == key && row.cells[kStartColumn] == kStopCaption;
  });
}

void SetRowAutomatic(GridRow& row, bool on) {
  row.cells[kStartColumn] = on ? kStopCaption : kAutomaticCaption;
}

bool ClassGridCanEditCell(int column, const std::string& projectId) {
  return column >= kStartColumn && column <= kSettingsColumn && !projectId.empty();
}

std::string ClassGridGridHint(const GridRow& row, int column) {
  if (!row.HasButtons()) return {};
  switch (column) {
    case kStartColumn:
      if (row.cells[kStartColumn] == kAutomaticCaption)
        return "Ein Klick startet die Automatik f\xFCr das Hochladen der Pr\xFC"
               "fung.";
      if (row.cells[kStartColumn] == kStopCaption)
        return "Ein Klick stoppt die Automatik f\xFCr das Hochladen der Pr\xFC"
               "fung.";
      return {};
    case kSendColumn:
      if (row.cells[kSendColumn] == kUploadCaption)
        return "Mit einem Klick wird der aktuelle Stand der Pr\xFC"
               "fung hochgeladen.";
      return {};
    case kFinalColumn:
      return "Mit einem Klick wird der abschlie\xDF"
             "ende Stand der Pr\xFC"
             "fung (ohne Nichtstarter) hochgeladen.";
    case kSettingsColumn:
      return "\xD6"
             "ffnet die Online-Einstellungen f\xFCr die gew\xE4hlte Pr\xFC"
             "fung.";
    default:
      return {};
  }
}

}  // namespace toris
