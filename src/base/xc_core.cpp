#include "base/xc_core.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/code_page.h"
#include "base/number_format.h"
#include "base/os/file_access.h"
#include "base/os/process_list.h"

namespace base {
namespace {

std::string_view TrimView(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

std::string Replace(std::string_view text, char from, char to) {
  std::string result(text);
  for (char& c : result) {
    if (c == from) c = to;
  }
  return result;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Case folding for file names: ASCII and the Windows-1252 accented letters.
unsigned char FoldCase(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  return c;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(static_cast<unsigned char>(a[i])) != FoldCase(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

std::string Trim(std::string_view text) {
  return std::string(TrimView(text));
}

std::string TrimLeft(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  return std::string(text);
}

std::string TrimRight(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return std::string(text);
}

void OemToAnsiInPlace(std::string& text) {
  OemToAnsi(text, GetOemCodePage());
}

void AnsiToOemInPlace(std::string& text) {
  AnsiToOem(text, GetOemCodePage());
}

std::string FixOemUmlauts(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    switch (static_cast<unsigned char>(c)) {
      case 0x81:
        c = '\xFC';
        break;  // ü
      case 0xE1:
        c = '\xDF';
        break;  // ß
      case 0x94:
        c = '\xF6';
        break;  // ö
      case 0x84:
        c = '\xE4';
        break;  // ä
      case 0x99:
        c = '\xD6';
        break;  // Ö
      default:
        break;
    }
  }
  return result;
}

int ToIntTolerant(std::string_view text) {
  const std::string_view trimmed = TrimView(text);
  if (trimmed.empty() || trimmed == "-" || trimmed == "0,00") return 0;
  std::int32_t value = 0;
  return TryStrToInt(trimmed, value) ? value : 0;
}

bool IsInteger(std::string_view text) {
  std::int32_t value = 0;
  return TryStrToInt(text, value);
}

double ToFloatTolerant(std::string_view text) {
  const std::string_view trimmed = TrimView(text);
  if (trimmed.empty() || trimmed == "-") return 0.0;
  double value = 0.0;
  std::string attempt = Replace(trimmed, '.', ',');
  if (TryStrToFloat(attempt, value, kDecimalSeparator)) return value;
  attempt = Replace(attempt, ',', '.');
  if (TryStrToFloat(attempt, value, kDecimalSeparator)) return value;
  return 0.0;
}

std::string FormatFixed(int width, int decimals, double value) {
  // The width's blanks would only be trimmed away again, so the text is made without them.
  std::string text = FormatFloatFixed(value, decimals);
  std::replace(text.begin(), text.end(), ',', '.');
  std::size_t point = text.find('.');
  if (point == std::string::npos) {
    point = text.size();
    text += ".00";
  }
  if (width > 0 && point + 1 < static_cast<std::size_t>(width)) {
    text.insert(0, static_cast<std::size_t>(width) - (point + 1), '0');
  }
  return text;
}

std::string BoolTo01(bool value) {
  return value ? "1" : "0";
}

std::string UrlEncode(std::string_view text, bool plusForSpace) {
  std::string result;
  result.reserve(text.size() * 3);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) {
      result.push_back(c);
    } else if (byte == ' ') {
      result += plusForSpace ? "+" : "%20";
    } else {
      result.push_back('%');
      result.push_back(kHexDigits[byte >> 4]);
      result.push_back(kHexDigits[byte & 0x0F]);
    }
  }
  return result;
}

std::string CsvClean(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    if (c == '"') continue;
    result.push_back(c == ';' ? ',' : c);
  }
  return result;
}

std::string JsonEscape(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 8);
  AppendJsonEscaped(result, text);
  return result;
}

void AppendJsonEscaped(std::string& out, std::string_view text) {
  // A backslash or control byte left raw would make the hand-built document invalid JSON, so
  // both are escaped along with the double quote. Runs that need nothing are copied at once.
  std::size_t from = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, from, at - from);
    from = at + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        out += "\\u00";
        out.push_back(kHexDigits[byte >> 4]);
        out.push_back(kHexDigits[byte & 0x0F]);
    }
  }
  out.append(text, from, text.size() - from);
}

bool IsUsableId(std::string_view text) {
  if (TrimView(text).empty()) return false;
  if (text.front() == '#') return false;
  if (text.substr(0, 3) == "XXX") return false;
  return true;
}

std::string StripTags(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      const std::size_t close = text.find('>', i + 1);
      if (close == std::string_view::npos) break;
      i = close + 1;
    } else {
      result.push_back(text[i++]);
    }
  }
  return result;
}

DateTime UnixToDateTime(std::uint32_t seconds) {
  return kUnixEpochDays + static_cast<double>(seconds) / kSecondsPerDay;
}

std::int32_t DateTimeToUnix(DateTime value) {
  // Far outside any real date (and not a number at all) there is nothing to convert.
  if (!(std::fabs(value) < 3.0e6)) return 0;
  const DateTimeParts parts = DecodeDateTime(value);
  const std::int64_t days = std::llround(DateOf(value) - kUnixEpochDays);
  const std::int64_t seconds = days * 86400 + parts.hour * 3600 + parts.minute * 60 + parts.second;
  // Out of the 32-bit range (from 2038-01-19 03:14:08 on) the old program's integer wrapped to a
  // negative number and so gave 0; so does this, for every time beyond.
  if (seconds < 0 || seconds > INT32_MAX) return 0;
  return static_cast<std::int32_t>(seconds);
}

DateTime FileDate(const std::filesystem::path& path) {
  const auto file = os::OpenSharedRead(path);
  if (!file) return Now();
  const std::optional<double> stamp = file->LastWriteUnixUtc();
  if (!stamp) return Now();
  return FileDateFromUnixUtc(*stamp);
}

DateTime FileDateFromUnixUtc(double utcSeconds) {
  // DOS stamps have two-second steps; an odd second counts as the even one before it.
  auto seconds = static_cast<std::int64_t>(std::floor(utcSeconds));
  seconds -= ((seconds % 2) + 2) % 2;
  return LocalDateTimeFromUnixUtc(seconds);
}

std::int64_t FileSize(const std::filesystem::path& path) {
  return os::FileSizeOf(path).value_or(0);
}

bool TerminateProcessesByName(std::string_view exeName) {
  if (TrimView(exeName).empty()) return false;
  const std::int64_t self = os::CurrentProcessId();
  bool result = false;
  bool matchesSelf = false;
  for (const os::ProcessEntry& entry : os::ListProcesses()) {
    const bool matches = EqualsIgnoreCase(entry.exeFileName, exeName) ||
                         (!entry.exePath.empty() && EqualsIgnoreCase(entry.exePath, exeName));
    if (!matches) continue;
    if (entry.id == self) {
      matchesSelf = true;
      continue;
    }
    result = os::TerminateProcessById(entry.id);
  }
  // The own process goes last so that every other instance is already gone.
  if (matchesSelf) os::TerminateCurrentProcess();
  return result;
}

}  // namespace base
