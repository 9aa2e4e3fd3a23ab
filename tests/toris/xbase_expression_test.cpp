#include "toris/dbf/xbase_expression.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace toris::dbf {
namespace {

// A small record layout with one field of each readable type.
class Record {
 public:
  Record() {
    Add("NAME", 'C', 10);
    Add("NR", 'C', 4);
    Add("SBEREIT", 'C', 1);
    Add("PLATZ", 'N', 3);
    Add("GEWINN", 'N', 8, 2);
    Add("FNUM", 'F', 6, 1);
    Add("DATUM", 'D', 8);
    Add("AKTIV", 'L', 1);
    Add("ANZAHL", 'I', 4);
    Add("BETRAG", 'B', 8);
    Add("GELD", 'Y', 8);
    Add("NOTIZ", 'M', 4);
    bytes_.assign(layout_.recordLength, ' ');
  }

  void Set(const std::string& name, const std::string& value) {
    const FieldDef* f = layout_.Find(name);
    ASSERT_NE(f, nullptr);
    std::string padded = value;
    padded.resize(f->length, ' ');
    std::memcpy(bytes_.data() + f->offset, padded.data(), f->length);
  }
  void SetBinary(const std::string& name, const void* data, size_t size) {
    const FieldDef* f = layout_.Find(name);
    std::memcpy(bytes_.data() + f->offset, data, size);
  }
  void Delete() { bytes_[0] = '*'; }

  const RecordLayout& Layout() const { return layout_; }
  RecordBytes Bytes() const { return RecordBytes(bytes_.data(), bytes_.size()); }

 private:
  void Add(const char* name, char type, uint16_t length, uint8_t decimals = 0) {
    if (layout_.recordLength == 0) layout_.recordLength = 1;
    FieldDef f;
    f.name = name;
    f.type = type;
    f.offset = layout_.recordLength;
    f.length = length;
    f.decimals = decimals;
    layout_.fields.push_back(f);
    layout_.recordLength += length;
  }

