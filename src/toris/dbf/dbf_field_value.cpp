#include "toris/dbf/dbf_field_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace toris::dbf {

namespace {

// Julian day number of 1899-12-30, day 0 of base::DateTime.
constexpr int64_t kJulianOfDateTimeZero = 2415019;

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

std::string_view AsChars(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

uint32_t ReadLe32(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
         static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

uint64_t ReadLe64(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint64_t>(ReadLe32(bytes, at)) | static_cast<uint64_t>(ReadLe32(bytes, at + 4)) << 32;
}

void WriteLe32(std::span<uint8_t> out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

void WriteLe64(std::span<uint8_t> out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out[static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

std::string ShortestText(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, result.ptr);
}

bool AllOf(std::string_view text, char c) {
  for (char x : text) {
    if (x != c) return false;
  }
  return true;
}

// "YYYYMMDD" as a date; nothing when the bytes are not a possible date.
std::optional<base::DateTime> ParseDtos(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  int parts[3] = {0, 0, 0};
  const int widths[3] = {4, 2, 2};
  size_t at = 0;
  for (int p = 0; p < 3; ++p) {
    for (int i = 0; i < widths[p]; ++i, ++at) {
      const char c = text[at];
      if (c < '0' || c > '9') return std::nullopt;
      parts[p] = parts[p] * 10 + (c - '0');
    }
  }
  base::DateTime result = 0;
  if (!base::TryEncodeDate(parts[0], parts[1], parts[2], result)) return std::nullopt;
  return result;
}

std::string FieldLabel(const FieldDef& field, const std::string& where) {
  return where + ": Feld " + field.name;
}

[[noreturn]] void Refuse(const FieldDef& field, const std::string& where, const std::string& reason) {
  throw DbfError(FieldLabel(field, where) + ": " + reason);
}

}  // namespace

FieldValue FieldValue::FromText(std::string text) {
  FieldValue v;
  v.kind_ = Kind::Text;
  v.text_ = std::move(text);
  return v;
}

FieldValue FieldValue::FromFloat(double value, std::string text) {
  FieldValue v;
  v.kind_ = Kind::Float;
  v.text_ = std::move(text);
  v.number_ = value;
  v.integer_ = std::isfinite(value) && std::fabs(value) < 9.2e18 ? static_cast<int64_t>(value) : 0;
  return v;
}

FieldValue FieldValue::FromInteger(int64_t value, std::string text) {
  FieldValue v;
  v.kind_ = Kind::Integer;
  v.text_ = std::move(text);
  v.number_ = static_cast<double>(value);
  v.integer_ = value;
  return v;
}

FieldValue FieldValue::FromLogical(bool value, std::string text) {
  FieldValue v;
  v.kind_ = Kind::Logical;
  v.text_ = std::move(text);
  v.number_ = value ? 1 : 0;
  v.integer_ = value ? 1 : 0;
  v.logical_ = value;
  return v;
}

FieldValue FieldValue::FromDate(base::DateTime value, std::string text) {
  FieldValue v;
  v.kind_ = Kind::Date;
  v.text_ = std::move(text);
  v.number_ = value;
  return v;
}

FieldValue FieldValue::FromDateTime(base::DateTime value, std::string text) {
  FieldValue v;
  v.kind_ = Kind::DateTime;
  v.text_ = std::move(text);
  v.number_ = value;
  return v;
}

namespace {

struct ParsedNumber {
  bool ok = false;
  bool isInteger = false;     // no decimal point
  bool exactInteger = false;  // `integer` holds the value exactly
  double value = 0;
  int64_t integer = 0;
};

// One pass over a dBASE numeric text: blanks around, optional sign, digits with at most one point.
ParsedNumber ParseNumber(std::string_view text) {
  ParsedNumber result;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end && *p == ' ') ++p;
  while (end > p && end[-1] == ' ') --end;
  if (p == end) return result;
  const char* start = p;
  bool negative = false;
  if (*p == '-' || *p == '+') {
    negative = *p == '-';
    ++p;
  }
  uint64_t mantissa = 0;
  int digits = 0;  // significant digits gathered into the mantissa
  int fraction = 0;
  bool anyDigit = false;
  bool point = false;
  bool exact = true;
  for (; p < end; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9') {
      anyDigit = true;
      if (point) ++fraction;
      if (mantissa == 0 && c == '0') continue;
      if (digits < 18) {
        mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
        ++digits;
      } else {
        exact = false;
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return result;
    }
  }
  if (!anyDigit) return result;
  result.ok = true;
  result.isInteger = !point;
  if (exact && !point) {
    result.exactInteger = true;
    result.integer = negative ? -static_cast<int64_t>(mantissa) : static_cast<int64_t>(mantissa);
  }
  if (exact && digits <= 15 && fraction <= 22) {
    // Both operands are exact, so the one division rounds correctly.
    const double value = static_cast<double>(mantissa) / kPowersOfTen[fraction];
    result.value = negative && value != 0 ? -value : value;
    return result;
  }
  const char* first = *start == '+' ? start + 1 : start;
  double value = 0;
  auto parsed = std::from_chars(first, end, value);
  if (parsed.ec != std::errc() || parsed.ptr != end) {
    result.ok = false;
    return result;
  }
  result.value = value == 0 ? 0.0 : value;
  return result;
}

}  // namespace

FieldValueView NumericFieldValueViewOfAnyText(std::string_view trimmed, uint8_t decimals) {
  if (trimmed.empty()) return {};
  const ParsedNumber number = ParseNumber(trimmed);
  if (!number.ok) return FieldValueView::FromText(trimmed);
  if (number.exactInteger && decimals == 0) return FieldValueView::FromInteger(number.integer, trimmed);
  return FieldValueView::FromFloat(number.value, trimmed);
}

std::optional<double> ParseNumericText(std::string_view text, bool* isInteger) {
  const ParsedNumber parsed = ParseNumber(text);
  if (!parsed.ok) return std::nullopt;
  if (isInteger != nullptr) *isInteger = parsed.isInteger;
  return parsed.value;
}

namespace {

std::string_view ShortestTextInto(double value, FieldTextBuffer buffer) {
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return {buffer.data(), static_cast<size_t>(result.ptr - buffer.data())};
}

std::string_view IntegerTextInto(int64_t value, FieldTextBuffer buffer) {
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return {buffer.data(), static_cast<size_t>(result.ptr - buffer.data())};
}

// "dd.mm.yyyy" from the stored "YYYYMMDD" of a valid date.
std::string_view ShortDateInto(std::string_view dtos, FieldTextBuffer buffer) {
  char* out = buffer.data();
  out[0] = dtos[6];
  out[1] = dtos[7];
  out[2] = '.';
  out[3] = dtos[4];
  out[4] = dtos[5];
  out[5] = '.';
  std::memcpy(out + 6, dtos.data(), 4);
  return {out, 10};
}

void TwoDigitsInto(char* out, int value) {
  out[0] = static_cast<char>('0' + value / 10 % 10);
  out[1] = static_cast<char>('0' + value % 10);
}

// As base::DateTimeToStr: "dd.mm.yyyy", then " hh:mm:ss" unless the time is midnight exactly.
std::string_view DateTimeInto(base::DateTime value, FieldTextBuffer buffer) {
  const base::DateTimeParts parts = base::DecodeDateTime(value);
  char* out = buffer.data();
  TwoDigitsInto(out, parts.day);
  out[2] = '.';
  TwoDigitsInto(out + 3, parts.month);
  out[5] = '.';
  TwoDigitsInto(out + 6, parts.year / 100);
  TwoDigitsInto(out + 8, parts.year % 100);
  if (parts.hour == 0 && parts.minute == 0 && parts.second == 0 && parts.millisecond == 0) return {out, 10};
  out[10] = ' ';
  TwoDigitsInto(out + 11, parts.hour);
  out[13] = ':';
  TwoDigitsInto(out + 14, parts.minute);
  out[16] = ':';
  TwoDigitsInto(out + 17, parts.second);
  return {out, 19};
}

}  // namespace

FieldValueView FieldValueView::FromFloat(double value, std::string_view text) {
  const int64_t integer = std::isfinite(value) && std::fabs(value) < 9.2e18 ? static_cast<int64_t>(value) : 0;
  return {Kind::Float, text, value, integer, false};
}

FieldValue FieldValueView::ToValue() const {
  switch (kind_) {
    case Kind::Null:
      return FieldValue::Null();
    case Kind::Text:
      return FieldValue::FromText(std::string(text_));
    case Kind::Float:
      return FieldValue::FromFloat(number_, std::string(text_));
    case Kind::Integer:
      return FieldValue::FromInteger(integer_, std::string(text_));
    case Kind::Logical:
      return FieldValue::FromLogical(logical_, std::string(text_));
    case Kind::Date:
      return FieldValue::FromDate(number_, std::string(text_));
    case Kind::DateTime:
      return FieldValue::FromDateTime(number_, std::string(text_));
  }
  return FieldValue::Null();
}

std::string_view FieldTextView(const FieldDef& field, std::span<const uint8_t> bytes,
                               FieldTextBuffer buffer) {
  const std::string_view stored = AsChars(bytes);
  switch (field.type) {
    case 'D': {
      const std::string_view trimmed = TrimTrailingBlanks(stored);
      if (trimmed.empty() || AllOf(trimmed, '0')) return {};
      if (ParseDtos(stored)) return ShortDateInto(stored, buffer);
      return trimmed;
    }
    case 'I':
    case 'B':
    case 'Y':
    case 'T':
      return DecodeFieldValueView(field, bytes, {}, buffer).Text();
    default:
      return TrimTrailingBlanks(stored);
  }
}

std::string FieldTextOf(const FieldDef& field, std::span<const uint8_t> bytes) {
  char buffer[kFieldTextBufferSize];
  return std::string(FieldTextView(field, bytes, buffer));
}

FieldValue DecodeFieldValue(const FieldDef& field, std::span<const uint8_t> bytes, std::string_view text) {
  char buffer[kFieldTextBufferSize];
  return DecodeFieldValueView(field, bytes, text, buffer).ToValue();
}

FieldValueView DecodeFieldValueView(const FieldDef& field, std::span<const uint8_t> bytes,
                                    std::string_view text, FieldTextBuffer buffer) {
  const std::string_view stored = AsChars(bytes);
  switch (field.type) {
    case 'C':
    case 'M':
    case 'V': {
      const std::string_view trimmed = TrimTrailingBlanks(text);
      if (trimmed.empty()) return {};
      return FieldValueView::FromText(trimmed);
    }
    case 'N':
    case 'F': {
      return NumericFieldValueView(TrimTrailingBlanks(stored), field.decimals);
    }
    case 'D': {
      const std::string_view trimmed = TrimTrailingBlanks(stored);
      if (trimmed.empty() || AllOf(trimmed, '0') || AllOf(stored, '\0')) return {};
      if (auto date = ParseDtos(stored))
        return FieldValueView::FromDate(*date, ShortDateInto(stored, buffer));
      return FieldValueView::FromText(trimmed);
    }
    case 'L': {
      if (stored.empty()) return {};
      const char c = stored[0];
      if (c == 'T' || c == 't' || c == 'Y' || c == 'y')
        return FieldValueView::FromLogical(true, stored.substr(0, 1));
      if (c == 'F' || c == 'f' || c == 'N' || c == 'n')
        return FieldValueView::FromLogical(false, stored.substr(0, 1));
      return {};
    }
    case 'I': {
      if (bytes.size() != 4) break;
      const int32_t value = static_cast<int32_t>(ReadLe32(bytes, 0));
      return FieldValueView::FromInteger(value, IntegerTextInto(value, buffer));
    }
    case 'B': {
      if (bytes.size() != 8) break;
      const uint64_t raw = ReadLe64(bytes, 0);
      double value;
      std::memcpy(&value, &raw, sizeof(value));
      if (!std::isfinite(value)) return FieldValueView::FromText(ShortestTextInto(value, buffer));
      return FieldValueView::FromFloat(value, ShortestTextInto(value, buffer));
    }
    case 'Y': {
      if (bytes.size() != 8) break;
      const int64_t raw = static_cast<int64_t>(ReadLe64(bytes, 0));
      const double value = static_cast<double>(raw) / 10000.0;
      return FieldValueView::FromFloat(value, ShortestTextInto(value, buffer));
    }
    case 'T': {
      if (bytes.size() != 8) break;
      const int64_t julian = static_cast<int32_t>(ReadLe32(bytes, 0));
      const int64_t millis = static_cast<int32_t>(ReadLe32(bytes, 4));
      if (julian == 0 && millis == 0) return {};
      // Outside the years 1..9999 the value is not a date-time the rest of the program can show.
      if (julian < 1721426 || julian > 5373484 || millis < 0 || millis >= 86400000) {
        return FieldValueView::FromText(TrimTrailingBlanks(stored));
      }
      const base::DateTime value =
          static_cast<double>(julian - kJulianOfDateTimeZero) + static_cast<double>(millis) / 86400000.0;
      return FieldValueView::FromDateTime(value, DateTimeInto(value, buffer));
    }
    default:
      break;
  }
  // Types this engine does not interpret are read as their raw bytes.
  const std::string_view trimmed = TrimTrailingBlanks(stored);
  if (trimmed.empty()) return {};
  return FieldValueView::FromText(trimmed);
}

std::optional<std::string> FormatNumeric(double value, int width, int decimals) {
  if (!std::isfinite(value) || width <= 0 || decimals < 0 || decimals > 15) return std::nullopt;
  const bool negative = value < 0;
  const double scaled = std::fabs(value) * kPowersOfTen[decimals];
  std::string digits;
  if (scaled < 9.0e15) {
    // Half away from zero, as xBase rounds a number into a field.
    const uint64_t rounded = static_cast<uint64_t>(std::floor(scaled + 0.5));
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), rounded);
    digits.assign(buffer, result.ptr);
  } else {
    // Too large for exact rounding by hand; the digits before the point are all that can fit anyway.
    char buffer[400];
    auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), std::fabs(value), std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return std::nullopt;
    digits.assign(buffer, result.ptr);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  }
  if (static_cast<int>(digits.size()) < decimals + 1) {
    digits.insert(0, static_cast<size_t>(decimals + 1) - digits.size(), '0');
  }
  std::string text;
  const bool isZero = digits.find_first_not_of('0') == std::string::npos;
  if (negative && !isZero) text.push_back('-');
  text.append(digits, 0, digits.size() - static_cast<size_t>(decimals));
  if (decimals > 0) {
    text.push_back('.');
    text.append(digits, digits.size() - static_cast<size_t>(decimals), std::string::npos);
  }
  if (static_cast<int>(text.size()) > width) return std::nullopt;
  text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
  return text;
}

