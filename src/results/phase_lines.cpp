#include "results/phase_lines.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/number_format.h"
#include "base/xc_core.h"
#include "toris/dbf/dbf_table.h"

namespace results {

// The obstacle tables of the event, read once per run and grouped by starter: the walk asks them
// for every starter, and a table must not be read again for each one.
struct PhaseTables {
  bool crossCountryRead = false;
  // KOPFNR -> HIFEHLER of the competition's cross-country rows, in table order.
  std::unordered_map<std::string, std::vector<std::string>> obstacleFaults;
  bool marathonRead = false;
  toris::dbf::DbfTable marathon;
  // GESPANN -> record numbers of the competition's marathon rows, in table order.
  std::unordered_map<std::string, std::vector<std::uint32_t>> marathonRows;
  // The starters (by id) counted in CrossCountryCount and JumpingCount.
  std::unordered_set<std::int32_t> crossCountryDone;
  std::unordered_set<std::int32_t> jumpingDone;
};

namespace {

using toris::dbf::DbfTable;
using toris::dbf::FieldValue;
using Type = TCompetitorResultItemType;

// "%n": two decimals, decimal comma, "." between thousands.
std::string N(double value) {
  return base::FormatFloatNumber(value, 2);
}
// "%.2f".
std::string F2(double value) {
  return base::FormatFloatFixed(value, 2);
}

std::string KeyOf(const std::string& number) {
  return base::FormatFixed(8, 2, base::ToFloatTolerant(number));
}

void PushKey(ExportState& state, int list, std::string key) {
  state.KeyLists[static_cast<std::size_t>(list - 1)].push_back(std::move(key));
}

bool IsNull(const DbfTable& table, std::string_view name) {
  return table.Value(name).IsNull();
}

// Numbers of the entry row and the obstacle tables: the stored characters, read leniently (Toris may
// leave words such as "AUS" in a numeric column).
double Number(const DbfTable& table, std::string_view name) {
  return base::ToFloatTolerant(table.StoredText(name));
}

// The rows of a result table that belong to the competition: its number, and its section where one
// is given (an empty ABTEILUNG counts for section "1").
bool BelongsToCompetition(const DbfTable& table, const ExportState& state) {
  if (table.IsDeleted()) return false;
  if (!state.Section.empty()) {
    const FieldValue section = table.Value("ABTEILUNG");
    if (section.IsNull() ? state.Section != "1" : section.Text() != state.Section) return false;
  }
  const FieldValue number = table.Value("PRNUM");
  return !number.IsNull() && number.Text() == state.Number;
}

PhaseTables& TablesOf(ExportRun& run) {
  if (!run.phaseTables) run.phaseTables = std::make_shared<PhaseTables>();
  return *run.phaseTables;
}

const std::vector<std::string>* ObstacleFaults(StarterLines& starter, const std::string& head) {
  PhaseTables& tables = TablesOf(starter.run);
  if (!tables.crossCountryRead) {
    DbfTable table;
    table.Open(starter.context.cacheFolder, starter.context.currentVnr + "VI.DBF");
    for (table.First(); !table.Eof(); table.Next()) {
      if (!BelongsToCompetition(table, starter.run.state)) continue;
      const FieldValue kopfnr = table.Value("KOPFNR");
      const FieldValue faults = table.Value("HIFEHLER");
      if (kopfnr.IsNull() || faults.IsNull()) continue;
      tables.obstacleFaults[kopfnr.Text()].push_back(faults.Text());
    }
    tables.crossCountryRead = true;
  }
  const auto found = tables.obstacleFaults.find(head);
  return found == tables.obstacleFaults.end() ? nullptr : &found->second;
}

void AddCrossCountry(StarterLines& starter) {
  ExportState& state = starter.run.state;
  DbfTable& entry = starter.entry;
  state.PhaseReached = std::max(state.PhaseReached, 2);
  ++state.CrossCountryCount;
  TablesOf(starter.run).crossCountryDone.insert(starter.competitor.id);
  ++starter.phaseCounter;
  starter.runningSum = 0;
  starter.obstacleSum = 0;
  TCompetitorResultItem& line = starter.competitor.Results.Add();
  line.resultItemType = Type::ritCrossCountry;
  line.phase = base::IntToStr(starter.phaseCounter);
  if (!IsNull(entry, "ZEITFQS")) starter.runningSum = Number(entry, "ZEITFQS");
  line.SetTime(N(Number(entry, "ZEITQS")));
  if (const std::vector<std::string>* faults = ObstacleFaults(starter, entry.Value("KOPFNR").Text())) {
    for (const std::string& fault : *faults) {
      // A refusal out ("AUS") outweighs any count of faults; later obstacles still add.
      if (base::Trim(fault) == "AUS") {
        starter.obstacleSum = 999;
      } else if (base::IsInteger(fault)) {
        starter.obstacleSum += base::ToIntTolerant(fault);
      }
    }
  }
  line.penaltyPoints = F2(starter.obstacleSum + starter.runningSum);
  PushKey(state, 2, KeyOf(line.penaltyPoints));
}

std::string TrimmedNumberText(const DbfTable& table, const std::string& name) {
  return base::Trim(table.StoredText(name));
}

void AddMarathon(StarterLines& starter) {
  ExportState& state = starter.run.state;
  starter.runningSum = 0;
  starter.obstacleSum = 0;
  state.PhaseReached = std::max(state.PhaseReached, 2);
  ++state.CrossCountryCount;
  PhaseTables& tables = TablesOf(starter.run);
  DbfTable& vifa = tables.marathon;
  if (!tables.marathonRead) {
    vifa.Open(starter.context.cacheFolder, starter.context.currentVnr + "VIFA.DBF");
    for (vifa.First(); !vifa.Eof(); vifa.Next()) {
      if (!BelongsToCompetition(vifa, state)) continue;
      const FieldValue carriage = vifa.Value("GESPANN");
      if (!carriage.IsNull()) tables.marathonRows[carriage.Text()].push_back(vifa.RecNo());
    }
    tables.marathonRead = true;
  }
  const auto found = tables.marathonRows.find(starter.entry.Value("GESPANN").Text());
  if (found == tables.marathonRows.end()) return;
  for (const std::uint32_t recno : found->second) {
    vifa.GoTo(recno);
    for (const char letter : std::string("ABCDE")) {
      const std::string suffix(1, letter);
      TCompetitorResultItem& line = starter.competitor.Results.Add();
      line.resultItemType = Type::ritDrivingPhase;
      line.phase = suffix;
      line.SetTime(IsNull(vifa, "ZEIT" + suffix) ? "0" : TrimmedNumberText(vifa, "ZEIT" + suffix));
      const double points = base::ToFloatTolerant(TrimmedNumberText(vifa, "ZEITPKT" + suffix)) +
                            base::ToFloatTolerant(TrimmedNumberText(vifa, "STRAFPKT" + suffix));
      line.penaltyPoints = base::FloatToStr(points);
      starter.runningSum += points;
    }
    const bool obstacles = !IsNull(vifa, "HIPKTE");
    if (obstacles) starter.obstacleSum = Number(vifa, "HIPKTE");
    for (int n = 1; n <= 8; ++n) {
      const std::string digit = base::IntToStr(n);
      if (IsNull(vifa, "HIZEIT" + digit)) continue;
      TCompetitorResultItem& line = starter.competitor.Results.Add();
      line.resultItemType = Type::ritDrivingFence;
      line.phase = digit;
      std::string time = TrimmedNumberText(vifa, "HIZEIT" + digit);
      if (const std::size_t point = time.find('.'); point != std::string::npos) time[point] = ',';
      line.SetTime(time);
      line.penaltyPoints = TrimmedNumberText(vifa, "HIF" + digit);
    }
    if (obstacles) {
      TCompetitorResultItem& line = starter.competitor.Results.Add();
      line.resultItemType = Type::ritDrivingPhase;
      line.phase = "H";
      line.penaltyPoints = base::FloatToStr(starter.obstacleSum);
    }
  }
}

std::string RoundText(double penalties, const std::string& time) {
  return N(penalties) + " Strafpunkte   " + time + " sec";
}

// A round took place when Toris has a time for it; "   0.000" is the time of a round not ridden.
bool RoundExists(const DbfTable& entry, const TResultsProvider& doc, int round) {
  const std::string column = "ZEIT" + base::IntToStr(round);
  return !IsNull(entry, column) && entry.StoredText(column) != "   0.000" && doc.discipline != "K";
}

TCompetitorResultItem& AddRoundLine(StarterLines& starter) {
  ++starter.phaseCounter;
  TCompetitorResultItem& line = starter.competitor.Results.Add();
  line.resultItemType = Type::ritShowJumping;
  line.phase = base::IntToStr(starter.phaseCounter);
  return line;
}

// Faults of a round: "0" when Toris has none.
double FaultsOf(const DbfTable& entry, const std::string& column, std::string& text) {
  if (IsNull(entry, column)) {
    text = "0";
    return 0;
  }
  const double value = Number(entry, column);
  text = N(value);
  return value;
}

void AddRoundOne(StarterLines& starter) {
  ExportState& state = starter.run.state;
  TResultsProvider& doc = *starter.run.document;
  DbfTable& entry = starter.entry;
  const bool eventing = doc.discipline == "F";
  TCompetitorResultItem& line = AddRoundLine(starter);
  if (eventing) {
    state.PhaseReached = std::max(state.PhaseReached, 3);
    ++state.JumpingCount;
    TablesOf(starter.run).jumpingDone.insert(starter.competitor.id);
  }
  std::string faultsText;
  const double faults = FaultsOf(entry, "FEHLER", faultsText);
  (eventing ? line.penaltyPoints : line.faults) = faultsText;
  if (state.SpecialStyleTime) {
    const FieldValue style = entry.Value("DRE_H");
    if (!style.IsNull() && !base::Trim(style.Text()).empty()) {
      std::string score = base::Trim(style.Text());
      if (const std::size_t at = score.find(".000"); at != std::string::npos) score.erase(at, 4);
      line.score = score;
    }
  }
  double timeFaults = 0;
  if (IsNull(entry, "ZEITFEHL1")) {
    line.timeFaults = "0";
  } else if (base::Trim(entry.TrimmedStoredText("ZEITFEHL1")) == "AUS") {
    // Toris marks a retirement on course by "AUS" in place of the time faults.
    line.status = "RET";
  } else {
    timeFaults = Number(entry, "ZEITFEHL1");
    if (state.SpecialPoints) timeFaults = -timeFaults;
    line.timeFaults = N(timeFaults);
  }
  const double time = Number(entry, "ZEIT1");
  line.SetTime(N(time));
  // Only eventing ranks the round by its penalty points; elsewhere the line has none, and a key for
  // it would crowd the list that ranks the cones of combined driving and the third dressage judge.
  if (eventing) PushKey(state, 3, KeyOf(line.penaltyPoints));
  // Table C: the faults are converted into seconds and added to the time.
  if (state.SpecialTableC && !line.faults.empty()) line.SetTime(N(time + faults));
  // In eventing the faults stand in penaltyPoints; the text shows them all the same.
  line.text = RoundText(faults + timeFaults, line.time());
}

// Rounds 2 to 5: faults, time faults and time of the round.
TCompetitorResultItem& AddLaterRound(StarterLines& starter, int round, double& faults, double& timeFaults,
                                     double& time) {
  const DbfTable& entry = starter.entry;
  const std::string n = base::IntToStr(round);
  TCompetitorResultItem& line = AddRoundLine(starter);
  faults = FaultsOf(entry, "FEHLER" + n, line.faults);
  timeFaults = FaultsOf(entry, "ZEITFEHL" + n, line.timeFaults);
  time = Number(entry, "ZEIT" + n);
  line.SetTime(N(time));
  return line;
}

void AddRoundTwoTotal(StarterLines& starter) {
  const DbfTable& entry = starter.entry;
  TCompetitorResultItem& total = starter.competitor.Results.Add();
  total.resultItemType = Type::ritShowJumpingTotal;
  const double faults = Number(entry, "FEHLER") + Number(entry, "FEHLER2");
  const double timeFaults = Number(entry, "ZEITFEHL1") + Number(entry, "ZEITFEHL2");
  total.faults = N(faults);
  total.timeFaults = N(timeFaults);
  total.SetTime(N(Number(entry, "ZEIT1") + Number(entry, "ZEIT2")));
  total.text = RoundText(faults + timeFaults, total.time());
}

void AddJumpingRounds(StarterLines& starter) {
  const TResultsProvider& doc = *starter.run.document;
  const DbfTable& entry = starter.entry;
  if (RoundExists(entry, doc, 1)) AddRoundOne(starter);
  for (int round = 2; round <= 5; ++round) {
    if (!RoundExists(entry, doc, round)) continue;
    double faults = 0, timeFaults = 0, time = 0;
    TCompetitorResultItem& line = AddLaterRound(starter, round, faults, timeFaults, time);
    if (round == 2) {
      AddRoundTwoTotal(starter);
    } else if (round == 5) {
      line.text = line.faults + " Strafpunkte   " + line.time() + " sec";
    } else {
      line.text = RoundText(faults + timeFaults, line.time());
    }
  }
  static const std::array<const char*, 5> kJumpOff = {"ELM", "RET", "NIC", "DIS", "AUS"};
  const std::string jumpOff = entry.StoredText("STECHEN");
  if (jumpOff.size() == 1 && jumpOff[0] >= '1' && jumpOff[0] <= '5') {
    AddRoundLine(starter).status = kJumpOff[static_cast<std::size_t>(jumpOff[0] - '1')];
  }
}

void AddOverallTotal(StarterLines& starter) {
  const DbfTable& entry = starter.entry;
  const bool riding = !starter.run.state.Driving;
  TCompetitorResultItem& line = starter.competitor.Results.Add();
  line.resultItemType = Type::ritEventingTotal;
  // In riding the sum is built afresh; in driving it carries the marathon phases.
  if (riding) starter.runningSum = 0;
  if (!IsNull(entry, "ERGSPEZ")) starter.runningSum += Number(entry, "ERGSPEZ");
  if (riding) {
    if (!IsNull(entry, "ZEITFQS")) starter.runningSum += Number(entry, "ZEITFQS");
    if (!IsNull(entry, "ZEITFEHL1")) starter.runningSum += Number(entry, "ZEITFEHL1");
  }
  if (starter.obstacleSum > 0) starter.runningSum += starter.obstacleSum;
  if (!IsNull(entry, "FEHLER")) starter.runningSum += Number(entry, "FEHLER");
  line.penaltyPoints = F2(starter.runningSum);
}

bool IsRetired(const std::string& status) {
  return status == "RET" || status == "ELM" || status == "NIC" || status == "DIS" || status == "AUS" ||
         status == "OHW";
}

bool JumpingKind(const std::string& prart) {
  return prart != "DS" && prart != "DSG" && prart != "FDS" && prart != "FDG";
}

}  // namespace

void AddPhaseLines(StarterLines& starter) {
  const TResultsProvider& doc = *starter.run.document;
  const ExportState& state = starter.run.state;
  const bool eventing = doc.discipline == "F";
  if (eventing && !state.Driving && !IsNull(starter.entry, "ZEITQS") && Number(starter.entry, "ZEITQS") > 0)
    AddCrossCountry(starter);
  if (eventing && state.Driving) AddMarathon(starter);
  if (JumpingKind(state.Prart)) AddJumpingRounds(starter);
  if (eventing) AddOverallTotal(starter);
}

void ApplyEventingRules(ExportRun& run) {
  TResultsProvider& doc = *run.document;
  const ExportState& state = run.state;
  if (doc.discipline != "F" || state.Driving) return;
  if (!run.final && state.PhaseReached >= 2) {
    const bool jumping = state.PhaseReached == 3;
    std::int32_t done = jumping ? state.JumpingCount : state.CrossCountryCount;
    // A starter out of the competition will not ride this phase any more: it is not still to come.
    static const std::unordered_set<std::int32_t> kNone;
    const std::unordered_set<std::int32_t>& counted = !run.phaseTables ? kNone
                                                      : jumping        ? run.phaseTables->jumpingDone
                                                                       : run.phaseTables->crossCountryDone;
    for (const TCompetitor& competitor : doc.Competitors)
      if (IsRetired(competitor.status) && counted.count(competitor.id) == 0) ++done;
    if (done < doc.total) doc.remains = doc.total - done;
  }
  if (state.PhaseReached < 3) {
    // Prize money and placings are shown only once the last phase has begun.
    for (TCompetitor& competitor : doc.Competitors) competitor.premie.clear();
    doc.placed = 0;
  }
}

void EndRankings(ExportRun& run) {
  if (run.document->discipline == "G") run.document->discipline = "F";
}

}  // namespace results
