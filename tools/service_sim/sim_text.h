#pragma once
// Small text routines of the simulator: decoding what the client sends, escaping what the preview
// shows, and the name checks that keep every stored file inside the data folder.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace service_sim {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// %XX sequences decoded; with plusIsBlank a "+" becomes a blank (query strings), else it stays.
std::string PercentDecode(std::string_view text, bool plusIsBlank);

// "a=1&b=x%20y" as name/value pairs in the order given.
Pairs ParseQuery(std::string_view query);

// Value of the first pair with that name; empty when there is none.
std::string ValueOf(const Pairs& pairs, std::string_view name);
bool HasValue(const Pairs& pairs, std::string_view name);

bool IsValidUtf8(std::string_view text);
// Text as UTF-8: valid UTF-8 stays as it is, anything else is read as Windows-1252.
std::string ToUtf8(std::string_view text);
// UTF-8 to Windows-1252; characters it cannot carry become "?".
std::string Utf8ToCp1252(std::string_view text);

std::string HtmlEscape(std::string_view text);

// One value of a comma-separated line in double quotes, a quote inside doubled.
std::string CsvQuote(std::string_view text);

// A project id or a competition code: 1 to 64 letters, digits, "_" or "-" (no dot, no separator), so
// that it can name a file or folder under the data folder.
bool IsSafeName(std::string_view name);

// A file name taken from outside (zip entry, PDF name): no folder part, no "." or "..", no control
// character, at most 200 bytes.
bool IsSafeFileName(std::string_view name);

// The file name part of a path written with "/" or "\".
std::string BaseName(std::string_view path);

bool EndsWithNoCase(std::string_view text, std::string_view tail);

// Whole decimal number, optionally negative, nothing else.
bool ParseInteger(std::string_view text, long long& value);

}  // namespace service_sim
