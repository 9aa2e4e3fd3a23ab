#include "entries/start_name.h"

#include <string_view>

#include "base/xc_core.h"

namespace entries {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kAlphabetTwice = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Windows-1252 ä, ö, ü and their capitals.
char UpperGerman(char c) {
  switch (static_cast<unsigned char>(c)) {
    case 0xE4:
      return '\xC4';
    case 0xF6:
      return '\xD6';
    case 0xFC:
      return '\xDC';
    default:
      return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
}

void EraseFirst(std::string& text, char c) {
  const auto at = text.find(c);
  if (at != std::string::npos) text.erase(at, 1);
}

}  // namespace

std::string StartNameOf(const std::string& oemName, const std::string& startLetter) {
  std::string name = oemName;
  base::OemToAnsiInPlace(name);

  std::string_view rotated = kAlphabetTwice;
  const auto start = startLetter.empty() ? std::string_view::npos : kAlphabetTwice.find(startLetter);
  if (start != std::string_view::npos) rotated = kAlphabetTwice.substr(start);

  char prefix = 'A';
  if (!name.empty() && name[0] >= 'A' && name[0] <= 'Z') {
    // Within the first 26 letters of the rotated alphabet, so always a letter of the alphabet.
    prefix = kAlphabet[rotated.find(name[0])];
  }

  std::string result(1, prefix);
  result.reserve(name.size() + 1);
  for (char c : name) result.push_back(UpperGerman(c));
  base::AnsiToOemInPlace(result);
  return result;
}

std::optional<std::string> StartLetterOf(const toris::CompetitionGrid& grid, const std::string& classNumber,
                                         const std::string& division) {
  for (const toris::GridRow& row : grid.rows) {
    // 12D, 12G, 12S (eventing parts) name competition 12.
    std::string key = row.Key();
    EraseFirst(key, 'D');
    EraseFirst(key, 'G');
    EraseFirst(key, 'S');
    std::string number = key;
    std::string rowDivision;
    const auto slash = key.find('/');
    if (slash != std::string::npos) {
      number = key.substr(0, slash);
      // The whole division: comparing only its first character would give 12/10 the letter of 12/1.
      rowDivision = key.substr(slash + 1);
    }
    if (number != classNumber || rowDivision != division) continue;
    const std::string& letter = row.cells[toris::kStartLetterColumn];
    if (letter.empty()) return std::nullopt;
    return letter;
  }
  return std::nullopt;
}

}  // namespace entries