void EncodeText(const FieldDef& field, std::string_view text, std::span<uint8_t> out,
                const std::string& where) {
  if (field.type != 'C') Refuse(field, where, "kein Textfeld");
  if (text.size() > field.length) {
    Refuse(field, where,
           "Text zu lang (" + std::to_string(text.size()) + " Zeichen, Feldbreite " +
               std::to_string(field.length) + ")");
  }
  std::memcpy(out.data(), text.data(), text.size());
  std::memset(out.data() + text.size(), ' ', field.length - text.size());
}

void EncodeNumber(const FieldDef& field, double value, std::span<uint8_t> out, const std::string& where) {
  switch (field.type) {
    case 'N':
    case 'F': {
      std::optional<std::string> text = FormatNumeric(value, field.length, field.decimals);
      if (!text) {
        Refuse(field, where,
               "Zahl " + ShortestText(value) + " passt nicht in " + std::to_string(field.length) +
                   " Stellen mit " + std::to_string(field.decimals) + " Nachkommastellen");
      }
      std::memcpy(out.data(), text->data(), text->size());
      return;
    }
    case 'I': {
      if (!std::isfinite(value) || value != std::trunc(value) || value < -2147483648.0 ||
          value > 2147483647.0) {
        Refuse(field, where, "Zahl " + ShortestText(value) + " ist keine 32-Bit-Ganzzahl");
      }
      WriteLe32(out, static_cast<uint32_t>(static_cast<int32_t>(value)));
      return;
    }
    case 'B': {
      if (!std::isfinite(value)) Refuse(field, where, "Zahl ist nicht endlich");
      uint64_t raw;
      std::memcpy(&raw, &value, sizeof(raw));
      WriteLe64(out, raw);
      return;
    }
    case 'Y': {
      const double scaled = std::round(value * 10000.0);
      if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18) Refuse(field, where, "Zahl zu gro\xDF");
      WriteLe64(out, static_cast<uint64_t>(static_cast<int64_t>(scaled)));
      return;
    }
    default:
      Refuse(field, where, "kein Zahlenfeld");
  }
}

