/*
 * Unit tests that pin the text, number, date and encoding helpers of base/xc_core by exact input
 * and output pairs. The table-driven tests stream the offending text with each failed expectation,
 * so a failure names its case. JsonEscape is checked twice: against literal expected strings, and
 * through the local IsValidJsonStringBody, which walks the escaped body by the rules of a strict
 * JSON string. The date tests tie UnixToDateTime and DateTimeToUnix together and fix the range
 * outside which the conversion to Unix seconds yields 0.
 */
#include "base/xc_core.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>

namespace base {
namespace {

TEST(XcCoreTest, TrimDropsBlanksAndControlCharacters) {
  EXPECT_EQ(Trim(" \t a b\r\n "), "a b");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  // Trailing control bytes such as \x01 count as blanks, so they are trimmed along with spaces.
  EXPECT_EQ(TrimRight("  a \x01"), "  a");
  EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");  // the no-break space is a character
  // Input that is all blanks trims to the empty string, not to a single blank.
  EXPECT_EQ(Trim("   "), "");
}

TEST(XcCoreTest, FixOemUmlautsMapsExactlyFiveBytes) {
  EXPECT_EQ(FixOemUmlauts("M\x81nchen \xE1 K\x94ln \x84 \x99sterreich"),
            "M\xFCnchen \xDF K\xF6ln \xE4 \xD6sterreich");
  // The OEM codes of "Ä" and "Ü" and every other byte stay.
  EXPECT_EQ(FixOemUmlauts("\x8E\x9A\x80\xFC"), "\x8E\x9A\x80\xFC");
  EXPECT_EQ(FixOemUmlauts(""), "");
}

// Surrounding blanks, tabs and CR/LF are tolerated, but any fraction, thousands separator, letter,
// hex prefix or currency sign gives 0 rather than a partial number. "2147483648" overflows int32
// and gives 0, while "-2147483648" still parses to INT32_MIN.
TEST(XcCoreTest, ToIntTolerant) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {
      {"0,00", 0},      {" 0,00 ", 0}, {"7", 7},    {"7,5", 0},        {"-", 0},
      {"  -  ", 0},     {"", 0},       {"   ", 0},  {"  12 ", 12},     {"-12", -12},
      {"+3", 3},        {"abc", 0},    {"12a", 0},  {"2147483648", 0}, {"-2147483648", INT32_MIN},
      {"\t42\r\n", 42}, {"1.000", 0},  {"0x1F", 0}, {"$10", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ToIntTolerant(c.text), c.expected) << '"' << c.text << '"';
}

TEST(XcCoreTest, IsInteger) {
  EXPECT_TRUE(IsInteger("0000"));
  EXPECT_TRUE(IsInteger("123"));
  EXPECT_TRUE(IsInteger("-5"));
  EXPECT_TRUE(IsInteger(" 5"));
  // A leading blank is accepted but a trailing one is not, unlike ToIntTolerant, which trims both
  // sides.
  EXPECT_FALSE(IsInteger("5 "));
  EXPECT_FALSE(IsInteger(""));
  EXPECT_FALSE(IsInteger("AUS"));
  EXPECT_FALSE(IsInteger("1,5"));
  // Digits alone are not enough: a value beyond the int32 range is rejected.
  EXPECT_FALSE(IsInteger("3000000000"));
}

// Either a point or a comma may mark the decimals, but only one separator is allowed. "1.234,5"
// and "1,2,3" both give 0, and the exponent form "1e3" gives 1000.
TEST(XcCoreTest, ToFloatTolerantAcceptsPointAndComma) {
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"12.5", 12.5}, {"12,5", 12.5},   {"1.234,5", 0}, {" - ", 0},   {"", 0},         {"-", 0},
      {"  7 ", 7},    {"-0.25", -0.25}, {"abc", 0},     {"1,2,3", 0}, {"25.50", 25.5}, {"1e3", 1000},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ToFloatTolerant(c.text), c.expected) << '"' << c.text << '"';
}

