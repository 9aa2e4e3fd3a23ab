// The start list for the partner system: a 27-line header, then 29 lines per starter in the order of
// the starting numbers 1..N.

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

using detail::kLineEnd;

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

void AppendHeader(std::string& text, const results::TResultsProvider& model, base::DateTime now) {
  const std::string code = DisplayCode(model.clabb);
  const std::string name = base::CsvClean(model.name);
  Line(text, Pair(code, name) + ",{anz}," + Quoted(model.TorisVNR));
  Line(text, "\"\",0,0");
  Line(text, "0," + Quoted(base::FormatLongTime(now)) + ",0");
  Line(text, "0");
  Line(text, Quoted(base::CsvClean(model.headers.heading)));
  Line(text, Quoted(base::CsvClean(model.headers.subHeading)));
  Line(text, Quoted(base::CsvClean(model.headers.subHeading2)));
  Line(text, Quoted(base::CsvClean(model.headers.subHeading3)));
  for (int i = 0; i < 6; ++i) Line(text, "\"\"");
  Line(text, Pair(code, name) + ",0");
  for (int i = 0; i < 3; ++i) Line(text, "\"\"");
  Line(text, model.discipline == "D" ? "\"0\"" : "\"1\"");
  for (const char* value : {"\"L\"", "\"S\"", "\"N\"", "\"100\"", "\"\"", "\"\"", "\"n\"", "\"\""}) {
    Line(text, value);
  }
}

void AppendStarter(std::string& text, const results::TCompetitor& starter) {
  using base::CsvClean;
  using base::Trim;
  const std::string& nr = starter.combinationNumber;
  const std::string horse = CsvClean(Trim(starter.horseName));
  const std::string id = base::IntToStr(starter.id);
  const std::string rider = CsvClean(Trim(starter.lastName) + "," + Trim(starter.firstName));
  const std::string breed = CsvClean(starter.breed);
  const std::string empty = Pair("", "");

  Line(text, nr + "," + Quoted(horse) + "," + id + "," + Quoted(rider) + "," +
                 Quoted(CsvClean(Trim(starter.orgName))));
  Line(text, "0,\"\"");
  Line(text, id + ",0,0,0");
  Line(text, Pair("", nr));
  Line(text, Pair(rider, starter.regNo));
  Line(text, Pair("", horse));
  Line(text, Pair("", breed));
  Line(text, Pair(starter.riderId, CsvClean(starter.color)));
  Line(text, Pair("", detail::SexLetter(starter.sex)));
  Line(text, Pair("", CsvClean(starter.sire)));
  Line(text, empty);
  Line(text, Pair(CsvClean(starter.orgName), CsvClean(starter.owner)));
  Line(text, Pair(CsvClean(starter.orgId), ""));
  Line(text, Pair("0", ""));
  Line(text, Pair("", CsvClean(starter.breeder)));
  Line(text, empty);
  Line(text, empty);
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
}

}  // namespace

WriteResult WriteStaFile(const results::TResultsProvider& model, std::string_view staFolder, base::Host& host,
                         base::DateTime now) {
  WriteResult result;
  try {
    const std::string fileCode = detail::CheckedFileCode(model);
    std::string text;
    AppendHeader(text, model, now);

    // Starting numbers 1..N in that order; a number outside, or none, is not part of the list.
    const int count = model.Competitors.Count();
    std::unordered_map<std::string, std::vector<int>> byNumber;
    for (int i = 0; i < count; ++i) byNumber[model.Competitors.Items(i).startingNumber].push_back(i);
    int written = 0;
    for (int k = 1; k <= count; ++k) {
      const auto found = byNumber.find(base::IntToStr(k));
      if (found == byNumber.end()) continue;
      for (int index : found->second) {
        AppendStarter(text, model.Competitors.Items(index));
        ++written;
      }
    }
    detail::ReplaceAll(text, "{anz}", base::IntToStr(written));
    base::AnsiToOemInPlace(text);
    text += kLineEnd;

    const auto temp = base::JoinPath(staFolder, "_temp_.stX");
    detail::WriteWholeFile(temp, text);
    detail::ReplaceWithTemp(temp, base::JoinPath(staFolder, fileCode + ".sta"));
    host.AppendLog("STA-Export: <FONT COLOR=\"#0000ff\"><B>" + fileCode +
                   ".STA</B></FONT> ... <FONT COLOR=\"#009900\"><B>OK!</B></FONT>");
    result.ok = true;
  } catch (const std::exception& e) {
    result.error = e.what();
  }
  return result;
}

}  // namespace showsystem
