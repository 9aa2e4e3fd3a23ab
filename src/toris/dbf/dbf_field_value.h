#pragma once
// One field's value as the export reads it, and the conversions between stored field bytes and values
// in both directions.

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/date_time.h"
#include "toris/dbf/dbf_types.h"

namespace toris::dbf {

// A variant that is null for an empty field. Every non-null value also has its text: the field's text
// as FieldText gives it (a number keeps its leading blanks, "   0.000"; a date is "dd.mm.yyyy").
// A numeric or date field whose bytes are not a number or a date (Toris may write "AUS" into a numeric
// column) reads as Text, never as an error.
class FieldValue {
 public:
  enum class Kind { Null, Text, Float, Integer, Logical, Date, DateTime };

  FieldValue() = default;
  static FieldValue Null() { return {}; }
  static FieldValue FromText(std::string text);
  static FieldValue FromFloat(double value, std::string text);
  static FieldValue FromInteger(int64_t value, std::string text);
  static FieldValue FromLogical(bool value, std::string text);
  static FieldValue FromDate(base::DateTime value, std::string text);
  static FieldValue FromDateTime(base::DateTime value, std::string text);

  Kind GetKind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::Null; }
  bool IsNumber() const { return kind_ == Kind::Float || kind_ == Kind::Integer; }

  // The text of the value; empty for null.
  const std::string& Text() const { return text_; }
  // Float and Integer: the number; Date and DateTime: days since 1899-12-30; Logical: 1 or 0;
  // Null and Text: 0.
  double AsDouble() const { return number_; }
  // Integer: the number; Float: truncated toward zero; otherwise 0.
  int64_t AsInt64() const { return integer_; }
  // Logical: the value; otherwise false.
  bool AsBool() const { return logical_; }

  bool operator==(const FieldValue& other) const = default;

 private:
  Kind kind_ = Kind::Null;
  std::string text_;
  double number_ = 0;
  int64_t integer_ = 0;
  bool logical_ = false;
};

// A FieldValue read in place: the same kinds, numbers and text, but the text is a view of the stored
// bytes or of a buffer its reader owns, so reading one costs no heap allocation. It is valid as long as
// those bytes are (DbfTable::ValueView says how long); ToValue makes an owning copy.
class FieldValueView {
 public:
  using Kind = FieldValue::Kind;

  FieldValueView() = default;
  static FieldValueView FromText(std::string_view text) { return {Kind::Text, text, 0, 0, false}; }
  static FieldValueView FromFloat(double value, std::string_view text);
  // A Float whose truncation toward zero the caller has at hand.
  static FieldValueView FromFloat(double value, int64_t truncated, std::string_view text) {
    return {Kind::Float, text, value, truncated, false};
  }
  static FieldValueView FromInteger(int64_t value, std::string_view text) {
    return {Kind::Integer, text, static_cast<double>(value), value, false};
  }
  static FieldValueView FromLogical(bool value, std::string_view text) {
    return {Kind::Logical, text, value ? 1.0 : 0.0, value ? 1 : 0, value};
  }
  static FieldValueView FromDate(base::DateTime value, std::string_view text) {
    return {Kind::Date, text, value, 0, false};
  }
  static FieldValueView FromDateTime(base::DateTime value, std::string_view text) {
    return {Kind::DateTime, text, value, 0, false};
  }

  // As FieldValue's members of the same names.
  Kind GetKind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::Null; }
  bool IsNumber() const { return kind_ == Kind::Float || kind_ == Kind::Integer; }
  std::string_view Text() const { return text_; }
  double AsDouble() const { return number_; }
  int64_t AsInt64() const { return integer_; }
  bool AsBool() const { return logical_; }

  FieldValue ToValue() const;

 private:
  FieldValueView(Kind kind, std::string_view text, double number, int64_t integer, bool logical)
      : kind_(kind), text_(text), number_(number), integer_(integer), logical_(logical) {}

  Kind kind_ = Kind::Null;
  std::string_view text_;
  double number_ = 0;
  int64_t integer_ = 0;
  bool logical_ = false;
};