void EncodeDate(const FieldDef& field, int year, int month, int day, std::span<uint8_t> out,
                const std::string& where) {
  if (field.type != 'D') Refuse(field, where, "kein Datumsfeld");
  base::DateTime check = 0;
  if (!base::TryEncodeDate(year, month, day, check)) Refuse(field, where, "ung\xFCltiges Datum");
  const int values[3] = {year, month, day};
  const int widths[3] = {4, 2, 2};
  size_t at = 0;
  for (int p = 0; p < 3; ++p) {
    int v = values[p];
    for (int i = widths[p] - 1; i >= 0; --i) {
      out[at + static_cast<size_t>(i)] = static_cast<uint8_t>('0' + v % 10);
      v /= 10;
    }
    at += static_cast<size_t>(widths[p]);
  }
}

void EncodeLogical(const FieldDef& field, bool value, std::span<uint8_t> out, const std::string& where) {
  if (field.type != 'L') Refuse(field, where, "kein logisches Feld");
  out[0] = static_cast<uint8_t>(value ? 'T' : 'F');
}

void EncodeEmpty(const FieldDef& field, std::span<uint8_t> out) {
  switch (field.type) {
    case 'I':
    case 'B':
    case 'Y':
    case 'T':
      std::memset(out.data(), 0, field.length);
      break;
    default:
      std::memset(out.data(), ' ', field.length);
      break;
  }
}

}  // namespace toris::dbf
