#include "results/mark_lines.h"

#include <algorithm>
#include <functional>
#include <system_error>

#include "base/number_format.h"
#include "base/xc_core.h"

namespace results {
namespace {

using toris::dbf::DbfTable;
using toris::dbf::FieldHandle;
using toris::dbf::FieldValue;
using toris::dbf::FieldValueView;
using Type = TCompetitorResultItemType;

struct JudgeField {
  const char* name;
  char letter;
};
constexpr JudgeField kJudgeFields[5] = {
    {"DRE_E", 'E'}, {"DRE_H", 'H'}, {"DRE_C", 'C'}, {"DRE_M", 'M'}, {"DRE_B", 'B'}};
constexpr int kE = 0, kC = 2, kB = 4;

// Position letter k (1..5; 0: none) of each judge field, which is also the key list it ranks in, by
// JudgeCount 1..5.
constexpr int kMarkPosition[5][5] = {
    {1, 1, 1, 1, 1},  // DRE_E
    {1, 1, 1, 1, 2},  // DRE_H
    {1, 2, 2, 2, 3},  // DRE_C
    {0, 0, 3, 3, 4},  // DRE_M
    {1, 2, 3, 4, 5},  // DRE_B, riding
};
constexpr int kDrivingBPosition[5] = {1, 1, 3, 4, 5};
// The same for a freestyle, by JudgeCount 2..5.
constexpr int kFreestylePosition[5][4] = {
    {0, 0, 0, 1},  // DRE_E
    {1, 1, 1, 2},  // DRE_H
    {2, 2, 2, 3},  // DRE_C
    {0, 3, 3, 4},  // DRE_M
    {0, 0, 4, 5},  // DRE_B
};
// A freestyle keeps each judge's technical and artistic percentage in the round columns.
constexpr const char* kTechnicalColumn[5] = {"ZEIT5", "ZEIT1", "ZEIT2", "ZEIT3", "ZEIT4"};
constexpr const char* kArtisticColumn[5] = {"ZEITFEHL5", "ZEITFEHL1", "ZEITFEHL2", "ZEITFEHL3", "ZEITFEHL4"};

int MarkPosition(int field, std::int32_t judgeCount, bool driving) {
  if (judgeCount < 1 || judgeCount > 5) return 0;
  if (field == kB && driving) return kDrivingBPosition[judgeCount - 1];
  return kMarkPosition[field][judgeCount - 1];
}

int FreestylePosition(int field, std::int32_t judgeCount) {
  if (judgeCount < 2 || judgeCount > 5) return 0;
  return kFreestylePosition[field][judgeCount - 2];
}

// As base::Trim, without a copy: blanks and control characters go from both ends.
std::string_view TrimView(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// A note as Toris writes it, "-7.5" or "8": sign, digits and at most one point between digits, at
// most 15 digits. Reads it as the general parse does (mantissa and power of ten are exact, so the one
// division rounds correctly) without its cost: a big competition has tens of thousands of notes.
// False for any other text.
bool ParsePlainDecimal(std::string_view text, double& value) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  std::uint64_t mantissa = 0;
  int digits = 0;
  int decimals = -1;  // -1: no point yet
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      if (decimals >= 0 || digits == 0) return false;
      decimals = 0;
      continue;
    }
    if (c < '0' || c > '9') return false;
    if (++digits > 15) return false;
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
    if (decimals >= 0) ++decimals;
  }
  if (digits == 0 || decimals == 0) return false;
  const double magnitude = static_cast<double>(mantissa) / kPowersOfTen[decimals < 0 ? 0 : decimals];
  value = negative ? -magnitude : magnitude;
  return true;
}

enum class Sign { NotPlain, Zero, Positive, Negative };

// The sign of a note of the form ParsePlainDecimal reads, without reading its value.
Sign PlainDecimalSign(std::string_view text) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  int digits = 0;
  int decimals = -1;  // -1: no point yet
  bool nonZero = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      if (decimals >= 0 || digits == 0) return Sign::NotPlain;
      decimals = 0;
      continue;
    }
    if (c < '0' || c > '9') return Sign::NotPlain;
    if (++digits > 15) return Sign::NotPlain;
    nonZero = nonZero || c != '0';
    if (decimals >= 0) ++decimals;
  }
  if (digits == 0 || decimals == 0) return Sign::NotPlain;
  if (!nonZero) return Sign::Zero;
  return negative ? Sign::Negative : Sign::Positive;
}

