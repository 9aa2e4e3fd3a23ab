#include "base/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <system_error>

namespace base {
namespace {

// A value as decimal digits: value = 0.d1 d2 d3 ... * 10^exponent. No leading or trailing zeros in
// digits; no digits mean zero. Kept on the stack: every number of an export passes through here.
struct Decimal {
  bool negative = false;
  int count = 0;
  int exponent = 0;
  char digits[24];

  std::string_view View() const { return std::string_view(digits, static_cast<std::size_t>(count)); }
};

void StripTrailingZeros(Decimal& d) {
  while (d.count > 0 && d.digits[d.count - 1] == '0') --d.count;
  if (d.count == 0) d.exponent = 0;
}

// The 18 significant digits the Windows runtime worked with (its 80-bit float gave 18 digits).
// to_chars rounds the exact binary value correctly to those digits.
Decimal ToDecimal18(double value) {
  Decimal d;
  d.negative = std::signbit(value);
  const double magnitude = std::fabs(value);
  if (magnitude == 0.0) return d;
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 17);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  // "d.ddddddddddddddddde+XX"
  const std::size_t ePos = text.find('e');
  for (std::size_t i = 0; i < ePos; ++i) {
    if (text[i] != '.') d.digits[d.count++] = text[i];
  }
  int exp10 = 0;
  std::from_chars(text.data() + ePos + (text[ePos + 1] == '+' ? 2 : 1), text.data() + text.size(), exp10);
  d.exponent = exp10 + 1;
  StripTrailingZeros(d);
  return d;
}

// Keeps `count` significant digits, rounding half away from zero; count <= 0 works on the digit
// positions before the first digit (0.005 kept to 0 digits becomes 0.01, to -1 digits becomes 0).
void RoundToDigits(Decimal& d, int count) {
  if (d.count == 0 || count >= d.count) return;
  if (count < 0) {
    d.count = 0;
    d.exponent = 0;
    return;
  }
  const bool up = d.digits[count] >= '5';
  d.count = count;
  if (up) {
    while (d.count > 0 && d.digits[d.count - 1] == '9') --d.count;
    if (d.count == 0) {
      d.digits[0] = '1';
      d.count = 1;
      d.exponent += 1;
    } else {
      d.digits[d.count - 1] = static_cast<char>(d.digits[d.count - 1] + 1);
    }
  }
  StripTrailingZeros(d);
}

char DigitAt(const Decimal& d, int index) {
  if (index < 0 || index >= d.count) return '0';
  return d.digits[index];
}

bool NonFinite(double value, std::string& text) {
  if (std::isnan(value)) {
    text = "NAN";
    return true;
  }
  if (std::isinf(value)) {
    text = value < 0 ? "-INF" : "INF";
    return true;
  }
  return false;
}

// Fixed notation with `decimals` digits after the comma, optionally grouping the integer part;
// `width` > 0 pads with blanks on the left.
std::string FixedText(double value, int decimals, bool group, int width = 0) {
  std::string text;
  if (!NonFinite(value, text)) {
    if (decimals < 0) decimals = 0;
    Decimal d = ToDecimal18(value);
    // Beyond 18 integer digits the runtime left fixed notation; so do we.
    if (d.exponent > 18) {
      text = FormatFloatGeneral(value, 15, 0);
    } else {
      RoundToDigits(d, d.exponent + decimals);
      const int integerDigits = d.exponent <= 0 || d.count == 0 ? 1 : d.exponent;
      const int groups = group ? (integerDigits - 1) / 3 : 0;
      const int length =
          (d.negative && d.count > 0 ? 1 : 0) + integerDigits + groups + (decimals > 0 ? 1 + decimals : 0);
      text.reserve(static_cast<std::size_t>(std::max(length, width)));
      if (width > length) text.append(static_cast<std::size_t>(width - length), ' ');
      if (d.negative && d.count > 0) text.push_back('-');
      if (d.exponent <= 0 || d.count == 0) {
        text.push_back('0');
      } else {
        for (int i = 0; i < d.exponent; ++i) {
          if (group && i > 0 && (d.exponent - i) % 3 == 0) text.push_back(kThousandSeparator);
          text.push_back(DigitAt(d, i));
        }
      }
      if (decimals > 0) {
        text.push_back(kDecimalSeparator);
        const int first = d.count == 0 ? 0 : d.exponent;
        for (int i = 0; i < decimals; ++i) text.push_back(d.count == 0 ? '0' : DigitAt(d, first + i));
      }
      return text;
    }
  }
  if (width > static_cast<int>(text.size()))
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string FormatFloatFixed(double value, int decimals, int width) {
  return FixedText(value, decimals, false, width);
}

std::string FormatFloatNumber(double value, int decimals) {
  return FixedText(value, decimals, true);
}

std::string FormatFloatGeneral(double value, int precision, int exponentDigits) {
  std::string text;
  if (NonFinite(value, text)) return text;
  if (precision < 1) precision = 1;
  if (precision > 18) precision = 18;
  if (exponentDigits < 0) exponentDigits = 0;
  if (exponentDigits > 4) exponentDigits = 4;
  Decimal d = ToDecimal18(value);
  RoundToDigits(d, precision);
  if (d.count == 0) return "0";
  if (d.negative) text.push_back('-');
  const int count = d.count;
  if (d.exponent > precision || d.exponent < -3) {
    text.push_back(d.digits[0]);
    if (count > 1) {
      text.push_back(kDecimalSeparator);
      text.append(d.View().substr(1));
    }
    text.push_back('E');
    int exp10 = d.exponent - 1;
    if (exp10 < 0) {
      text.push_back('-');
      exp10 = -exp10;
    }
    std::string expText = std::to_string(exp10);
    if (static_cast<int>(expText.size()) < exponentDigits) {
      expText.insert(0, static_cast<std::size_t>(exponentDigits) - expText.size(), '0');
    }
    text += expText;
    return text;
  }
  if (d.exponent <= 0) {
    text += "0";
    text.push_back(kDecimalSeparator);
    text.append(static_cast<std::size_t>(-d.exponent), '0');
    text += d.View();
    return text;
  }
  for (int i = 0; i < d.exponent; ++i) text.push_back(DigitAt(d, i));
  if (count > d.exponent) {
    text.push_back(kDecimalSeparator);
    text.append(d.View().substr(static_cast<std::size_t>(d.exponent)));
  }
  return text;
}

std::string FloatToStr(double value) {
  return FormatFloatGeneral(value, 15, 0);
}

std::string IntToStr(std::int64_t value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

bool TryStrToFloat(std::string_view text, double& value, char decimalSeparator) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  // Canonical form for from_chars: sign, digits, ".", digits, "e", sign, digits.
  std::string canonical;
  if (i < n && (text[i] == '-' || text[i] == '+')) {
    if (text[i] == '-') canonical.push_back('-');
    ++i;
  }
  std::size_t digitCount = 0;
  while (i < n && IsDigit(text[i])) {
    canonical.push_back(text[i++]);
    ++digitCount;
  }
  if (i < n && text[i] == decimalSeparator) {
    canonical.push_back('.');
    ++i;
    while (i < n && IsDigit(text[i])) {
      canonical.push_back(text[i++]);
      ++digitCount;
    }
  }
  if (digitCount == 0) return false;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    canonical.push_back('e');
    ++i;
    if (i < n && (text[i] == '-' || text[i] == '+')) canonical.push_back(text[i++]);
    std::size_t expDigits = 0;
    while (i < n && IsDigit(text[i])) {
      canonical.push_back(text[i++]);
      ++expDigits;
    }
    if (expDigits == 0) return false;
  }
  while (i < n && text[i] == ' ') ++i;
  if (i != n) return false;
  double parsed = 0;
  const char* begin = canonical.data();
  const char* end = begin + canonical.size();
  const auto result = std::from_chars(begin, end, parsed, std::chars_format::general);
  // Values beyond the range of a double (either way) do not convert.
  if (result.ec != std::errc() || result.ptr != end) return false;
  value = parsed;
  return true;
}

bool TryStrToInt(std::string_view text, std::int32_t& value) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == n) return false;
  std::int64_t magnitude = 0;
  const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
  for (; i < n; ++i) {
    if (!IsDigit(text[i])) return false;
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > limit) return false;
  }
  value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return true;
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback) {
  std::int32_t value = 0;
  return TryStrToInt(text, value) ? value : fallback;
}

}  // namespace base
