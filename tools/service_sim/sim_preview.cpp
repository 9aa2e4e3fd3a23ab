/*
 * Reads uploaded results XML, rooted at data/TResultsProvider, into a ResultsSummary and derives
 * the state letter from it. It also renders the same XML as an HTML start list or result table,
 * and sums up a JSON master list by counting its arrays. Every reader goes through Text, which
 * yields an empty string for a missing element, so absent fields become empty cells or zero counts
 * rather than errors. RenderCompetitionPage first scans all starters to choose the layout, then
 * builds one Row per starter and sorts the rows only in the result layout.
 */
#include "service_sim/sim_preview.h"

#include <pugixml.hpp>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "service_sim/sim_text.h"

namespace service_sim {
namespace {

// Yields an empty string when the child element or its text is missing, since pugixml's null nodes
// give empty text; every reader below relies on that.
std::string Text(const pugi::xml_node& node, const char* name) {
  return node.child(name).text().get();
}

// Zero both for a missing element and for text that ParseInteger rejects, so an absent total and a
// garbled total look the same.
long long Number(const pugi::xml_node& node, const char* name) {
  long long value = 0;
  return ParseInteger(Text(node, name), value) ? value : 0;
}

pugi::xml_node Provider(const pugi::xml_document& doc) {
  return doc.child("data").child("TResultsProvider");
}

// One result line in short form: its text, else phase, faults, time, score and percentage.
std::string ResultLine(const pugi::xml_node& line) {
  const std::string text = Text(line, "text");
  // A non-empty text element is taken as it is, and the other fields of the line are ignored.
  if (!text.empty()) return text;
  std::string out;
  // Non-empty fields are joined with single spaces in this fixed order; with phase "1", faults "4"
  // and time "61.2" the line reads "1 4 61.2".
  for (const char* field : {"phase", "judgeBy", "faults", "time", "score", "procent", "status"}) {
    const std::string value = Text(line, field);
    if (value.empty()) continue;
    if (!out.empty()) out += ' ';
    out += value;
  }
  return out;
}

// One table row of the preview; Ranked holds only for a rank that parses as an integer above zero,
// and only ranked rows are ordered by Rank.
struct Row {
  long long Rank = 0;
  bool Ranked = false;
  size_t Order = 0;
  std::string Html;
};

}  // namespace

std::optional<ResultsSummary> ReadResultsSummary(const std::string& xml) {
  pugi::xml_document doc;
  // A parse failure and a document without data/TResultsProvider both give nullopt; any other
  // field may be missing and then reads as empty or zero.
  if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) return std::nullopt;
  const pugi::xml_node provider = Provider(doc);
  if (!provider) return std::nullopt;
  ResultsSummary summary;
  summary.Clabb = Text(provider, "clabb");
  summary.ClassNumber = Text(provider, "classNumber");
  summary.Name = Text(provider, "name");
  summary.Total = Number(provider, "total");
  summary.Remains = Number(provider, "remains");
  // Only the exact text "1" marks the list as preliminary.
  summary.Preliminary = Text(provider, "Preliminary") == "1";
  // Counts the o children of Competitors; an absent Competitors element counts as zero starters.
  for (const pugi::xml_node starter : provider.child("Competitors").children("o")) {
    (void)starter;
    ++summary.Competitors;
  }
  return summary;
}

std::string StateLetterOf(const ResultsSummary& summary) {
  // Checks run in this order: no starters gives S even when totals are set; with Total 10, Remains
  // 10 gives V, Remains 3 gives L and Remains 0 gives R, while Total 0 or less gives V.
  if (summary.Competitors == 0) return "S";
  if (summary.Total <= 0 || summary.Remains >= summary.Total) return "V";
  if (summary.Remains > 0) return "L";
  return "R";
}

