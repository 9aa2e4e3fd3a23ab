#include "results/team_data.h"

#include <string_view>

#include "base/number_format.h"
#include "base/xc_core.h"

namespace results {
namespace {

using toris::dbf::DbfTable;
using toris::dbf::FieldValue;

enum class TeamTable { Names, Results };

DbfTable& OpenTeamTable(StarterLines& starter, TeamTable which) {
  ExportRun& run = starter.run;
  if (!run.teamTables) run.teamTables = std::make_shared<TeamTables>();
  DbfTable& table = which == TeamTable::Names ? run.teamTables->names : run.teamTables->results;
  if (!table.IsOpen()) {
    toris::dbf::DbfOpenOptions options;
    options.translateOem = true;
    table.Open(starter.context.cacheFolder,
               starter.context.currentVnr + (which == TeamTable::Names ? "VAMS.DBF" : "MS.DBF"), options);
  }
  return table;
}

// A field compared with a text: an empty field equals nothing.
bool Equals(const FieldValue& value, std::string_view text) {
  return !value.IsNull() && value.Text() == text;
}

// Toris writes team results as "faults/time". Times come with a point or with a comma; a point is
// turned into the comma the other times of the document carry.
std::string TeamTime(std::string time) {
  double number = 0;
  if (time.find('.') != std::string::npos && base::TryStrToFloat(time, number, '.')) {
    for (char& c : time)
      if (c == '.') c = ',';
  }
  return time;
}

}  // namespace

void FillTeamData(StarterLines& starter) {
  DbfTable& entry = starter.entry;
  if (entry.Value("MANUM").IsNull()) return;
  TCompetitor& competitor = starter.competitor;
  competitor.TeamNr = entry.StoredText("MANUM");
  competitor.TeamName = base::Trim(entry.StoredText("STEXT"));
  if (competitor.TeamName.empty()) competitor.TeamName = competitor.TeamNr;

  // TeamNr keeps the blanks of the entry's field; the team table's number is compared without them.
  const std::string teamNumber = base::Trim(competitor.TeamNr);
  DbfTable& names = OpenTeamTable(starter, TeamTable::Names);
  for (names.First(); !names.Eof(); names.Next()) {
    if (names.IsDeleted()) continue;
    const FieldValue number = names.Value("MANUM");
    if (number.IsNull() || base::Trim(number.Text()) != teamNumber) continue;
    const std::string name = base::Trim(names.Value("MANAME").Text());
    if (name.empty()) continue;
    competitor.TeamName = name;
    break;
  }
  competitor.TextBefore.clear();
}

void FillTeamResult(StarterLines& starter) {
  const std::string team = starter.entry.FieldText("MANUM");
  DbfTable& results = OpenTeamTable(starter, TeamTable::Results);
  for (results.First(); !results.Eof(); results.Next()) {
    if (results.IsDeleted()) continue;
    if (!Equals(results.Value("MANUM"), team) || !Equals(results.Value("PRNR"), starter.run.state.Number))
      continue;
    TCompetitor& competitor = starter.competitor;
    const FieldValue placing = results.Value("PLATZ");
    if (!placing.IsNull()) competitor.rank = base::IntToStr(base::ToIntTolerant(base::Trim(placing.Text())));
    const FieldValue result = results.Value("ERGEBNIS");
    if (!result.IsNull()) {
      const std::string& text = result.Text();
      const std::size_t slash = text.find('/');
      TCompetitorResultItem& line = competitor.Results.Add();
      line.resultItemType = TCompetitorResultItemType::ritShowJumpingTotal;
      line.phase = "4";
      line.SetTime(TeamTime(text.substr(slash == std::string::npos ? 0 : slash + 1, 99)));
      line.faults = slash == std::string::npos ? std::string() : text.substr(0, slash);
    }
    return;
  }
}

}  // namespace results
