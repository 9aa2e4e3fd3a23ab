/*
 * Builds the index page's HTML list items that sum up each competition's stored web settings.
 * SettingsListItems walks the settings object and reads every field through TextOf, which turns
 * any JSON value into text. It formats the start time through UtcText and passes each value read
 * from the settings through HtmlEscape.
 */
#include "service_sim/sim_settings_page.h"

#include <ctime>

#include "service_sim/sim_text.h"

namespace service_sim {
namespace {

using nlohmann::json;

// A missing key gives an empty string and a string gives its content. Any other value gives its
// JSON text, so the number 1 yields "1" while true yields "true".
std::string TextOf(const json& settings, const char* key) {
  const auto found = settings.find(key);
  if (found == settings.end()) return {};
  if (found->is_string()) return found->get<std::string>();
  return found->dump();
}

// Seconds since 1970 as "YYYY-MM-DD HH:MM UTC".
std::string UtcText(long long seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
#ifdef _WIN32
  // gmtime_s and gmtime_r fill the caller's tm instead of a shared static one.
  gmtime_s(&parts, &time);
#else
  gmtime_r(&time, &parts);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
  return text;
}

}  // namespace

std::string SettingsListItems(const json& settings) {
  static const char* const kFlags[] = {"continue", "newtime",   "ca",          "dprocent", "team",
                                       "finished", "invisible", "nostartlist", "live",     "show_marks"};
  static const char* const kDocuments[] = {"pdf_start", "pdf_result", "link1",   "link2",
                                           "link3",     "link4",      "parcour", "parcour2"};
  std::string html;
  // A settings value that is not an object yields an empty result.
  if (!settings.is_object()) return html;
  for (const auto& [code, stored] : settings.items()) {
    if (!stored.is_object()) continue;
    std::string line = "Einstellungen " + HtmlEscape(code) + ":";
    // Without "results" the part reads "automatisch"; with results "X" and no colnames it reads "X
    // ()".
    const std::string results = TextOf(stored, "results");
    line += " Richtverfahren " +
            (results.empty() ? std::string("automatisch")
                             : HtmlEscape(results) + " (" + HtmlEscape(TextOf(stored, "colnames")) + ")");
    if (const std::string placed = TextOf(stored, "placed"); !placed.empty())
      line += ", Platzierung " + HtmlEscape(placed);
    if (const std::string currency = TextOf(stored, "currency"); !currency.empty())
      line += ", W&auml;hrung " + HtmlEscape(currency);
    // A missing starttime, or one of 0 or less, leaves out the Beginn part.
    const long long start = stored.value("starttime", 0LL);
    if (start > 0) line += ", Beginn " + UtcText(start);
    std::string flags;
    for (const char* flag : kFlags)
      if (TextOf(stored, flag) == "1") flags += (flags.empty() ? "" : " ") + std::string(flag);
    if (!flags.empty()) line += ", an: " + flags;
    std::string documents;
    for (const char* document : kDocuments) {
      const std::string name = TextOf(stored, document);
      if (!name.empty())
        documents += (documents.empty() ? "" : ", ") + std::string(document) + "=" + HtmlEscape(name);
    }
    if (!documents.empty()) line += "; Dokumente: " + documents;
    html += "<li>" + line + "</li>\n";
  }
  return html;
}

}  // namespace service_sim
