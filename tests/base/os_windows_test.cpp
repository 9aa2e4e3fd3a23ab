// The Windows side of the OS layer against the system itself: registry types and views, the instance
// mutex seen from a second process, stamps of files another program holds open, DPAPI, the OEM code
// pages, record locks between processes, the proxy setting and the temporary folder. The file is part of
// every build; off Windows it holds nothing (the POSIX twins are tested in the other files).

#ifdef _WIN32

#include <windows.h>
// wininet.h needs windows.h first.
#include <wininet.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/code_page.h"
#include "base/date_time.h"
#include "base/os/files.h"
#include "base/os/secret_protection.h"
#include "base/os/settings_store.h"
#include "base/os/shared_file.h"
#include "base/os/single_instance.h"
#include "base/os/system_proxy.h"
#include "base/un_CopyFile.h"
#include "base/xc_core.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace base::os {
namespace {

namespace fs = std::filesystem;

std::wstring Wide(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

std::string Unique(const std::string& stem) {
  static int counter = 0;
  return stem + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

// Tests that change settings of the whole Windows user (the proxy) run only where the prefix or
// machine belongs to the test run: scripts/run-windows-tests.sh sets this for its own wine prefix.
bool SystemIsOurs() {
  const char* value = std::getenv("BRANTEL_TEST_OWNS_WINDOWS");
  return value != nullptr && std::string(value) == "1";
}

// ---- registry -------------------------------------------------------------------------------------------

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { path_ = "Software\\BrantelTest\\" + Unique("reg"); }
  void TearDown() override {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, Wide(path_).c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\BrantelTest");  // fails while other runs use it
  }

  // The raw value as the registry keeps it, read around the settings store.
  std::optional<std::pair<DWORD, std::vector<BYTE>>> Raw(const std::string& name) const {
    DWORD type = 0;
    DWORD size = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, Wide(path_).c_str(), Wide(name).c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                       &type, nullptr, &size) != ERROR_SUCCESS)
      return std::nullopt;
    std::vector<BYTE> data(size);
    if (::RegGetValueW(HKEY_CURRENT_USER, Wide(path_).c_str(), Wide(name).c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                       &type, data.data(), &size) != ERROR_SUCCESS)
      return std::nullopt;
    data.resize(size);
    return std::make_pair(type, data);
  }

  // Plants a value the way another program (the old one, regedit) may have written it.
  void Plant(const std::string& name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, Wide(path_).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(::RegSetValueExW(key, Wide(name).c_str(), 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
  }

  std::string path_;
};

TEST_F(RegistryTest, TextsAreRegSzAndNumbersRegDword) {
  {
    auto key = OpenSettingsStore()->OpenKey(Hive::CurrentUser, path_, Access::Write);
    key->WriteText("user", "M\xFCller");
    key->WriteInteger("Sorting", -2);
    key->WriteBool("TorisActive", true);
    key->WriteBinary("blob", {1, 2});
  }
  const auto user = Raw("user");
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(user->first, static_cast<DWORD>(REG_SZ));
  const wchar_t expected[] = L"M\u00FCller";  // UTF-16 in the registry, with its terminating zero
  ASSERT_EQ(user->second.size(), sizeof expected);
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(user->second.data())), expected);