// The integer part is zero-padded to width − 1 digits: 12.5 at width 8 gives "0000012" and then
// ".50". Rounding can add a digit: 9999999.999 becomes "10000000.00", and 0.125 rounds up to
// ".13".
TEST(XcCoreTest, FormatFixedPadsTheIntegerPart) {
  struct Case {
    int width;
    int decimals;
    double value;
    const char* expected;
  } cases[] = {
      {8, 2, 12.5, "0000012.50"},
      {3, 0, 5, "05.00"},
      {8, 2, 0, "0000000.00"},
      {8, 2, 1234567.891, "1234567.89"},  // width - 1 digits already: no zeros
      {8, 2, 98765432.1, "98765432.10"},  // more digits than width: no zeros
      {8, 2, 9999999.999, "10000000.00"},
      {8, 3, 66.6666, "0000066.667"},
      {8, 2, 0.125, "0000000.13"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFixed(c.width, c.decimals, c.value), c.expected) << c.value;
  // Text order equals numeric order over the sort-key range.
  EXPECT_LT(FormatFixed(8, 2, 9.5), FormatFixed(8, 2, 10));
  // Padding is what keeps text order numeric: "0000099.99" sorts before "0000100.00", whereas
  // unpadded "99.99" would sort after "100.00".
  EXPECT_LT(FormatFixed(8, 2, 99.99), FormatFixed(8, 2, 100));
}

TEST(XcCoreTest, BoolTo01) {
  EXPECT_EQ(BoolTo01(true), "1");
  EXPECT_EQ(BoolTo01(false), "0");
}

// Only ASCII letters and digits pass through. Even "-", ".", "_" and "~" become upper-case %XX,
// and the second argument chooses "+" or "%20" for a space.
TEST(XcCoreTest, UrlEncode) {
  EXPECT_EQ(UrlEncode("Reit verein", true), "Reit+verein");
  EXPECT_EQ(UrlEncode("Reit verein", false), "Reit%20verein");
  EXPECT_EQ(UrlEncode("\xE4", false), "%E4");
  EXPECT_EQ(UrlEncode("a-b.c_d~e", true), "a%2Db%2Ec%5Fd%7Ee");
  EXPECT_EQ(UrlEncode("&=?/+%", false), "%26%3D%3F%2F%2B%25");
  EXPECT_EQ(UrlEncode("Az09", false), "Az09");
  EXPECT_EQ(UrlEncode("", true), "");
  // The length-taking constructor keeps the embedded NUL, so it is encoded as %00 instead of
  // ending the text.
  EXPECT_EQ(UrlEncode(std::string("\0\xFF", 2), false), "%00%FF");
}

TEST(XcCoreTest, CsvClean) {
  // Double quotes are removed and semicolons turn into commas, so a value cannot break a
  // semicolon-separated line.
  EXPECT_EQ(CsvClean("Horse \"Star\"; Jr;"), "Horse Star, Jr,");
  EXPECT_EQ(CsvClean("plain"), "plain");
  EXPECT_EQ(CsvClean("\"\""), "");
}

// A minimal JSON string-literal checker: what a strict parser accepts between the quotes.
bool IsValidJsonStringBody(const std::string& body) {
  for (std::size_t i = 0; i < body.size(); ++i) {
    const auto c = static_cast<unsigned char>(body[i]);
    // A raw control byte or an unescaped quote ends a JSON string illegally.
    if (c < 0x20 || c == '"') return false;
    if (c != '\\') continue;
    // A backslash must be followed by an escape character, so a backslash in the last position
    // fails.
    if (++i >= body.size()) return false;
    const char e = body[i];
    if (e == 'u') {
      // After the 'u' at position i, positions i+1 to i+4 must exist, so i+4 must be less than the
      // size.
      if (i + 4 >= body.size()) return false;
      for (int k = 1; k <= 4; ++k) {
        if (!std::isxdigit(static_cast<unsigned char>(body[i + k]))) return false;
      }
      // This skips the four hex digits, and the loop's ++i then moves past the last one.
      i += 4;
    } else if (std::string("\"\\/bfnrt").find(e) == std::string::npos) {
      return false;
    }
  }
  return true;
}

TEST(XcCoreTest, JsonEscapeProducesValidJson) {
  EXPECT_EQ(JsonEscape("Say \"hi\""), "Say \\\"hi\\\"");
  EXPECT_EQ(JsonEscape("C:\\FN20"), "C:\\\\FN20");
  EXPECT_EQ(JsonEscape("a\nb\rc\td\be\ff"), "a\\nb\\rc\\td\\be\\ff");
  EXPECT_EQ(JsonEscape(std::string("\x01\x1F\0", 3)), "\\u0001\\u001F\\u0000");
  EXPECT_EQ(JsonEscape("M\xFCller \x80"), "M\xFCller \x80");  // Windows-1252 bytes stay
  EXPECT_EQ(JsonEscape("end\\"), "end\\\\");
  EXPECT_EQ(JsonEscape("ab\"cd\x01"
                       "ef\\gh"),
            "ab\\\"cd\\u0001ef\\\\gh");  // runs between escapes
  // The 8-byte input mixes quotes, backslashes, a newline and \x02, including a trailing backslash
  // that needs its own escape.
  const std::string nasty = std::string("\"\\\n\x02\\\"x\\", 8);
  EXPECT_TRUE(IsValidJsonStringBody(JsonEscape(nasty)));
  // This shows the checker can fail, so the passing check above means something.
  EXPECT_FALSE(IsValidJsonStringBody("end\\"));  // the checker itself rejects a raw trailing backslash
}

// The check works on the raw text without trimming: "#12" and texts starting "XXX" fail, while the
// same texts after a leading blank pass. Lower-case "xxx1" and the short "XX" pass.
TEST(XcCoreTest, IsUsableId) {
  struct Case {
    const char* text;
    bool expected;
  } cases[] = {
      {" #12", true}, {"#12", false},   {"XXX-1", false}, {"XXX", false}, {"   ", false},
      {"", false},    {"DE 123", true}, {"xxx1", true},   {"XX", true},   {" XXX", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsUsableId(c.text), c.expected) << '"' << c.text << '"';
}

TEST(XcCoreTest, StripTags) {
  EXPECT_EQ(StripTags("a<b>c</b>d"), "acd");
  EXPECT_EQ(StripTags("5 > 3"), "5 > 3");
  EXPECT_EQ(StripTags("keep <lost"), "keep ");
  EXPECT_EQ(StripTags("<FONT COLOR=\"#FF0000\">Fehler</FONT> &amp;"), "Fehler &amp;");
  // A tag runs from '<' to the next '>', so "<<y>" is one tag. A '>' with no '<' stays, and an
  // unclosed '<' drops the rest of the text.
  EXPECT_EQ(StripTags("<>x<<y>z"), "xz");
  EXPECT_EQ(StripTags(""), "");
}

TEST(XcCoreTest, UnixTimeConversions) {
  // Unix second 0 maps to day value 25569, so one Unix day is 1.0 in the date value.
  EXPECT_DOUBLE_EQ(UnixToDateTime(0), 25569.0);
  EXPECT_EQ(FormatShortDate(UnixToDateTime(86400)) + " " + FormatLongTime(UnixToDateTime(86400 + 3723)),
            "02.01.1970 01:02:03");
  // The input is unsigned, so the largest 32-bit count still converts, to a date in 2106.
  EXPECT_EQ(DateTimeToStr(UnixToDateTime(4294967295u)), "07.02.2106 06:28:15");

  EXPECT_EQ(DateTimeToUnix(EncodeDate(1970, 1, 1)), 0);
  // Any moment before the epoch converts to 0, even one second before.
  EXPECT_EQ(DateTimeToUnix(EncodeDate(1969, 12, 31)), 0);
  EXPECT_EQ(DateTimeToUnix(EncodeDate(1969, 12, 31) + EncodeTime(23, 59, 59)), 0);
  EXPECT_EQ(DateTimeToUnix(EncodeDate(1900, 1, 1)), 0);
  // The 999 milliseconds are truncated, not rounded, so the result ends in 15.
  EXPECT_EQ(DateTimeToUnix(EncodeDate(2024, 5, 17) + EncodeTime(14, 30, 15, 999)), 1715956215);
  EXPECT_EQ(DateTimeToUnix(EncodeDate(2038, 1, 19) + EncodeTime(3, 14, 7)), INT32_MAX);
  // One second past INT32_MAX yields 0 instead of wrapping to a negative count.
  EXPECT_EQ(DateTimeToUnix(EncodeDate(2038, 1, 19) + EncodeTime(3, 14, 8)), 0);
  EXPECT_EQ(DateTimeToUnix(EncodeDate(2200, 1, 1)), 0);
  EXPECT_EQ(DateTimeToUnix(std::nan("")), 0);
  // Round trip of whole seconds.
  for (std::uint32_t s : {1u, 59u, 86399u, 951782400u, 2000000000u}) {
    // The values include a full day minus one second and counts in the 2000s, so both directions
    // must agree to the second.
    EXPECT_EQ(DateTimeToUnix(UnixToDateTime(s)), static_cast<std::int32_t>(s)) << s;
  }
}

}  // namespace
}  // namespace base