std::string Trimmed(const FieldValueView& value) {
  return std::string(TrimView(value.Text()));
}

// A judge's field holds a mark when it is filled and not zero; "DSG" in DRE_B is no mark either.
bool MarkGiven(const FieldValueView& value, bool isB) {
  if (value.IsNull()) return false;
  if (value.IsNumber()) return value.AsDouble() != 0;
  const std::string_view text = TrimView(value.Text());
  return text != "0" && text != "0.0" && !(isB && text == "DSG");
}

// Toris stores marks with three decimals; whole marks are shown without them.
std::string WithoutFirst000(std::string text) {
  const std::size_t at = text.find(".000");
  if (at != std::string::npos) text.erase(at, 4);
  return text;
}

std::string KeyOf(const std::string& number) {
  return SortKey(base::ToFloatTolerant(number));
}

void PushKey(ExportState& state, int list, std::string key) {
  if (list >= 1 && list <= 5) state.KeyLists[static_cast<std::size_t>(list - 1)].push_back(std::move(key));
}

// Section test of the result tables: with a section, ABTEILUNG must hold it; an empty ABTEILUNG
// belongs to section "1".
bool SectionPasses(const FieldValueView& abteilung, const std::string& section) {
  if (section.empty()) return true;
  if (abteilung.IsNull()) return section == "1";
  return abteilung.Text() == section;
}

// ERGSPEZ, the dressage penalty, becomes the line's penalty points; list 0 keeps its key out of the
// key lists.
void TakeDressagePenalty(StarterLines& starter, TCompetitorResultItem& line, int list) {
  const FieldValueView ergspez = starter.entry.ValueView("ERGSPEZ");
  if (ergspez.IsNull()) return;
  const std::string penalty = Trimmed(ergspez);
  if (penalty.empty()) return;
  line.penaltyPoints = penalty;
  PushKey(starter.run.state, list, KeyOf(penalty));
  starter.run.state.PhaseReached = std::max(starter.run.state.PhaseReached, 1);
}

void AddStyleScoreLine(StarterLines& starter, const std::string& phase) {
  const bool driving = starter.run.state.Driving;
  TCompetitorResultItem& line = starter.competitor.Results.Add();
  line.resultItemType = Type::ritShowJumping;
  line.phase = phase;
  const FieldValueView mark = starter.entry.ValueView(driving ? "DRE_B" : "DRE_H");
  if (!mark.IsNull()) {
    line.faults = Trimmed(mark);
    starter.competitor.status.clear();
  } else if (!driving) {
    line.faults = "-";
  }
  const FieldValueView deduction = starter.entry.ValueView("FEHLER5");
  if (!deduction.IsNull()) line.deduction = Trimmed(deduction);
  if (!line.deduction.empty()) {
    const double finalMark = base::ToFloatTolerant(line.faults) - base::ToFloatTolerant(line.deduction);
    line.text = "Endnote " + base::FormatFloatFixed(finalMark, 1) + " (" + line.faults + ")";
  } else {
    line.text = "Wertnote " + line.faults;
  }
  TakeDressagePenalty(starter, line, 2);
}

// The dressage phase of eventing judged by one judge: the mark and its total.
void AddSingleScoreLines(StarterLines& starter) {
  TCompetitorResultItem& mark = starter.competitor.Results.Add();
  mark.resultItemType = Type::ritDressage;
  mark.judgeBy = starter.run.state.Driving ? "V" : "H";
  mark.score = WithoutFirst000(Trimmed(starter.entry.ValueView("DRE_H")));
  starter.runningSum += base::ToFloatTolerant(mark.score);
  TCompetitorResultItem& total = starter.competitor.Results.Add();
  total.resultItemType = Type::ritDressageTotal;
  total.score = base::FloatToStr(starter.runningSum);
  // The dressage total of eventing ranks in key list 1, the cross-country in list 2: its key goes
  // where its rank is looked up.
  TakeDressagePenalty(starter, total, 1);
}

bool FileInFolder(const std::filesystem::path& folder, const std::string& fileName) {
  std::error_code error;
  if (std::filesystem::exists(folder / fileName, error)) return true;
  const std::string wanted = base::Trim(fileName);
  auto upper = [](std::string text) {
    for (char& c : text)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
  };
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (upper(it->path().filename().string()) == upper(wanted)) return true;
  return false;
}

