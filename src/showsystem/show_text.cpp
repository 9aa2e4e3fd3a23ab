#include "showsystem/show_text.h"

#include <fstream>
#include <system_error>

#include "showsystem/show_files.h"

namespace showsystem {

std::string DisplayCode(std::string_view clabb) {
  std::string code(clabb);
  detail::ReplaceAll(code, "_", " ");
  for (char digit = '1'; digit <= '9'; ++digit) {
    const char from[] = {' ', digit, '\0'};
    const char to[] = {' ', static_cast<char>('A' + (digit - '1')), '\0'};
    detail::ReplaceAll(code, from, to);
  }
  return code;
}

std::string FileCode(std::string_view clabb) {
  std::string code = DisplayCode(clabb);
  const std::size_t blank = code.find(' ');
  if (blank != std::string::npos) code[blank] = '#';
  return code;
}

namespace detail {

void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return;
  std::string result;
  std::size_t from = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
    result.append(text, from, at - from);
    result += with;
    from = at + what.size();
  }
  if (from == 0) return;
  result.append(text, from, std::string::npos);
  text = std::move(result);
}

bool ReplaceFirst(std::string& text, std::string_view what, std::string_view with) {
  const std::size_t at = text.find(what);
  if (at == std::string::npos) return false;
  text.replace(at, what.size(), with);
  return true;
}

std::string FirstCommaToPoint(std::string_view text) {
  std::string result(text);
  const std::size_t comma = result.find(',');
  if (comma != std::string::npos) result[comma] = '.';
  return result;
}

std::string CommasTo(std::string_view text, char replacement) {
  std::string result(text);
  for (char& c : result) {
    if (c == ',') c = replacement;
  }
  return result;
}

std::string WithoutQuotes(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    if (c != '"') result.push_back(c);
  }
  return result;
}

std::string SexLetter(std::string_view sex) {
  if (sex == "h") return "H";
  if (sex == "sto") return "S";
  if (sex == "val") return "W";
  return {};
}

std::string CheckedFileCode(const results::TResultsProvider& model) {
  const std::string code = FileCode(model.clabb);
  const bool leadsOut =
      code.empty() || code == "." || code == ".." || code.find_first_of("/\\:") != std::string::npos;
  if (leadsOut) {
    throw ShowFileError(
        "Ung\xFCltiger Pr\xFC"
        "fungscode f\xFCr die Anzeigedateien: \"" +
        model.clabb + "\"");
  }
  return code;
}

void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file) file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (file) file.close();
  if (!file) throw ShowFileError("Die Datei " + path.string() + " kann nicht geschrieben werden.");
}

void ReplaceWithTemp(const std::filesystem::path& temp, const std::filesystem::path& final) {
  std::error_code error;
  std::filesystem::rename(temp, final, error);
  if (!error) return;
  // Some Windows runtimes do not rename onto an existing file: take the old one away first.
  if (std::filesystem::is_regular_file(final, error) && std::filesystem::remove(final, error)) {
    std::filesystem::rename(temp, final, error);
    if (!error) return;
  }
  // The partner system may hold the old file open; the half-written file must not linger.
  std::error_code ignored;
  std::filesystem::remove(temp, ignored);
  throw ShowFileError("Die Datei " + final.string() + " kann nicht ersetzt werden.");
}

}  // namespace detail
}  // namespace showsystem