namespace detail {

inline constexpr uint64_t kDecimalScale[16] = {1,
                                               10,
                                               100,
                                               1000,
                                               10000,
                                               100000,
                                               1000000,
                                               10000000,
                                               100000000,
                                               1000000000,
                                               10000000000,
                                               100000000000,
                                               1000000000000,
                                               10000000000000,
                                               100000000000000,
                                               1000000000000000};

// The right-aligned form xBase writes into an N field: blanks, an optional '-', digits and, with
// `decimals`, a point followed by exactly that many digits. Knowing where the point must be keeps the
// loops short and predictable. False for any other text and for more than 15 digits.
inline bool ParseAlignedNumber(std::string_view text, unsigned decimals, uint64_t& mantissa,
                               uint64_t& integer, bool& negative) {
  const char* p = text.data();
  const size_t n = text.size();
  if (decimals > 15 || n < decimals + 1) return false;
  size_t integerEnd = n;
  uint64_t fraction = 0;
  if (decimals > 0) {
    integerEnd = n - decimals - 1;
    if (p[integerEnd] != '.') return false;
    for (size_t i = integerEnd + 1; i < n; ++i) {
      const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(p[i])) - '0';
      if (digit > 9) return false;
      fraction = fraction * 10 + digit;
    }
  }
  size_t i = 0;
  while (i < integerEnd && p[i] == ' ') ++i;
  negative = i < integerEnd && p[i] == '-';
  if (negative) ++i;
  if (i == integerEnd || integerEnd - i + decimals > 15) return false;
  integer = 0;
  for (; i < integerEnd; ++i) {
    const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(p[i])) - '0';
    if (digit > 9) return false;
    integer = integer * 10 + digit;
  }
  mantissa = integer * kDecimalScale[decimals] + fraction;
  return true;
}

}  // namespace detail

// An N or F field's value from its stored bytes without trailing blanks (`trimmed`): null when empty,
// Integer for a field without decimals, Float otherwise, Text when the bytes are not a number. The
// right-aligned form every xBase engine writes is read inline; other texts by the general parser.
FieldValueView NumericFieldValueViewOfAnyText(std::string_view trimmed, uint8_t decimals);
inline FieldValueView NumericFieldValueView(std::string_view trimmed, uint8_t decimals) {
  uint64_t mantissa = 0;
  uint64_t integer = 0;
  bool negative = false;
  if (!detail::ParseAlignedNumber(trimmed, decimals, mantissa, integer, negative)) {
    return NumericFieldValueViewOfAnyText(trimmed, decimals);
  }
  negative = negative && mantissa != 0;  // "-0.000" is zero, not minus zero
  const int64_t truncated = negative ? -static_cast<int64_t>(integer) : static_cast<int64_t>(integer);
  if (decimals == 0) return FieldValueView::FromInteger(truncated, trimmed);
  // Both operands are exact, so the one division rounds correctly, as the general parser does; with at
  // most 15 digits the quotient truncates to the integer part.
  const double value = static_cast<double>(mantissa) / static_cast<double>(detail::kDecimalScale[decimals]);
  return FieldValueView::FromFloat(negative ? -value : value, truncated, trimmed);
}

// Room a field's text needs when it has to be built rather than viewed (a date "dd.mm.yyyy", a binary
// number or date-time of Visual FoxPro).
inline constexpr size_t kFieldTextBufferSize = 32;
using FieldTextBuffer = std::span<char, kFieldTextBufferSize>;

// `bytes` are the stored bytes of one field (exactly field.length of them), trailing blanks are
// removed from texts. `text` for C fields is what FieldText gives (translated or not, chosen by the
// caller). Memo fields are not decoded here. The view's text lies in `bytes`, `text` or `buffer`.
FieldValueView DecodeFieldValueView(const FieldDef& field, std::span<const uint8_t> bytes,
                                    std::string_view text, FieldTextBuffer buffer);
FieldValue DecodeFieldValue(const FieldDef& field, std::span<const uint8_t> bytes, std::string_view text);