// The run's sheets table, opened at its first use. A missing table gives no sheets; an unreadable
// one too, with a red line in the log, so that the marks themselves are still exported.
JudgeSheetTable* SheetsFor(StarterLines& starter, bool driving) {
  ExportRun& run = starter.run;
  if (!run.judgeSheets) run.judgeSheets = std::make_shared<JudgeSheets>();
  JudgeSheets& sheets = *run.judgeSheets;
  bool& tried = driving ? sheets.drivingTried : sheets.ridingTried;
  std::unique_ptr<JudgeSheetTable>& table = driving ? sheets.driving : sheets.riding;
  if (tried) return table.get();
  tried = true;
  const std::string fileName = starter.context.currentVnr + (driving ? "FOFA.DBF" : "FO.DBF");
  try {
    table = std::make_unique<JudgeSheetTable>(starter.context.cacheFolder, fileName, driving);
  } catch (const toris::dbf::DbfError& error) {
    if (starter.context.host && FileInFolder(starter.context.cacheFolder, fileName)) {
      starter.context.host->AppendLog("<FONT COLOR=\"#ff0000\">Richterbogen " + fileName +
                                      " nicht lesbar, Einzelnoten fehlen: " + error.what() + "</FONT>");
    }
  }
  return table.get();
}

void FillSheet(TCompetitorResultItem& line, JudgeSheetTable* sheets, const ExportState& state,
               const std::string& key, char letter) {
  if (!sheets) return;
  line.scoresheet = GetDressageScores(*sheets, state.Number, key, std::string(1, letter), state.Section);
  if (line.scoresheet.empty()) return;
  const FieldValueView deduction = sheets->Deduction();
  // 0 - x, not -x: a deduction of 0 reads "0", never "-0".
  if (!deduction.IsNull()) line.deduction = base::FloatToStr(0.0 - base::ToFloatTolerant(deduction.Text()));
}

void AddJudgesMarks(StarterLines& starter) {
  TResultsProvider& doc = *starter.run.document;
  ExportState& state = starter.run.state;
  const bool driving = state.Driving;
  JudgeSheetTable* sheets = SheetsFor(starter, driving);
  if (doc.discipline != "F" && doc.discipline != "G") doc.discipline = "D";
  const bool combined = doc.discipline == "G";
  const bool eventing = doc.discipline == "F";
  const std::string key(starter.entry.ValueView(driving ? "GESPANN" : "KOPFNR").Text());
  for (int field = 0; field < 5; ++field) {
    const FieldValueView mark = starter.entry.ValueView(kJudgeFields[field].name);
    if (!MarkGiven(mark, field == kB)) {
      // Combined driving always has a cones line, also before the cones are driven.
      if (combined && field == kE) {
        TCompetitorResultItem& cones = starter.competitor.Results.Add();
        cones.resultItemType = Type::ritShowJumping;
        cones.penaltyPoints = "0";
        PushKey(state, 3, SortKey(0));
      }
      continue;
    }
    TCompetitorResultItem& line = starter.competitor.Results.Add();
    line.resultItemType = Type::ritDressage;
    starter.competitor.status.clear();
    const int position = MarkPosition(field, state.JudgeCount, driving);
    if (position > 0) line.judgeBy = state.PositionLetters[static_cast<std::size_t>(position - 1)];
    FillSheet(line, sheets, state, key, kJudgeFields[field].letter);
    line.score = WithoutFirst000(Trimmed(mark));
    starter.runningSum += base::ToFloatTolerant(line.score);
    std::string lineKey;
    if (state.MaxPoints != 0) {
      line.procent = base::FormatFloatFixed(base::ToFloatTolerant(line.score) * 100 / state.MaxPoints, 3);
      lineKey = KeyOf(line.procent);
    } else {
      lineKey = KeyOf(line.score);
    }
    if (!combined && !eventing) PushKey(state, position, std::move(lineKey));
    if (combined && (field == kE || field == kC || field == kB)) {
      // Combined driving carries its phases in these judges' columns: cones, marathon, dressage.
      line.judgeBy.clear();
      line.penaltyPoints = base::Trim(line.score);
      if (field == kE && line.score.empty()) line.penaltyPoints = "0";
      PushKey(state, field == kE ? 3 : field == kC ? 2 : 1, KeyOf(line.score));
      line.score.clear();
      line.resultItemType = field == kE   ? Type::ritShowJumping
                            : field == kC ? Type::ritCrossCountry
                                          : Type::ritDressageTotal;
    }
  }
  TCompetitorResultItem& total = starter.competitor.Results.Add();
  total.resultItemType = Type::ritDressageTotal;
  total.score = base::FloatToStr(starter.runningSum);
  // Without a judge count there is no share per judge to compare with.
  if (state.MaxPoints != 0 && state.JudgeCount > 0) {
    total.procent = base::FormatFloatFixed(
        starter.runningSum * 100 / (static_cast<double>(state.MaxPoints) * state.JudgeCount), 3);
  }
  if (combined) {
    total.resultItemType = Type::ritEventingTotal;
    total.penaltyPoints = total.score;
  } else {
    TakeDressagePenalty(starter, total, eventing ? 1 : 0);
  }
}

