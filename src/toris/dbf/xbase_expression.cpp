#include "toris/dbf/xbase_expression.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace toris::dbf {

namespace {

// Guards against hostile or broken expression texts: FoxPro itself limits key expressions to 220 bytes,
// so these bounds are far above anything a real table carries.
constexpr int kMaxDepth = 64;
constexpr int kMaxNodes = 1000;
constexpr int kMaxWidth = 65535;

enum class Op { Add, Sub, Mul, Div, Mod, Pow, Eq, ExactEq, Ne, Lt, Gt, Le, Ge, Contains, And, Or, Not, Neg };

enum class Func {
  Upper,
  Lower,
  Str,
  Val,
  Dtos,
  Dtoc,
  Left,
  Right,
  Substr,
  Alltrim,
  Trim,
  Ltrim,
  Padl,
  Padr,
  Padc,
  Iif,
  Deleted,
  Recno,
  At,
  Empty,
  Len,
  Int,
  Round,
  Abs,
  Chr,
  Asc,
  Space,
  Replicate
};

struct FuncInfo {
  const char* name;
  Func func;
  int minArgs;
  int maxArgs;
};

constexpr FuncInfo kFunctions[] = {
    {"UPPER", Func::Upper, 1, 1},
    {"LOWER", Func::Lower, 1, 1},
    {"STR", Func::Str, 1, 3},
    {"VAL", Func::Val, 1, 1},
    {"DTOS", Func::Dtos, 1, 1},
    {"DTOC", Func::Dtoc, 1, 2},
    {"LEFT", Func::Left, 2, 2},
    {"RIGHT", Func::Right, 2, 2},
    {"SUBSTR", Func::Substr, 2, 3},
    {"ALLTRIM", Func::Alltrim, 1, 1},
    {"TRIM", Func::Trim, 1, 1},
    {"RTRIM", Func::Trim, 1, 1},
    {"LTRIM", Func::Ltrim, 1, 1},
    {"PADL", Func::Padl, 2, 3},
    {"PADR", Func::Padr, 2, 3},
    {"PADC", Func::Padc, 2, 3},
    {"IIF", Func::Iif, 3, 3},
    {"DELETED", Func::Deleted, 0, 0},
    {"RECNO", Func::Recno, 0, 0},
    {"AT", Func::At, 2, 3},
    {"EMPTY", Func::Empty, 1, 1},
    {"LEN", Func::Len, 1, 1},
    {"INT", Func::Int, 1, 1},
    {"ROUND", Func::Round, 2, 2},
    {"ABS", Func::Abs, 1, 1},
    {"CHR", Func::Chr, 1, 1},
    {"ASC", Func::Asc, 1, 1},
    {"SPACE", Func::Space, 1, 1},
    {"REPLICATE", Func::Replicate, 2, 2},
};

char ToUpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
char ToLowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToUpperAscii(c);
  return out;
}

bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentChar(char c) {
  return IsIdentStart(c) || (c >= '0' && c <= '9');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// FoxPro accepts any name abbreviated to at least four letters (SUBS, ALLT, REPL).
const FuncInfo* FindFunction(std::string_view upperName) {
  for (const FuncInfo& info : kFunctions) {
    std::string_view full(info.name);
    if (upperName == full) return &info;
  }
  if (upperName.size() >= 4) {
    for (const FuncInfo& info : kFunctions) {
      std::string_view full(info.name);
      if (full.size() > upperName.size() && full.substr(0, upperName.size()) == upperName) return &info;
    }
  }
  return nullptr;
}

// --- numbers ---------------------------------------------------------------------------------------

// Leading number of a text as VAL() and numeric fields read it: blanks, sign, digits, point, digits,
// exponent. Anything unparsable gives 0.
double ParseLeadingNumber(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  size_t start = i;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  size_t digitsStart = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i;
  }
  if (i == digitsStart || (i == digitsStart + 1 && !IsDigit(s[digitsStart]))) return 0;
  size_t mantissaEnd = i;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '-' || s[j] == '+')) ++j;
    if (j < s.size() && IsDigit(s[j])) {
      while (j < s.size() && IsDigit(s[j])) ++j;
      mantissaEnd = j;
    }
  }
  std::string text(s.substr(start, mantissaEnd - start));
  if (!text.empty() && text[0] == '+') text.erase(0, 1);
  std::replace(text.begin(), text.end(), ',', '.');
  double value = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc()) return 0;
  return value;
}

// Decimal digits of |x| rounded half away from zero to `decimals` places (negative: tens, hundreds).
// Works on 15 significant digits so that stored decimals (2.675) round as written, not as the nearest
// binary double does. Returns integer digits and fraction digits.
struct Decimal {
  std::string integer;   // no leading zeros, "0" for zero
  std::string fraction;  // exactly max(decimals, 0) digits
};

Decimal RoundDecimal(double x, int decimals) {
  x = std::fabs(x);
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  size_t ePos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, ePos)) {
    if (IsDigit(c)) digits.push_back(c);
  }
  int exponent = 0;
  std::string_view expText = sci.substr(ePos + 1);
  if (!expText.empty() && expText[0] == '+') expText.remove_prefix(1);
  std::from_chars(expText.data(), expText.data() + expText.size(), exponent);
  int pointPos = exponent + 1;  // digits before the decimal point
  if (pointPos < 0) {
    digits.insert(0, static_cast<size_t>(-pointPos), '0');
    pointPos = 0;
  }
  if (static_cast<size_t>(pointPos) > digits.size())
    digits.append(static_cast<size_t>(pointPos) - digits.size(), '0');
  int keep = pointPos + decimals;
  if (keep < 0) return Decimal{"0", ""};
  if (static_cast<size_t>(keep) < digits.size()) {
    bool up = digits[static_cast<size_t>(keep)] >= '5';
    digits.resize(static_cast<size_t>(keep));
    if (up) {
      int i = keep - 1;
      for (; i >= 0; --i) {
        if (digits[static_cast<size_t>(i)] == '9') {
          digits[static_cast<size_t>(i)] = '0';
        } else {
          ++digits[static_cast<size_t>(i)];
          break;
        }
      }
      if (i < 0) {
        digits.insert(0, 1, '1');
        ++pointPos;
      }
    }
  } else {
    digits.append(static_cast<size_t>(keep) - digits.size(), '0');
  }
  Decimal out;
  if (decimals >= 0) {
    out.integer = digits.substr(0, static_cast<size_t>(pointPos));
    out.fraction = digits.substr(static_cast<size_t>(pointPos));
  } else {
    out.integer = digits + std::string(static_cast<size_t>(-decimals), '0');
  }
  size_t firstNonZero = out.integer.find_first_not_of('0');
  out.integer = firstNonZero == std::string::npos ? "0" : out.integer.substr(firstNonZero);
  return out;
}