  RecordLayout layout_;
  std::vector<uint8_t> bytes_;
};

Record SampleRecord() {
  Record r;
  r.Set("NAME", "M\x81ller");  // CP850 ü stays as it is
  r.Set("NR", "0712");
  r.Set("SBEREIT", "-");
  r.Set("PLATZ", "  7");
  r.Set("GEWINN", "  125.50");
  r.Set("FNUM", "  -2.5");
  r.Set("DATUM", "20240517");
  r.Set("AKTIV", "T");
  int32_t count = -42;
  r.SetBinary("ANZAHL", &count, 4);
  double amount = 3.25;
  r.SetBinary("BETRAG", &amount, 8);
  int64_t money = 123456;  // 12.3456
  r.SetBinary("GELD", &money, 8);
  return r;
}

std::string Text(const char* expr, const Record& r, uint32_t recno = 0) {
  Expression e = Expression::Parse(expr, r.Layout());
  EXPECT_EQ(e.ResultType(), ValueType::Character) << expr;
  return e.Evaluate(r.Bytes(), recno).text;
}

double Number(const char* expr, const Record& r, uint32_t recno = 0) {
  Expression e = Expression::Parse(expr, r.Layout());
  EXPECT_EQ(e.ResultType(), ValueType::Numeric) << expr;
  return e.Evaluate(r.Bytes(), recno).number;
}

bool Logical(const char* expr, const Record& r) {
  Expression e = Expression::Parse(expr, r.Layout());
  EXPECT_EQ(e.ResultType(), ValueType::Logical) << expr;
  return e.Evaluate(r.Bytes()).logical;
}

TEST(XbaseExpression, FieldReads) {
  Record r = SampleRecord();
  EXPECT_EQ(Text("NAME", r), std::string("M\x81ller    "));
  EXPECT_EQ(Text("name", r), std::string("M\x81ller    "));
  EXPECT_EQ(Text("vapr->NAME", r), std::string("M\x81ller    "));
  EXPECT_EQ(Number("PLATZ", r), 7);
  EXPECT_EQ(Number("GEWINN", r), 125.5);
  EXPECT_EQ(Number("FNUM", r), -2.5);
  EXPECT_EQ(Number("ANZAHL", r), -42);
  EXPECT_EQ(Number("BETRAG", r), 3.25);
  EXPECT_DOUBLE_EQ(Number("GELD", r), 12.3456);
  Expression date = Expression::Parse("DATUM", r.Layout());
  EXPECT_EQ(date.ResultType(), ValueType::Date);
  EXPECT_EQ(date.Evaluate(r.Bytes()).number, JulianDay(2024, 5, 17));
  EXPECT_TRUE(Logical("AKTIV", r));

  Record blank;
  EXPECT_EQ(Number("PLATZ", blank), 0);
  EXPECT_EQ(Expression::Parse("DATUM", blank.Layout()).Evaluate(blank.Bytes()).number, 0);
  EXPECT_FALSE(Logical("AKTIV", blank));
  for (const char* yes : {"t", "Y", "y"}) {
    blank.Set("AKTIV", yes);
    EXPECT_TRUE(Logical("AKTIV", blank)) << yes;
  }
  blank.Set("AKTIV", "F");
  EXPECT_FALSE(Logical("AKTIV", blank));

  // A short record (truncated file) reads missing bytes as blanks instead of reading past the end.
  Expression name = Expression::Parse("NAME+NR", r.Layout());
  EXPECT_EQ(name.Evaluate(r.Bytes().first(3)).text, std::string("M\x81") + std::string(12, ' '));
}

TEST(XbaseExpression, CharacterResultsAndWidths) {
  Record r = SampleRecord();
  struct Case {
    const char* expr;
    std::string text;
    int width;
  };
  const Case cases[] = {
      {"NAME+NR", std::string("M\x81ller    0712"), 14},
      {"NAME-NR", std::string("M\x81ller0712    "), 14},
      {"'a' + \"b\" + [c]", "abc", 3},
      {"'it''s'", "it's", 4},
      {"UPPER(NAME)", std::string("M\x81LLER    "), 10},
      {"UPPER('\x84\x94\x81xyz')", "\x84\x94\x81XYZ", 6},
      {"LOWER('AbC\x8E')", "abc\x8E", 4},
      {"STR(PLATZ,3)", "  7", 3},
      {"STR(PLATZ)", "         7", 10},
      {"STR(GEWINN,8,2)", "  125.50", 8},
      {"STR(2.675,5,2)", " 2.68", 5},
      {"STR(-2.5,4)", "  -3", 4},
      {"STR(-0.4,3)", "  0", 3},
      {"STR(123.456,5,2)", "123.5", 5},
      {"STR(1234,3)", "***", 3},
      {"STR(999.5,3)", "***", 3},
      {"DTOS(DATUM)", "20240517", 8},
      {"DTOC(DATUM)", "17.05.2024", 10},
      {"DTOS(DATUM+15)", "20240601", 8},
      {"DTOS(DATUM-17)", "20240430", 8},
      {"LEFT(NAME,3)", "M\x81l", 3},
      {"RIGHT(NR,2)", "12", 2},
      {"SUBSTR(NR,2,2)", "71", 2},
      {"SUBSTR(NR,3)", "12", 2},
      {"SUBS(NR,9)", "", 0},
      {"ALLTRIM('  ab  ')", "ab", 6},
      {"TRIM(NAME)", "M\x81ller", 10},
      {"RTRIM(NAME)", "M\x81ller", 10},
      {"LTRIM('  ab ')", "ab ", 5},
      {"PADL(TRIM(NR),6)", "  0712", 6},
      {"PADR('ab',4,'*')", "ab**", 4},
      {"PADL('abcdef',3)", "abc", 3},
      {"IIF(PLATZ > 5, NR, 'x')", "0712", 4},
      {"IIF(PLATZ > 9, NR, 'x')", "x", 4},
      {"CHR(65)+CHR(60+6)", "AB", 2},
      {"SPACE(3)", "   ", 3},
      {"REPLICATE('ab',3)", "ababab", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    Expression e = Expression::Parse(c.expr, r.Layout());
    EXPECT_EQ(e.ResultType(), ValueType::Character);
    EXPECT_EQ(e.Evaluate(r.Bytes()).text, c.text);
    EXPECT_EQ(e.ResultWidth(), c.width);
  }
}

TEST(XbaseExpression, NumericResults) {
  Record r = SampleRecord();
  struct Case {
    const char* expr;
    double value;
  };
  const Case cases[] = {
      {"PLATZ + 1", 8},
      {"PLATZ - GEWINN", -118.5},
      {"2 * 3 + 4", 10},
      {"2 + 3 * 4", 14},
      {"(2 + 3) * 4", 20},
      {"7 / 2", 3.5},
      {"1 / 0", 0},
      {"-PLATZ", -7},
      {"--3", 3},
      {"2 ^ 10", 1024},
      {"2 ** 3", 8},
      {"7 % 3", 1},
      {"VAL(NR)", 712},
      {"VAL(' -1.5xyz')", -1.5},
      {"VAL('abc')", 0},
      {"INT(-2.7)", -2},
      {"ROUND(2.675, 2)", 2.68},
      {"ROUND(1250, -2)", 1300},
      {"ROUND(-0.5, 0)", -1},
      {"ABS(FNUM)", 2.5},
      {"ASC(NAME)", 'M'},
      {"ASC('')", 0},
      {"LEN(NAME)", 10},
      {"LEN(TRIM(NAME))", 6},
      {"AT('ll', NAME)", 3},
      {"AT('x', NAME)", 0},
      {"AT('', NAME)", 0},
      {"AT('a','banana',2)", 4},
      {"DATUM - DATUM", 0},
      {".5 + 5.", 5.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    Expression e = Expression::Parse(c.expr, r.Layout());
    EXPECT_EQ(e.ResultType(), ValueType::Numeric);
    EXPECT_EQ(e.ResultWidth(), 8);
    EXPECT_DOUBLE_EQ(e.Evaluate(r.Bytes()).number, c.value);
  }
  EXPECT_EQ(Number("RECNO()", r, 17), 17);
}

TEST(XbaseExpression, LogicalResults) {
  Record r = SampleRecord();
  struct Case {
    const char* expr;
    bool value;
  };
  const Case cases[] = {
      {"SBEREIT <> \"-\"", false},
      {"SBEREIT = '-'", true},
      {"SBEREIT # '-'", false},
      {"SBEREIT != '-'", false},
      // SET EXACT OFF: the left side is compared up to the length of the right side.
      {"NAME = 'M'", true},
      {"NAME = ''", true},
      {"NAME <> ''", false},
      {"'M' = NAME", false},
      {"NAME == 'M'", false},
      {"TRIM(NAME) == LEFT(NAME,6)", true},
      {"'ab' = 'ab  '", true},
      {"'ab' == 'ab  '", false},
      {"NR < '0800'", true},
      {"NR > '07'", false},
      {"NR >= '07'", true},
      {"NR <= '0712'", true},
      {"PLATZ >= 7 .AND. PLATZ <= 7", true},
      {"PLATZ = 8 .OR. AKTIV", true},
      {".NOT. AKTIV", false},
      {"!AKTIV .or. .T.", true},
      {".F. .AND. .T.", false},
      {"'ll' $ NAME", true},
      {"'LL' $ NAME", false},
      {"'' $ NAME", false},
      {"DATUM > DATUM - 1", true},
      {"AKTIV = .T.", true},
      {"EMPTY(SPACE(4))", true},
      {"EMPTY(NAME)", false},
      {"EMPTY(PLATZ - 7)", true},
      {"EMPTY(DATUM)", false},
      {"EMPTY(.F.)", true},
      {"DELETED()", false},
      {"AT('''', 'it''s') <> 0", true},
      {"AT('071',NR) <> 0", true},
      {"AT('0713',NR) <> 0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    Expression e = Expression::Parse(c.expr, r.Layout());
    EXPECT_EQ(e.ResultType(), ValueType::Logical);
    EXPECT_EQ(e.ResultWidth(), 1);
    EXPECT_EQ(e.Evaluate(r.Bytes()).logical, c.value);
  }
  r.Delete();
  EXPECT_TRUE(Logical("DELETED()", r));
  EXPECT_TRUE(Expression::Parse("DELETED()", r.Layout()).UsesRecordState());
  EXPECT_FALSE(Expression::Parse("NAME+NR", r.Layout()).UsesRecordState());
}

TEST(XbaseExpression, EmptyDateGivesBlankKeyText) {
  Record r;
  EXPECT_EQ(Text("DTOS(DATUM)", r), "        ");
  EXPECT_TRUE(Logical("EMPTY(DATUM)", r));
}

TEST(XbaseExpression, Errors) {
  Record r = SampleRecord();
  struct Case {
    const char* expr;
    const char* mentions;
  };
  const Case cases[] = {
      {"NAMEX", "NAMEX"},
      {"UPPER(NAMEX)", "NAMEX"},
      {"FOO(NAME)", "FOO"},
      {"NOTIZ", "NOTIZ"},
      {"NAME +", "endet"},
      {"(NAME", ")"},
      {"NAME NR", "unerwartet"},
      {"'abc", "Ende"},
      {"NAME + PLATZ", "Typen"},
      {"PLATZ $ NAME", "Typen"},
      {"UPPER(PLATZ)", "UPPER"},
      {"STR(PLATZ, PLATZ)", "STR"},
      {"LEFT(NAME)", "LEFT"},
      {"IIF(AKTIV, NAME, PLATZ)", "IIF"},
      {".NOT. NAME", ".NOT."},
      {"NAME .XOR. NR", "Operator"},
      {"", "endet"},
      {"@", "Zeichen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    try {
      Expression::Parse(c.expr, r.Layout());
      ADD_FAILURE() << "no error";
    } catch (const DbfError& e) {
      std::string message = e.what();
      EXPECT_NE(message.find(std::string("\"") + c.expr + "\""), std::string::npos) << message;
      EXPECT_NE(message.find(c.mentions), std::string::npos) << message;
    }
  }
}

TEST(XbaseExpression, NoCrashOnArbitraryText) {
  Record r = SampleRecord();
  const std::string alphabet = "NAMEPLATZDATUM()'\"[]+-*/%^$#=<>!.,TFANDOR 0123456789UPPERSTRIIF->";
  std::mt19937 random(4711);
  int parsed = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    size_t length = random() % 24;
    for (size_t i = 0; i < length; ++i) text.push_back(alphabet[random() % alphabet.size()]);
    try {
      Expression e = Expression::Parse(text, r.Layout());
      e.Evaluate(r.Bytes(), 3);
      ++parsed;
    } catch (const DbfError&) {
    }
  }
  EXPECT_GT(parsed, 0);
  // Deep nesting is refused, not a stack overflow.
  EXPECT_THROW(Expression::Parse(std::string(5000, '(') + "1" + std::string(5000, ')'), r.Layout()),
               DbfError);
  EXPECT_THROW(Expression::Parse(std::string(5000, '-') + "1", r.Layout()), DbfError);
  std::string longSum = "1";
  for (int i = 0; i < 3000; ++i) longSum += "+1";
  EXPECT_THROW(Expression::Parse(longSum, r.Layout()), DbfError);
  EXPECT_THROW(Expression::Parse("REPLICATE('ab', 100000)", r.Layout()), DbfError);
}

TEST(XbaseExpression, SubstringFilterForm) {
  struct Case {
    const char* text;
    bool matches;
    const char* value;
    const char* field;
  };
  const Case cases[] = {
      {"AT('12',PRNUM) <> 0", true, "12", "PRNUM"}, {"AT('O''Neil',RPNR) <> 0", true, "O'Neil", "RPNR"},
      {"at( '' , VNR )<>0", true, "", "VNR"},       {"AT('12',PRNUM) = 0", false, "", ""},
      {"AT(\"12\",PRNUM) <> 0", false, "", ""},     {"AT('12',PRNUM) <> 0 .AND. .T.", false, "", ""},
      {"AT('12,PRNUM) <> 0", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto filter = ParseSubstringFilter(c.text);
    ASSERT_EQ(filter.has_value(), c.matches);
    if (filter) {
      EXPECT_EQ(filter->value, c.value);
      EXPECT_EQ(filter->field, c.field);
    }
  }
  // The general evaluator reads the same form.
  Record r = SampleRecord();
  r.Set("NAME", "O'Neil");
  EXPECT_TRUE(Logical("AT('O''Neil',NAME) <> 0", r));
  EXPECT_FALSE(Logical("AT('O''Neal',NAME) <> 0", r));
}

TEST(XbaseExpression, HelperFunctions) {
  EXPECT_EQ(JulianDay(2000, 1, 1), 2451545);
  EXPECT_EQ(JulianToDtos(2451545), "20000101");
  EXPECT_EQ(JulianToDtos(JulianDay(2024, 2, 29)), "20240229");
  EXPECT_EQ(JulianToDtos(0), "        ");
  EXPECT_EQ(XbaseStr(5, 3, 0), "  5");
  EXPECT_EQ(XbaseStr(-12.345, 7, 2), " -12.35");
  EXPECT_EQ(XbaseStr(1e300, 4, 0), "****");
}

// Reads the field list of a DBF header (32-byte descriptors after the 32-byte file header).
RecordLayout ReadLayout(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  RecordLayout layout;
  if (data.size() < 32) return layout;
  layout.recordLength = static_cast<uint32_t>(data[10] | (data[11] << 8));
  uint32_t offset = 1;
  for (size_t pos = 32; pos + 32 <= data.size() && data[pos] != 0x0D; pos += 32) {
    FieldDef f;
    f.name = std::string(reinterpret_cast<const char*>(&data[pos]),
                         strnlen(reinterpret_cast<const char*>(&data[pos]), 11));
    f.type = static_cast<char>(data[pos + 11]);
    f.length = data[pos + 16];
    f.decimals = data[pos + 17];
    f.offset = offset;
    offset += f.length;
    layout.fields.push_back(f);
  }
  return layout;
}

TEST(XbaseExpression, FixtureTagExpressionsHaveTheStoredKeyTypeAndLength) {
  struct Case {
    const char* table;
    const char* expr;
    ValueType type;
    int width;
  };
  const Case cases[] = {
      {"791841011VAPR.DBF", "PRNUM+ABTEILUNG+PSTARTNAM", ValueType::Character, 37},
      {"791841011VAPR.DBF", "KOPFNR", ValueType::Character, 4},
      {"791841011VAPR.DBF", "RPNR+PRNUM", ValueType::Character, 10},
      {"791841011VAPR.DBF", "UPPER(PFNAM)", ValueType::Character, 30},
      {"791841011VAPR.DBF", "PRNUM+ABTEILUNG+STR(STARTNUM,4)", ValueType::Character, 10},
      {"791841011VAPR.DBF", "PRNUM+ABTEILUNG+KOPFNR", ValueType::Character, 10},
      {"791841011VAPR.DBF", "SBEREIT <> \"-\"", ValueType::Logical, 1},
      {"791841011VAPR.DBF", "PRNUM+ABTEILUNG+STR(PLATZ,3)", ValueType::Character, 9},
      {"791841011VAFA.DBF", "PRNUM+ABTEILUNG+STARTNAM", ValueType::Character, 37},
      {"791841011VAFA.DBF", "STARTNUM", ValueType::Numeric, 8},
      {"791841011VAFA.DBF", "UPPER(PFNAM1)", ValueType::Character, 30},
      {"791841011VAFA.DBF", "RPNR", ValueType::Character, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    RecordLayout layout = ReadLayout(std::string(BRANTEL_FIXTURES_DIR) + "/cdx/" + c.table);
    ASSERT_FALSE(layout.fields.empty());
    Expression e = Expression::Parse(c.expr, layout);
    EXPECT_EQ(e.ResultType(), c.type);
    EXPECT_EQ(e.ResultWidth(), c.width);
  }
}

}  // namespace
}  // namespace toris::dbf