void AddFreestyle(StarterLines& starter) {
  TResultsProvider& doc = *starter.run.document;
  ExportState& state = starter.run.state;
  const DbfTable& entry = starter.entry;
  // The freestyle sheets are always in FO, keyed by the head number.
  JudgeSheetTable* sheets = SheetsFor(starter, false);
  doc.status = "I";
  double percentSum = 0;
  const std::string key =
      entry.HasField("KOPFNR") ? std::string(entry.ValueView("KOPFNR").Text()) : std::string();
  for (int field = 0; field < 5; ++field) {
    const FieldValueView mark = entry.ValueView(kJudgeFields[field].name);
    if (mark.IsNull()) continue;
    TCompetitorResultItem& line = starter.competitor.Results.Add();
    line.resultItemType = Type::ritDressage;
    starter.competitor.status.clear();
    const int position = FreestylePosition(field, state.JudgeCount);
    if (position > 0) line.judgeBy = state.PositionLetters[static_cast<std::size_t>(position - 1)];
    FillSheet(line, key.empty() ? nullptr : sheets, state, key, kJudgeFields[field].letter);
    const FieldValueView technical = entry.ValueView(kTechnicalColumn[field]);
    if (!technical.IsNull()) line.technicalProc = Trimmed(technical);
    const FieldValueView artistic = entry.ValueView(kArtisticColumn[field]);
    if (!artistic.IsNull()) line.artisticProc = Trimmed(artistic);
    line.procent = Trimmed(mark);
    if (state.MaxPoints != 0)
      line.score = base::FormatFloatFixed(base::ToFloatTolerant(line.procent) * state.MaxPoints / 100, 1);
    percentSum += base::ToFloatTolerant(line.procent);
    starter.runningSum += base::ToFloatTolerant(line.score);
    if (doc.discipline != "F" && doc.discipline != "G") PushKey(state, position, KeyOf(line.procent));
  }
  TCompetitorResultItem& total = starter.competitor.Results.Add();
  total.resultItemType = Type::ritDressageTotal;
  total.procent = base::FormatFloatFixed(percentSum / state.JudgeCount, 3);
  total.score = base::FormatFloatFixed(starter.runningSum, 1);
}

// 0-based position of the first occurrence of `key` in a sorted list; -1 when it is not there.
int PositionIn(const std::vector<std::string>& list, const std::string& key, bool descending) {
  auto it = descending ? std::lower_bound(list.begin(), list.end(), key, std::greater<>())
                       : std::lower_bound(list.begin(), list.end(), key);
  if (it == list.end() || *it != key) return -1;
  return static_cast<int>(it - list.begin());
}

}  // namespace

std::string SortKey(double value) {
  return base::FormatFixed(8, 2, value);
}

JudgeSheetTable::JudgeSheetTable(const std::filesystem::path& folder, const std::string& fileName,
                                 bool driving)
    : judgeColumn_(driving ? "RICHTER" : "RIBEI"), keyColumn_(driving ? "GESPANN" : "KOPFNR") {
  toris::dbf::DbfOpenOptions options;
  options.translateOem = true;
  table_.Open(folder, fileName, options);
  // The columns every look-up needs are checked here, so that a table without them counts as
  // unreadable as a whole rather than failing starter by starter.
  table_.Field("PRNUM");
  table_.Field("ABTEILUNG");
  table_.Field(judgeColumn_);
  table_.Field(keyColumn_);
  for (int n = 1; n <= 48; ++n) {
    NoteColumn note;
    if (const std::optional<FieldHandle> field = table_.FindField("NOTE" + std::to_string(n))) {
      const toris::dbf::FieldDef& def = table_.Def(*field);
      note = {*field, def.type == 'N' || def.type == 'F', def.offset, def.length};
    }
    notes_.push_back(note);
  }
  deduction_ = table_.FindField("NOTE49");
}

