#pragma once
// The xBase expression evaluator of the DBF/CDX engine: index key and FOR expressions of the CDX tags
// and the table filter. An expression is parsed once against a record layout and then evaluated on raw
// record bytes. Anything it cannot evaluate faithfully is refused at Parse time with a DbfError, so a
// write never proceeds on a key this engine would compute differently from the one Toris stored.
//
// Semantics follow FoxPro's defaults: SET EXACT OFF (string "=" compares up to the length of the right
// operand), MACHINE collation (plain byte order), no code page translation of stored text, UPPER/LOWER
// fold only the ASCII letters (bytes >= 0x80 stay as they are). Choices where FoxPro depends on
// settings or raises run-time errors:
//  - "=", "<", ... on strings with a left operand shorter than the right one: the left is blank padded;
//    an empty right operand matches everything ("x" <> "" is false), as in FoxPro.
//  - DTOC(d) gives "dd.mm.yyyy" (SET DATE GERMAN, SET CENTURY ON, as Toris's PCs run); DTOC(d, 1) is
//    DTOS(d). No fixture key uses DTOC; a tag built under another date setting does not match and the
//    index code then refuses the write.
//  - Division and modulo by zero give 0, CHR() of a value outside 0..255 is clamped: evaluation never
//    throws.
//  - Function names may be abbreviated to four letters (SUBS, ALLT, REPL), as in FoxPro.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "toris/dbf/dbf_types.h"

namespace toris::dbf {

enum class ValueType { Character, Numeric, Date, Logical };

struct Value {
  ValueType type = ValueType::Character;
  std::string text;      // Character: the bytes (stored bytes for fields: full width, untranslated)
  double number = 0;     // Numeric: the value; Date: Julian day number, 0 for an empty date
  bool logical = false;  // Logical
};

class Expression {
 public:
  // Throws DbfError naming the expression and the reason (unknown field or function, bad syntax,
  // type mismatch, wrong number of arguments). Field definitions are copied: the expression does not
  // keep a reference to the layout.
  static Expression Parse(std::string_view text, const RecordLayout& layout);

  // `record` is the full record, deletion mark at byte 0. `recno` is the 1-based record number that
  // RECNO() returns (0 when the caller has none). Never throws for a record of the layout's length; a
  // shorter record reads missing bytes as blanks.
  Value Evaluate(RecordBytes record, uint32_t recno = 0) const;

  ValueType ResultType() const;

  // The fixed width xBase gives the result; for Character the width of an index key built on it (field
  // widths add up under +, STR(x,n) is n, SUBSTR/LEFT/RIGHT/PADL/PADR by their constant arguments,
  // TRIM/ALLTRIM/LTRIM keep the width of their argument). Numeric and Date: 8 (the key is an 8-byte
  // double), Logical: 1.
  int ResultWidth() const;

  // The expression text as given to Parse.
  const std::string& Text() const { return text_; }

  // True when the expression reads DELETED() or RECNO(), i.e. its value can change without a field
  // changing.
  bool UsesRecordState() const;

  struct Node;  // opaque parse tree

 private:
  Expression() = default;
  std::string text_;
  std::shared_ptr<const Node> root_;
};

// The one filter form the program sets on tables:
//   AT('value',FIELD) <> 0      (single quotes inside the value doubled)
// Returns the unquoted value and the field name, or nothing when the text is not exactly that form
// (blanks around the tokens are allowed). The general evaluator accepts the same text too.
struct SubstringFilter {
  std::string value;
  std::string field;
};
std::optional<SubstringFilter> ParseSubstringFilter(std::string_view text);

// Building blocks shared with the index code.
// Julian day number of a proleptic Gregorian date (2000-01-01 -> 2451545).
int64_t JulianDay(int year, int month, int day);
// YYYYMMDD of a Julian day number; eight blanks for 0.
std::string JulianToDtos(double julian);
// xBase STR(): right-aligned in `width`, rounded to `decimals`, all "*" when the number does not fit.
std::string XbaseStr(double number, int width, int decimals);

}  // namespace toris::dbf
