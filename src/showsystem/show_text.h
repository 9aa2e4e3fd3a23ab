#pragma once
// Text and file pieces the three show-system writers share. Internal to the library.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "results/xml_results_provider.h"

namespace showsystem::detail {

// A failure of one writer, with its German text.
class ShowFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kLineEnd = "\r\n";

void ReplaceAll(std::string& text, std::string_view what, std::string_view with);
// False when `what` does not occur.
bool ReplaceFirst(std::string& text, std::string_view what, std::string_view with);
std::string FirstCommaToPoint(std::string_view text);
std::string CommasTo(std::string_view text, char replacement);
std::string WithoutQuotes(std::string_view text);

// The H / S / W letter the partner system uses for a horse's sex code; empty for anything else.
std::string SexLetter(std::string_view sex);

// The file code, refused when it could lead out of the folder (separators, a drive colon, "." or
// ".."): the competition code comes from Toris's tables.
std::string CheckedFileCode(const results::TResultsProvider& model);

// Writes the bytes to a fresh (truncated) file; throws ShowFileError when that fails.
void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes);
// Gives `temp` the name `final`, replacing an earlier file; on failure removes `temp` and throws.
void ReplaceWithTemp(const std::filesystem::path& temp, const std::filesystem::path& final);

}  // namespace showsystem::detail
