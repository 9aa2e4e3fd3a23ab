#pragma once
// The index page's lines about the web settings stored for each competition, so that a change made in
// the program's settings dialog can be seen in the browser.

#include <nlohmann/json.hpp>
#include <string>

namespace service_sim {

// One "<li>" line (UTF-8, every value escaped) per competition code of a project's "settings" object.
std::string SettingsListItems(const nlohmann::json& settings);

}  // namespace service_sim
