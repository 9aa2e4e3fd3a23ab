#include "base/ansi_utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace base {
namespace {

TEST(AnsiUtf8, EveryByteSurvivesTheWayThereAndBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(AnsiUtf8, Windows1252Characters) {
  const struct {
    std::string_view ansi;
    std::string_view utf8;
  } cases[] = {
      {"abc", "abc"},
      {"\xE4\xF6\xFC\xC4\xD6\xDC\xDF", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F"},
      {"\x80", "\xE2\x82\xAC"},          // euro sign
      {"\x8A\x9F", "\xC5\xA0\xC5\xB8"},  // Š Ÿ
      {"\x93\x94", "\xE2\x80\x9C\xE2\x80\x9D"},
      {"\x81\x9D", "\xC2\x81\xC2\x9D"},  // undefined bytes: the control characters of their number
      {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp1252ToUtf8(c.ansi), c.utf8);
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.ansi);
  }
}

TEST(AnsiUtf8, ForeignAndMalformedUtf8BecomesQuestionMarks) {
  const struct {
    std::string_view utf8;
    std::string_view ansi;
  } cases[] = {
      {"\xC4\x80", "?"},            // Ā is not in Windows-1252
      {"\xC2\x80", "?"},            // the C1 control 0x80 is (the euro sign's byte is taken)
      {"\xF0\x9F\x90\x8E!", "?!"},  // outside the Basic Multilingual Plane
      {"a\xC3", "a?"},              // cut off
      {"\xE2\x82z", "??z"},         // cut off inside
      {"\xC0\x80", "??"},           // overlong
      {"\xED\xA0\x80", "???"},      // surrogate
      {"\xFF\xBC", "??"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp1252(c.utf8), c.ansi);
}

}  // namespace
}  // namespace base
