#include "base/number_format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace base {
namespace {

struct FixedCase {
  double value;
  int decimals;
  int width;
  const char* expected;
};

TEST(NumberFormatTest, FixedUsesCommaAndRoundsHalfAwayFromZero) {
  const FixedCase cases[] = {
      {65.5, 2, 0, "65,50"},
      {12.5, 2, 8, "   12,50"},
      {5, 0, 3, "  5"},
      {0.125, 2, 0, "0,13"},  // exact tie: away from zero
      {-0.125, 2, 0, "-0,13"},
      {2.5, 0, 0, "3"},
      {-2.5, 0, 0, "-3"},
      {2.675, 2, 0, "2,67"},  // the double lies below the tie
      {1.005, 2, 0, "1,00"},  // likewise 1.00499999999999989...
      {0.005, 2, 0, "0,01"},  // rounds up into a new leading digit
      {0.004, 2, 0, "0,00"},
      {-0.001, 2, 0, "0,00"},  // rounds to zero: no minus sign
      {9.995, 2, 0, "9,99"},   // 9.99499999999999957...
      {9.9951, 2, 0, "10,00"},
      {99.95, 1, 0, "100,0"},  // 99.9500000000000028...
      {0, 3, 0, "0,000"},
      {123456.789, 1, 0, "123456,8"},
      {1e15, 2, 0, "1000000000000000,00"},
      {-7, 1, 6, "  -7,0"},
      {12345.678, 2, 3, "12345,68"},  // width smaller than the text pads nothing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFloatFixed(c.value, c.decimals, c.width), c.expected) << c.value << " / " << c.decimals;
  }
}

// The straightforward form of fixed notation the formatter replaced (digit strings on the heap):
// kept here so that the faster one is checked against it over many values.
std::string ReferenceFixed(double value, int decimals, bool group) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (decimals < 0) decimals = 0;
  const bool negative = std::signbit(value);
  std::string digits;
  int exponent = 0;
  if (value != 0) {
    char buffer[64];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 17)
            .ptr;
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    const std::size_t e = text.find('e');
    for (std::size_t i = 0; i < e; ++i)
      if (text[i] != '.') digits.push_back(text[i]);
    exponent = std::stoi(std::string(text.substr(e + 1))) + 1;
  }
  const auto strip = [&] {
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    if (digits.empty()) exponent = 0;
  };
  strip();
  if (exponent > 18) return FormatFloatGeneral(value, 15, 0);
  const int keep = exponent + decimals;
  if (!digits.empty() && keep < static_cast<int>(digits.size())) {
    if (keep < 0) {
      digits.clear();
      exponent = 0;
    } else {
      const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
      digits.resize(static_cast<std::size_t>(keep));
      if (up) {
        while (!digits.empty() && digits.back() == '9') digits.pop_back();
        if (digits.empty()) {
          digits = "1";
          ++exponent;
        } else {
          ++digits.back();
        }
      }
      strip();
    }
  }
  const auto at = [&](int i) {
    return i < 0 || i >= static_cast<int>(digits.size()) ? '0' : digits[static_cast<std::size_t>(i)];
  };
  std::string integer;
  if (exponent <= 0 || digits.empty()) {
    integer = "0";
  } else {
    for (int i = 0; i < exponent; ++i) integer.push_back(at(i));
  }
  std::string text = negative && !digits.empty() ? "-" : "";
  for (std::size_t i = 0; i < integer.size(); ++i) {
    if (group && i > 0 && (integer.size() - i) % 3 == 0) text.push_back('.');
    text.push_back(integer[i]);
  }
  if (decimals > 0) {
    text.push_back(',');
    for (int i = 0; i < decimals; ++i) text.push_back(digits.empty() ? '0' : at(exponent + i));
  }
  return text;
}

TEST(NumberFormatTest, FixedAndNumberAgreeWithTheDigitStringForm) {
  std::vector<double> values = {0.0,
                                -0.0,
                                0.5,
                                0.125,
                                2.675,
                                1.005,
                                0.005,
                                0.0049999999999999,
                                0.045,
                                1.0 / 3,
                                2.0 / 3,
                                9.995,
                                99.995,
                                999.9995,
                                0.9999999999,
                                123456.785,
                                68.1235,
                                72.4445,
                                1e-20,
                                4.35,
                                1e15 + 0.5,
                                999999999999999999.0,
                                1e18,
                                1e19,
                                123456789012345678.0,
                                5e-324,
                                1.7976931348623157e308,
                                4503599627370495.5,
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity()};
  // Halves and near-halves at every decimal place the export uses, and a spread of magnitudes.
  for (int i = 0; i < 2000; ++i) {
    values.push_back(i / 8.0 + 0.005);
    values.push_back(i * 0.001);
    values.push_back(i * 0.0125);
  }
  std::uint64_t seed = 88172645463325252ull;
  for (int i = 0; i < 5000; ++i) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    const double mantissa = static_cast<double>(seed >> 11) / 9007199254740992.0;
    values.push_back(std::ldexp(mantissa, static_cast<int>(seed % 90) - 40));
  }
  for (const double v : values) {
    for (const double value : {v, -v}) {
      for (int decimals = -1; decimals <= 9; ++decimals) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << value << " decimals " << decimals);
        const std::string fixed = ReferenceFixed(value, decimals, false);
        ASSERT_EQ(FormatFloatFixed(value, decimals), fixed);
        ASSERT_EQ(FormatFloatFixed(value, decimals, 12),
                  std::string(fixed.size() < 12 ? 12 - fixed.size() : 0, ' ') + fixed);
        ASSERT_EQ(FormatFloatNumber(value, decimals), ReferenceFixed(value, decimals, true));
      }
    }
  }
}