std::string RenderCompetitionPage(const std::string& xml, const std::string& projectName) {
  pugi::xml_document doc;
  const bool ok =
      static_cast<bool>(doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8));
  const pugi::xml_node provider = Provider(doc);
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\"><title>velkaro-sim</title>"
      "<style>body{font-family:sans-serif}table{border-collapse:collapse}td,th{border:1px solid #999;"
      "padding:2px 6px;text-align:left}</style></head><body>\n<p><a href=\"/\">&Uuml;bersicht</a> &middot; " +
      HtmlEscape(projectName) + "</p>\n";
  // A broken document still gives a full page with the navigation line, so the preview answers
  // with a page rather than an error status.
  if (!ok || !provider) return html + "<p>Die gespeicherten Daten sind nicht lesbar.</p></body></html>\n";

  html += "<h1>" + HtmlEscape(Text(provider, "clabb")) + " " + HtmlEscape(Text(provider, "name")) + "</h1>\n";
  const pugi::xml_node headers = provider.child("headers");
  for (const char* line : {"heading", "subHeading", "subHeading2", "subHeading3"}) {
    const std::string value = Text(headers, line);
    if (!value.empty()) html += "<p>" + HtmlEscape(value) + "</p>\n";
  }
  const std::string started = Text(provider, "started");
  const std::string startTime = Text(provider, "startTime");
  // Shown when either part is present; a missing part leaves an empty gap between the spaces.
  if (!started.empty() || !startTime.empty())
    html += "<p>Beginn: " + HtmlEscape(started) + " " + HtmlEscape(startTime) + "</p>\n";
  if (Text(provider, "Preliminary") == "1") html += "<p><b>Vorl&auml;ufige Startliste</b></p>\n";

  const pugi::xml_node competitors = provider.child("Competitors");
  bool results = false;
  // A single starter with a rank text or a Results element switches the whole table to the result
  // layout, with rank and result columns in place of the start time.
  for (const pugi::xml_node starter : competitors.children("o"))
    if (!Text(starter, "rank").empty() || starter.child("Results")) results = true;

  std::vector<Row> rows;
  for (const pugi::xml_node starter : competitors.children("o")) {
    Row row;
    row.Order = rows.size();
    std::string lines;
    for (const pugi::xml_node line : starter.child("Results").children("o")) {
      const std::string shortForm = ResultLine(line);
      // Result lines that reduce to nothing are left out, so no stray separators appear.
      if (shortForm.empty()) continue;
      if (!lines.empty()) lines += "; ";
      lines += shortForm;
    }
    const std::string rank = Text(starter, "rank");
    // A rank such as "0", "-" or empty leaves the row unranked, but the cell still shows the raw
    // text.
    row.Ranked = ParseInteger(rank, row.Rank) && row.Rank > 0;
    std::string cells;
    if (results) cells += "<td>" + HtmlEscape(rank) + "</td>";
    cells += "<td>" + HtmlEscape(Text(starter, "startingNumber")) + "</td>";
    if (!results) cells += "<td>" + HtmlEscape(Text(starter, "startTime")) + "</td>";
    cells += "<td>" + HtmlEscape(Text(starter, "fullName")) + "</td>";
    cells += "<td>" + HtmlEscape(Text(starter, "horseName")) + "</td>";
    cells += "<td>" + HtmlEscape(Text(starter, "orgName")) + "</td>";
    if (results) cells += "<td>" + HtmlEscape(lines) + " " + HtmlEscape(Text(starter, "status")) + "</td>";
    // Only the text "1" highlights the row.
    const bool active = Text(starter, "active") == "1";
    row.Html = std::string(active ? "<tr style=\"background:#ffd\">" : "<tr>") + cells + "</tr>\n";
    rows.push_back(std::move(row));
  }
  if (results) {
    // Placed starters by rank, the others after them in the order sent.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
      // Ranked rows come before unranked ones; two unranked rows, or two equal ranks, compare
      // equal, and stable_sort keeps them in the order sent.
      if (a.Ranked != b.Ranked) return a.Ranked;
      return a.Ranked && a.Rank < b.Rank;
    });
  }
  html += results
              ? "<h2>Ergebnisliste</h2>\n<table><tr><th>Platz</th><th>Nr.</th><th>Reiter</th><th>Pferd</th>"
                "<th>Verein</th><th>Ergebnis</th></tr>\n"
              : "<h2>Startliste</h2>\n<table><tr><th>Nr.</th><th>Zeit</th><th>Reiter</th><th>Pferd</th>"
                "<th>Verein</th></tr>\n";
  for (const Row& row : rows) html += row.Html;
  // The starter count is the number of rows shown, while remains and total are echoed as raw text
  // from the document.
  html += "</table>\n<p>" + std::to_string(rows.size()) + " Starter, noch " +
          HtmlEscape(Text(provider, "remains")) + " von " + HtmlEscape(Text(provider, "total")) +
          "</p>\n</body></html>\n";
  return html;
}

std::optional<std::string> MasterListSummary(const std::string& document) {
  // The program's bytes are Windows-1252 and OEM text; only the counts are read.
  const nlohmann::json list = nlohmann::json::parse(ToUtf8(document), nullptr, false);
  if (!list.is_object()) return std::nullopt;
  const auto count = [&list](const char* run) {
    const auto found = list.find(run);
    // A key that is missing or not an array shows "?" instead of a count, so a partial list still
    // gives a line.
    return found != list.end() && found->is_array() ? std::to_string(found->size()) : std::string("?");
  };
  return "Teilnehmerliste: " + count("riders") + " Reiter, " + count("horses") + " Pferde, " +
         count("entries") + " Nennungen";
}

}  // namespace service_sim
