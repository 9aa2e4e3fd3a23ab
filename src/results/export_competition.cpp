/*
 * Builds the head of one competition's results export from Toris's cached tables.
 * ExportCompetition creates the document and strips the phase letter D, G or S from number and
 * section. It then looks up the current starter in NOTIFY.DBF and reads the competition's row in
 * PR.DBF and its header row in PR1.DBF, each found by an exact VNR, PRNR and section match under a
 * VNR substring filter. Header fields set the discipline, placings, headings, dates and the
 * scoring kind in the shared ExportState, and later blocks override earlier ones, so their order
 * matters. Starters follow unless only the header is wanted, and then the context's finishRun
 * closes the run.
 */
#include "results/export_competition.h"

#include <cmath>

#include "base/date_time.h"
#include "base/xc_core.h"
#include "results/export_starters.h"
#include "results/judging_panel.h"
#include "toris/dbf/dbf_table.h"

namespace results {
namespace {

using toris::dbf::DbfTable;
using toris::dbf::FieldValue;

bool NotNull(const DbfTable& table, std::string_view name) { return !table.Value(name).IsNull(); }

std::string TextOf(const DbfTable& table, std::string_view name) { return table.Value(name).Text(); }

// Numeric fields convert through int64 narrowed to 32 bits; text is trimmed and read by
// base::ToIntTolerant.
std::int32_t IntOf(const FieldValue& value) {
  if (value.IsNumber()) return static_cast<std::int32_t>(value.AsInt64());
  return base::ToIntTolerant(base::Trim(value.Text()));
}

// ABTLEIST counts only as a whole number: an integer field, a float without a fraction (2.0 yes,
// 2.5 no), or text that trims to an integer.
bool HoldsWholeNumber(const FieldValue& value) {
  if (value.GetKind() == FieldValue::Kind::Integer) return true;
  if (value.GetKind() == FieldValue::Kind::Float) return std::trunc(value.AsDouble()) == value.AsDouble();
  return value.GetKind() == FieldValue::Kind::Text && base::IsInteger(base::Trim(value.Text()));
}

// Removes every occurrence of the letter in either case.
std::string WithoutLetter(const std::string& text, char upper) {
  std::string out;
  // Expects `upper` in A-Z; for 'D' the lower case is 'd', so both "12D" and "12d" become "12".
  const char lower = static_cast<char>(upper - 'A' + 'a');
  for (char c : text)
    if (c != upper && c != lower) out += c;
  return out;
}

std::string MoveDate(const std::string& started, int days) {
  base::DateTime date = 0;
  // A date that does not parse is returned unchanged, so a later phase keeps the first day's text.
  if (!base::TryParseShortDate(started, date)) return started;
  return base::FormatShortDate(date + days);
}

void OpenFiltered(DbfTable& table, const ExportContext& context, const std::string& fileName) {
  toris::dbf::DbfOpenOptions options;
  options.translateOem = true;
  // Unlike the live-table code of the entries library, texts are translated from OEM here.
  table.Open(context.cacheFolder, fileName, options);
  // The VNR filter is a substring match; IsCompetitionRow repeats the test exactly.
  table.SetSubstringFilter(context.currentVnr, "VNR");
  table.SetFiltered(true);
  // Leaves the table on its first visible record, so the callers' loops start directly with their
  // Eof() test.
  table.First();
}

// The row of the competition: VNR, PRNR and (with a section) ABTLG compared exactly.
bool IsCompetitionRow(const DbfTable& table, const ExportContext& context, const ExportState& state) {
  if (table.IsDeleted()) return false;
  if (base::Trim(TextOf(table, "VNR")) != context.currentVnr) return false;
  if (base::Trim(TextOf(table, "PRNR")) != state.Number) return false;
  return state.Section.empty() || base::Trim(TextOf(table, "ABTLG")) == state.Section;
}

// Maps PR's DIS code to a discipline letter and may also set Driving or the scoring kind; an
// unknown code leaves the discipline as it was, "D" from ExportCompetition.
void ApplyDis(const std::string& dis, TResultsProvider& doc, ExportState& state) {
  if (dis == "SPR" || dis == "SPF") {
    doc.discipline = "H";
  } else if (dis == "SOP" || dis == "DRE" || dis == "RPF" || dis == "DSG" || dis == "DRP" || dis == "ERP" ||
             dis == "GPF") {
    doc.discipline = "D";
  } else if (dis == "DPF") {
    doc.discipline = "D";
    state.ScoringKind = "WN";
  } else if (dis == "GEV") {
    doc.discipline = "F";
  } else if (dis == "FAP") {
    doc.discipline = "G";
    state.Driving = true;
  } else if (dis == "FAH" || dis == "FPF" || dis == "FVI") {
    doc.discipline = "D";
    state.Driving = true;
  }
}

void ReadHeaderFields(const DbfTable& t, ExportRun& run) {
  TResultsProvider& doc = *run.document;
  ExportState& state = run.state;
  const bool withSection = !state.Section.empty();
  // 1-4
  if (NotNull(t, "FEIKUER")) doc.discipline = "K";
  if (NotNull(t, "ANZPLATZ")) doc.placed = IntOf(t.Value("ANZPLATZ"));
  if (NotNull(t, "PRTEXT1")) doc.headers.heading = TextOf(t, "PRTEXT1");
  if (NotNull(t, "PRTEXT2")) doc.headers.subHeading = TextOf(t, "PRTEXT2");
  if (NotNull(t, "PRTEXT3")) doc.headers.subHeading2 = TextOf(t, "PRTEXT3");
  if (NotNull(t, "PRTEXT4")) doc.headers.subHeading3 = TextOf(t, "PRTEXT4");
  const FieldValue datum = t.Value("DATUM");
  if (!datum.IsNull()) {
    // A DATUM of date or date-time type is formatted as a short date; any other type is taken as
    // its text.
    doc.started = datum.GetKind() == FieldValue::Kind::Date || datum.GetKind() == FieldValue::Kind::DateTime
                      ? base::FormatShortDate(base::DateOf(datum.AsDouble()))
                      : datum.Text();
  }
  if (NotNull(t, "STARTDS")) doc.startTime = TextOf(t, "STARTDS");
  if (NotNull(t, "AUFGABE")) doc.DressageTest = TextOf(t, "AUFGABE");
  if (NotNull(t, "PLATZTXT")) doc.arena = TextOf(t, "PLATZTXT");
  // 5: at least four placings per division
  std::int32_t minimum = 4;
  const FieldValue divisions = t.Value("ABTLEIST");
  // With ABTLEIST 3 the minimum becomes 12, so ANZPLATZ 8 is raised to 12; a null or fractional
  // ABTLEIST keeps the minimum at 4.
  if (!divisions.IsNull() && HoldsWholeNumber(divisions)) minimum = 4 * IntOf(divisions);
  if (doc.placed < minimum) doc.placed = minimum;
  // 6
  const std::string groups = t.StoredText("ANZGPABT");
  if (!groups.empty()) doc.GroupCount = base::ToIntTolerant(base::Trim(groups));
  doc.GroupShow = t.StoredText("GRPYN") == "J";
  // NGRPYN "J" overrides GRPYN, so groups are hidden whenever both are "J".
  if (t.StoredText("NGRPYN") == "J") doc.GroupShow = false;
  doc.DivisionShow = t.StoredText("ABTLGYN") == "J";
  // 7
  const std::string special = t.StoredText("SPEZIAL");
  // SPEZIAL is compared untrimmed as a two-character code; these flags only take effect in the SP
  // scoring block below.
  if (special == "02" || special == "03") state.SpecialPoints = true;
  if (special == "05" || special == "06" || special == "07" || special == "09") state.SpecialStyle = true;
  if (special == "08") state.SpecialTableC = true;
  if (special == "13") state.SpecialStyleTime = true;
  // 8
  const std::string breaks = t.StoredText("PAUSEN");
  if (!breaks.empty()) doc.BreakPosition = base::Trim(breaks);
  const std::string breakTime = t.StoredText("PAUSZEIT");
  if (!breakTime.empty()) doc.BreakDuration = base::Trim(breakTime);
  // 9-11
  const bool hasPrart = NotNull(t, "PRART");
  if (hasPrart) state.Prart = TextOf(t, "PRART");
  const std::string& prart = state.Prart;
  // Without a section both DS and FDS force "D" and clear Driving; with a section only DS does.
  // For FDS the next block sets Driving again, so in effect only DS leaves it false.
  if ((!withSection && (prart == "DS" || prart == "FDS")) || (withSection && prart == "DS")) {
    doc.discipline = "D";
    state.Driving = false;
  }
  if (hasPrart) {
    if (prart == "SP") {
      // SP turns the discipline to "H" unless it is "F" and there is no section.
      if (withSection || doc.discipline != "F") doc.discipline = "H";
    } else if (prart == "FDS") {
      doc.discipline = "D";
      state.ScoringKind = "WN";
      state.Driving = true;
    } else if (prart == "FDG") {
      doc.discipline = "D";
      state.Driving = true;
    } else if (prart == "FAH") {
      doc.discipline = "H";
      state.Driving = true;
    } else if (prart == "FAG") {
      doc.discipline = "F";
      state.Driving = true;
    } else if (prart == "FVI") {
      doc.discipline = "G";
      state.Driving = true;
    }
  }
  // 12: later phases of a competition with sections run on the following days
  if (withSection && !doc.started.empty()) {
    if (state.PhaseLetter == "G") {
      doc.started = MoveDate(doc.started, 1);
      if (NotNull(t, "STARTA")) doc.startTime = TextOf(t, "STARTA");
    } else if (state.PhaseLetter == "S") {
      doc.started = MoveDate(doc.started, 2);
    }
  }
  // 13-14
  if (prart == "DS") {
    doc.discipline = "D";
    state.ScoringKind = "WN";
  } else if (prart == "DSG" && doc.discipline == "F") {
    doc.discipline = "D";
    state.ScoringKind = "VIW";
  }
  if (prart == "SP") {
    // Without STECHYN "J" the kind is FZ, or PKT for special 02/03, or TABLEC for 08. With it the
    // kind is FZST, or WNST for 05-07/09, or TABLEC for 08. Special 13 replaces any of these with
    // WNZV, but only without a section.
    if (t.StoredText("STECHYN") != "J") {
      state.ScoringKind = "FZ";
      if (state.SpecialPoints) state.ScoringKind = "PKT";
      if (state.SpecialTableC) state.ScoringKind = "TABLEC";
    } else {
      state.ScoringKind = "FZST";
      if (state.SpecialStyle) state.ScoringKind = "WNST";
      if (state.SpecialTableC) state.ScoringKind = "TABLEC";
    }
    if (!withSection && state.SpecialStyleTime) state.ScoringKind = "WNZV";
  }
  // 15: column captions of the judges
  if (doc.discipline == "D") {
    // A blank first caption leaves ColNames as it was. ANZRI then says how many more captions
    // follow; with ANZRI 3, SPK2 and SPK3 are appended, giving "first|second|third".
    const std::string first = base::Trim(t.StoredText("SPK1"));
    if (!first.empty()) doc.ColNames = first;
    const int n = base::ToIntTolerant(t.StoredText("ANZRI"));
    static const char* const kCaptions[] = {"SPK2", "SPK3", "SPK4", "SPK5"};
    for (int i = 0; i < 4; ++i)
      if (n > i + 1) doc.ColNames += "|" + base::Trim(t.StoredText(kCaptions[i]));
  }
  // 16
  if (NotNull(t, "MAXPKT1")) state.MaxPoints = IntOf(t.Value("MAXPKT1"));
  if (NotNull(t, "ANZRI")) state.JudgeCount = base::ToIntTolerant(base::Trim(TextOf(t, "ANZRI")));
}

}  // namespace

// The number goes in blue bold HTML for the host's log; "12" with section "2" shows as "12/2".
std::string StartLogLine(const std::string& number, const std::string& section) {
  std::string line = "Erstelle Auftrag f\xFCr <FONT COLOR=\"#0000ff\"><B>" + number;
  if (!section.empty()) line += "/" + section;
  return line + "</B></FONT>";
}

void ApplyPhaseLetter(const std::string& number, const std::string& section, ExportState& state) {
  state.Number = number;
  state.Section = section;
  // An upper-case D, G or S found in number or section becomes PhaseLetter and is removed there in
  // either case; when several occur, the last in D-G-S order wins. Number "12" with section "1G"
  // gives number "12", section "1" and phase "G".
  for (char letter : std::string("DGS")) {
    if (state.Number.find(letter) != std::string::npos) {
      state.PhaseLetter = std::string(1, letter);
      state.Number = WithoutLetter(state.Number, letter);
    }
    if (state.Section.find(letter) != std::string::npos) {
      state.PhaseLetter = std::string(1, letter);
      state.Section = WithoutLetter(state.Section, letter);
    }
  }
}

void ReadCurrentStarter(const std::filesystem::path& cacheFolder, ExportState& state) {
  DbfTable table;
  try {
    toris::dbf::DbfOpenOptions options;
    options.translateOem = true;
    table.Open(cacheFolder, "NOTIFY.DBF", options);
  } catch (const std::exception&) {
    return;  // without NOTIFY nobody is marked as current
  }
  // Number and section are joined without a separator: "12" and "1" give "121".
  const std::string key = state.Number + state.Section;
  // Both passes walk from the last record backwards. The first takes the latest matching row that
  // is active (ISAKTIV "T" and a non-blank CLNAME); when none is, the second takes the latest
  // matching row of any kind. With no matching row, CurrentRecord is not set.
  for (int walk = 0; walk < 2; ++walk) {
    table.Last();
    while (!table.Bof()) {
      try {
        if (!table.IsDeleted() && base::Trim(TextOf(table, "PRUEFUNG")) == key) {
          const bool active =
              base::Trim(TextOf(table, "ISAKTIV")) == "T" && !base::Trim(TextOf(table, "CLNAME")).empty();
          if (walk == 1 || active) {
            state.CurrentRecord = base::Trim(TextOf(table, "SATZ"));
            return;
          }
        }
      } catch (const std::exception&) {
        // a row that cannot be read is passed over
      }
      table.Prior();
    }
  }
}

bool ReadCompetitionRow(const ExportContext& context, ExportRun& run) {
  TResultsProvider& doc = *run.document;
  ExportState& state = run.state;
  // The phase letter is put back after the number even when it came from the section: number "12"
  // with section "1G" gives classNumber "12G" and clabb "12G_1".
  doc.classNumber = state.Number + state.PhaseLetter;
  doc.clabb = doc.classNumber + (state.Section.empty() ? "" : "_" + state.Section);
  DbfTable table;
  OpenFiltered(table, context, "PR.DBF");
  for (; !table.Eof(); table.Next()) {
    try {
      if (!IsCompetitionRow(table, context, state)) continue;
    } catch (const std::exception&) {
      continue;  // a row that cannot be read is passed over
    }
    if (NotNull(table, "PRFBEZ")) doc.name = TextOf(table, "PRFBEZ");
    // MAEI "M" marks a team competition; the text is compared untrimmed.
    state.TeamCompetition = TextOf(table, "MAEI") == "M";
    // Only the first matching row is read.
    ApplyDis(TextOf(table, "DIS"), doc, state);
    return true;
  }
  return false;
}

bool ReadHeaderRow(const ExportContext& context, ExportRun& run,
                   const std::function<void(DbfTable&, ExportRun&)>& afterHeader) {
  DbfTable table;
  OpenFiltered(table, context, "PR1.DBF");
  for (; !table.Eof(); table.Next()) {
    // Unlike in ReadCompetitionRow, an error while reading a row here is not caught and leaves the
    // function.
    if (!IsCompetitionRow(table, context, run.state)) continue;
    ReadHeaderFields(table, run);
    // afterHeader runs on the same table, still positioned on the header row; ExportCompetition
    // passes ReadJudgingPanel.
    if (afterHeader) afterHeader(table, run);
    return true;
  }
  return false;
}

ExportRun ExportCompetition(const ExportContext& context, const std::string& number, const std::string& section,
                            bool headerOnly, bool final) {
  ExportRun run;
  run.headerOnly = headerOnly;
  run.final = final;
  // Stage 1: start of the run
  if (context.disableProjectList) context.disableProjectList();
  if (context.host) context.host->AppendLog(StartLogLine(number, section));
  // The number format is fixed process-wide (decimal comma, "." for thousands): nothing to set.
  run.document = std::make_unique<TResultsProvider>();
  TResultsProvider& doc = *run.document;
  doc.orgId = context.programVersion;
  // The identifier is the current time as a Unix timestamp.
  doc.identifier = std::to_string(base::DateTimeToUnix(base::Now()));
  doc.TorisVNR = context.currentVnr;
  // The discipline starts as "D"; ApplyDis and the header fields may replace it.
  doc.discipline = "D";
  ApplyPhaseLetter(number, section, run.state);
  ReadCurrentStarter(context.cacheFolder, run.state);
  // Stages 2 and 3
  run.competitionRowFound = ReadCompetitionRow(context, run);
  run.headerRowFound = ReadHeaderRow(context, run, ReadJudgingPanel);
  // Stage 4
  if (!headerOnly) {
    ExportStarters(run, context);
    // With no starters the run returns before finishRun.
    if (run.noStarters) return run;
  }
  // Stage 5
  if (context.finishRun) context.finishRun(run, context);
  return run;
}

}  // namespace results
