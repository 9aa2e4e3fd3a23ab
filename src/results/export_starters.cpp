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
using toris::dbf::FieldValue;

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

std::string ToIntText(std::string_view text) {
  return base::IntToStr(base::ToIntTolerant(base::Trim(text)));
}

bool IsRetired(const std::string& status) {
  return status == "RET" || status == "ELM" || status == "NIC" || status == "DIS" || status == "AUS" ||
         status == "OHW";
}

std::string StatusOf(const std::string& reason) {
  static const char* const kCodes[] = {"ELM", "RET", "NIC", "DIS", "AUS", "OHW"};
  if (reason.size() == 1 && reason[0] >= '1' && reason[0] <= '6') return kCodes[reason[0] - '1'];
  return {};
}

std::string HorseSex(const std::string& sex) {
  if (sex == "S") return "sto";
  if (sex == "W") return "val";
  return "h";
}

// Prize money in the shortest general form; empty when it is not a number.
std::string PrizeMoney(const std::string& stored) {
  std::string text = base::Trim(stored);
  if (text.empty()) return text;
  for (char& c : text)
    if (c == '.') c = ',';
  double value = 0;
  if (!base::TryStrToFloat(text, value, ',')) return {};
  return base::FormatFloatGeneral(value);
}

// The seven tests that make an entry row a starter of this export.
// `prnum` is the PRNUM column when the table has one, looked up once: every row of the event passes here.
bool IsExported(const DbfTable& entry, const ExportRun& run, const EntryColumns& columns,
                const std::optional<toris::dbf::FieldHandle>& prnum) {
  const ExportState& state = run.state;
  if (entry.IsDeleted()) return false;
  const FieldValue competition = prnum ? entry.Value(*prnum) : entry.Value("PRNUM");
  if (competition.IsNull() || base::Trim(competition.Text()) != state.Number) return false;
  if (!PassesSectionTest(entry, state.Section)) return false;
  const FieldValue key = entry.Value(columns.key);
  if (key.IsNull() || !base::IsInteger(key.Text()) || key.Text() == "0000") return false;
  if (entry.Value("SBEREIT").Text() == "-") return false;
  if (entry.Value(columns.horseName).IsNull()) return false;
  // An entry needs its own section: in section "1" one without ABTEILUNG does not count.
  if (!state.Section.empty() && base::Trim(entry.Value("ABTEILUNG").Text()) != state.Section) return false;
  if (run.final && base::Trim(entry.StoredText("PLATZ")).empty() &&
      base::Trim(entry.StoredText("AUSGRUND")).empty())
    return false;
  return true;
}

