#pragma once
// Command-line pieces the tools share: texts for the terminal, the event number and the service
// addresses given on the command line.

#include <optional>
#include <string>
#include <string_view>

namespace tools {

// The version the tools send as the program's.
inline constexpr char kToolProgramVersion[] = "1.0.0.0";

// Texts are Windows-1252; a terminal off Windows reads UTF-8.
std::string ForTerminal(const std::string& text);

// One line on stderr: `text` and `after` are Windows-1252, `asGiven` comes from the command line and is
// printed as it stands.
void Say(const std::string& text, const std::string& asGiven = {}, const std::string& after = {});

// The event number becomes part of table file names: letters and digits only, so that it can never reach
// another folder.
bool IsPlainEventNumber(const std::string& vnr);

// "http://host[:port]/path" without its scheme and a closing "/": a service base. Only plain HTTP, as the
// program speaks it; a blank, query or fragment is refused.
std::optional<std::string> HttpBaseAddress(std::string url);

// "http://host[:port]" (a closing "/" allowed) without its scheme: a service host. A path, query, blank,
// user part or backslash is refused.
std::optional<std::string> HttpHostAddress(std::string url);

}  // namespace tools
