#include "base/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace base {
namespace {

// A value as decimal digits: value = 0.d1 d2 d3 ... * 10^exponent. No leading or trailing zeros in
// digits; empty digits mean zero.
struct Decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

void StripTrailingZeros(Decimal& d) {
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.exponent = 0;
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
    if (text[i] != '.') d.digits.push_back(text[i]);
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
  if (d.digits.empty() || count >= static_cast<int>(d.digits.size())) return;
  if (count < 0) {
    d.digits.clear();
    d.exponent = 0;
    return;
  }
  const bool up = d.digits[static_cast<std::size_t>(count)] >= '5';
  d.digits.resize(static_cast<std::size_t>(count));
  if (up) {
    while (!d.digits.empty() && d.digits.back() == '9') d.digits.pop_back();
    if (d.digits.empty()) {
      d.digits = "1";
      d.exponent += 1;
    } else {
      d.digits.back() = static_cast<char>(d.digits.back() + 1);
    }
  }
  StripTrailingZeros(d);
}

char DigitAt(const Decimal& d, int index) {
  if (index < 0 || index >= static_cast<int>(d.digits.size())) return '0';
  return d.digits[static_cast<std::size_t>(index)];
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

// Fixed notation with `decimals` digits after the comma, optionally grouping the integer part.
std::string FixedText(double value, int decimals, bool group) {
  std::string text;
  if (NonFinite(value, text)) return text;
  if (decimals < 0) decimals = 0;
  Decimal d = ToDecimal18(value);
  // Beyond 18 integer digits the runtime left fixed notation; so do we.
  if (d.exponent > 18) return FormatFloatGeneral(value, 15, 0);
  RoundToDigits(d, d.exponent + decimals);
  if (d.negative && !d.digits.empty()) text.push_back('-');
  std::string integerPart;
  if (d.exponent <= 0 || d.digits.empty()) {
    integerPart = "0";
  } else {
    for (int i = 0; i < d.exponent; ++i) integerPart.push_back(DigitAt(d, i));
  }
  if (group) {
    std::string grouped;
    const int length = static_cast<int>(integerPart.size());
    for (int i = 0; i < length; ++i) {
      if (i > 0 && (length - i) % 3 == 0) grouped.push_back(kThousandSeparator);
      grouped.push_back(integerPart[static_cast<std::size_t>(i)]);
    }
    integerPart = std::move(grouped);
  }
  text += integerPart;
  if (decimals > 0) {
    text.push_back(kDecimalSeparator);
    const int first = d.digits.empty() ? 0 : d.exponent;
    for (int i = 0; i < decimals; ++i) text.push_back(d.digits.empty() ? '0' : DigitAt(d, first + i));
  }
  return text;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string FormatFloatFixed(double value, int decimals, int width) {
  std::string text = FixedText(value, decimals, false);
  if (width > static_cast<int>(text.size()))
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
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
  if (d.digits.empty()) return "0";
  if (d.negative) text.push_back('-');
  const int count = static_cast<int>(d.digits.size());
  if (d.exponent > precision || d.exponent < -3) {
    text.push_back(d.digits[0]);
    if (count > 1) {
      text.push_back(kDecimalSeparator);
      text.append(d.digits, 1, std::string::npos);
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
    text += d.digits;
    return text;
  }
  for (int i = 0; i < d.exponent; ++i) text.push_back(DigitAt(d, i));
  if (count > d.exponent) {
    text.push_back(kDecimalSeparator);
    text.append(d.digits, static_cast<std::size_t>(d.exponent), std::string::npos);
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
