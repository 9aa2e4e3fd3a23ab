#include "base/ini_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/windows_path.h"
#include "support/temp_dir.h"

namespace {

TEST(IniFileTest, ReadsLikeTheSystemProfileFunctions) {
  const base::IniFile ini = base::IniFile::Parse(
      "\xEF\xBB\xBF[Allgemein]\r\nVA_AKTIVDB=wrong section\r\n"
      "; VA_AKTIVDB=comment\r\n"
      "[ datei ]\r\n  va_aktivdb  =  \"C:\\FN20\\Daten\\VA.DBF\"  \r\nLeer=\r\nOhne Gleich\r\n"
      "[Datei]\r\nVA_AKTIVDB=second section of the same name\r\nNurHier=x\r\n");
  EXPECT_EQ(ini.Read("Datei", "VA_AKTIVDB"), "C:\\FN20\\Daten\\VA.DBF");
  EXPECT_EQ(ini.Read("DATEI", "Leer"), "");
  // Only the first section of a name is searched.
  EXPECT_EQ(ini.Read("Datei", "NurHier"), std::nullopt);
  EXPECT_EQ(ini.Read("Fehlt", "VA_AKTIVDB"), std::nullopt);
  EXPECT_EQ(ini.ReadString("Datei", "Fehlt", "default"), "default");
  EXPECT_EQ(base::IniFile::Parse("[A]\nk='single'\nm=\"half\n").Read("a", "K"), "single");
  EXPECT_EQ(base::IniFile::Parse("[A]\nm=\"half\n").Read("A", "m"), "\"half");
}

TEST(IniFileTest, LoadsAFileAndReportsAMissingOne) {
  testsupport::TempDir dir;
  std::ofstream(dir / "TORISWIN.INI", std::ios::binary) << "[Datei]\nVA_AKTIVDB=D:\\Daten\\VA.DBF";
  const auto ini = base::IniFile::Load(dir / "TORISWIN.INI");
  ASSERT_TRUE(ini.has_value());
  EXPECT_EQ(ini->Read("Datei", "VA_AKTIVDB"), "D:\\Daten\\VA.DBF");
  EXPECT_FALSE(base::IniFile::Load(dir / "missing.ini").has_value());
}

TEST(WindowsPathTest, BackslashesSeparateFoldersAndDoublesCollapse) {
#ifdef _WIN32
  EXPECT_EQ(base::NativePathText("C:\\FN20\\x.ini"), "C:\\FN20\\x.ini");
#else
  EXPECT_EQ(base::NativePathText("/tmp/show\\daten\\VA.DBF"), "/tmp/show/daten/VA.DBF");
#endif
  EXPECT_EQ(base::UndoubleBackslashes("C:\\\\FN20\\\\import1\\x"), "C:\\FN20\\import1\\x");
  EXPECT_EQ(base::UndoubleBackslashes("\\\\\\"), "\\\\");
  EXPECT_EQ(base::ExtractFilePath("C:\\FN20\\Daten\\VA.DBF"), "C:\\FN20\\Daten\\");
  EXPECT_EQ(base::ExtractFilePath("/tmp/daten/VA.DBF"), "/tmp/daten/");
  EXPECT_EQ(base::ExtractFilePath("C:VA.DBF"), "C:");
  EXPECT_EQ(base::ExtractFilePath("VA.DBF"), "");
  EXPECT_EQ(base::JoinPath("/tmp/daten/", "PR.DBF"), std::filesystem::path("/tmp/daten/PR.DBF"));
  EXPECT_EQ(base::JoinPath("/tmp/daten", "PR.DBF"), std::filesystem::path("/tmp/daten/PR.DBF"));
}

}  // namespace
