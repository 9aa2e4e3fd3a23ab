#include "results/judging_panel.h"

#include <string_view>

#include "base/xc_core.h"
#include "toris/dbf/dbf_table.h"

namespace results {
namespace {

using toris::dbf::DbfTable;

// Judges sit at lettered positions around the arena only in these disciplines.
bool JudgesByPosition(const std::string& discipline) {
  return discipline == "D" || discipline == "K" || discipline == "F";
}

// Letters for 2 to 5 judges, index JudgeCount - 2.
constexpr std::string_view kRidingLetters[] = {"HC", "HCM", "HCMB", "EHCMB"};
constexpr std::string_view kDrivingLetters[] = {"BC", "BCE", "CRSP", "VSCRP"};
// The order the driving mark lines are ranked in, index JudgeCount - 1.
constexpr std::string_view kDrivingOrder[] = {"C", "BC", "BCE", "CRSP", "CRSPV"};

// The five letters from a table row; positions the row does not fill hold a blank.
void SetLetters(std::string_view row, ExportState& state) {
  for (std::size_t i = 0; i < state.PositionLetters.size(); ++i)
    state.PositionLetters[i] = i < row.size() ? std::string(1, row[i]) : std::string(" ");
}

struct Marker {
  std::string_view text;
  char letter;
};
// Searched in this order; the last one found decides.
constexpr Marker kMarkers[] = {
    {"E:", 'E'},  {"H:", 'H'},  {"C:", 'C'},  {"M:", 'M'},  {"B:", 'B'},
    {"E;", 'E'},  {"H;", 'H'},  {"C;", 'C'},  {"M;", 'M'},  {"B;", 'B'},
    {"(E)", 'E'}, {"(H)", 'H'}, {"(C)", 'C'}, {"(M)", 'M'}, {"(B)", 'B'},
};
// Removed from the shown name in this order; the forms with a semicolon stay.
constexpr std::string_view kRemovedMarkers[] = {
    "E:", "H:", "C:", "M:", "B:", "(E)", "(H)", "(C)", "(M)", "(B)"};

std::string WithoutAll(std::string text, std::string_view marker) {
  for (std::size_t pos = text.find(marker); pos != std::string::npos; pos = text.find(marker, pos))
    text.erase(pos, marker.size());
  return text;
}

// SPKn as a value; a PR1 without the column has none, like an empty one.
std::string PositionOverride(const DbfTable& pr1, const std::string& column, bool& present) {
  present = false;
  if (!pr1.HasField(column)) return {};
  const toris::dbf::FieldValue value = pr1.Value(column);
  present = !value.IsNull();
  return value.Text();
}

}  // namespace

void ReadJudgingPanel(DbfTable& pr1, ExportRun& run) {
  TResultsProvider& doc = *run.document;
  ExportState& state = run.state;
  const bool byPosition = JudgesByPosition(doc.discipline);

  if (state.JudgeCount == 0 && !byPosition) state.JudgeCount = 5;
  if (state.Prart == "DS" || state.Prart == "FDS") state.JudgeCount = 1;

  if (byPosition && state.JudgeCount >= 2 && state.JudgeCount <= 5) {
    const auto& table = state.Driving ? kDrivingLetters : kRidingLetters;
    SetLetters(table[state.JudgeCount - 2], state);
  }

  int skipped = 0;
  for (int n = 1; n <= 5; ++n) {
    const std::string suffix = std::to_string(n);
    std::string name = pr1.TrimmedStoredText("RICHTER" + suffix);
    if (name.empty() && pr1.StoredText("SPK" + suffix).empty()) continue;
    base::OemToAnsiInPlace(name);
    if (name.empty()) {
      ++skipped;  // the judges after it move up one position
      continue;
    }
    TOfficial& official = doc.Officials.Add();
    official.SetFullName(name);
    if (!byPosition) continue;

    std::string& letter = state.PositionLetters[static_cast<std::size_t>(n - 1 - skipped)];
    official.judgeBy = letter;
    for (const Marker& marker : kMarkers)
      if (official.fullName().find(marker.text) != std::string::npos)
        official.judgeBy = std::string(1, marker.letter);
    bool hasOverride = false;
    const std::string spk = PositionOverride(pr1, "SPK" + suffix, hasOverride);
    if (hasOverride && state.JudgeCount > 1 && spk.size() == 1 &&
        std::string_view(state.Driving ? "VSCRP" : "EHCMB").find(spk[0]) != std::string_view::npos) {
      official.judgeBy = spk;
    }
    letter = official.judgeBy.substr(0, 1);

    for (std::string_view marker : kRemovedMarkers)
      official.SetFullName(base::Trim(WithoutAll(official.fullName(), marker)));
  }

  if (state.Driving && byPosition && state.JudgeCount >= 1 && state.JudgeCount <= 5)
    SetLetters(kDrivingOrder[state.JudgeCount - 1], state);
}

}  // namespace results
