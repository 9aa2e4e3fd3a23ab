#pragma once
// One field's value as the export reads it, and the conversions between stored field bytes and values
// in both directions.

#include <cstdint>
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

// `bytes` are the stored bytes of one field (exactly field.length of them), trailing blanks are
// removed from texts. `text` for C fields is what FieldText gives (translated or not, chosen by the
// caller). Memo fields are not decoded here.
FieldValue DecodeFieldValue(const FieldDef& field, std::span<const uint8_t> bytes, std::string_view text);

// The field's text without trailing blanks, for types other than C and M (numbers as stored with their
// leading blanks, dates as "dd.mm.yyyy", empty for an empty field).
std::string FieldTextOf(const FieldDef& field, std::span<const uint8_t> bytes);

// Stored bytes without trailing blanks.
inline std::string_view TrimTrailingBlanks(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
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
