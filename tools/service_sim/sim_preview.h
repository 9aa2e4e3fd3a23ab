#pragma once
// What the simulator reads from an uploaded results document, and the preview page built from it.

#include <optional>
#include <string>

namespace service_sim {

struct ResultsSummary {
  std::string Clabb;        // competition code, e.g. "12_1" or "12S_2"
  std::string ClassNumber;  // number with phase letter
  std::string Name;
  long long Total = 0;
  long long Remains = 0;
  int Competitors = 0;
  bool Preliminary = false;
};

// Summary of a results document; nothing when the bytes are no well-formed results XML.
std::optional<ResultsSummary> ReadResultsSummary(const std::string& xml);

// The state letter the service gives a competition after an upload: "S" schedule only (no starters),
// "V" start list (nobody judged yet), "L" running, "R" results complete.
std::string StateLetterOf(const ResultsSummary& summary);

// An HTML page (UTF-8) with the document as start list or result table; every value escaped.
std::string RenderCompetitionPage(const std::string& xml, const std::string& projectName);

// The index page's line about an uploaded master list (UTF-8): how many riders, horses and entries it
// holds; nothing when the bytes are no master list.
std::optional<std::string> MasterListSummary(const std::string& document);

}  // namespace service_sim