// The field's text without trailing blanks, for types other than C and M (numbers as stored with their
// leading blanks, dates as "dd.mm.yyyy", empty for an empty field). The view lies in `bytes` or, for a
// text that has to be built, in `buffer`.
std::string_view FieldTextView(const FieldDef& field, std::span<const uint8_t> bytes, FieldTextBuffer buffer);
std::string FieldTextOf(const FieldDef& field, std::span<const uint8_t> bytes);

// Stored bytes without trailing blanks.
inline std::string_view TrimTrailingBlanks(std::string_view text) {
  size_t end = text.size();
  // Numbers and full texts end without a blank.
  if (end == 0 || text[end - 1] != ' ') return text;
  if constexpr (std::endian::native == std::endian::little) {
    // Eight bytes at a time: stored fields are mostly padding or mostly data, and a byte loop
    // mispredicts at every length. A word's last non-blank byte is its highest non-zero byte after
    // the blanks are xor-ed away.
    constexpr uint64_t kBlanks = 0x2020202020202020ull;
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    auto lastNonBlank = [](uint64_t word) -> int {  // -1 when the word is all blanks
      const uint64_t x = word ^ kBlanks;
      const uint64_t nonZero = (((x & kLow7) + kLow7) | x) & ~kLow7;
      return nonZero == 0 ? -1 : (63 - std::countl_zero(nonZero)) / 8;
    };
    if (end >= 8) {
      uint64_t word;
      while (end >= 8) {
        std::memcpy(&word, text.data() + end - 8, 8);
        const int last = lastNonBlank(word);
        if (last >= 0) return text.substr(0, end - 8 + static_cast<size_t>(last) + 1);
        end -= 8;
      }
      if (end == 0) return {};
      // Fewer than eight bytes left at the start: the first word with the bytes already seen masked.
      std::memcpy(&word, text.data(), 8);
      const uint64_t unseen = (uint64_t{1} << (8 * end)) - 1;
      const int last = lastNonBlank((word & unseen) | (kBlanks & ~unseen));
      return text.substr(0, static_cast<size_t>(last + 1));
    }
  }
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

// Whether `text` is plain ASCII, which the OEM translation leaves as it is.
inline bool IsAscii(std::string_view text) {
  const size_t n = text.size();
  uint64_t seen = 0;
  if (n >= 8) {
    uint64_t word;
    for (size_t i = 0; i + 8 <= n; i += 8) {
      std::memcpy(&word, text.data() + i, 8);
      seen |= word;
    }
    std::memcpy(&word, text.data() + n - 8, 8);  // the last bytes, overlapping what was seen
    seen |= word;
  } else {
    for (char c : text) seen |= static_cast<unsigned char>(c);
  }
  return (seen & 0x8080808080808080ull) == 0;
}

// Parses a dBASE numeric text ("  12.50", "-3", blanks around allowed). Nothing for an empty field or
// a text that is not a number. `isInteger` tells whether the text had no decimal point.
std::optional<double> ParseNumericText(std::string_view text, bool* isInteger = nullptr);

// Writers: each fills exactly field.length bytes of `out` or throws DbfError (naming `where`) and leaves
// `out` unchanged. Numbers are right-aligned with the field's decimals and refused when they do not fit;
// a text longer than the field is refused, never cut.
void EncodeText(const FieldDef& field, std::string_view text, std::span<uint8_t> out,
                const std::string& where);
void EncodeNumber(const FieldDef& field, double value, std::span<uint8_t> out, const std::string& where);
void EncodeDate(const FieldDef& field, int year, int month, int day, std::span<uint8_t> out,
                const std::string& where);
void EncodeLogical(const FieldDef& field, bool value, std::span<uint8_t> out, const std::string& where);
// An empty field: blanks (C N F D L), zero bytes (I B T Y).
void EncodeEmpty(const FieldDef& field, std::span<uint8_t> out);

// The dBASE text of a number in `width` characters with `decimals` places, rounded half away from zero;
// nothing when it does not fit or is not finite.
std::optional<std::string> FormatNumeric(double value, int width, int decimals);

}  // namespace toris::dbf
