#include "base/code_page.h"

#include <gtest/gtest.h>

#include "base/xc_core.h"

namespace base {
namespace {

TEST(CodePageTest, Cp850LettersConvertBothWays) {
  // ä ö ü Ä Ö Ü ß é ñ Ø in CP850 and in Windows-1252.
  const std::string oem = "\x84\x94\x81\x8E\x99\x9A\xE1\x82\xA4\x9D";
  const std::string ansi = "\xE4\xF6\xFC\xC4\xD6\xDC\xDF\xE9\xF1\xD8";
  std::string text = oem;
  OemToAnsi(text, OemCodePage::Cp850);
  EXPECT_EQ(text, ansi);
  AnsiToOem(text, OemCodePage::Cp850);
  EXPECT_EQ(text, oem);
}

TEST(CodePageTest, EveryCp850CharacterKnownToWindows1252SurvivesTheRoundTrip) {
  int lossy = 0;
  for (int b = 0; b < 256; ++b) {
    const auto oem = static_cast<unsigned char>(b);
    const unsigned char ansi = OemToAnsiByte(oem, OemCodePage::Cp850);
    if (AnsiToOemByte(ansi, OemCodePage::Cp850) != oem) ++lossy;
  }
  // Only the 31 box-drawing, shade and block characters, the dotless i and the double low line are lost.
  EXPECT_EQ(lossy, 31);
  // Every Windows-1252 character from 0xA0 on exists in CP850 and comes back unchanged.
  for (int b = 0xA0; b < 256; ++b) {
    const auto ansi = static_cast<unsigned char>(b);
    EXPECT_EQ(OemToAnsiByte(AnsiToOemByte(ansi, OemCodePage::Cp850), OemCodePage::Cp850), ansi) << b;
  }
}

TEST(CodePageTest, BestFitForCharactersWithoutEquivalent) {
  EXPECT_EQ(OemToAnsiByte(0xC4, OemCodePage::Cp850), '-');   // ─
  EXPECT_EQ(OemToAnsiByte(0xB3, OemCodePage::Cp850), 0xA6);  // │
  EXPECT_EQ(OemToAnsiByte(0xDA, OemCodePage::Cp850), '+');   // ┌
  EXPECT_EQ(OemToAnsiByte(0xD5, OemCodePage::Cp850), 'i');   // ı
  EXPECT_EQ(AnsiToOemByte(0x84, OemCodePage::Cp850), '"');   // „
  EXPECT_EQ(AnsiToOemByte(0x96, OemCodePage::Cp850), '-');   // –
  EXPECT_EQ(AnsiToOemByte(0x8A, OemCodePage::Cp850), 'S');   // Š
  EXPECT_EQ(AnsiToOemByte(0x80, OemCodePage::Cp850), '?');   // €
  EXPECT_EQ(AnsiToOemByte(0x81, OemCodePage::Cp850), '?');   // undefined in Windows-1252
  EXPECT_EQ(AnsiToOemByte(0xC0, OemCodePage::Cp437), 'A');   // À, missing in CP437
  EXPECT_EQ(OemToAnsiByte(0xE1, OemCodePage::Cp437), 0xDF);  // ß
  EXPECT_EQ(OemToAnsiByte(0xE3, OemCodePage::Cp437), 'p');   // π
  EXPECT_EQ(OemToAnsiByte(0x9B, OemCodePage::Cp437), 0xA2);  // ¢ (CP850 has ø there)
  EXPECT_EQ(OemToAnsiByte(0x9B, OemCodePage::Cp850), 0xF8);
  for (int b = 0; b < 256; ++b) {
    for (OemCodePage cp : {OemCodePage::Cp850, OemCodePage::Cp437}) {
      const auto byte = static_cast<unsigned char>(b);
      if (b < 0x80) {
        EXPECT_EQ(OemToAnsiByte(byte, cp), byte);
        EXPECT_EQ(AnsiToOemByte(byte, cp), byte);
      } else {
        EXPECT_GE(OemToAnsiByte(byte, cp), 0x20) << b;  // never a control character
        EXPECT_GE(AnsiToOemByte(byte, cp), 0x20) << b;
      }
    }
  }
}

TEST(CodePageTest, InPlaceHelpersFollowTheChosenCodePageAndKeepLength) {
  ASSERT_EQ(GetOemCodePage(), OemCodePage::Cp850);
  std::string text("M\x9Bller\0\xC4", 8);
  OemToAnsiInPlace(text);
  EXPECT_EQ(text, std::string("M\xF8ller\0-", 8));
  SetOemCodePage(OemCodePage::Cp437);
  text = "\x9B";
  OemToAnsiInPlace(text);
  EXPECT_EQ(text, "\xA2");
  AnsiToOemInPlace(text);
  EXPECT_EQ(text, "\x9B");
  SetOemCodePage(OemCodePage::Cp850);
  text = "\xC4\xD6\xDC";
  AnsiToOemInPlace(text);
  EXPECT_EQ(text, "\x8E\x99\x9A");
}

}  // namespace
}  // namespace base