void JudgeSheetTable::BuildIndex(const std::string& number, const std::string& section) {
  rows_.clear();
  rows_.reserve(1024);  // a competition: some hundred starters, each seen by several judges
  const FieldHandle prnum = table_.Field("PRNUM");
  const FieldHandle abteilung = table_.Field("ABTEILUNG");
  const FieldHandle judge = table_.Field(judgeColumn_);
  const FieldHandle key = table_.Field(keyColumn_);
  for (table_.First(); !table_.Eof(); table_.Next()) {
    if (table_.IsDeleted()) continue;
    if (!SectionPasses(table_.ValueView(abteilung), section)) continue;
    const FieldValueView prnumValue = table_.ValueView(prnum);
    if (prnumValue.IsNull() || prnumValue.Text() != number) continue;
    const FieldValueView judgeValue = table_.ValueView(judge);
    const FieldValueView keyValue = table_.ValueView(key);
    if (judgeValue.IsNull() || keyValue.IsNull()) continue;
    std::string rowKey;
    rowKey.reserve(judgeValue.Text().size() + 1 + keyValue.Text().size());
    rowKey.append(judgeValue.Text()).append(1, '\n').append(keyValue.Text());
    // The first row of a judge and starter counts; later ones are left alone.
    rows_.emplace(std::move(rowKey), table_.RecNo());
  }
  indexed_ = true;
  indexNumber_ = number;
  indexSection_ = section;
}

bool JudgeSheetTable::Locate(const std::string& number, const std::string& section, const std::string& letter,
                             const std::string& key) {
  if (!indexed_ || number != indexNumber_ || section != indexSection_) BuildIndex(number, section);
  const auto it = rows_.find(letter + '\n' + key);
  if (it == rows_.end()) return false;
  table_.GoTo(it->second);
  return true;
}

std::string JudgeSheetTable::Notes(bool& sumIsZero) const {
  std::string text;
  text.reserve(notes_.size() * 5);
  // Plain notes of zero or more (all Toris writes) add up to 0 exactly when none is above 0; only a
  // negative or unusual note needs the sum itself.
  bool anyAboveZero = false;
  bool sumNeeded = false;
  const toris::dbf::RecordBytes record = table_.CurrentRecord();
  for (std::size_t n = 0; n < notes_.size(); ++n) {
    if (n > 0) text += ';';
    const NoteColumn& note = notes_[n];
    if (!note.handle.IsValid()) {
      text += '0';
      continue;
    }
    if (!note.numeric) {
      if (table_.ValueView(note.handle).IsNull()) {
        text += '0';
        continue;
      }
      text += TrimView(table_.StoredView(note.handle));
      sumNeeded = true;
      continue;
    }
    // A numeric note is read straight from the record: a sheet has 48 of them, and a big competition
    // thousands of sheets. It is null exactly when it is blank.
    const std::string_view stored(reinterpret_cast<const char*>(record.data()) + note.offset, note.length);
    if (stored.find_first_not_of(' ') == std::string_view::npos) {
      text += '0';
      continue;
    }
    const std::string_view value = TrimView(stored);
    switch (PlainDecimalSign(value)) {
      case Sign::Zero:
        break;
      case Sign::Positive:
        anyAboveZero = true;
        break;
      case Sign::Negative:
      case Sign::NotPlain:
        sumNeeded = true;
        break;
    }
    text += value;
  }
  sumIsZero = sumNeeded ? SumOfNotes() == 0 : !anyAboveZero;
  return text;
}

double JudgeSheetTable::SumOfNotes() const {
  double sum = 0;
  const toris::dbf::RecordBytes record = table_.CurrentRecord();
  for (const NoteColumn& note : notes_) {
    if (!note.handle.IsValid()) continue;
    if (!note.numeric) {
      if (!table_.ValueView(note.handle).IsNull())
        sum += base::ToFloatTolerant(table_.StoredView(note.handle));
      continue;
    }
    const std::string_view stored(reinterpret_cast<const char*>(record.data()) + note.offset, note.length);
    if (stored.find_first_not_of(' ') == std::string_view::npos) continue;
    const std::string_view value = TrimView(stored);
    double number = 0;
    if (!ParsePlainDecimal(value, number)) {
      const std::optional<double> parsed = toris::dbf::ParseNumericText(value);
      number = parsed ? *parsed : base::ToFloatTolerant(value);
    }
    sum += number;
  }
  return sum;
}

