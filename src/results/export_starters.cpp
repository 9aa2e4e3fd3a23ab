/*
 * Stage 4 of the competition export: walks the event's entries table (VAPR for riding, VAFA for
 * driving) and turns each row that passes the export tests into a competitor of the document, with
 * name, club, rider, horse or carriage horses, placing and result lines. The rider and horse
 * lists, and for driving the carriage list and current carriage, are read once before the walk and
 * handed to every starter. Each starter is built through one StarterLines view that the team, mark
 * and phase helpers share, and run.state gathers the highest placing and the key lists across all
 * starters. The eventing rules and the rankings run only after the walk, because they need every
 * starter's keys. The closing rules then log an empty result, clear prize money while starters
 * remain, and rank retired starters behind the last placing.
 */
#include "results/export_starters.h"

#include <algorithm>
#include <optional>

#include "base/date_time.h"
#include "base/number_format.h"
#include "base/xc_core.h"
#include "results/mark_lines.h"
#include "results/md5.h"
#include "results/phase_lines.h"
#include "results/starter_lines.h"
#include "results/starter_lists.h"
#include "results/team_data.h"
#include "toris/dbf/dbf_table.h"

namespace results {
namespace {

using toris::dbf::DbfTable;
using toris::dbf::FieldHandle;
using toris::dbf::FieldValueView;

// Written to the host's log when the walk adds no competitor; the text stays as it is.
const char* const kNoStarters = "<FONT COLOR=\"#ff0000\">Keine Starter gefunden ...</FONT>";

// What differs between the riding entries (VAPR) and the driving ones (VAFA).
struct EntryColumns {
  const char* table;
  const char* key;
  const char* horseName;
};
constexpr EntryColumns kRiding{"VAPR.DBF", "KOPFNR", "PFNAM"};
constexpr EntryColumns kDriving{"VAFA.DBF", "GESPANN", "PFNAM1"};

// Everything one run reads besides the entries table.
struct Lists {
  RiderList riders;
  HorseList horses;
  std::vector<CarriageRow> carriages;
};

// Normalises a stored number through its integer value, so padded field text compares and prints
// as a plain number.
std::string ToIntText(std::string_view text) {
  return base::IntToStr(base::ToIntTolerant(text));
}

// Blanks and control characters off both ends, as base::Trim does, without a copy.
std::string_view TrimView(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// Exactly the codes StatusOf can produce; an empty status is not retired.
bool IsRetired(const std::string& status) {
  return status == "RET" || status == "ELM" || status == "NIC" || status == "DIS" || status == "AUS" ||
         status == "OHW";
}

// AUSGRUND "1" to "6" picks the code by position, e.g. "3" gives index 2, "NIC"; any other text,
// such as "10" or " 1", gives no status.
std::string StatusOf(std::string_view reason) {
  static const char* const kCodes[] = {"ELM", "RET", "NIC", "DIS", "AUS", "OHW"};
  if (reason.size() == 1 && reason[0] >= '1' && reason[0] <= '6') return kCodes[reason[0] - '1'];
  return {};
}

// Any sex other than "S" or "W", including an empty one, gives "h".
std::string HorseSex(const std::string& sex) {
  if (sex == "S") return "sto";
  if (sex == "W") return "val";
  return "h";
}

// Prize money in the shortest general form; empty when it is not a number.
std::string PrizeMoney(std::string_view stored) {
  std::string text = base::Trim(stored);
  if (text.empty()) return text;
  // The stored decimal point becomes a comma because the parse below is told to use ',', e.g.
  // "150.50" reads as 150.5.
  for (char& c : text)
    if (c == '.') c = ',';
  double value = 0;
  if (!base::TryStrToFloat(text, value, ',')) return {};
  return base::FormatFloatGeneral(value);
}

// The seven tests that make an entry row a starter of this export. Every row of the event passes
// here, so the competition number is read through its handle (looked up once) and compared in place.
bool IsExported(const DbfTable& entry, const ExportRun& run, const EntryColumns& columns,
                const std::optional<FieldHandle>& prnum) {
  const ExportState& state = run.state;
  if (entry.IsDeleted()) return false;
  // A table without a PRNUM column has no handle; the lookup by name then decides.
  const FieldValueView competition = prnum ? entry.ValueView(*prnum) : entry.ValueView("PRNUM");
  if (competition.IsNull() || TrimView(competition.Text()) != state.Number) return false;
  if (!PassesSectionTest(entry, state.Section)) return false;
  const FieldValueView key = entry.ValueView(columns.key);
  // The key must be a whole number and not the all-zero "0000".
  if (key.IsNull() || !base::IsInteger(key.Text()) || key.Text() == "0000") return false;
  if (entry.ValueView("SBEREIT").Text() == "-") return false;
  if (entry.ValueView(columns.horseName).IsNull()) return false;
  // An entry needs its own section: in section "1" one without ABTEILUNG does not count.
  if (!state.Section.empty() && TrimView(entry.ValueView("ABTEILUNG").Text()) != state.Section) return false;
  // In a final, a row with neither a placing nor a retirement reason is not exported.
  if (run.final && TrimView(entry.StoredView("PLATZ")).empty() &&
      TrimView(entry.StoredView("AUSGRUND")).empty())
    return false;
  return true;
}

// "Last,First" -> first name, last name; the parts keep their blanks.
void FillName(TCompetitor& competitor, std::string_view name) {
  // E.g. "Doe,Jane" gives first name "Jane", last name "Doe", full name "Jane Doe"; without a
  // comma the whole text is the first name and the full name ends in a blank.
  const std::size_t comma = name.find(',');
  if (comma == std::string_view::npos) {
    competitor.lastName.clear();
    competitor.firstName = name;
  } else {
    competitor.lastName = name.substr(0, comma);
    competitor.firstName = name.substr(comma + 1);
  }
  competitor.fullName = competitor.firstName + " " + competitor.lastName;
}

void FillRider(TCompetitor& competitor, const RiderList& riders) {
  // The entry's RPNR keeps its field's blanks; the rider list's has none.
  const RiderRow* rider = riders.Find(base::TrimRight(competitor.riderId));
  if (!rider) return;
  competitor.RecNo = rider->recNo;
  competitor.riderLicens = rider->feiNumber;
  competitor.orgId = rider->clubKey;
  competitor.orgName = rider->clubName;
  competitor.riderSex = rider->sex;
  competitor.riderEmail = rider->email;
  // The hash is set only for a known birth date, so an unknown one leaves the field as it was.
  if (!rider->birthDate.empty()) competitor.cHash = Md5Hex(rider->birthDate);
  // Called after TEAM was copied, so the rider list's nation wins when it has one; its club fields
  // always replace VNAME and VSCHL.
  if (!rider->nation.empty()) competitor.country = rider->nation;
}

void FillRidingHorse(TCompetitor& competitor, const DbfTable& entry, const HorseList& horses) {
  // The head number found here also finds the horse in the list.
  const std::int32_t head = base::ToIntTolerant(entry.ValueView("KOPFNR").Text());
  competitor.combinationNumber = base::IntToStr(head);
  // Toris marks an apostrophe with 0x19.
  for (char c : entry.ValueView("PFNAM").Text()) {
    if (c == '\x19')
      competitor.horseName += "'A";
    else
      competitor.horseName += c;
  }
  const HorseRow* horse = horses.FindByNumber(head);
  if (!horse) return;
  competitor.sex = HorseSex(horse->sex);
  competitor.sire = horse->sire;
  competitor.sire_id = horse->sireKey;
  competitor.damSire = horse->damSire;
  competitor.damSire_id = horse->damSireKey;
  competitor.bornYear = horse->bornYear;
  competitor.breed = horse->breed;
  competitor.owner = horse->owner;
  competitor.breeder = horse->breeder;
  competitor.horseLicens = horse->feiNumber;
  competitor.color = horse->colour;
  competitor.regNo = horse->ueln;
}

void FillCarriageHorses(TCompetitor& competitor, const DbfTable& entry, const Lists& lists) {
  // Compared as stored text with the carriage list, so padding has to match exactly.
  const std::string carriage = entry.Value("GESPANN").Text();
  competitor.combinationNumber = base::IntToStr(base::ToIntTolerant(carriage));
  // Every carriage row with this number adds its horses; a head missing from the horse list adds
  // no item.
  for (const CarriageRow& row : lists.carriages) {
    if (row.number != carriage) continue;
    for (const std::string& head : row.heads) {
      const HorseRow* horse = lists.horses.FindByText(head);
      if (!horse) continue;
      TGespannItem& item = competitor.Gespanne.Add();
      item.sex = HorseSex(horse->sex);
      item.combinationNumber = horse->headNumber;
      item.HorseName = horse->name;
      item.sire = horse->sire;
      item.sire_id = horse->sireKey;
      item.damSire = horse->damSire;
      item.damSire_id = horse->damSireKey;
      item.bornYear = horse->bornYear;
      item.bornCountry = horse->breed;
      item.owner = horse->owner;
      item.breeder = horse->breeder;
      item.horseLicens = horse->feiNumber;
      item.color = horse->colour;
      item.regNo = horse->ueln;
    }
  }
}

// Steps 1 to 22 for the entry row the walk stands on.
void AddStarter(ExportRun& run, const ExportContext& context, DbfTable& entry, const Lists& lists) {
  ExportState& state = run.state;
  TResultsProvider& doc = *run.document;
  const bool driving = state.Driving;
  // Added before any test below, so an unplaced starter is still a competitor of the document.
  TCompetitor& competitor = doc.Competitors.Add();
  StarterLines starter{context, run, entry, competitor};

  // The record number identifies the competitor.
  competitor.id = static_cast<std::int32_t>(entry.RecNo());
  if (driving) {
    // A starter is active when its carriage, or for riding its record number, matches the current
    // starter read from NOTIFY.
    if (!state.CurrentCarriage.empty() && state.CurrentCarriage == entry.StoredView("GESPANN"))
      competitor.active = "1";
  } else if (!state.CurrentRecord.empty() &&
             static_cast<std::int64_t>(entry.RecNo()) == base::ToIntTolerant(state.CurrentRecord)) {
    competitor.active = "1";
  }
  competitor.riderId = entry.StoredView("RPNR");
  FillName(competitor, entry.ValueView("NAME").Text());
  if (driving) {
    competitor.startTime = entry.StoredView("STARTZEIT");
  } else if (doc.discipline == "D" || doc.discipline == "K" || doc.discipline == "F" ||
             state.ScoringKind == "WN") {
    competitor.startTime = entry.StoredView("STARTDS");
  }
  // An empty time field reads as "  :  :  " and is dropped.
  if (competitor.startTime == "  :  :  ") competitor.startTime.clear();
  if (!entry.ValueView("TEAM").IsNull()) competitor.country = TrimView(entry.StoredView("TEAM"));
  if (!entry.ValueView("VNAME").IsNull()) competitor.orgName = TrimView(entry.StoredView("VNAME"));
  if (!entry.ValueView("VSCHL").IsNull()) competitor.orgId = entry.StoredView("VSCHL");
  if (!entry.ValueView("STEXT").IsNull()) competitor.TextBefore = TrimView(entry.StoredView("STEXT"));
  if (state.TeamCompetition) FillTeamData(starter);
  competitor.premie = PrizeMoney(entry.StoredView("GEWINN"));
  FillRider(competitor, lists.riders);
  if (driving)
    FillCarriageHorses(competitor, entry, lists);
  else
    FillRidingHorse(competitor, entry, lists.horses);
  competitor.startingNumber = ToIntText(entry.StoredView("STARTNUM"));
  competitor.startingOrder = competitor.startingNumber;
  // Views into the entry row: the walk stays on it until the starter is done.
  const FieldValueView reason = entry.ValueView("AUSGRUND");
  // "0" means no reason; codes outside 1..6 leave the status empty.
  if (!reason.IsNull() && reason.Text() != "0") competitor.status = StatusOf(reason.Text());

  const FieldValueView placing = entry.ValueView("PLATZ");
  // Every filled placing raises HighestPlacing, which the closing rules use for retired starters.
  if (!placing.IsNull())
    state.HighestPlacing = std::max(state.HighestPlacing, base::ToIntTolerant(entry.StoredView("PLATZ")));
  const std::string_view placingText = TrimView(entry.StoredView("PLATZ"));
  const bool isPlaced = !placingText.empty() && placingText != "0";
  // An individual starter without a placing gets no result lines. E.g. PLATZ blank and AUSGRUND
  // "2" only counts in total; with no reason and not a final it also counts in remains.
  if (!isPlaced && !state.TeamCompetition) {
    if (!run.final && base::ToIntTolerant(reason.Text()) == 0) ++doc.remains;
    ++doc.total;
    return;
  }
  // Team starters go on to their result lines even unplaced, but still count as remaining.
  if (state.TeamCompetition && !isPlaced) ++doc.remains;

  competitor.placed = false;
  if (!placing.IsNull()) {
    competitor.rank = ToIntText(placing.Text());
    competitor.zusatz = ToIntText(entry.StoredView("ZUSATZPL"));
    // A non-zero additional placing replaces the rank; realrank keeps it as well for the
    // subsection test below.
    if (competitor.zusatz != "0") competitor.rank = competitor.zusatz;
    competitor.realrank = competitor.rank;
  }
  // A missing placing reads as 0 and so counts as unranked.
  const std::int32_t rank = base::ToIntTolerant(competitor.rank);
  // Riding keeps the retirement code beside a placing when Toris records where the starter retired.
  if (rank > 0 && (driving || entry.StoredView("AUSNUM").empty())) competitor.status.clear();
  // A starter without a placing yet is never within the placings.
  competitor.placed = rank > 0 && rank <= doc.placed;
  if (state.TeamCompetition) FillTeamResult(starter);

  const FieldValueView subSection = entry.ValueView("TEILABT");
  if (!subSection.IsNull()) {
    const FieldValueView subPlacing = entry.ValueView("TLPLATZ");
    if (!subPlacing.IsNull() && (competitor.zusatz.empty() || competitor.zusatz == "0"))
      competitor.rank = ToIntText(subPlacing.Text());
    competitor.category = ToIntText(subSection.Text());
    // A starter placed beyond the placings leaves its subsection: with placed 8 and realrank 10,
    // category becomes "1" and rank "10".
    if (doc.placed < base::ToIntTolerant(competitor.realrank)) {
      competitor.category = "1";
      competitor.rank = competitor.realrank;
    }
  }

  // Mark lines come before phase lines; both add to the same StarterLines, which carries the
  // running sum and phase counter between them.
  AddMarkLines(starter);
  AddPhaseLines(starter);
  ++doc.total;
}

std::int32_t YearNow() {
  int year = 0, month = 0, day = 0;
  base::DecodeDate(base::Now(), year, month, day);
  return year;
}

}  // namespace

void ExportStarters(ExportRun& run, const ExportContext& context) {
  ExportState& state = run.state;
  TResultsProvider& doc = *run.document;
  const std::filesystem::path& folder = context.cacheFolder;
  const std::string& vnr = context.currentVnr;
  // A year set beforehand is kept; only 0 takes the clock's year.
  if (state.CurrentYear == 0) state.CurrentYear = YearNow();

  const EntryColumns& columns = state.Driving ? kDriving : kRiding;
  DbfTable entry;
  toris::dbf::DbfOpenOptions options;
  options.translateOem = true;
  // A failure to open the entries table is not caught here and ends the run.
  entry.Open(folder, vnr + columns.table, options);
  Lists lists;
  if (state.Driving) {
    // Read from the entries table before the walk, which starts again with First().
    state.CurrentCarriage = ReadCurrentCarriage(entry, state.CurrentRecord);
    lists.carriages = ReadCarriageList(entry, state.Number, state.Section);
  }
  lists.riders.Read(folder, vnr);
  lists.horses.Read(folder, vnr, state.CurrentYear);

  // Looked up once, since IsExported runs for every row of the event.
  const std::optional<toris::dbf::FieldHandle> prnum = entry.FindField("PRNUM");
  for (entry.First(); !entry.Eof(); entry.Next()) {
    if (IsExported(entry, run, columns, prnum)) AddStarter(run, context, entry, lists);
  }

  // The rankings run only now, when the key lists hold the keys of all starters.
  ApplyEventingRules(run);
  RankResultLines(run);
  EndRankings(run);

  // Closing rules.
  if (doc.Competitors.Count() == 0) {
    if (context.host) context.host->AppendLog(kNoStarters);
    run.noStarters = true;
    return;
  }
  // Asked before prize money is cleared, so the answer cannot bring cleared prize money back.
  if (context.preliminaryQuestion) context.preliminaryQuestion(run, context);
  // A single starter still to come clears the prize money of every competitor.
  if (doc.remains > 0) {
    for (TCompetitor& competitor : doc.Competitors) competitor.premie.clear();
  }
  if (!state.TeamCompetition) {
    for (TCompetitor& competitor : doc.Competitors) {
      if (!IsRetired(competitor.status)) continue;
      // A retired individual starter ranks one behind the highest placing, e.g. 12 gives "13"; the
      // 64-bit sum cannot overflow.
      competitor.rank = base::IntToStr(static_cast<std::int64_t>(state.HighestPlacing) + 1);
      competitor.category = "1";
    }
  }
}

}  // namespace results