  const auto sorting = Raw("Sorting");
  ASSERT_TRUE(sorting.has_value());
  EXPECT_EQ(sorting->first, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(sorting->second, (std::vector<BYTE>{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Raw("TorisActive")->second, (std::vector<BYTE>{1, 0, 0, 0}));
  EXPECT_EQ(Raw("blob")->first, static_cast<DWORD>(REG_BINARY));
}

TEST_F(RegistryTest, ValuesWrittenByOtherProgramsReadByTheirType) {
  const wchar_t one[] = L"1";
  Plant("Sorting", REG_SZ, one, sizeof one);  // a number stored as text
  const DWORD seven = 7;
  Plant("source", REG_DWORD, &seven, sizeof seven);
  const wchar_t noZero[] = {L'C', L':', L'\\', L'x'};  // a text stored without its terminating zero
  Plant("toris_data", REG_SZ, noZero, sizeof noZero);
  const wchar_t expand[] = L"%TEMP%\\x";
  Plant("toris_export", REG_EXPAND_SZ, expand, sizeof expand);
  const std::uint64_t wide = 1;
  Plant("big", REG_QWORD, &wide, sizeof wide);

  auto key = OpenSettingsStore()->OpenKey(Hive::CurrentUser, path_, Access::Read);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->TypeOf("Sorting"), ValueType::Text);
  EXPECT_THROW(key->ReadInteger("Sorting"), SettingsError);  // a wrong type fails the read
  EXPECT_THROW(key->ReadBool("Sorting"), SettingsError);
  EXPECT_EQ(key->ReadText("Sorting"), "1");
  EXPECT_EQ(key->ReadInteger("source"), 7);
  EXPECT_THROW(key->ReadText("source"), SettingsError);
  EXPECT_EQ(key->ReadText("toris_data"), "C:\\x");
  EXPECT_EQ(key->ReadText("toris_export"), "%TEMP%\\x");  // not expanded
  EXPECT_EQ(key->TypeOf("big"), ValueType::Other);
  EXPECT_THROW(key->ReadInteger("big"), SettingsError);
  EXPECT_THROW(key->WriteText("user", "x"), SettingsError);  // opened for reading
}

TEST(RegistryLocalMachine, UninstallEntryInThe32BitView) {
  const std::string name = Unique("BrantelTest");
  const std::wstring planted =
      L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + Wide(name);
  HKEY key = nullptr;
  const LONG rc = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, planted.c_str(), 0, nullptr, 0,
                                    KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key, nullptr);
  if (rc == ERROR_ACCESS_DENIED) GTEST_SKIP() << "HKEY_LOCAL_MACHINE is not writable for this user";
  ASSERT_EQ(rc, ERROR_SUCCESS);
  const wchar_t value[] = L"D:\\Toris\\winprg32\\unins000.exe";
  ::RegSetValueExW(key, L"UninstallString", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value);
  ::RegCloseKey(key);

  const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name;
  auto store = OpenSettingsStore();
  auto wow = store->OpenKey(Hive::LocalMachine, uninstall, Access::Read, View::Wow32);
  std::optional<std::string> seen;
  if (wow != nullptr) seen = wow->ReadText("UninstallString");
  const bool nativeSeesIt =
      store->OpenKey(Hive::LocalMachine, uninstall, Access::Read, View::Native64) != nullptr;
  const bool explicitPath =
      store->OpenKey(Hive::LocalMachine,
                     "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name,
                     Access::Read, View::Native64) != nullptr;
  EXPECT_THROW(store->OpenKey(Hive::LocalMachine, uninstall, Access::Write), SettingsError);
  ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, planted.c_str(), KEY_WOW64_64KEY, 0);

  EXPECT_EQ(seen, std::optional<std::string>("D:\\Toris\\winprg32\\unins000.exe"));
  EXPECT_FALSE(nativeSeesIt);
  EXPECT_TRUE(explicitPath);
}

// ---- protected password (DPAPI) ------------------------------------------------------------------------

TEST(Dpapi, ProtectedSecretsRoundTripAndRefuseTampering) {
  const std::string secret = "g\xE9heim 1";
  const std::vector<std::uint8_t> stored = ProtectSecret(secret);
  EXPECT_GT(stored.size(), secret.size());
  EXPECT_EQ(std::search(stored.begin(), stored.end(), secret.begin(), secret.end()), stored.end())
      << "the secret stands in the clear";
  EXPECT_EQ(UnprotectSecret(stored), secret);
  EXPECT_EQ(UnprotectSecret(ProtectSecret("")), "");

  std::vector<std::uint8_t> tampered = stored;
  tampered.back() ^= 0x55;  // the blob ends in its signature
  EXPECT_THROW(UnprotectSecret(tampered), SettingsError);
  EXPECT_THROW(UnprotectSecret({1, 2, 3}), SettingsError);
}

// ---- instance mutex -------------------------------------------------------------------------------------