FieldValueView JudgeSheetTable::Deduction() const {
  if (!deduction_) return {};
  return table_.ValueView(*deduction_);
}

std::string GetDressageScores(JudgeSheetTable& sheets, const std::string& number, const std::string& key,
                              const std::string& letter, const std::string& section) {
  if (!sheets.Locate(number, section, letter, key)) return {};
  bool sumIsZero = false;
  std::string text = sheets.Notes(sumIsZero);
  while (text.size() >= 2 && text.ends_with(";0")) text.resize(text.size() - 2);
  if (text == "0" || sumIsZero) return {};
  return text;
}

void AddMarkLines(StarterLines& starter) {
  TResultsProvider& doc = *starter.run.document;
  const ExportState& state = starter.run.state;
  const std::string& prart = state.Prart;
  const bool driving = state.Driving;

  if (((!driving && prart == "DS") || (state.SpecialStyle && prart == "SP") || (driving && prart == "FDS")) &&
      doc.discipline != "F") {
    ++starter.phaseCounter;
    doc.discipline = "H";
    AddStyleScoreLine(starter, base::IntToStr(starter.phaseCounter));
  }
  const bool dreH = !starter.entry.ValueView("DRE_H").IsNull();
  if (dreH && state.SpecialStyle && prart == "SP" && doc.discipline == "F") AddStyleScoreLine(starter, "2");
  if (dreH && state.JudgeCount == 1 && doc.discipline == "F") AddSingleScoreLines(starter);

  const std::string& discipline = doc.discipline;
  if ((discipline == "D" || discipline == "G" || discipline == "F") && prart != "SP" &&
      (state.JudgeCount > 1 || prart == "DSG" || prart == "FDG" || prart == "FVI" || prart == "RPF")) {
    AddJudgesMarks(starter);
  }
  if (state.JudgeCount > 1 && doc.discipline == "K") AddFreestyle(starter);
}

void RankResultLines(ExportRun& run) {
  TResultsProvider& doc = *run.document;
  ExportState& state = run.state;
  const std::string& discipline = doc.discipline;
  // Eventing and combined driving count penalties: the lowest comes first; marks and percentages
  // rank the highest first.
  const bool lowestFirst = discipline == "F" || discipline == "G";
  for (std::vector<std::string>& list : state.KeyLists) {
    // Equal keys are equal texts, so sorting the other way round gives the reversed list.
    if (lowestFirst) {
      std::sort(list.begin(), list.end());
    } else {
      std::sort(list.begin(), list.end(), std::greater<>());
    }
  }
  if (discipline != "D" && discipline != "K" && !lowestFirst) return;
  for (TCompetitor& competitor : doc.Competitors) {
    for (TCompetitorResultItem& line : competitor.Results) {
      int position = -1;
      if (lowestFirst) {
        // Only lines whose penalty went into a list can find their place there; a mark line of
        // eventing or combined driving never did, and a line without penalty points neither.
        const int list = line.resultItemType == Type::ritDressageTotal  ? 0
                         : line.resultItemType == Type::ritCrossCountry ? 1
                         : line.resultItemType == Type::ritShowJumping  ? 2
                                                                        : -1;
        if (list < 0 || line.penaltyPoints.empty()) continue;
        position =
            PositionIn(state.KeyLists[static_cast<std::size_t>(list)], KeyOf(line.penaltyPoints), false);
      } else {
        if (line.resultItemType != Type::ritDressage || line.judgeBy.empty()) continue;
        const double procent = base::ToFloatTolerant(line.procent);
        const std::string key = procent > 0 ? SortKey(procent) : KeyOf(line.score);
        for (std::size_t k = 0; k < 5; ++k)
          if (line.judgeBy == state.PositionLetters[k]) position = PositionIn(state.KeyLists[k], key, true);
      }
      if (position >= 0) line.rank = base::IntToStr(position + 1);
    }
  }
}

}  // namespace results
