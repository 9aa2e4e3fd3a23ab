/*
 * Text helpers for the simulator: percent decoding and query parsing of what the client sends,
 * conversion between UTF-8 and Windows-1252, HTML and CSV escaping, name checks, and strict
 * integer parsing. Both conversions rest on NextCodePoint, a strict UTF-8 decoder, and on the
 * kCp1252High table for the bytes 0x80 to 0x9F. ToUtf8 indexes that table to map bytes up, and
 * Utf8ToCp1252 searches it to map code points back down. The functions keep no state.
 */
#include "service_sim/sim_text.h"

#include <cstdint>

namespace service_sim {
namespace {

// Returns -1 for any non-hex character, which makes PercentDecode copy a malformed escape as
// literal text.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Windows-1252 0x80..0x9F; 0 marks the five unassigned bytes.
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Encodes one code point as one to four bytes; ToUtf8 passes only bytes or table entries, all
// below 0x10000.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Next code point of valid UTF-8 at text[i]; advances i. Returns false on a broken sequence.
bool NextCodePoint(std::string_view text, size_t& i, char32_t& c) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  int extra = 0;
  if (b0 < 0x80) {
    c = b0;
  } else if ((b0 & 0xE0) == 0xC0 && b0 >= 0xC2) {
    c = b0 & 0x1F;
    extra = 1;
  } else if ((b0 & 0xF0) == 0xE0) {
    c = b0 & 0x0F;
    extra = 2;
  } else if ((b0 & 0xF8) == 0xF0 && b0 <= 0xF4) {
    c = b0 & 0x07;
    extra = 3;
  } else {
    return false;
  }
  // Rejects a sequence cut off by the end of the text; for a two-byte lead at the last position, i
  // + 1 equals the size.
  if (i + extra >= text.size()) return false;
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    c = (c << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
  if ((extra == 2 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
      (extra == 3 && (c < 0x10000 || c > 0x10FFFF)))
    return false;
  // i advances only on success, so a caller that gets false must step past the byte itself, as
  // Utf8ToCp1252 does.
  i += extra + 1;
  return true;
}

}  // namespace

std::string PercentDecode(std::string_view text, bool plusIsBlank) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // An escape needs two characters after the "%", so "%4" at the end and "%zz" are copied
    // unchanged.
    if (c == '%' && i + 2 < text.size()) {
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // The decoded byte may be any value, including 0; no encoding check happens here.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += (plusIsBlank && c == '+') ? ' ' : c;
  }
  return out;
}

Pairs ParseQuery(std::string_view query) {
  Pairs pairs;
  size_t start = 0;
  // The "<=" also visits the empty piece after a trailing "&". Empty pieces are skipped, so
  // "a=1&&b" gives two pairs, with "b" having an empty value.
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view part = query.substr(start, end - start);
    if (!part.empty()) {
      const size_t eq = part.find('=');
      if (eq == std::string_view::npos) {
        pairs.emplace_back(PercentDecode(part, true), std::string());
      } else {
        // Splitting happens before decoding, so a %3D or %26 inside a name or value does not split
        // it.
        pairs.emplace_back(PercentDecode(part.substr(0, eq), true), PercentDecode(part.substr(eq + 1), true));
      }
    }
    start = end + 1;
  }
  return pairs;
}

std::string ValueOf(const Pairs& pairs, std::string_view name) {
  for (const auto& [key, value] : pairs)
    if (key == name) return value;
  return {};
}

// Unlike ValueOf, tells a name given with an empty value apart from a name that is absent.
bool HasValue(const Pairs& pairs, std::string_view name) {
  for (const auto& pair : pairs)
    if (pair.first == name) return true;
  return false;
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  char32_t c = 0;
  while (i < text.size())
    if (!NextCodePoint(text, i, c)) return false;
  return true;
}

std::string ToUtf8(std::string_view text) {
  // Valid text is returned as is. Otherwise every byte is converted on its own, so one stray byte
  // makes the bytes of any valid UTF-8 sequences in the text be mapped one by one too.
  if (IsValidUtf8(text)) return std::string(text);
  std::string out;
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x80 && b < 0xA0) {
      const char16_t mapped = kCp1252High[b - 0x80];
      // The five unassigned bytes keep their own number as code points 0x80 to 0x9F. Every other
      // byte maps to the code point of the same number.
      AppendUtf8(out, mapped != 0 ? mapped : b);
    } else {
      AppendUtf8(out, b);
    }
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    char32_t c = 0;
    // A broken sequence becomes one "?" per skipped byte, and decoding resumes at the next byte.
    if (!NextCodePoint(text, i, c)) {
      out += '?';
      ++i;
      continue;
    }
    // Below 0x80 and from 0xA0 to 0xFF the code point equals the Windows-1252 byte. Code points
    // 0x80 to 0x9F match no table entry and become "?".
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out += static_cast<char>(c);
      continue;
    }
    char mapped = '?';
    // A linear search over the 32 entries; zero entries are skipped.
    for (int k = 0; k < 32; ++k)
      if (kCp1252High[k] != 0 && kCp1252High[k] == c) mapped = static_cast<char>(0x80 + k);
    out += mapped;
  }
  return out;
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Both quote kinds are escaped, so the result fits element text and attribute values alike.
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string CsvQuote(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // A quote is doubled, so a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

bool IsSafeName(std::string_view name) {
  // The length cap and the character set leave no room for ".", "/" or "\", so the name cannot
  // leave its folder.
  if (name.empty() || name.size() > 64) return false;
  for (const char c : name) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool IsSafeFileName(std::string_view name) {
  if (name.empty() || name.size() > 200 || name == "." || name == "..") return false;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    // Rejects control bytes, DEL and the separators "/", "\" and ":"; bytes from 0x80 up pass, so
    // UTF-8 names are accepted.
    if (b < 0x20 || b == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

std::string BaseName(std::string_view path) {
  // A path ending in a separator gives an empty name, and one without a separator is returned
  // whole.
  const size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  if (tail.size() > text.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    char a = text[text.size() - tail.size() + i];
    char b = tail[i];
    // Case folding covers only ASCII A to Z; all other bytes are compared as they are.
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

bool ParseInteger(std::string_view text, long long& value) {
  // The 18-character cap keeps v below the range of long long, so it cannot overflow. The "-"
  // counts toward the cap, a "+" or a blank is rejected, and leading zeros are accepted.
  if (text.empty() || text.size() > 18) return false;
  size_t i = 0;
  bool negative = false;
  if (text[0] == '-') {
    negative = true;
    i = 1;
    if (text.size() == 1) return false;
  }
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  value = negative ? -v : v;
  return true;
}

}  // namespace service_sim
