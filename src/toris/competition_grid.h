#pragma once
// The competition grid as a model: one row per competition of the current event, with its key, title,
// buttons and hidden columns, the eventing head and part rows, the date rows of the date order and
// the message row of an empty grid; the row colours from the service's state lists. The window draws
// it; the live cycle, the exports and the entries window read it, never the widget.

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "toris/fn20_class.h"

namespace toris {

inline constexpr int kGridColumnCount = 8;
inline constexpr int kKeyColumn = 0;
inline constexpr int kTitleColumn = 1;
inline constexpr int kStartColumn = 2;        // "Automatik" / "Stop"
inline constexpr int kSendColumn = 3;         // "Hochladen"
inline constexpr int kFinalColumn = 4;        // image button: upload the final state
inline constexpr int kSettingsColumn = 5;     // image button: web settings
inline constexpr int kStartLetterColumn = 6;  // hidden: STARTFOL
inline constexpr int kSortKeyColumn = 7;      // hidden: date sort key

struct GridColumn {
  const char* header;
  int width;  // pixels; 0 = hidden
};
// Column 1 takes up the remaining width.
inline constexpr std::array<GridColumn, kGridColumnCount> kGridColumns = {{
    {"#", 50},
    {" Pr\xFC"
     "fungsbezeichnung",
     150},
    {"Starten", 85},
    {"Senden", 85},
    {"", 29},
    {"", 29},
    {"", 0},
    {"", 0},
}};
inline constexpr int kGridButtonWidth = 80;
inline constexpr int kGridFontPixels = 13;
inline constexpr int kDateRowHeight = 20;

inline constexpr char kAutomaticCaption[] = "Automatik";
inline constexpr char kStopCaption[] = "Stop";
inline constexpr char kUploadCaption[] = "Hochladen";
inline constexpr char kStopBackground[] = "#00FF00";  // lime: automatic upload on
inline constexpr char kDateRowBackground[] = "#F7F7F7";
inline constexpr char kShowAllAnchor[] = "showall";

inline constexpr char kNoCompetitionsMessage[] =
    "<P ALIGN=\"center\"><FONT COLOR=\"#AAAAAA\"><I>Keine Pr\xFC"
    "fungen gefunden!</I></FONT></P>";
inline constexpr char kOnlyHiddenCompetitionsMessage[] =
    "<P ALIGN=\"center\"><FONT COLOR=\"#AAAAAA\"><I>Keine aktiven Pr\xFC"
    "fungen gefunden! (<A HREF=\"showall\">Ausgeblendete Pr\xFC"
    "fungen aktivieren</A>)</I></FONT></P>";

enum class GridRowKind {
  Competition,   // all columns
  EventingHead,  // bold title spread over columns 1 to 3, no buttons; key emptied after colouring
  EventingPart,  // grey italic part title, the four buttons
  DateRow,       // date order: spread over columns 0 to 5, bold, light grey, 20 pixels high
  Message,       // the only row of an empty grid: markup spread over columns 1 to 5
};

struct GridRow {
  GridRowKind kind = GridRowKind::Competition;
  std::array<std::string, kGridColumnCount> cells;
  std::string background = "#FFFFFF";
  std::string textColour;  // empty: the normal colour

  const std::string& Key() const { return cells[kKeyColumn]; }
  bool HasButtons() const { return kind == GridRowKind::Competition || kind == GridRowKind::EventingPart; }
};

struct CompetitionGrid {
  // Data rows; rows[0] is grid row 1 (row 0 is the fixed header).
  std::vector<GridRow> rows;
  // Markup rendering is on only while a message row is shown.
  bool markup = false;
};

struct GridOptions {
  std::filesystem::path cacheFolder;
  std::string vnr;
  int sortOrder = 0;  // 0 = by number, 1 = by date
  bool hookTorisOnline = true;
  base::DateTime now = 0;  // decides which scheduled starts have already passed
};

struct GridFill {
  CompetitionGrid grid;
  std::vector<TFN20Class> schedule;
};

struct StateLists {
  std::vector<std::string> r;
  std::vector<std::string> l;
  std::vector<std::string> v;
  std::vector<std::string> s;
};

// The date sort text of a DATUM read as "d.m.yyyy": year-month-day joined by "-"; any other text stays.
std::string DateSortText(const std::string& datum);
// The text of a date row: 19 blanks and the date as day.month.year.
std::string DateRowText(const std::string& dateSortText);

// Rebuilds the grid and the schedule from the cached PR.DBF and PR1.DBF for opts.vnr, sorted and
// coloured (no state lists yet: every row in the plain colours; pass the lists to colour by them).
// Throws toris::dbf::DbfError when a table cannot be opened or read.
GridFill FillCompetitionGrid(const GridOptions& options, const StateLists& states = {});

// Recolours every row with a non-empty key from the service's state lists (date and message rows
// keep their own look).
void ColourGridRows(CompetitionGrid& grid, const StateLists& states);

// True when the row of number (+ "/" + section when not empty) shows "Stop".
bool IsRowAutomatic(const CompetitionGrid& grid, const std::string& number, const std::string& section);

// Switches a row's automatic upload caption.
void SetRowAutomatic(GridRow& row, bool on);

// Whether a cell reacts: never columns 0 and 1; the button columns only while a web project is bound.
bool ClassGridCanEditCell(int column, const std::string& projectId);

// The hint of a cell; empty where there is none.
std::string ClassGridGridHint(const GridRow& row, int column);

}  // namespace toris