TEST(InstanceMutex, SecondProcessSeesTheFirstUntilItEnds) {
  const std::string name = Unique("StrelioTest");
  {
    const SingleInstance first(name);
    EXPECT_FALSE(first.AlreadyExisted());
    EXPECT_EQ(testsupport::RunToEnd(testsupport::OsProbePath(), {L"mutex", Wide(name)}), 1u);
    EXPECT_EQ(testsupport::RunToEnd(testsupport::OsProbePath(), {L"mutex", Wide(name + "x")}), 0u);
  }
  EXPECT_EQ(testsupport::RunToEnd(testsupport::OsProbePath(), {L"mutex", Wide(name)}), 0u);
}

// ---- file stamps and copies of files another program holds open ----------------------------------------

class OpenElsewhereTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / "NOTIFY.DBF";
    std::ofstream(path_, std::ios::binary) << std::string(100, 'x');
  }
  void TearDown() override { Release(); }

  // Opens the file for writing the way another program does, with the given sharing.
  void Hold(DWORD share) {
    holder_ = ::CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder_, INVALID_HANDLE_VALUE);
  }
  void Release() {
    if (holder_ != INVALID_HANDLE_VALUE) ::CloseHandle(holder_);
    holder_ = INVALID_HANDLE_VALUE;
  }

  // Appends four bytes through the holder's handle and stamps the file a day ago, at an odd second and
  // 0.7 s.
  std::int64_t WriteAndStamp() {
    DWORD written = 0;
    EXPECT_NE(::SetFilePointer(holder_, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    EXPECT_TRUE(::WriteFile(holder_, "tail", 4, &written, nullptr));
    const std::int64_t unixSeconds =
        (std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
             .count() -
         86400) |
        1;
    ULARGE_INTEGER ticks{};
    ticks.QuadPart = static_cast<ULONGLONG>(unixSeconds) * 10000000ULL + 7000000ULL + 116444736000000000ULL;
    const FILETIME stamp{ticks.LowPart, ticks.HighPart};
    EXPECT_TRUE(::SetFileTime(holder_, nullptr, nullptr, &stamp));
    return unixSeconds;
  }

  // The local time of a UTC stamp by Windows' own rules, in the two-second steps of DOS stamps.
  static DateTime WindowsLocalDosTime(std::int64_t unixSeconds) {
    ULARGE_INTEGER ticks{};
    ticks.QuadPart =
        static_cast<ULONGLONG>(unixSeconds - unixSeconds % 2) * 10000000ULL + 116444736000000000ULL;
    const FILETIME utc{ticks.LowPart, ticks.HighPart};
    SYSTEMTIME utcParts{};
    SYSTEMTIME local{};
    EXPECT_TRUE(::FileTimeToSystemTime(&utc, &utcParts));
    EXPECT_TRUE(::SystemTimeToTzSpecificLocalTime(nullptr, &utcParts, &local));
    return EncodeDate(local.wYear, local.wMonth, local.wDay) +
           EncodeTime(local.wHour, local.wMinute, local.wSecond);
  }

  testsupport::TempDir dir_;
  fs::path path_;
  HANDLE holder_ = INVALID_HANDLE_VALUE;
};

TEST_F(OpenElsewhereTest, FileDateAndCopyWhileAnotherProgramWrites) {
  Hold(FILE_SHARE_READ | FILE_SHARE_WRITE);  // the way Toris keeps its tables open
  const std::int64_t stamp = WriteAndStamp();
  EXPECT_DOUBLE_EQ(FileDate(path_), WindowsLocalDosTime(stamp));
  EXPECT_EQ(FileSize(path_), 104);
  ASSERT_TRUE(CopyTableFile(path_, dir_ / "copy.dbf"));
  EXPECT_EQ(FileSize(dir_ / "copy.dbf"), 104);
}

TEST_F(OpenElsewhereTest, FileDateWhileAnotherProgramDeniesWriting) {
  Hold(FILE_SHARE_READ);  // the holder writes, nobody else may
  const std::int64_t stamp = WriteAndStamp();
  EXPECT_DOUBLE_EQ(FileDate(path_), WindowsLocalDosTime(stamp));
}

TEST_F(OpenElsewhereTest, ExclusivelyHeldFileDatesAsNowButKeepsItsSize) {
  Hold(0);
  WriteAndStamp();
  const DateTime before = Now();
  const DateTime date = FileDate(path_);
  EXPECT_GE(date, before);
  EXPECT_LE(date, Now());
  EXPECT_EQ(FileSize(path_), 104);  // the directory entry answers without opening
  EXPECT_FALSE(CopyTableFile(path_, dir_ / "copy.dbf"));
}

// ---- record locks between processes ---------------------------------------------------------------------

// FoxPro locks record n at the byte 0x7FFFFFFE - n, far beyond the end of the table.
constexpr std::uint64_t RecordLock(std::uint32_t recno) {
  return 0x7FFFFFFEu - recno;
}

TEST(RecordLock, ExcludesASecondWriterInAnotherProcess) {
  testsupport::TempDir dir;
  const fs::path table = dir / "791841011VAPR.DBF";
  std::ofstream(table, std::ios::binary) << std::string(600, ' ');
  const fs::path probe = testsupport::OsProbePath();

  {
    SharedFile ours = SharedFile::Open(table, SharedFile::Access::ReadWrite);
    ASSERT_TRUE(ours.TryLock(RecordLock(7), 1));
    EXPECT_EQ(testsupport::RunToEnd(probe, {L"lock", table.wstring(), std::to_wstring(RecordLock(7))}), 1u);
    EXPECT_EQ(testsupport::RunToEnd(probe, {L"lock", table.wstring(), std::to_wstring(RecordLock(8))}), 0u);
    ours.Unlock(RecordLock(7), 1);
    EXPECT_EQ(testsupport::RunToEnd(probe, {L"lock", table.wstring(), std::to_wstring(RecordLock(7))}), 0u);
  }

  // The other writer holds record 7: this process cannot take it until the other process is gone.
  const fs::path marker = dir / "locked.txt";
  {
    testsupport::ChildProcess other(
        probe, {L"hold", table.wstring(), std::to_wstring(RecordLock(7)), marker.wstring()});
    for (int i = 0; i < 1000 && !fs::exists(marker); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(marker));
    SharedFile ours = SharedFile::Open(table, SharedFile::Access::ReadWrite);
    EXPECT_FALSE(ours.TryLock(RecordLock(7), 1));
    EXPECT_TRUE(ours.TryLock(RecordLock(6), 1));
    ours.Unlock(RecordLock(6), 1);
  }  // the other process is ended here; the system drops its locks
  SharedFile ours = SharedFile::Open(table, SharedFile::Access::ReadWrite);
  bool taken = false;
  for (int i = 0; i < 100 && !taken; ++i) {
    taken = ours.TryLock(RecordLock(7), 1);
    if (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(taken);
  if (taken) ours.Unlock(RecordLock(7), 1);
}

// ---- OEM and ANSI code pages ----------------------------------------------------------------------------

// Windows' own conversion of one byte from one code page to another (best fit, "?" where none exists).
unsigned char SystemConvert(unsigned char byte, UINT from, UINT to) {
  const char in = static_cast<char>(byte);
  wchar_t wide = 0;
  EXPECT_EQ(::MultiByteToWideChar(from, 0, &in, 1, &wide, 1), 1);
  char out = 0;
  EXPECT_EQ(::WideCharToMultiByte(to, 0, &wide, 1, &out, 1, nullptr, nullptr), 1);
  return static_cast<unsigned char>(out);
}

TEST(CodePage, GermanLettersFromOemToAnsiAndBack) {
  const std::string oem = "\x84\x94\x81\x8E\x99\x9A\xE1";  // ä ö ü Ä Ö Ü ß in CP850
  const std::string ansi = "\xE4\xF6\xFC\xC4\xD6\xDC\xDF";
  std::string text = oem;
  SetOemCodePage(OemCodePage::Cp850);
  OemToAnsiInPlace(text);
  EXPECT_EQ(text, ansi);
  AnsiToOemInPlace(text);
  EXPECT_EQ(text, oem);
  for (const char c : oem)
    EXPECT_EQ(SystemConvert(static_cast<unsigned char>(c), 850, 1252),
              OemToAnsiByte(static_cast<unsigned char>(c), OemCodePage::Cp850));
  // Where the PC itself runs the German code pages, its OEM-to-ANSI call agrees as well.
  if (::GetOEMCP() == 850 && ::GetACP() == 1252) {
    std::string system(oem.size(), '\0');
    ASSERT_TRUE(::OemToCharBuffA(oem.data(), system.data(), static_cast<DWORD>(oem.size())));
    EXPECT_EQ(system, ansi);
  }
}

TEST(CodePage, TablesMatchTheSystemsConversion) {
  for (const auto& [page, number, controls] :
       {std::tuple{OemCodePage::Cp850, 850u, 1}, std::tuple{OemCodePage::Cp437, 437u, 4}}) {
    int controlBytes = 0;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
      const auto b = static_cast<unsigned char>(byte);
      EXPECT_EQ(OemToAnsiByte(b, page), SystemConvert(b, number, 1252)) << number << " OEM byte " << byte;
      const unsigned char system = SystemConvert(b, 1252, number);
      if (system < 0x20) {
        // Windows gives a control byte (the bullet; in CP437 also the currency sign, § and ¶): ours stays
        // printable.
        ++controlBytes;
        EXPECT_TRUE(AnsiToOemByte(b, page) == 0xFA || AnsiToOemByte(b, page) == '?') << number << " " << byte;
      } else {
        EXPECT_EQ(AnsiToOemByte(b, page), system) << number << " ANSI byte " << byte;
      }
    }
    EXPECT_EQ(controlBytes, controls) << number;
  }
}

// ---- system proxy and temporary folder ------------------------------------------------------------------

class SystemProxyTest : public ::testing::Test {
 protected:
  static constexpr wchar_t kSettings[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

  void SetUp() override {
    if (!SystemIsOurs())
      GTEST_SKIP() << "changes the user's proxy setting; run in a Windows of the tests' own";
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kSettings, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                                &key_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    if (key_ == nullptr) return;
    ::RegDeleteValueW(key_, L"ProxyEnable");
    ::RegDeleteValueW(key_, L"ProxyServer");
    ::RegCloseKey(key_);
    ::InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
  }

  void Set(DWORD enable, const std::wstring& server) {
    ::RegSetValueExW(key_, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable),
                     sizeof enable);
    ::RegSetValueExW(key_, L"ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                     static_cast<DWORD>((server.size() + 1) * sizeof(wchar_t)));
    ::InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
  }

  HKEY key_ = nullptr;
};

TEST_F(SystemProxyTest, NamedProxyGivesHostAndPort) {
  Set(1, L"proxy.example:3128");
  const std::optional<ProxyHostPort> proxy = QuerySystemProxy();
  ASSERT_TRUE(proxy.has_value());
  EXPECT_EQ(proxy->host, "proxy.example");
  EXPECT_EQ(proxy->portText, "3128");
}

TEST_F(SystemProxyTest, SwitchedOffProxyIsNone) {
  Set(0, L"proxy.example:3128");
  EXPECT_FALSE(QuerySystemProxy().has_value());
}

TEST(TempFolder, IsTheSystemsWithItsBackslash) {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
  ASSERT_GT(length, 0u);
  const fs::path folder = TempFolder();
  EXPECT_EQ(folder.wstring(), std::wstring(buffer, length));
  EXPECT_EQ(folder.wstring().back(), L'\\');
  EXPECT_TRUE(fs::is_directory(folder));
}

// ---- version resource ------------------------------------------------------------------------------

// The test helper program is built with Strelio.exe's version resource (src/app/strelio.rc.in).
TEST(VersionResource, CarriesTheFourPartProjectVersion) {
  const std::wstring probe = testsupport::OsProbePath().wstring();
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(probe.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(::GetFileVersionInfoW(probe.c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  const std::string version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                              std::to_string(LOWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(version, BRANTEL_PROJECT_VERSION);
  wchar_t* text = nullptr;
  ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\StringFileInfo\\040704B0\\OriginalFilename",
                               reinterpret_cast<void**>(&text), &length));
  EXPECT_EQ(std::wstring(text), L"Strelio.exe");
  ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\StringFileInfo\\040704B0\\FileVersion",
                               reinterpret_cast<void**>(&text), &length));
  EXPECT_EQ(std::wstring(text), Wide(BRANTEL_PROJECT_VERSION));
}

}  // namespace
}  // namespace base::os

#endif  // _WIN32
