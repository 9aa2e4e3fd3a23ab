// The results for the partner system: a 120-line header with judges and prize money, then one block
// per placed starter in rank order, then the prizes of the first 100 of them.

#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/number_format.h"
#include "base/windows_path.h"
#include "base/xc_core.h"
#include "showsystem/show_files.h"
#include "showsystem/show_text.h"

namespace showsystem {
namespace {

using detail::FirstCommaToPoint;
using detail::kLineEnd;
using detail::ShowFileError;
using results::TCompetitor;
using results::TCompetitorResultItem;
using results::TCompetitorResultItemType;

constexpr int kMoneyMarks = 45;
constexpr int kPrizeLines = 100;
constexpr int kJudgeNameLines = 7;
constexpr int kJudgeIdLines = 5;
constexpr std::string_view kSevenBlanks = "       ";
// A prize beyond this is no prize money but a typing slip; it would also overflow the total.
constexpr double kLargestPrize = 1e12;

void Line(std::string& text, std::string_view line) {
  text += line;
  text += kLineEnd;
}

std::string Quoted(std::string_view value) {
  return "\"" + std::string(value) + "\"";
}

std::string Pair(std::string_view first, std::string_view second) {
  return Quoted(first) + "," + Quoted(second);
}

std::string MoneyMark(int k) {
  return "{money" + base::IntToStr(k) + "}";
}

// Appends the header and gives back the judges' position letters.
std::string AppendHeader(std::string& text, const results::TResultsProvider& model, int maxPoints,
                         base::DateTime now) {
  const std::string code = DisplayCode(model.clabb);
  const std::string name = base::CsvClean(model.name);
  const bool dressage = model.discipline == "D";
  Line(text, Quoted(model.TorisVNR) + ",\"Veranstaltungsname\",\"L\"");
  Line(text, "\"\",\"\",\"\",\"\"");
  Line(text, Pair(code, name) + ",0");
  Line(text, Quoted(base::FormatLongTime(now)) + ",\"1\",\"\"");
  Line(text, dressage ? base::IntToStr(maxPoints) + ",0,0" : "0,0,0");
  for (const char* line : {"0,0,\"\"", "0,0,0", "0,0,\"\"", "0,0,0"}) Line(text, line);
  Line(text, "{rules},{anz}," + base::IntToStr(model.remains));
  Line(text, Quoted(base::CsvClean(model.headers.heading)));
  Line(text, Quoted(base::CsvClean(model.headers.subHeading)));
  Line(text, Quoted(base::CsvClean(model.headers.subHeading2)));
  Line(text, Quoted(base::CsvClean(model.headers.subHeading3)));
  for (int i = 0; i < 6; ++i) Line(text, "\"\"");
  Line(text, Pair(code, name) + ",0");
  for (int i = 0; i < 3; ++i) Line(text, "\"\"");
  Line(text, dressage ? "\"0\"" : "\"1\"");
  for (const char* line : {"\"L\"", "\"S\"", "\"N\"", "\"100\"", "\"{judges}\"", "\"{money}\"", "\"n\"",
                           "\"\"", "\"\",\"\",\"\",\"\",\"\"", "\"\",\"\",\"\",\"\",\"\"", "\"{money}\""}) {
    Line(text, line);
  }
  for (int k = 1; k <= kMoneyMarks; ++k) Line(text, Quoted(MoneyMark(k)));
  Line(text, "\"Im Umlauf\"");
  for (int round = 1; round <= 9; ++round) Line(text, "\"Im " + base::IntToStr(round) + ". Stechen\"");

  std::string judgeLetters;
  const int judges = model.Officials.Count();
  for (int i = 0; i < kJudgeNameLines; ++i) {
    if (i >= judges) {
      Line(text, "\"\"");
      continue;
    }
    const results::TOfficial& judge = model.Officials.Items(i);
    std::string shown = judge.fullName();
    if (!judge.country.empty()) shown += " (" + judge.country + ")";
    Line(text, Quoted(shown));
    judgeLetters = base::Trim(judgeLetters + judge.judgeBy);
  }
  for (int i = 0; i < kJudgeIdLines; ++i) {
    Line(text, Quoted(i < judges ? model.Officials.Items(i).foreignId : std::string()));
  }
  Line(text, Quoted(base::FormatShortDate(now)));
  Line(text, "\"\"");
  Line(text, "\"\"");
  Line(text, "\"00:00\"");
  Line(text, "\"00:00\"");
  for (int i = 0; i < 10; ++i) Line(text, "\"\"");
  const std::string placed = Quoted(base::IntToStr(model.placed));
  Line(text, placed + ",\"1\",\"0\"");
  Line(text, placed + ",\"1\",\"\"");
  return judgeLetters;
}

void AppendRiderAndHorse(std::string& text, const TCompetitor& starter) {
  using base::CsvClean;
  using base::Trim;
  const std::string horse = CsvClean(Trim(starter.horseName));
  const std::string rider = CsvClean(Trim(starter.lastName) + "," + Trim(starter.firstName));
  const std::string breed = CsvClean(starter.breed);
  const std::string empty = Pair("", "");

  Line(text, base::IntToStr(starter.id) + "," + Quoted(horse) + "," + Quoted(rider) + "," +
                 Quoted(CsvClean(Trim(starter.orgName))));
  Line(text, Pair("", starter.combinationNumber));
  Line(text, Pair(rider, starter.regNo));
  Line(text, Pair("", horse));
  Line(text, Pair("", breed));
  Line(text, Pair(starter.riderId, CsvClean(starter.color)));
  Line(text, Pair("", detail::SexLetter(starter.sex)));
  Line(text, Pair("", detail::WithoutQuotes(starter.sire)));
  Line(text, empty);
  Line(text, Pair(CsvClean(starter.orgName), CsvClean(starter.owner)));
  Line(text, Pair(CsvClean(starter.orgId), ""));
  Line(text, Pair("0", ""));
  for (int i = 0; i < 3; ++i) Line(text, empty);
  Line(text, Pair("0", CsvClean(starter.sire_id)));
  Line(text, Pair(starter.riderSex, CsvClean(starter.damSire_id)));
  Line(text, Pair(starter.country, CsvClean(starter.damSire)));
  Line(text, empty);
  Line(text, Pair(starter.riderLicens, horse));
  Line(text, empty);
  Line(text, Pair(starter.country, ""));
  Line(text, empty);
  Line(text, Pair("", breed));
  Line(text, Pair("", CsvClean(starter.horseLicens)));
  Line(text, empty);
  Line(text, Pair("0", starter.bornYear));
  Line(text, "0,\"\",\"\"");
  for (int i = 0; i < 26; ++i) Line(text, empty);
}

struct Outcome {
  int code = 0;
  std::string word;
};

Outcome OutcomeOf(std::string_view status) {
  if (status == "AUF" || status == "RET") return {1, "aufgegeben"};
  if (status == "ELM" || status == "AUS") return {2, "ausgeschieden"};
  if (status == "NIC") return {3, "nicht angetreten"};
  if (status == "DIS") return {4, "disqualifiziert"};
  if (status == "OHW") return {5, "ohne Wertung"};
  return {};
}

// The first result line: mark, code and three value fields (blanks where a value is missing).
std::string FirstResultLine(std::string_view mark, int code, std::string_view first, std::string_view second,
                            std::string_view third) {
  return std::string(mark) + "\"\",\"\"," + Quoted(base::IntToStr(code)) + ",\" \"," + Quoted(first) + "," +
         Quoted(second) + "," + Quoted(third);
}

const TCompetitorResultItem* FirstOfType(const TCompetitor& starter, TCompetitorResultItemType type) {
  for (const TCompetitorResultItem& line : starter.Results) {
    if (line.resultItemType == type) return &line;
  }
  return nullptr;
}

struct PfxRun {
  const results::TResultsProvider& model;
  std::string_view scoringKind;
  std::string text;
  int rules = 1;
  std::int64_t prizeTotal = 0;
};

// The result lines of the discipline: two lines of values, then the note with "Im Umlauf".
void AppendResultLines(PfxRun& run, const TCompetitor& starter) {
  const std::string& discipline = run.model.discipline;
  const bool jumping = discipline == "H" && (run.scoringKind == "WN" || run.scoringKind == "FZ");
  if (discipline != "D" && !jumping) return;

  const Outcome outcome = OutcomeOf(starter.status);
  const std::string zusatz = base::Trim(starter.zusatz);
  const std::string mark = !zusatz.empty() && zusatz != "0" ? "\"Z\"," : "\" \",";
  const std::string note = outcome.code != 0 ? Quoted(outcome.word) + "," : std::string();
  const int lineCount = starter.Results.Count();

  if (discipline == "D") {
    if (lineCount > 4) {
      run.rules = 13;
    } else if (lineCount > 2) {
      run.rules = 12;
    } else if (lineCount > 1) {
      run.rules = 11;
    }
    const TCompetitorResultItem* total = FirstOfType(starter, TCompetitorResultItemType::ritDressageTotal);
    const std::string s = total ? FirstCommaToPoint(total->score) : std::string();
    Line(run.text, FirstResultLine(mark, outcome.code, kSevenBlanks, total ? s : kSevenBlanks, kSevenBlanks));
    Line(run.text, total ? s + ",0,0" : "0,0,0");
    std::string marks;
    for (const TCompetitorResultItem& line : starter.Results) {
      if (line.resultItemType != TCompetitorResultItemType::ritDressage) continue;
      if (!marks.empty()) marks += "/";
      marks += FirstCommaToPoint(line.score);
    }
    const std::string judgesNote = "\"" + (total ? s + " points " : std::string(8, ' ')) + marks + "\",";
    Line(run.text, (outcome.code != 0 ? note : judgesNote) + "\"Im Umlauf\"");
    return;
  }

  const TCompetitorResultItem* first = starter.Results.Count() > 0 ? &starter.Results.Items(0) : nullptr;
  const bool faultsAndTime = run.scoringKind == "FZ";
  run.rules = faultsAndTime ? 1 : 11;
  if (!first) {
    Line(run.text, FirstResultLine(mark, outcome.code, kSevenBlanks, kSevenBlanks, kSevenBlanks));
    Line(run.text, "0,0,0");
  } else {
    const std::string f = FirstCommaToPoint(first->faults);
    if (!faultsAndTime) {
      Line(run.text, FirstResultLine(mark, outcome.code, kSevenBlanks, f, kSevenBlanks));
      Line(run.text, f + ",0,0");
    } else {
      const std::string t = FirstCommaToPoint(first->time());
      Line(run.text, FirstResultLine(mark, outcome.code, f, kSevenBlanks, t));
      double faults = 0;
      if (!base::TryStrToFloat(first->faults, faults)) {
        throw ShowFileError("Die Fehlerpunkte \"" + first->faults + "\" sind keine Zahl.");
      }
      std::int32_t phase = 0;
      if (!base::TryStrToInt(first->phase, phase)) {
        throw ShowFileError("Die Phase \"" + first->phase + "\" ist keine Zahl.");
      }
      Line(run.text,
           FirstCommaToPoint(base::FloatToStr(faults)) + "," + t + "," + base::IntToStr(phase - 1LL));
    }
  }
  const std::string lineNote =
      first ? Quoted(FirstCommaToPoint(first->text)) + "," : "\"" + std::string(8, ' ') + "\",";
  Line(run.text, (outcome.code != 0 ? note : lineNote) + "\"Im Umlauf\"");
}

// One placed starter; `prize` receives what the prize lines show for it.
void AppendStarter(PfxRun& run, const TCompetitor& starter, int position, std::string& prize) {
  AppendRiderAndHorse(run.text, starter);
  AppendResultLines(run, starter);

  const std::string premie = base::Trim(starter.premie);
  if (!premie.empty()) {
    std::string asNumber = premie;
    const std::size_t point = asNumber.find('.');
    if (point != std::string::npos) asNumber[point] = ',';
    double value = 0;
    if (!base::TryStrToFloat(asNumber, value) || !(std::fabs(value) <= kLargestPrize)) {
      throw ShowFileError("Das Preisgeld \"" + premie + "\" ist keine Zahl.");
    }
    run.prizeTotal += static_cast<std::int64_t>(std::ceil(value));
  }
  // Only the header holds numbered money marks, for the first 45 placed starters.
  if (position <= kMoneyMarks) detail::ReplaceFirst(run.text, MoneyMark(position), premie);
  const std::string category = base::Trim(starter.category);
  prize = premie.empty() ? "0" : premie;
  Line(run.text, starter.rank + "," + (category.empty() ? "1" : category) + "," + prize + "," + prize);
  Line(run.text, "0,\"\",\"\"");
}

}  // namespace

WriteResult WritePfxFile(const results::TResultsProvider& model, int maxPoints, std::string_view scoringKind,
                         std::string_view staFolder, base::Host& host, base::DateTime now) {
  WriteResult result;
  try {
    const std::string fileCode = detail::CheckedFileCode(model);
    PfxRun run{model, scoringKind, {}, 1, 0};
    const std::string judgeLetters = AppendHeader(run.text, model, maxPoints, now);

    // Ranks 1..N in that order; a starter without one of these ranks is not in the results.
    const int count = model.Competitors.Count();
    std::unordered_map<std::string, std::vector<int>> byRank;
    for (int i = 0; i < count; ++i) byRank[model.Competitors.Items(i).rank].push_back(i);
    std::vector<std::string> prizes;
    for (int k = 1; k <= count; ++k) {
      const auto found = byRank.find(base::IntToStr(k));
      if (found == byRank.end()) continue;
      for (int index : found->second) {
        prizes.emplace_back("0");
        const int position = static_cast<int>(prizes.size());
        try {
          AppendStarter(run, model.Competitors.Items(index), position, prizes.back());
        } catch (const ShowFileError& e) {
          host.ShowMessage("PFX-Export: Fehler bei Starter " + base::IntToStr(position) + ": " + e.what());
        }
      }
    }
    for (int i = 0; i < kPrizeLines; ++i) {
      Line(run.text, i < static_cast<int>(prizes.size()) ? prizes[i] : "0");
    }

    const std::string total = base::IntToStr(run.prizeTotal);
    detail::ReplaceAll(run.text, "{anz}", base::IntToStr(static_cast<std::int64_t>(prizes.size())));
    detail::ReplaceAll(run.text, "{money}", total);
    detail::ReplaceAll(run.text, "{rules}", base::IntToStr(run.rules));
    detail::ReplaceAll(run.text, "{judges}", judgeLetters);
    base::AnsiToOemInPlace(run.text);
    for (int k = 1; k <= kMoneyMarks; ++k) detail::ReplaceAll(run.text, MoneyMark(k), total);
    run.text += kLineEnd;

    const auto temp = base::JoinPath(staFolder, "_temp_.ptX");
    detail::WriteWholeFile(temp, run.text);
    detail::ReplaceWithTemp(temp, base::JoinPath(staFolder, fileCode + ".pfx"));
    host.AppendLog("PFX-Export: <FONT COLOR=\"#0000ff\"><B>" + fileCode +
                   ".PFX</B></FONT> ... <FONT COLOR=\"#009900\"><B>OK!</B></FONT>");
    result.ok = true;
  } catch (const std::exception& e) {
    result.error = e.what();
  }
  return result;
}

}  // namespace showsystem
