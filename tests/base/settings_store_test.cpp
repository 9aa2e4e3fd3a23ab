#include "base/os/settings_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "base/os/secret_protection.h"
#include "support/temp_dir.h"

// On Windows the store is the registry itself: the same tests run against a key of their own under
// HKEY_CURRENT_USER. Tests of the settings file's form run only where the file is the store.

namespace base::os {
namespace {

namespace fs = std::filesystem;

constexpr char kMain[] = "Software\\DRELLIX\\Fennilo";

#ifndef _WIN32
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

unsigned Mode(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 0777;
}
#endif

class SettingsStoreTest : public ::testing::Test {
 protected:
#ifdef _WIN32
  void TearDown() override {
    const std::wstring root(Root().begin(), Root().end());
    ::RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\BrantelTest");  // only when no other run uses it
  }
  // A key of this test alone, so that real settings and parallel runs stay untouched.
  const std::string& Root() const {
    if (root_.empty()) {
      static int counter = 0;
      root_ = "Software\\BrantelTest\\" + std::to_string(::GetCurrentProcessId()) + "-" +
              std::to_string(++counter);
    }
    return root_;
  }
  std::unique_ptr<SettingsStore> Store() const {
    return OpenSettingsStore();
  }
  std::unique_ptr<SettingsKey> Open(const std::string& path, Access access = Access::Read) const {
    return Store()->OpenKey(Hive::CurrentUser, Root() + "\\" + path, access);
  }
  mutable std::string root_;
#else
  fs::path Folder() const {
    return dir_ / "brantel";
  }
  std::unique_ptr<SettingsStore> Store(bool machineWritable = false) const {
    return OpenFileSettingsStore(Folder(), machineWritable);
  }
  std::unique_ptr<SettingsKey> Open(const std::string& path, Access access = Access::Read) const {
    return Store()->OpenKey(Hive::CurrentUser, path, access);
  }
#endif

