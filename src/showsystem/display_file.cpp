// The arena display's files: "0info.dat" names the competition, "Anzeige.002" lists the placed
// starters by their real rank, then those still to come by starting number. Windows-1252 text.

#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "base/number_format.h"
#include "base/os/files.h"
#include "base/windows_path.h"
#include "base/xc_core.h"
#include "showsystem/show_files.h"
#include "showsystem/show_text.h"

namespace showsystem {
namespace {

using detail::CommasTo;
using detail::kLineEnd;
using results::TCompetitor;

// Real ranks and starting numbers beyond this are not shown.
constexpr int kLastPosition = 1000;

void Line(std::string& text, std::string_view line) {
  text += line;
  text += kLineEnd;
}

std::string Quoted(std::string_view value) {
  return "\"" + std::string(value) + "\"";
}

// Number, horse, rider and club as the display shows them: commas would split the fields, so they
// become blanks.
std::string StarterFields(const TCompetitor& starter) {
  return CommasTo(starter.combinationNumber, ' ') + "," + Quoted(CommasTo(starter.horseName, ' ')) + "," +
         Quoted(CommasTo(starter.lastName, ' ') + "," + CommasTo(starter.firstName, ' ')) + "," +
         Quoted(CommasTo(starter.orgName, ' '));
}

void AppendPlaced(std::string& text, const TCompetitor& starter) {
  std::string shownText;
  std::int32_t phase = 0;
  std::string faults = "0";
  std::string time = "0";
  if (starter.Results.Count() > 0) {
    const results::TCompetitorResultItem& last = starter.Results.Items(starter.Results.Count() - 1);
    shownText = CommasTo(last.text, '.');
    // A phase that is no number (a marathon phase letter) counts as none rather than losing the file.
    std::int32_t phaseNumber = 0;
    if (base::TryStrToInt(CommasTo(last.phase, '.'), phaseNumber)) phase = phaseNumber - 1;
    const double sum = base::ToFloatTolerant(CommasTo(last.faults, '.')) +
                       base::ToFloatTolerant(CommasTo(last.timeFaults, '.'));
    faults = CommasTo(base::FloatToStr(sum), '.');
    if (!last.time().empty()) time = CommasTo(last.time(), '.');
  }
  if (starter.status == "ELM") {
    faults = "1001";
    shownText = "ausgeschieden";
    time = "0";
  } else if (starter.status == "RET") {
    faults = "1002";
    shownText = "aufgegeben";
    time = "0";
  }
  Line(text, StarterFields(starter) + "," + Quoted(shownText) + "," + base::IntToStr(phase) + "," + faults +
                 "," + time + "," + Quoted(CommasTo(starter.country, ' ')) + ",\"\"");
  Line(text, Quoted(phase == 1 ? "Im Stechen" : ""));
  Line(text, "0,\"\",\"\",\"\",\"\"");
  Line(text, starter.realrank + ",1,1," + starter.realrank);
}

void AppendUnranked(std::string& text, const TCompetitor& starter) {
  Line(text,
       StarterFields(starter) + ",\"Noch nicht gestartet\",0,0,0," + Quoted(CommasTo(starter.country, ' ')));
  Line(text, "\" \"");
  Line(text, "0,\"\",\"\",\"\",\"\"");
  Line(text, "-1,0,0," + starter.startingOrder);
}

std::string InfoText(const results::TResultsProvider& model) {
  std::string text;
  Line(text, Quoted(model.clabb));
  for (int i = 0; i < 5; ++i) Line(text, "\"\"");
  text += kLineEnd;
  return text;
}

std::string DisplayText(const results::TResultsProvider& model) {
  std::string clabbSlash = model.clabb;
  detail::ReplaceFirst(clabbSlash, "_", "/");
  std::string text;
  Line(text, "\"1\",12");
  Line(text, Quoted(clabbSlash) + "," + Quoted(detail::WithoutQuotes(model.name)) + ",\"L\",0");
  Line(text, "330,0,0,0");
  Line(text, "0,0,0,0");
  // The partner system expects this very date here.
  Line(text, "\"23.01.2014\",\"\",{anz},\"1\"");
  for (int i = 0; i < 3; ++i) Line(text, "\"\",\"\",\"\"");
  Line(text, Quoted(base::IntToStr(model.remains)));
  for (int i = 0; i < 9; ++i) Line(text, "\"\"");

  std::unordered_map<std::string, std::vector<int>> placedByRealRank;
  std::unordered_map<std::string, std::vector<int>> unrankedByNumber;
  for (int i = 0; i < model.Competitors.Count(); ++i) {
    const TCompetitor& starter = model.Competitors.Items(i);
    if (!starter.rank.empty()) {
      placedByRealRank[starter.realrank].push_back(i);
    } else {
      unrankedByNumber[starter.startingNumber].push_back(i);
    }
  }
  int placed = 0;
  for (int r = 1; r <= kLastPosition; ++r) {
    const auto found = placedByRealRank.find(base::IntToStr(r));
    if (found == placedByRealRank.end()) continue;
    for (int index : found->second) {
      AppendPlaced(text, model.Competitors.Items(index));
      ++placed;
    }
  }
  for (int r = 1; r <= kLastPosition; ++r) {
    const auto found = unrankedByNumber.find(base::IntToStr(r));
    if (found == unrankedByNumber.end()) continue;
    for (int index : found->second) AppendUnranked(text, model.Competitors.Items(index));
  }
  detail::ReplaceAll(text, "{anz}", base::IntToStr(placed));
  text += kLineEnd;
  return text;
}

}  // namespace

WriteResult WriteDisplayFile(const results::TResultsProvider& model, std::string_view showFolder) {
  WriteResult result;
  try {
    detail::WriteWholeFile(base::JoinPath(showFolder, "0info.dat"), InfoText(model));
    const auto temp = base::JoinPath(showFolder, "_temp_.00X");
    const auto final = base::JoinPath(showFolder, "Anzeige.002");
    detail::WriteWholeFile(temp, DisplayText(model));
    // The partner system deletes the display file once it has read it; until then the new one waits
    // and is overwritten by the next export.
    if (!base::os::RenameNoReplace(temp, final)) {
      std::error_code error;
      if (!std::filesystem::exists(final, error)) {
        throw detail::ShowFileError("Die Datei " + final.string() + " kann nicht angelegt werden.");
      }
      result.waiting = true;
    }
    result.ok = true;
  } catch (const std::exception& e) {
    result.error = e.what();
  }
  return result;
}

}  // namespace showsystem