bool IsZero(const Decimal& d) {
  return d.integer == "0" && d.fraction.find_first_not_of('0') == std::string::npos;
}

double RoundNumber(double x, int decimals) {
  if (!std::isfinite(x)) return x;
  decimals = std::clamp(decimals, -300, 18);
  Decimal d = RoundDecimal(x, decimals);
  std::string text =
      (x < 0 && !IsZero(d) ? "-" : "") + d.integer + (d.fraction.empty() ? "" : "." + d.fraction);
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

int ClampInt(double x, int lo, int hi) {
  if (!(x >= lo)) return lo;  // also NaN
  if (x > hi) return hi;
  return static_cast<int>(x);
}

// --- dates -----------------------------------------------------------------------------------------

void JulianToYmd(int64_t jd, int& year, int& month, int& day) {
  int64_t a = jd + 32044;
  int64_t b = (4 * a + 3) / 146097;
  int64_t c = a - 146097 * b / 4;
  int64_t d = (4 * c + 3) / 1461;
  int64_t e = c - 1461 * d / 4;
  int64_t m = (5 * e + 2) / 153;
  day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
  month = static_cast<int>(m + 3 - 12 * (m / 10));
  year = static_cast<int>(100 * b + d - 4800 + m / 10);
}

bool ValidJulian(double julian) {
  return std::isfinite(julian) && julian >= 1721426 && julian <= 5373484;
}

void AppendPadded(std::string& out, int value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) out.append(static_cast<size_t>(width) - digits.size(), '0');
  out += digits;
}

double ParseDtos(std::string_view s) {
  if (s.size() < 8) return 0;
  int parts[3] = {0, 0, 0};
  const int widths[3] = {4, 2, 2};
  size_t pos = 0;
  for (int p = 0; p < 3; ++p) {
    for (int k = 0; k < widths[p]; ++k, ++pos) {
      if (!IsDigit(s[pos])) return 0;
      parts[p] = parts[p] * 10 + (s[pos] - '0');
    }
  }
  if (parts[0] < 1 || parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > 31) return 0;
  return static_cast<double>(JulianDay(parts[0], parts[1], parts[2]));
}

// --- values ----------------------------------------------------------------------------------------

Value MakeText(std::string text) {
  Value v;
  v.type = ValueType::Character;
  v.text = std::move(text);
  return v;
}
Value MakeNumber(double n) {
  Value v;
  v.type = ValueType::Numeric;
  v.number = n;
  return v;
}
Value MakeDate(double julian) {
  Value v;
  v.type = ValueType::Date;
  v.number = julian;
  return v;
}
Value MakeLogical(bool b) {
  Value v;
  v.type = ValueType::Logical;
  v.logical = b;
  return v;
}

const char* TypeName(ValueType t) {
  switch (t) {
    case ValueType::Character:
      return "Zeichen";
    case ValueType::Numeric:
      return "Zahl";
    case ValueType::Date:
      return "Datum";
    case ValueType::Logical:
      return "Logisch";
  }
  return "?";
}

// String comparison with SET EXACT OFF: the left operand is compared up to the length of the right one
// (blank padded when shorter); an empty right operand matches everything.
int CompareInexact(std::string_view left, std::string_view right) {
  for (size_t i = 0; i < right.size(); ++i) {
    unsigned char l = i < left.size() ? static_cast<unsigned char>(left[i]) : ' ';
    unsigned char r = static_cast<unsigned char>(right[i]);
    if (l != r) return l < r ? -1 : 1;
  }
  return 0;
}

size_t AtPosition(std::string_view needle, std::string_view haystack, int occurrence) {
  if (needle.empty() || occurrence < 1) return 0;
  size_t from = 0;
  for (int n = 1;; ++n) {
    size_t found = haystack.find(needle, from);
    if (found == std::string_view::npos) return 0;
    if (n == occurrence) return found + 1;
    from = found + 1;
  }
}

std::string_view TrimRight(std::string_view s) {
  size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}
std::string_view TrimLeft(std::string_view s) {
  size_t start = s.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string_view() : s.substr(start);
}

// --- tokens ----------------------------------------------------------------------------------------

enum class Tok {
  End,
  Ident,
  Number,
  String,
  True,
  False,
  LParen,
  RParen,
  Comma,
  Plus,
  Minus,
  Star,
  Slash,
  Percent,
  Caret,
  Eq,
  ExactEq,
  Ne,
  Lt,
  Gt,
  Le,
  Ge,
  Dollar,
  And,
  Or,
  Not
};

struct Token {
  Tok kind = Tok::End;
  std::string text;  // identifier (upper case) or string contents
  double number = 0;
  size_t pos = 0;  // 1-based column for messages
};

}  // namespace

// --- parse tree --------------------------------------------------------------------------------------

struct Expression::Node {
  enum class Kind { Field, Constant, Unary, Binary, Call };
  Kind kind = Kind::Constant;
  ValueType type = ValueType::Character;
  int width = 0;
  bool isConstant = false;  // no field, no DELETED()/RECNO(): can be evaluated at parse time
  bool usesState = false;   // DELETED() or RECNO() somewhere below
  FieldDef field;
  Value constant;
  Op op = Op::Add;
  Func func = Func::Upper;
  std::vector<std::unique_ptr<Node>> args;
};