TEST(NumberFormatTest, NumberGroupsThousandsWithPoint) {
  EXPECT_EQ(FormatFloatNumber(1234567.891), "1.234.567,89");
  EXPECT_EQ(FormatFloatNumber(999.999), "1.000,00");
  EXPECT_EQ(FormatFloatNumber(-1234.5), "-1.234,50");
  EXPECT_EQ(FormatFloatNumber(12.3), "12,30");
  EXPECT_EQ(FormatFloatNumber(100), "100,00");
  EXPECT_EQ(FormatFloatNumber(0), "0,00");
  EXPECT_EQ(FormatFloatNumber(123456, 0), "123.456");
  EXPECT_EQ(FormatFloatNumber(4.5, 1), "4,5");
}

TEST(NumberFormatTest, ShortestGeneralForm) {
  struct Case {
    double value;
    const char* expected;
  } cases[] = {
      {12.5, "12,5"},
      {0.1, "0,1"},
      {25.5, "25,5"},
      {-3, "-3"},
      {0, "0"},
      {0.1 + 0.2, "0,3"},  // 15 significant digits hide the binary noise
      {1.0 / 3.0, "0,333333333333333"},
      {2.0 / 3.0, "0,666666666666667"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {1234567890123456.123, "1,23456789012346E15"},
      {1e100, "1E100"},
      {0.0001, "0,0001"},
      {0.00001, "1E-5"},
      {0.0000442615029219009, "4,42615029219009E-5"},
      {-1.5e-7, "-1,5E-7"},
      {999999999999999.9, "1E15"},  // rounding adds a digit
      {45678.123456789, "45678,123456789"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.expected) << c.value;
  EXPECT_EQ(FormatFloatGeneral(1e20, 15, 3), "1E020");
  EXPECT_EQ(FormatFloatGeneral(123.456, 4), "123,5");
}

TEST(NumberFormatTest, NonFiniteValues) {
  EXPECT_EQ(FloatToStr(std::numeric_limits<double>::quiet_NaN()), "NAN");
  EXPECT_EQ(FormatFloatFixed(std::numeric_limits<double>::infinity(), 2), "INF");
  EXPECT_EQ(FormatFloatNumber(-std::numeric_limits<double>::infinity()), "-INF");
}

TEST(NumberFormatTest, IntToStr) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-42), "-42");
  EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
}

TEST(NumberFormatTest, StrToFloatFollowsTheDecimalSeparator) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"12,5", true, 12.5},  {" -3,25 ", true, -3.25}, {"+7", true, 7},      {",5", true, 0.5},
      {"5,", true, 5},       {"1,5E3", true, 1500},    {"2e-2", true, 0.02}, {"12.5", false, 0},
      {"1.234,5", false, 0}, {"", false, 0},           {"-", false, 0},      {",", false, 0},
      {"1E", false, 0},      {"1,2,3", false, 0},      {"12a", false, 0},    {"1e999", false, 0},
      {"INF", false, 0},     {"\t5", false, 0},
  };
  for (const auto& c : cases) {
    double value = -1;
    EXPECT_EQ(TryStrToFloat(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
  }
  double value = 0;
  EXPECT_TRUE(TryStrToFloat("12.5", value, '.'));
  EXPECT_DOUBLE_EQ(value, 12.5);
}

TEST(NumberFormatTest, StrToIntIsDecimalAndRangeChecked) {
  struct Case {
    const char* text;
    bool ok;
    std::int32_t value;
  } cases[] = {
      {"7", true, 7},
      {"  -12", true, -12},
      {"+5", true, 5},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999", false, 0},
      {"7 ", false, 0},  // nothing may follow the digits
      {"7,5", false, 0},
      {"$1F", false, 0},
      {"0x10", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {" ", false, 0},
  };
  for (const auto& c : cases) {
    std::int32_t value = -1;
    EXPECT_EQ(TryStrToInt(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  EXPECT_EQ(StrToIntDef("x", 9), 9);
}

}  // namespace
}  // namespace base