  testsupport::TempDir dir_;
};

TEST_F(SettingsStoreTest, EveryTypeRoundTripsThroughAFreshStore) {
  {
    auto key = Open(kMain, Access::Write);
    ASSERT_NE(key, nullptr);
    key->WriteText("user", "anna");
    key->WriteText("empty", "");
    key->WriteInteger("Sorting", 1);
    key->WriteInteger("negative", -2);
    key->WriteInteger("big", 99999);
    key->WriteBool("TorisActive", true);
    key->WriteBool("StartStop", false);
    key->WriteBinary("blob", {0x00, 0x7f, 0x80, 0xff});
    key->WriteBinary("noBytes", {});
  }
  auto key = Open(kMain);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->ReadText("user"), "anna");
  EXPECT_EQ(key->ReadText("empty"), "");
  EXPECT_EQ(key->ReadInteger("Sorting"), 1);
  EXPECT_EQ(key->ReadInteger("negative"), -2);
  EXPECT_EQ(key->ReadInteger("big"), 99999);
  EXPECT_TRUE(key->ReadBool("TorisActive"));
  EXPECT_FALSE(key->ReadBool("StartStop"));
  EXPECT_TRUE(key->ReadBool("big"));  // any non-zero number is true
  EXPECT_EQ(key->ReadBinary("blob"), (std::vector<std::uint8_t>{0x00, 0x7f, 0x80, 0xff}));
  EXPECT_TRUE(key->ReadBinary("noBytes").empty());
  EXPECT_EQ(key->TypeOf("user"), ValueType::Text);
  EXPECT_EQ(key->TypeOf("Sorting"), ValueType::Integer);
  EXPECT_EQ(key->TypeOf("blob"), ValueType::Binary);
  EXPECT_FALSE(key->HasValue("missing"));
  EXPECT_EQ(key->ValueNames().size(), 9u);
}

TEST_F(SettingsStoreTest, AnyTextRoundTrips) {
  std::string allBytes;
  for (int c = 1; c < 256; ++c) allBytes += static_cast<char>(c);
  const std::vector<std::string> texts = {
      "zwei\nZeilen\r\nund\rmehr",
      "C:\\FN20\\new\\table\\",  // backslashes before letters of escapes
      "M\xFC"
      "nchen \xC4\xD6\xDC\xDF \x80 \x81\x8D\x8F\x90\x9D",  // umlauts, euro, the unassigned bytes
      "  blanks at both ends  ",
      "a=b;c#[x]%41\\x41",
      "\t",
      allBytes,
  };
  {
    auto key = Open(kMain, Access::Write);
    for (size_t i = 0; i < texts.size(); ++i)
      key->WriteText(std::string("t") + static_cast<char>('a' + i), texts[i]);
  }
  auto key = Open(kMain);
  for (size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(key->ReadText(std::string("t") + static_cast<char>('a' + i)), texts[i]) << i;
}

#ifndef _WIN32
TEST_F(SettingsStoreTest, FileLayoutIsExact) {
  {
    auto key = Open(kMain, Access::Write);
    key->WriteText("user", "M\xFCller");
    key->WriteInteger("Sorting", 1);
    key->WriteBinary("password", {0x0a, 0xff});
    key->WriteText("path", "C:\\FN20\nx\x01");
    key->WriteText("a=b", "[x]");
    auto event = Open(std::string(kMain) + "\\791841011", Access::Write);
    event->WriteInteger("count", -1);
    key->WriteInteger("Sorting", 0);  // replaces in place
  }
  EXPECT_EQ(ReadFile(Folder() / "registry.ini"),
            "[HKCU\\Software\\DRELLIX\\Fennilo]\n"
            "user=sz:M\xC3\xBCller\n"
            "Sorting=dword:00000000\n"
            "password=hex:0a,ff\n"
            "path=sz:C:\\\\FN20\\nx\\x01\n"
            "a%3db=sz:[x]\n"
            "\n"
            "[HKCU\\Software\\DRELLIX\\Fennilo\\791841011]\n"
            "count=dword:ffffffff\n");
}
#endif

TEST_F(SettingsStoreTest, WrongTypeOrMissingValueThrows) {
  {
    auto key = Open(kMain, Access::Write);
    key->WriteText("text", "1");
    key->WriteInteger("number", 1);
    key->WriteBinary("bytes", {1});
  }
  auto key = Open(kMain);
  EXPECT_THROW(key->ReadInteger("text"), SettingsError);
  EXPECT_THROW(key->ReadBool("text"), SettingsError);
  EXPECT_THROW(key->ReadBinary("text"), SettingsError);
  EXPECT_THROW(key->ReadText("number"), SettingsError);
  EXPECT_THROW(key->ReadBinary("number"), SettingsError);
  EXPECT_THROW(key->ReadText("bytes"), SettingsError);
  EXPECT_THROW(key->ReadInteger("bytes"), SettingsError);
  EXPECT_THROW(key->ReadText("missing"), SettingsError);
  EXPECT_THROW(key->WriteText("text", "2"), SettingsError);  // opened for reading
}

TEST_F(SettingsStoreTest, MissingKeysReadAsAbsent) {
  EXPECT_EQ(Open(kMain), nullptr);  // no file at all
  Open(std::string(kMain) + "\\791841011", Access::Write);
  EXPECT_EQ(Open(std::string(kMain) + "\\1"), nullptr);
  EXPECT_EQ(Open("Software\\Other"), nullptr);
  auto parent = Open(kMain);  // exists as the parent of the event key
  ASSERT_NE(parent, nullptr);
  EXPECT_TRUE(parent->ValueNames().empty());
  EXPECT_NE(Open("\\software\\drellix\\FENNILO\\"), nullptr);  // case and stray separators do not matter
}

TEST_F(SettingsStoreTest, NamesIgnoreCase) {
  Open(kMain, Access::Write)->WriteText("TorisActive", "x");
  auto writer = Open("SOFTWARE\\drellix\\fennilo", Access::Write);
  writer->WriteText("torisactive", "y");
  auto key = Open(kMain);
  EXPECT_EQ(key->ReadText("TORISACTIVE"), "y");
  EXPECT_EQ(key->ValueNames().size(), 1u);
}

#ifndef _WIN32
TEST_F(SettingsStoreTest, FileIsOwnerOnlyAndReplacedWhole) {
  Open(kMain, Access::Write)->WriteText("password", "geheim");
  const fs::path file = Folder() / "registry.ini";
  EXPECT_EQ(Mode(file), 0600u);
  EXPECT_EQ(Mode(Folder()), 0700u);
  ::chmod(file.c_str(), 0644);  // loosened by hand: the next write tightens it again
  Open(kMain, Access::Write)->WriteText("user", "anna");
  EXPECT_EQ(Mode(file), 0600u);
  for (const auto& entry : fs::directory_iterator(Folder())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "registry.ini" || name == "registry.ini.lock") << name;  // no temporary left
  }
}
#endif

TEST_F(SettingsStoreTest, WritesThroughOneKeyKeepThoseOfAnother) {
  auto first = Open(kMain, Access::Write);
  auto second = Open(kMain, Access::Write);
  first->WriteText("user", "anna");
  second->WriteInteger("Sorting", 1);
  first->WriteBool("StartStop", true);
  auto key = Open(kMain);
  EXPECT_EQ(key->ReadText("user"), "anna");
  EXPECT_EQ(key->ReadInteger("Sorting"), 1);
  EXPECT_TRUE(key->ReadBool("StartStop"));
}

TEST_F(SettingsStoreTest, DeleteValue) {
  auto key = Open(kMain, Access::Write);
  key->WriteText("a", "1");
  key->WriteText("b", "2");
  key->DeleteValue("A");
  key->DeleteValue("never there");
  EXPECT_FALSE(key->HasValue("a"));
  EXPECT_FALSE(Open(kMain)->HasValue("a"));
  EXPECT_EQ(Open(kMain)->ReadText("b"), "2");
}

#ifndef _WIN32
TEST_F(SettingsStoreTest, UnknownLinesSurviveAndUnreadableValuesThrow) {
  WriteFile(Folder() / "registry.ini",
            "; written by hand\r\n"
            "[HKCU\\Software\\DRELLIX\\Fennilo]\r\n"
            "# note\r\n"
            "bad=dword:xyz\r\n"
            "odd=multi_sz:a\r\n"
            "broken=sz:ends in \\\r\n"
            "latin=sz:M\xFCller\r\n"
            "no equals sign\r\n"
            "ok=dword:1\r\n");
  auto key = Open(kMain, Access::Write);
  EXPECT_EQ(key->TypeOf("bad"), ValueType::Other);
  EXPECT_THROW(key->ReadInteger("bad"), SettingsError);
  EXPECT_THROW(key->ReadText("odd"), SettingsError);
  EXPECT_THROW(key->ReadText("broken"), SettingsError);
  EXPECT_EQ(key->ReadText("latin"), "M\xFCller");  // a byte that is no UTF-8 reads as Windows-1252
  EXPECT_EQ(key->ReadInteger("ok"), 1);
  key->WriteText("user", "anna");
  EXPECT_EQ(ReadFile(Folder() / "registry.ini"),
            "; written by hand\n"
            "[HKCU\\Software\\DRELLIX\\Fennilo]\n"
            "# note\n"
            "bad=dword:xyz\n"
            "odd=multi_sz:a\n"
            "broken=sz:ends in \\\n"
            "latin=sz:M\xC3\xBCller\n"
            "no equals sign\n"
            "ok=dword:00000001\n"
            "user=sz:anna\n");
}

TEST_F(SettingsStoreTest, UnreadableFileIsAnErrorNotAnEmptyStore) {
  fs::create_directories(Folder() / "registry.ini");  // a folder where the file should be
  EXPECT_THROW(Open(kMain), SettingsError);
  EXPECT_THROW(Open(kMain, Access::Write), SettingsError);
  EXPECT_TRUE(fs::is_directory(Folder() / "registry.ini"));
}

TEST_F(SettingsStoreTest, LocalMachineIsReadOnlyWithTwoViews) {
  const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TorisWin32";
  WriteFile(Folder() / "machine-registry.ini",
            "[HKLM\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TorisWin32]\n"
            "UninstallString=sz:D:\\\\Toris\\\\winprg32\\\\unins000.exe\n");
  auto store = Store();
  EXPECT_EQ(store->OpenKey(Hive::LocalMachine, uninstall, Access::Read, View::Native64), nullptr);
  auto wow = store->OpenKey(Hive::LocalMachine, uninstall, Access::Read, View::Wow32);
  ASSERT_NE(wow, nullptr);
  EXPECT_EQ(wow->ReadText("UninstallString"), "D:\\Toris\\winprg32\\unins000.exe");
  // The explicit Wow6432Node path reads the same key in the 32-bit view too.
  EXPECT_NE(store->OpenKey(Hive::LocalMachine, "SOFTWARE\\Wow6432Node\\Microsoft", Access::Read, View::Wow32),
            nullptr);
  EXPECT_EQ(store->OpenKey(Hive::CurrentUser, uninstall, Access::Read, View::Wow32), nullptr);
  EXPECT_THROW(store->OpenKey(Hive::LocalMachine, uninstall, Access::Write), SettingsError);

  auto planter = Store(/*machineWritable=*/true);
  planter->OpenKey(Hive::LocalMachine, uninstall, Access::Write, View::Native64)
      ->WriteText("UninstallString", "x");
  EXPECT_EQ(store->OpenKey(Hive::LocalMachine, uninstall, Access::Read)->ReadText("UninstallString"), "x");
  EXPECT_FALSE(fs::exists(Folder() / "registry.ini"));
}

TEST_F(SettingsStoreTest, DefaultFolderFollowsXdgConfigHome) {
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  const std::string savedXdg = oldXdg ? oldXdg : "";
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";

  ::setenv("XDG_CONFIG_HOME", dir_.Path().c_str(), 1);
  EXPECT_EQ(DefaultSettingsFolder(), dir_.Path() / "brantel");
  OpenSettingsStore()->OpenKey(Hive::CurrentUser, kMain, Access::Write)->WriteInteger("x", 1);
  EXPECT_TRUE(fs::exists(dir_ / "brantel" / "registry.ini"));

  ::setenv("XDG_CONFIG_HOME", "relative/path", 1);  // not absolute: ignored
  ::setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(DefaultSettingsFolder(), fs::path("/home/someone/.config/brantel"));

  if (oldXdg)
    ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
  if (oldHome)
    ::setenv("HOME", savedHome.c_str(), 1);
  else
    ::unsetenv("HOME");
}
#endif

TEST_F(SettingsStoreTest, SecretsReadInEitherStoredForm) {
  auto key = Open(kMain, Access::Write);
  WriteSecret(*key, "password", "g\xE9heim 1");
  EXPECT_EQ(ReadSecret(*key, "password"), std::optional<std::string>("g\xE9heim 1"));
  key->WriteText("legacy", "alt");  // plain text of an older installation
  EXPECT_EQ(ReadSecret(*key, "legacy"), std::optional<std::string>("alt"));
  key->WriteBinary("protected", ProtectSecret("neu"));
  EXPECT_EQ(ReadSecret(*key, "protected"), std::optional<std::string>("neu"));
  key->WriteInteger("number", 1);
  EXPECT_THROW(ReadSecret(*key, "number"), SettingsError);
  EXPECT_THROW(ReadSecret(*key, "missing"), SettingsError);
}

}  // namespace
}  // namespace base::os