// "Last,First" -> first name, last name; the parts keep their blanks.
void FillName(TCompetitor& competitor, const std::string& name) {
  const std::size_t comma = name.find(',');
  if (comma == std::string::npos) {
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
  if (!rider->birthDate.empty()) competitor.cHash = Md5Hex(rider->birthDate);
  if (!rider->nation.empty()) competitor.country = rider->nation;
}

void FillRidingHorse(TCompetitor& competitor, const DbfTable& entry, const HorseList& horses) {
  const std::int32_t head = base::ToIntTolerant(entry.Value("KOPFNR").Text());
  competitor.combinationNumber = base::IntToStr(head);
  // Toris marks an apostrophe with 0x19.
  // The field value is a temporary: keep its text alive for the whole loop.
  const std::string storedName = entry.Value("PFNAM").Text();
  for (char c : storedName) {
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
  const std::string carriage = entry.Value("GESPANN").Text();
  competitor.combinationNumber = base::IntToStr(base::ToIntTolerant(carriage));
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
  TCompetitor& competitor = doc.Competitors.Add();
  StarterLines starter{context, run, entry, competitor};

  competitor.id = static_cast<std::int32_t>(entry.RecNo());
  if (driving) {
    if (!state.CurrentCarriage.empty() && state.CurrentCarriage == entry.StoredText("GESPANN"))
      competitor.active = "1";
  } else if (!state.CurrentRecord.empty() &&
             static_cast<std::int64_t>(entry.RecNo()) == base::ToIntTolerant(state.CurrentRecord)) {
    competitor.active = "1";
  }
  competitor.riderId = entry.StoredText("RPNR");
  FillName(competitor, entry.Value("NAME").Text());
  if (driving) {
    competitor.startTime = entry.StoredText("STARTZEIT");
  } else if (doc.discipline == "D" || doc.discipline == "K" || doc.discipline == "F" ||
             state.ScoringKind == "WN") {
    competitor.startTime = entry.StoredText("STARTDS");
  }
  if (competitor.startTime == "  :  :  ") competitor.startTime.clear();
  if (!entry.Value("TEAM").IsNull()) competitor.country = base::Trim(entry.StoredText("TEAM"));
  if (!entry.Value("VNAME").IsNull()) competitor.orgName = base::Trim(entry.StoredText("VNAME"));
  if (!entry.Value("VSCHL").IsNull()) competitor.orgId = entry.StoredText("VSCHL");
  if (!entry.Value("STEXT").IsNull()) competitor.TextBefore = base::Trim(entry.StoredText("STEXT"));
  if (state.TeamCompetition) FillTeamData(starter);
  competitor.premie = PrizeMoney(entry.StoredText("GEWINN"));
  FillRider(competitor, lists.riders);
  if (driving)
    FillCarriageHorses(competitor, entry, lists);
  else
    FillRidingHorse(competitor, entry, lists.horses);
  competitor.startingNumber = ToIntText(entry.StoredText("STARTNUM"));
  competitor.startingOrder = competitor.startingNumber;
  const FieldValue reason = entry.Value("AUSGRUND");
  if (!reason.IsNull() && reason.Text() != "0") competitor.status = StatusOf(reason.Text());

  const FieldValue placing = entry.Value("PLATZ");
  if (!placing.IsNull())
    state.HighestPlacing =
        std::max(state.HighestPlacing, base::ToIntTolerant(entry.TrimmedStoredText("PLATZ")));
  const std::string placingText = base::Trim(entry.StoredText("PLATZ"));
  const bool isPlaced = !placingText.empty() && placingText != "0";
  if (!isPlaced && !state.TeamCompetition) {
    if (!run.final && base::ToIntTolerant(reason.Text()) == 0) ++doc.remains;
    ++doc.total;
    return;
  }
  if (state.TeamCompetition && !isPlaced) ++doc.remains;

  competitor.placed = false;
  if (!placing.IsNull()) {
    competitor.rank = ToIntText(placing.Text());
    competitor.zusatz = ToIntText(entry.StoredText("ZUSATZPL"));
    if (competitor.zusatz != "0") competitor.rank = competitor.zusatz;
    competitor.realrank = competitor.rank;
  }
  const std::int32_t rank = base::ToIntTolerant(competitor.rank);
  // Riding keeps the retirement code beside a placing when Toris records where the starter retired.
  if (rank > 0 && (driving || entry.StoredText("AUSNUM").empty())) competitor.status.clear();
  // A starter without a placing yet is never within the placings.
  competitor.placed = rank > 0 && rank <= doc.placed;
  if (state.TeamCompetition) FillTeamResult(starter);

  const FieldValue subSection = entry.Value("TEILABT");
  if (!subSection.IsNull()) {
    const FieldValue subPlacing = entry.Value("TLPLATZ");
    if (!subPlacing.IsNull() && (competitor.zusatz.empty() || competitor.zusatz == "0"))
      competitor.rank = ToIntText(subPlacing.Text());
    competitor.category = ToIntText(subSection.Text());
    if (doc.placed < base::ToIntTolerant(competitor.realrank)) {
      competitor.category = "1";
      competitor.rank = competitor.realrank;
    }
  }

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
  if (state.CurrentYear == 0) state.CurrentYear = YearNow();

  const EntryColumns& columns = state.Driving ? kDriving : kRiding;
  DbfTable entry;
  toris::dbf::DbfOpenOptions options;
  options.translateOem = true;
  entry.Open(folder, vnr + columns.table, options);
  Lists lists;
  if (state.Driving) {
    state.CurrentCarriage = ReadCurrentCarriage(entry, state.CurrentRecord);
    lists.carriages = ReadCarriageList(entry, state.Number, state.Section);
  }
  lists.riders.Read(folder, vnr);
  lists.horses.Read(folder, vnr, state.CurrentYear);

  const std::optional<toris::dbf::FieldHandle> prnum = entry.FindField("PRNUM");
  for (entry.First(); !entry.Eof(); entry.Next()) {
    if (IsExported(entry, run, columns, prnum)) AddStarter(run, context, entry, lists);
  }

  ApplyEventingRules(run);
  RankResultLines(run);
  EndRankings(run);

  // Closing rules.
  if (doc.Competitors.Count() == 0) {
    if (context.host) context.host->AppendLog(kNoStarters);
    run.noStarters = true;
    return;
  }
  if (context.preliminaryQuestion) context.preliminaryQuestion(run, context);
  if (doc.remains > 0) {
    for (TCompetitor& competitor : doc.Competitors) competitor.premie.clear();
  }
  if (!state.TeamCompetition) {
    for (TCompetitor& competitor : doc.Competitors) {
      if (!IsRetired(competitor.status)) continue;
      competitor.rank = base::IntToStr(static_cast<std::int64_t>(state.HighestPlacing) + 1);
      competitor.category = "1";
    }
  }
}

}  // namespace results