namespace {

using Node = Expression::Node;
using NodePtr = std::unique_ptr<Node>;

Value Eval(const Node& node, RecordBytes record, uint32_t recno);

std::string ReadBytes(RecordBytes record, const FieldDef& field) {
  std::string out(field.length, ' ');
  for (size_t i = 0; i < field.length; ++i) {
    size_t at = static_cast<size_t>(field.offset) + i;
    if (at < record.size()) out[i] = static_cast<char>(record[at]);
  }
  return out;
}

uint64_t LittleEndian(const std::string& bytes, size_t count) {
  uint64_t v = 0;
  for (size_t i = 0; i < count && i < bytes.size(); ++i) {
    v |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  return v;
}

Value ReadField(RecordBytes record, const FieldDef& field) {
  std::string raw = ReadBytes(record, field);
  switch (field.type) {
    case 'N':
    case 'F':
      return MakeNumber(ParseLeadingNumber(raw));
    case 'I':
      return MakeNumber(static_cast<double>(static_cast<int32_t>(LittleEndian(raw, 4))));
    case 'B': {
      uint64_t bits = LittleEndian(raw, 8);
      double d = 0;
      std::memcpy(&d, &bits, sizeof d);
      return MakeNumber(d);
    }
    case 'Y':
      return MakeNumber(static_cast<double>(static_cast<int64_t>(LittleEndian(raw, 8))) / 10000.0);
    case 'D':
      return MakeDate(ParseDtos(raw));
    case 'L': {
      char c = raw.empty() ? ' ' : raw[0];
      return MakeLogical(c == 'T' || c == 't' || c == 'Y' || c == 'y');
    }
    default:
      return MakeText(std::move(raw));
  }
}

std::string RepeatText(std::string_view unit, int count) {
  std::string out;
  if (unit.empty() || count <= 0) return out;
  size_t total = std::min<size_t>(static_cast<size_t>(count) * unit.size(), kMaxWidth);
  out.reserve(total);
  while (out.size() + unit.size() <= total) out.append(unit);
  return out;
}

std::string Pad(std::string_view s, int width, std::string_view padChar, Func how) {
  if (width <= 0) return std::string();
  width = std::min(width, kMaxWidth);
  size_t w = static_cast<size_t>(width);
  if (s.size() >= w) return std::string(s.substr(0, w));
  char fill = padChar.empty() ? ' ' : padChar[0];
  size_t missing = w - s.size();
  size_t left = how == Func::Padl ? missing : how == Func::Padc ? missing / 2 : 0;
  return std::string(left, fill) + std::string(s) + std::string(missing - left, fill);
}

std::string SubstrOf(std::string_view s, double start, double length, bool hasLength) {
  int from = ClampInt(start, 0, kMaxWidth + 1);
  if (from < 1 || static_cast<size_t>(from) > s.size()) return std::string();
  std::string_view rest = s.substr(static_cast<size_t>(from - 1));
  if (!hasLength) return std::string(rest);
  int len = ClampInt(length, 0, kMaxWidth);
  return std::string(rest.substr(0, static_cast<size_t>(len)));
}

std::string DtocOf(double julian) {
  if (!ValidJulian(julian) || julian == 0) return std::string("  .  .    ");
  int y = 0, m = 0, d = 0;
  JulianToYmd(static_cast<int64_t>(julian), y, m, d);
  std::string out;
  AppendPadded(out, d, 2);
  out += '.';
  AppendPadded(out, m, 2);
  out += '.';
  AppendPadded(out, y, 4);
  return out;
}

Value EvalCall(const Node& node, RecordBytes record, uint32_t recno) {
  std::vector<Value> a;
  a.reserve(node.args.size());
  if (node.func == Func::Iif) {
    Value cond = Eval(*node.args[0], record, recno);
    return Eval(*node.args[cond.logical ? 1 : 2], record, recno);
  }
  for (const NodePtr& arg : node.args) a.push_back(Eval(*arg, record, recno));
  switch (node.func) {
    case Func::Upper: {
      for (char& c : a[0].text) c = ToUpperAscii(c);
      return a[0];
    }
    case Func::Lower: {
      for (char& c : a[0].text) c = ToLowerAscii(c);
      return a[0];
    }
    case Func::Str: {
      int width = a.size() > 1 ? ClampInt(a[1].number, 0, 255) : 10;
      int decimals = a.size() > 2 ? ClampInt(a[2].number, 0, 18) : 0;
      return MakeText(XbaseStr(a[0].number, width, decimals));
    }
    case Func::Val:
      return MakeNumber(ParseLeadingNumber(a[0].text));
    case Func::Dtos:
      return MakeText(JulianToDtos(a[0].number));
    case Func::Dtoc:
      return MakeText(DtocOf(a[0].number));
    case Func::Left:
      return MakeText(SubstrOf(a[0].text, 1, a[1].number, true));
    case Func::Right: {
      int n = ClampInt(a[1].number, 0, kMaxWidth);
      size_t keep = std::min(a[0].text.size(), static_cast<size_t>(n));
      return MakeText(a[0].text.substr(a[0].text.size() - keep));
    }
    case Func::Substr:
      return MakeText(SubstrOf(a[0].text, a[1].number, a.size() > 2 ? a[2].number : 0, a.size() > 2));
    case Func::Alltrim:
      return MakeText(std::string(TrimLeft(TrimRight(a[0].text))));
    case Func::Trim:
      return MakeText(std::string(TrimRight(a[0].text)));
    case Func::Ltrim:
      return MakeText(std::string(TrimLeft(a[0].text)));
    case Func::Padl:
    case Func::Padr:
    case Func::Padc:
      return MakeText(
          Pad(a[0].text, ClampInt(a[1].number, 0, kMaxWidth), a.size() > 2 ? a[2].text : " ", node.func));
    case Func::Deleted:
      return MakeLogical(!record.empty() && record[0] == '*');
    case Func::Recno:
      return MakeNumber(recno);
    case Func::At: {
      int occurrence = a.size() > 2 ? ClampInt(a[2].number, 0, kMaxWidth) : 1;
      return MakeNumber(static_cast<double>(AtPosition(a[0].text, a[1].text, occurrence)));
    }
    case Func::Empty: {
      const Value& v = a[0];
      switch (v.type) {
        case ValueType::Character:
          return MakeLogical(v.text.find_first_not_of(" \t\r\n") == std::string::npos);
        case ValueType::Numeric:
        case ValueType::Date:
          return MakeLogical(v.number == 0);
        case ValueType::Logical:
          return MakeLogical(!v.logical);
      }
      return MakeLogical(false);
    }
    case Func::Len:
      return MakeNumber(static_cast<double>(a[0].text.size()));
    case Func::Int:
      return MakeNumber(std::isfinite(a[0].number) ? std::trunc(a[0].number) : a[0].number);
    case Func::Round:
      return MakeNumber(RoundNumber(a[0].number, ClampInt(a[1].number, -300, 18)));
    case Func::Abs:
      return MakeNumber(std::fabs(a[0].number));
    case Func::Chr: {
      int code = ClampInt(a[0].number, 0, 255);
      return MakeText(std::string(1, static_cast<char>(code)));
    }
    case Func::Asc:
      return MakeNumber(a[0].text.empty() ? 0 : static_cast<unsigned char>(a[0].text[0]));
    case Func::Space:
      return MakeText(RepeatText(" ", ClampInt(a[0].number, 0, kMaxWidth)));
    case Func::Replicate:
      return MakeText(RepeatText(a[0].text, ClampInt(a[1].number, 0, kMaxWidth)));
    case Func::Iif:
      break;  // handled above
  }
  return MakeLogical(false);
}

bool CompareValues(Op op, const Value& l, const Value& r) {
  int cmp = 0;
  if (l.type == ValueType::Character) {
    if (op == Op::ExactEq) return l.text == r.text;
    cmp = CompareInexact(l.text, r.text);
  } else if (l.type == ValueType::Logical) {
    cmp = static_cast<int>(l.logical) - static_cast<int>(r.logical);
  } else {
    cmp = l.number < r.number ? -1 : (l.number > r.number ? 1 : 0);
  }
  switch (op) {
    case Op::Eq:
    case Op::ExactEq:
      return cmp == 0;
    case Op::Ne:
      return cmp != 0;
    case Op::Lt:
      return cmp < 0;
    case Op::Gt:
      return cmp > 0;
    case Op::Le:
      return cmp <= 0;
    case Op::Ge:
      return cmp >= 0;
    default:
      return false;
  }
}

Value EvalBinary(const Node& node, RecordBytes record, uint32_t recno) {
  if (node.op == Op::And) {
    if (!Eval(*node.args[0], record, recno).logical) return MakeLogical(false);
    return MakeLogical(Eval(*node.args[1], record, recno).logical);
  }
  if (node.op == Op::Or) {
    if (Eval(*node.args[0], record, recno).logical) return MakeLogical(true);
    return MakeLogical(Eval(*node.args[1], record, recno).logical);
  }
  Value l = Eval(*node.args[0], record, recno);
  Value r = Eval(*node.args[1], record, recno);
  switch (node.op) {
    case Op::Add:
      if (l.type == ValueType::Character) return MakeText(l.text + r.text);
      if (node.type == ValueType::Date) return MakeDate(l.number + r.number);
      return MakeNumber(l.number + r.number);
    case Op::Sub:
      if (l.type == ValueType::Character) {
        // xBase "-": the left operand's trailing blanks move to the end of the result.
        std::string_view trimmed = TrimRight(l.text);
        std::string out(trimmed);
        out += r.text;
        out.append(l.text.size() - trimmed.size(), ' ');
        return MakeText(std::move(out));
      }
      if (node.type == ValueType::Date) return MakeDate(l.number - r.number);
      return MakeNumber(l.number - r.number);
    case Op::Mul:
      return MakeNumber(l.number * r.number);
    case Op::Div:
      return MakeNumber(r.number == 0 ? 0 : l.number / r.number);
    case Op::Mod: {
      if (r.number == 0) return MakeNumber(0);
      // FoxPro's MOD takes the sign of the divisor.
      double m = std::fmod(l.number, r.number);
      if (m != 0 && ((m < 0) != (r.number < 0))) m += r.number;
      return MakeNumber(m);
    }
    case Op::Pow:
      return MakeNumber(std::pow(l.number, r.number));
    case Op::Contains:
      return MakeLogical(!l.text.empty() && r.text.find(l.text) != std::string::npos);
    default:
      return MakeLogical(CompareValues(node.op, l, r));
  }
}

Value Eval(const Node& node, RecordBytes record, uint32_t recno) {
  switch (node.kind) {
    case Node::Kind::Field:
      return ReadField(record, node.field);
    case Node::Kind::Constant:
      return node.constant;
    case Node::Kind::Unary: {
      Value v = Eval(*node.args[0], record, recno);
      if (node.op == Op::Not) return MakeLogical(!v.logical);
      return MakeNumber(-v.number);
    }
    case Node::Kind::Binary:
      return EvalBinary(node, record, recno);
    case Node::Kind::Call:
      return EvalCall(node, record, recno);
  }
  return MakeLogical(false);
}

// --- parser ----------------------------------------------------------------------------------------

class Parser {
 public:
  Parser(std::string_view text, const RecordLayout& layout) : text_(text), layout_(layout) {}

  NodePtr ParseAll() {
    Tokenize();
    NodePtr root = ParseOr();
    if (Peek().kind != Tok::End) Fail("unerwartetes Zeichen", Peek().pos);
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& what, size_t pos = 0) const {
    std::string message = "Ausdruck \"" + std::string(text_) + "\": " + what;
    if (pos > 0) message += " (Stelle " + std::to_string(pos) + ")";
    throw DbfError(message);
  }

  void Tokenize() {
    size_t i = 0;
    const size_t n = text_.size();
    auto at = [&](size_t k) { return k < n ? text_[k] : '\0'; };
    while (true) {
      while (i < n && (text_[i] == ' ' || text_[i] == '\t' || text_[i] == '\r' || text_[i] == '\n')) ++i;
      Token t;
      t.pos = i + 1;
      if (i >= n) {
        t.kind = Tok::End;
        tokens_.push_back(t);
        return;
      }
      char c = text_[i];
      if (IsIdentStart(c)) {
        size_t start = i;
        while (i < n && IsIdentChar(text_[i])) ++i;
        t.kind = Tok::Ident;
        t.text = UpperAscii(text_.substr(start, i - start));
        // ALIAS->FIELD: the alias is the table's own; only the field name counts.
        if (at(i) == '-' && at(i + 1) == '>') {
          i += 2;
          while (i < n && text_[i] == ' ') ++i;
          if (!IsIdentStart(at(i))) Fail("Feldname nach \"->\" erwartet", i + 1);
          size_t fieldStart = i;
          while (i < n && IsIdentChar(text_[i])) ++i;
          t.text = UpperAscii(text_.substr(fieldStart, i - fieldStart));
          t.kind = Tok::Ident;
          t.number = 1;  // marks "field only": never a function call
        }
      } else if (IsDigit(c) || (c == '.' && IsDigit(at(i + 1)))) {
        size_t start = i;
        while (i < n && IsDigit(text_[i])) ++i;
        if (at(i) == '.' && IsDigit(at(i + 1))) {
          ++i;
          while (i < n && IsDigit(text_[i])) ++i;
        } else if (at(i) == '.' && !IsIdentStart(at(i + 1))) {
          ++i;  // "5." is a number; "5.AND." is not
        }
        std::string digits(text_.substr(start, i - start));
        if (digits.back() == '.') digits.pop_back();
        auto res = std::from_chars(digits.data(), digits.data() + digits.size(), t.number);
        if (res.ec != std::errc()) Fail("ung\xFCltige Zahl", t.pos);
        t.kind = Tok::Number;
      } else if (c == '\'' || c == '"' || c == '[') {
        char close = c == '[' ? ']' : c;
        ++i;
        std::string value;
        bool closed = false;
        while (i < n) {
          if (text_[i] == close) {
            // A doubled quote stands for one quote inside the text (the filter form relies on it).
            if (close != ']' && at(i + 1) == close) {
              value.push_back(close);
              i += 2;
              continue;
            }
            ++i;
            closed = true;
            break;
          }
          value.push_back(text_[i++]);
        }
        if (!closed) Fail("Zeichenkette ohne Ende", t.pos);
        t.kind = Tok::String;
        t.text = std::move(value);
      } else if (c == '.') {
        size_t end = text_.find('.', i + 1);
        std::string word =
            end == std::string_view::npos ? std::string() : UpperAscii(text_.substr(i + 1, end - i - 1));
        if (word == "T" || word == "Y") {
          t.kind = Tok::True;
        } else if (word == "F" || word == "N") {
          t.kind = Tok::False;
        } else if (word == "AND") {
          t.kind = Tok::And;
        } else if (word == "OR") {
          t.kind = Tok::Or;
        } else if (word == "NOT") {
          t.kind = Tok::Not;
        } else {
          Fail("unbekannter Operator", t.pos);
        }
        i = end + 1;
      } else {
        ++i;
        switch (c) {
          case '(':
            t.kind = Tok::LParen;
            break;
          case ')':
            t.kind = Tok::RParen;
            break;
          case ',':
            t.kind = Tok::Comma;
            break;
          case '+':
            t.kind = Tok::Plus;
            break;
          case '-':
            t.kind = Tok::Minus;
            break;
          case '*':
            if (at(i) == '*') {
              ++i;
              t.kind = Tok::Caret;
            } else {
              t.kind = Tok::Star;
            }
            break;
          case '/':
            t.kind = Tok::Slash;
            break;
          case '%':
            t.kind = Tok::Percent;
            break;
          case '^':
            t.kind = Tok::Caret;
            break;
          case '$':
            t.kind = Tok::Dollar;
            break;
          case '#':
            t.kind = Tok::Ne;
            break;
          case '=':
            if (at(i) == '=') {
              ++i;
              t.kind = Tok::ExactEq;
            } else {
              t.kind = Tok::Eq;
            }
            break;
          case '!':
            if (at(i) == '=') {
              ++i;
              t.kind = Tok::Ne;
            } else {
              t.kind = Tok::Not;
            }
            break;
          case '<':
            if (at(i) == '>') {
              ++i;
              t.kind = Tok::Ne;
            } else if (at(i) == '=') {
              ++i;
              t.kind = Tok::Le;
            } else {
              t.kind = Tok::Lt;
            }
            break;
          case '>':
            if (at(i) == '=') {
              ++i;
              t.kind = Tok::Ge;
            } else {
              t.kind = Tok::Gt;
            }
            break;
          default:
            Fail(std::string("unerwartetes Zeichen"), t.pos);
        }
      }
      tokens_.push_back(std::move(t));
    }
  }

  const Token& Peek() const { return tokens_[next_]; }
  const Token& Take() {
    const Token& t = tokens_[next_];
    if (next_ + 1 < tokens_.size()) ++next_;
    return t;
  }
  bool Accept(Tok kind) {
    if (Peek().kind != kind) return false;
    Take();
    return true;
  }

  NodePtr NewNode(Node::Kind kind, size_t pos) {
    if (++nodeCount_ > kMaxNodes) Fail("zu lang", pos);
    auto node = std::make_unique<Node>();
    node->kind = kind;
    return node;
  }

  struct DepthGuard {
    Parser& parser;
    DepthGuard(Parser& p, size_t pos) : parser(p) {
      if (++parser.depth_ > kMaxDepth) parser.Fail("zu tief verschachtelt", pos);
    }
    ~DepthGuard() { --parser.depth_; }
  };

  // Precedence from loosest to tightest: .OR., .AND., .NOT., comparisons, + -, * / %, ^, unary -.
  NodePtr ParseOr() {
    NodePtr left = ParseAnd();
    while (Peek().kind == Tok::Or) {
      size_t pos = Take().pos;
      left = MakeBinary(Op::Or, std::move(left), ParseAnd(), pos, ".OR.");
    }
    return left;
  }

  NodePtr ParseAnd() {
    NodePtr left = ParseNot();
    while (Peek().kind == Tok::And) {
      size_t pos = Take().pos;
      left = MakeBinary(Op::And, std::move(left), ParseNot(), pos, ".AND.");
    }
    return left;
  }

  NodePtr ParseNot() {
    if (Peek().kind == Tok::Not) {
      size_t pos = Take().pos;
      DepthGuard guard(*this, pos);
      NodePtr operand = ParseNot();
      if (operand->type != ValueType::Logical) Fail("\".NOT.\" braucht einen logischen Wert", pos);
      return MakeUnary(Op::Not, std::move(operand), ValueType::Logical, pos);
    }
    return ParseComparison();
  }

  NodePtr ParseComparison() {
    NodePtr left = ParseAdditive();
    while (true) {
      Op op;
      const char* name;
      switch (Peek().kind) {
        case Tok::Eq:
          op = Op::Eq, name = "=";
          break;
        case Tok::ExactEq:
          op = Op::ExactEq, name = "==";
          break;
        case Tok::Ne:
          op = Op::Ne, name = "<>";
          break;
        case Tok::Lt:
          op = Op::Lt, name = "<";
          break;
        case Tok::Gt:
          op = Op::Gt, name = ">";
          break;
        case Tok::Le:
          op = Op::Le, name = "<=";
          break;
        case Tok::Ge:
          op = Op::Ge, name = ">=";
          break;
        case Tok::Dollar:
          op = Op::Contains, name = "$";
          break;
        default:
          return left;
      }
      size_t pos = Take().pos;
      left = MakeBinary(op, std::move(left), ParseAdditive(), pos, name);
    }
  }

  NodePtr ParseAdditive() {
    NodePtr left = ParseMultiplicative();
    while (Peek().kind == Tok::Plus || Peek().kind == Tok::Minus) {
      bool plus = Peek().kind == Tok::Plus;
      size_t pos = Take().pos;
      left =
          MakeBinary(plus ? Op::Add : Op::Sub, std::move(left), ParseMultiplicative(), pos, plus ? "+" : "-");
    }
    return left;
  }

  NodePtr ParseMultiplicative() {
    NodePtr left = ParsePower();
    while (Peek().kind == Tok::Star || Peek().kind == Tok::Slash || Peek().kind == Tok::Percent) {
      Tok kind = Peek().kind;
      size_t pos = Take().pos;
      Op op = kind == Tok::Star ? Op::Mul : kind == Tok::Slash ? Op::Div : Op::Mod;
      left = MakeBinary(op, std::move(left), ParsePower(), pos,
                        kind == Tok::Star    ? "*"
                        : kind == Tok::Slash ? "/"
                                             : "%");
    }
    return left;
  }

  NodePtr ParsePower() {
    NodePtr left = ParseUnary();
    while (Peek().kind == Tok::Caret) {
      size_t pos = Take().pos;
      left = MakeBinary(Op::Pow, std::move(left), ParseUnary(), pos, "^");
    }
    return left;
  }

  NodePtr ParseUnary() {
    if (Peek().kind == Tok::Minus || Peek().kind == Tok::Plus) {
      bool minus = Peek().kind == Tok::Minus;
      size_t pos = Take().pos;
      DepthGuard guard(*this, pos);
      NodePtr operand = ParseUnary();
      if (operand->type != ValueType::Numeric) Fail("Vorzeichen vor einem Wert, der keine Zahl ist", pos);
      if (!minus) return operand;
      return MakeUnary(Op::Neg, std::move(operand), ValueType::Numeric, pos);
    }
    return ParsePrimary();
  }

  NodePtr ParsePrimary() {
    const Token& t = Peek();
    size_t pos = t.pos;
    switch (t.kind) {
      case Tok::LParen: {
        Take();
        DepthGuard guard(*this, pos);
        NodePtr inner = ParseOr();
        if (!Accept(Tok::RParen)) Fail("\")\" fehlt", Peek().pos);
        return inner;
      }
      case Tok::Number: {
        NodePtr node = NewConstant(MakeNumber(t.number), pos);
        Take();
        return node;
      }
      case Tok::String: {
        if (t.text.size() > static_cast<size_t>(kMaxWidth)) Fail("Zeichenkette zu lang", pos);
        NodePtr node = NewConstant(MakeText(t.text), pos);
        Take();
        return node;
      }
      case Tok::True:
      case Tok::False: {
        NodePtr node = NewConstant(MakeLogical(t.kind == Tok::True), pos);
        Take();
        return node;
      }
      case Tok::Ident: {
        Token ident = Take();
        if (ident.number == 0 && Peek().kind == Tok::LParen) return ParseCall(ident);
        const FieldDef* field = layout_.Find(ident.text);
        if (field == nullptr) Fail("unbekanntes Feld \"" + ident.text + "\"", pos);
        return NewField(*field, pos);
      }
      case Tok::End:
        Fail("Ausdruck endet unerwartet", pos);
      default:
        Fail("Wert erwartet", pos);
    }
  }

  NodePtr NewConstant(Value v, size_t pos) {
    NodePtr node = NewNode(Node::Kind::Constant, pos);
    node->type = v.type;
    node->width = v.type == ValueType::Character ? static_cast<int>(v.text.size())
                  : v.type == ValueType::Logical ? 1
                                                 : 8;
    node->constant = std::move(v);
    node->isConstant = true;
    return node;
  }

  NodePtr NewField(const FieldDef& field, size_t pos) {
    NodePtr node = NewNode(Node::Kind::Field, pos);
    node->field = field;
    switch (field.type) {
      case 'C':
        node->type = ValueType::Character, node->width = field.length;
        break;
      case 'N':
      case 'F':
      case 'I':
      case 'B':
      case 'Y':
        node->type = ValueType::Numeric, node->width = 8;
        break;
      case 'D':
        node->type = ValueType::Date, node->width = 8;
        break;
      case 'L':
        node->type = ValueType::Logical, node->width = 1;
        break;
      default:
        Fail("Feld \"" + field.name + "\" vom Typ " + std::string(1, field.type) +
                 " kann hier nicht ausgewertet werden",
             pos);
    }
    return node;
  }

  NodePtr MakeUnary(Op op, NodePtr operand, ValueType type, size_t pos) {
    NodePtr node = NewNode(Node::Kind::Unary, pos);
    node->op = op;
    node->type = type;
    node->width = type == ValueType::Logical ? 1 : 8;
    node->isConstant = operand->isConstant;
    node->usesState = operand->usesState;
    node->args.push_back(std::move(operand));
    return Fold(std::move(node));
  }

  NodePtr MakeBinary(Op op, NodePtr left, NodePtr right, size_t pos, const char* name) {
    ValueType lt = left->type, rt = right->type;
    auto mismatch = [&]() {
      Fail(std::string("Typen passen nicht zu \"") + name + "\" (" + TypeName(lt) + " und " + TypeName(rt) +
               ")",
           pos);
    };
    NodePtr node = NewNode(Node::Kind::Binary, pos);
    node->op = op;
    switch (op) {
      case Op::Add:
        if (lt == ValueType::Character && rt == ValueType::Character) {
          node->type = ValueType::Character;
        } else if (lt == ValueType::Numeric && rt == ValueType::Numeric) {
          node->type = ValueType::Numeric;
        } else if ((lt == ValueType::Date && rt == ValueType::Numeric) ||
                   (lt == ValueType::Numeric && rt == ValueType::Date)) {
          node->type = ValueType::Date;
        } else {
          mismatch();
        }
        break;
      case Op::Sub:
        if (lt == ValueType::Character && rt == ValueType::Character) {
          node->type = ValueType::Character;
        } else if (lt == ValueType::Numeric && rt == ValueType::Numeric) {
          node->type = ValueType::Numeric;
        } else if (lt == ValueType::Date && rt == ValueType::Numeric) {
          node->type = ValueType::Date;
        } else if (lt == ValueType::Date && rt == ValueType::Date) {
          node->type = ValueType::Numeric;
        } else {
          mismatch();
        }
        break;
      case Op::Mul:
      case Op::Div:
      case Op::Mod:
      case Op::Pow:
        if (lt != ValueType::Numeric || rt != ValueType::Numeric) mismatch();
        node->type = ValueType::Numeric;
        break;
      case Op::And:
      case Op::Or:
        if (lt != ValueType::Logical || rt != ValueType::Logical) mismatch();
        node->type = ValueType::Logical;
        break;
      case Op::Contains:
        if (lt != ValueType::Character || rt != ValueType::Character) mismatch();
        node->type = ValueType::Logical;
        break;
      default:  // comparisons
        if (lt != rt) mismatch();
        node->type = ValueType::Logical;
        break;
    }
    if (node->type == ValueType::Character) {
      node->width = std::min(left->width + right->width, kMaxWidth + 1);
      if (node->width > kMaxWidth) Fail("Ergebnis zu lang", pos);
    } else {
      node->width = node->type == ValueType::Logical ? 1 : 8;
    }
    node->isConstant = left->isConstant && right->isConstant;
    node->usesState = left->usesState || right->usesState;
    node->args.push_back(std::move(left));
    node->args.push_back(std::move(right));
    return Fold(std::move(node));
  }

  // Evaluates constant sub-expressions once, so that widths can come from constant arguments.
  NodePtr Fold(NodePtr node) {
    if (!node->isConstant || node->kind == Node::Kind::Constant) return node;
    Value v = Eval(*node, RecordBytes(), 0);
    int width = node->width;
    node->kind = Node::Kind::Constant;
    node->constant = std::move(v);
    node->args.clear();
    node->width = width;
    return node;
  }

  // A numeric argument that fixes a result width must be constant (xBase sizes keys by it).
  int ConstantInt(const Node& arg, const std::string& function, int lo, int hi) {
    if (!arg.isConstant) Fail(function + "() braucht hier eine feste Zahl");
    return ClampInt(Eval(arg, RecordBytes(), 0).number, lo, hi);
  }

  NodePtr ParseCall(const Token& ident) {
    size_t pos = ident.pos;
    const FuncInfo* info = FindFunction(ident.text);
    if (info == nullptr) Fail("unbekannte Funktion \"" + ident.text + "\"", pos);
    std::string name = info->name;
    Take();  // "("
    DepthGuard guard(*this, pos);
    std::vector<NodePtr> args;
    if (Peek().kind != Tok::RParen) {
      do {
        args.push_back(ParseOr());
      } while (Accept(Tok::Comma));
    }
    if (!Accept(Tok::RParen)) Fail("\")\" fehlt nach den Argumenten von " + name + "()", Peek().pos);
    int count = static_cast<int>(args.size());
    if (count < info->minArgs || count > info->maxArgs) {
      Fail(name + "() mit " + std::to_string(count) + " Argument(en) aufgerufen", pos);
    }
    auto expect = [&](size_t index, ValueType type) {
      if (index < args.size() && args[index]->type != type) {
        Fail(name + "(): Argument " + std::to_string(index + 1) + " muss vom Typ " + TypeName(type) +
                 " sein, nicht " + TypeName(args[index]->type),
             pos);
      }
    };
    NodePtr node = NewNode(Node::Kind::Call, pos);
    node->func = info->func;
    ValueType type = ValueType::Character;
    int width = 0;
    switch (info->func) {
      case Func::Upper:
      case Func::Lower:
      case Func::Alltrim:
      case Func::Trim:
      case Func::Ltrim:
        // Trimming functions keep their argument's width: a key built on them is blank padded to it.
        expect(0, ValueType::Character);
        width = args[0]->width;
        break;
      case Func::Str:
        expect(0, ValueType::Numeric);
        expect(1, ValueType::Numeric);
        expect(2, ValueType::Numeric);
        width = count > 1 ? ConstantInt(*args[1], name, 0, 255) : 10;
        break;
      case Func::Val:
        expect(0, ValueType::Character);
        type = ValueType::Numeric;
        break;
      case Func::Dtos:
        expect(0, ValueType::Date);
        width = 8;
        break;
      case Func::Dtoc:
        expect(0, ValueType::Date);
        if (count > 1) {
          // DTOC(d, 1) is the sortable form, same as DTOS.
          expect(1, ValueType::Numeric);
          node->func = Func::Dtos;
          args.pop_back();
          width = 8;
        } else {
          width = 10;
        }
        break;
      case Func::Left:
      case Func::Right:
        expect(0, ValueType::Character);
        expect(1, ValueType::Numeric);
        width = std::min(ConstantInt(*args[1], name, 0, kMaxWidth), args[0]->width);
        break;
      case Func::Substr:
        expect(0, ValueType::Character);
        expect(1, ValueType::Numeric);
        expect(2, ValueType::Numeric);
        if (args[1]->isConstant) {
          int start = ClampInt(Eval(*args[1], RecordBytes(), 0).number, 0, kMaxWidth + 1);
          width = start < 1 ? 0 : std::max(0, args[0]->width - start + 1);
        } else {
          width = args[0]->width;
        }
        if (count > 2) width = std::min(width, ConstantInt(*args[2], name, 0, kMaxWidth));
        break;
      case Func::Padl:
      case Func::Padr:
      case Func::Padc:
        expect(0, ValueType::Character);
        expect(1, ValueType::Numeric);
        expect(2, ValueType::Character);
        width = ConstantInt(*args[1], name, 0, kMaxWidth);
        break;
      case Func::Iif:
        expect(0, ValueType::Logical);
        if (args[1]->type != args[2]->type) {
          Fail("IIF(): beide Zweige m\xFCssen denselben Typ haben (" + std::string(TypeName(args[1]->type)) +
                   " und " + TypeName(args[2]->type) + ")",
               pos);
        }
        type = args[1]->type;
        width = std::max(args[1]->width, args[2]->width);
        break;
      case Func::Deleted:
        type = ValueType::Logical;
        node->usesState = true;
        break;
      case Func::Recno:
        type = ValueType::Numeric;
        node->usesState = true;
        break;
      case Func::At:
        expect(0, ValueType::Character);
        expect(1, ValueType::Character);
        expect(2, ValueType::Numeric);
        type = ValueType::Numeric;
        break;
      case Func::Empty:
        type = ValueType::Logical;
        break;
      case Func::Len:
        expect(0, ValueType::Character);
        type = ValueType::Numeric;
        break;
      case Func::Int:
      case Func::Abs:
        expect(0, ValueType::Numeric);
        type = ValueType::Numeric;
        break;
      case Func::Round:
        expect(0, ValueType::Numeric);
        expect(1, ValueType::Numeric);
        type = ValueType::Numeric;
        break;
      case Func::Chr:
        expect(0, ValueType::Numeric);
        width = 1;
        break;
      case Func::Asc:
        expect(0, ValueType::Character);
        type = ValueType::Numeric;
        break;
      case Func::Space:
        expect(0, ValueType::Numeric);
        width = ConstantInt(*args[0], name, 0, kMaxWidth);
        break;
      case Func::Replicate:
        expect(0, ValueType::Character);
        expect(1, ValueType::Numeric);
        width = ConstantInt(*args[1], name, 0, kMaxWidth);
        if (static_cast<int64_t>(width) * args[0]->width > kMaxWidth) Fail("Ergebnis zu lang", pos);
        width *= args[0]->width;
        break;
    }
    node->type = type;
    node->width = type == ValueType::Character ? width : type == ValueType::Logical ? 1 : 8;
    bool allConstant = !node->usesState;
    for (const NodePtr& arg : args) {
      allConstant = allConstant && arg->isConstant;
      node->usesState = node->usesState || arg->usesState;
    }
    node->isConstant = allConstant;
    node->args = std::move(args);
    return Fold(std::move(node));
  }

  std::string_view text_;
  const RecordLayout& layout_;
  std::vector<Token> tokens_;
  size_t next_ = 0;
  int depth_ = 0;
  int nodeCount_ = 0;
};

}  // namespace

// --- public --------------------------------------------------------------------------------------------

Expression Expression::Parse(std::string_view text, const RecordLayout& layout) {
  Parser parser(text, layout);
  Expression e;
  e.text_ = std::string(text);
  e.root_ = parser.ParseAll();
  return e;
}

Value Expression::Evaluate(RecordBytes record, uint32_t recno) const {
  if (!root_) return MakeLogical(false);
  return Eval(*root_, record, recno);
}

ValueType Expression::ResultType() const {
  return root_ ? root_->type : ValueType::Logical;
}

int Expression::ResultWidth() const {
  return root_ ? root_->width : 0;
}

bool Expression::UsesRecordState() const {
  return root_ && root_->usesState;
}

std::optional<SubstringFilter> ParseSubstringFilter(std::string_view text) {
  size_t i = 0;
  auto skipBlanks = [&]() {
    while (i < text.size() && text[i] == ' ') ++i;
  };
  auto acceptWord = [&](std::string_view word) {
    skipBlanks();
    if (text.size() - i < word.size()) return false;
    for (size_t k = 0; k < word.size(); ++k) {
      if (ToUpperAscii(text[i + k]) != word[k]) return false;
    }
    i += word.size();
    return true;
  };
  if (!acceptWord("AT") || !acceptWord("(")) return std::nullopt;
  skipBlanks();
  if (i >= text.size() || text[i] != '\'') return std::nullopt;
  ++i;
  SubstringFilter filter;
  bool closed = false;
  while (i < text.size()) {
    if (text[i] == '\'') {
      if (i + 1 < text.size() && text[i + 1] == '\'') {
        filter.value.push_back('\'');
        i += 2;
        continue;
      }
      ++i;
      closed = true;
      break;
    }
    filter.value.push_back(text[i++]);
  }
  if (!closed || !acceptWord(",")) return std::nullopt;
  skipBlanks();
  size_t start = i;
  if (i >= text.size() || !IsIdentStart(text[i])) return std::nullopt;
  while (i < text.size() && IsIdentChar(text[i])) ++i;
  filter.field = std::string(text.substr(start, i - start));
  if (!acceptWord(")") || !acceptWord("<>") || !acceptWord("0")) return std::nullopt;
  skipBlanks();
  if (i != text.size()) return std::nullopt;
  return filter;
}

int64_t JulianDay(int year, int month, int day) {
  int64_t a = (14 - month) / 12;
  int64_t y = static_cast<int64_t>(year) + 4800 - a;
  int64_t m = month + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

std::string JulianToDtos(double julian) {
  if (!ValidJulian(julian)) return std::string(8, ' ');
  int y = 0, m = 0, d = 0;
  JulianToYmd(static_cast<int64_t>(julian), y, m, d);
  std::string out;
  AppendPadded(out, y, 4);
  AppendPadded(out, m, 2);
  AppendPadded(out, d, 2);
  return out;
}

std::string XbaseStr(double number, int width, int decimals) {
  if (width <= 0) return std::string();
  width = std::min(width, 255);
  decimals = std::clamp(decimals, 0, 18);
  if (!std::isfinite(number) || std::fabs(number) >= 1e20)
    return std::string(static_cast<size_t>(width), '*');
  // When the decimals do not fit, fewer are shown; only when the integer part does not fit: asterisks.
  for (int dec = decimals; dec >= 0; --dec) {
    Decimal d = RoundDecimal(number, dec);
    std::string text = (number < 0 && !IsZero(d) ? "-" : "") + d.integer + (dec > 0 ? "." + d.fraction : "");
    if (static_cast<int>(text.size()) <= width) {
      return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
    }
  }
  return std::string(static_cast<size_t>(width), '*');
}

}  // namespace toris::dbf
