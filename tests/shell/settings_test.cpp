#include "shell/settings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/os/secret_protection.h"
#include "shell/service_secrets.h"
#include "support/temp_dir.h"

namespace shell {
namespace {

using base::os::Access;
using base::os::Hive;
using base::os::SettingsKey;
using base::os::ValueType;

constexpr char kEventKey[] = "Software\\DRELLIX\\Fennilo\\791841011";

class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest() : store_(base::os::OpenFileSettingsStore(dir_ / "brantel")) {}

  std::unique_ptr<SettingsKey> Main() {
    return store_->OpenKey(Hive::CurrentUser, kSettingsKey, Access::Write);
  }
  std::unique_ptr<SettingsKey> Event() {
    return store_->OpenKey(Hive::CurrentUser, kEventKey, Access::Write);
  }
  std::unique_ptr<SettingsKey> Read(const std::string& path) {
    return store_->OpenKey(Hive::CurrentUser, path, Access::Read);
  }

  testsupport::TempDir dir_;
  std::unique_ptr<base::os::SettingsStore> store_;
};

TEST_F(SettingsTest, FreshMachineKeepsTheWindowDefaultsUntilTheDialogIsConfirmed) {
  MainState state;
  state.CurrentVnr = "791841011";
  const StartupSettingsResult startup = ReadStartupSettings(state, *store_);
  EXPECT_FALSE(startup.readFailed);
  EXPECT_FALSE(startup.torisDataCandidate);
  const LoadSettingsResult load = LoadSettings(state, *store_);
  EXPECT_FALSE(load.readFailed);
  EXPECT_FALSE(load.startOnline);
  EXPECT_TRUE(state.TorisActive);
  EXPECT_TRUE(state.HookTorisOnline);
  EXPECT_FALSE(state.PreliminaryStartlists);
  EXPECT_EQ(state.RefreshInterval, 0);
  EXPECT_EQ(state.DataSourceMode, DataSourceMode::Automatic);

  const SetupValues shown = ReadSetupValues(*store_, state.CurrentVnr);
  EXPECT_EQ(shown.refresh, 30);
  EXPECT_EQ(RefreshChoiceIndex(*shown.refresh), 0);
  ASSERT_TRUE(WriteSetupValues(shown, *store_, state.CurrentVnr));
  LoadSettings(state, *store_);
  EXPECT_EQ(state.RefreshInterval, 30);
}

TEST_F(SettingsTest, StartupReadAppliesEveryValue) {
  auto key = Main();
  key->WriteText("user", "anna");
  key->WriteText("password", "alt");  // plain text as older installations kept it
  key->WriteBool("TorisActive", false);
  key->WriteInteger("Sorting", 1);
  key->WriteInteger("StartStop", 7);  // any non-zero number is true
  key->WriteBool("start_startup", true);
  key->WriteBool("HookTorisOnline", false);
  key->WriteBool("PreliminaryStartlists", true);
  key->WriteInteger("source", 2);
  key->WriteText("toris_data", "D:\\Daten\\");
  key->WriteText("LastVANR", "791841011");
  MainState state;
  const StartupSettingsResult result = ReadStartupSettings(state, *store_);
  EXPECT_FALSE(result.readFailed);
  EXPECT_EQ(result.torisDataCandidate, "D:\\Daten\\");
  EXPECT_EQ(state.UserName, "anna");
  EXPECT_EQ(state.Password, "alt");
  EXPECT_FALSE(state.TorisActive);
  EXPECT_EQ(state.SortOrder, 1);
  EXPECT_TRUE(state.AutoStart);
  EXPECT_TRUE(state.StartStartup);
  EXPECT_FALSE(state.HookTorisOnline);
  EXPECT_TRUE(state.PreliminaryStartlists);
  EXPECT_EQ(state.DataSourceMode, DataSourceMode::Folder);
  EXPECT_EQ(state.LastVnr, "791841011");
  EXPECT_EQ(state.TorisDataFolder, "");  // the start-up read only names the candidate
}

TEST_F(SettingsTest, SourceAndTheFoldersThatDependOnIt) {
  struct Case {
    std::int32_t source;
    DataSourceMode before;
    DataSourceMode after;
    bool dataRead;
    bool exportRead;
  };
  const Case cases[] = {
      {1, DataSourceMode::Folder, DataSourceMode::Automatic, false, false},
      {2, DataSourceMode::Automatic, DataSourceMode::Folder, true, false},
      {3, DataSourceMode::Automatic, DataSourceMode::ExportFolder, false, true},
      {7, DataSourceMode::Folder, DataSourceMode::Folder, true, false},  // unknown number leaves the mode
      {0, DataSourceMode::ExportFolder, DataSourceMode::ExportFolder, false, true},
  };
  auto key = Main();
  key->WriteText("toris_data", "D:\\Toris\\");
  key->WriteText("toris_export", "E:\\Export\\");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    key->WriteInteger("source", c.source);
    MainState startup;
    startup.DataSourceMode = c.before;
    const StartupSettingsResult result = ReadStartupSettings(startup, *store_);
    EXPECT_EQ(startup.DataSourceMode, c.after);
    EXPECT_EQ(result.torisDataCandidate.has_value(), c.dataRead);

    MainState running;
    running.DataSourceMode = c.before;
    running.TorisDataFolder = "old";
    running.ExportFolderPath = "old";
    LoadSettings(running, *store_);
    EXPECT_EQ(running.DataSourceMode, c.after);
    EXPECT_EQ(running.TorisDataFolder, c.dataRead ? "D:\\Toris\\" : "old");
    EXPECT_EQ(running.ExportFolderPath, c.exportRead ? "E:\\Export\\" : "old");
  }
}

TEST_F(SettingsTest, LoadSettingsReadsTheRunningValues) {
  auto key = Main();
  key->WriteText("toris_kestrin_show", "S:\\show");
  key->WriteText("toris_kestrin_sta", "S:\\sta");
  key->WriteInteger("toris_refresh", 99999);
  key->WriteText("toris_ferrovex", "F:\\watch");
  key->WriteBool("start_set_toris", true);
  MainState state;
  LoadSettings(state, *store_);
  EXPECT_EQ(state.KestrinShowFolder, "S:\\show");
  EXPECT_EQ(state.KestrinStaFolder, "S:\\sta");
  EXPECT_EQ(state.RefreshInterval, 99999);
  EXPECT_EQ(state.FerrovexFolder, "F:\\watch");
  EXPECT_TRUE(state.StartSetToris);
}

TEST_F(SettingsTest, ChannelsArePairedByPositionAsRead) {
  auto event = Event();
  event->WriteInteger("count", 3);
  event->WriteText("class_0", "3,5,12/1");
  event->WriteText("path_0", "C:\\a");
  event->WriteText("path_1", "C:\\b");  // class_1 absent
  event->WriteText("class_2", "7");
  event->WriteText("path_2", "C:\\c");
  event->WriteText("class_3", "left over");  // beyond count: never read
  event->WriteText("path_3", "C:\\d");
  event->WriteBool("start_online", true);
  MainState state;
  state.CurrentVnr = "791841011";
  const LoadSettingsResult result = LoadSettings(state, *store_);
  EXPECT_EQ(state.ChannelCompetitions, (std::vector<std::string>{"3,5,12/1", "7"}));
  EXPECT_EQ(state.ChannelFolders, (std::vector<std::string>{"C:\\a", "C:\\b", "C:\\c"}));
  EXPECT_TRUE(state.StartOnline);
  EXPECT_EQ(result.startOnline, true);

  // Read again: the lists are rebuilt, not appended to.
  LoadSettings(state, *store_);
  EXPECT_EQ(state.ChannelFolders.size(), 3u);
}

TEST_F(SettingsTest, CorruptChannelCountStaysBounded) {
  auto event = Event();
  event->WriteInteger("count", 0x7FFFFFFF);
  event->WriteText("class_0", "1");
  event->WriteText("path_0", "C:\\a");
  event->WriteText("CLASS_1", "2");  // names ignore case
  event->WriteText("class_01", "not a channel number");
  MainState state;
  state.CurrentVnr = "791841011";
  LoadSettings(state, *store_);
  EXPECT_EQ(state.ChannelCompetitions, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(ReadSetupValues(*store_, "791841011").channels.size(), 2u);

  event->WriteInteger("count", -4);
  LoadSettings(state, *store_);
  EXPECT_TRUE(state.ChannelCompetitions.empty());
}

TEST_F(SettingsTest, MissingEventKeyClearsChannelsAndKeepsStartOnline) {
  MainState state;
  state.CurrentVnr = "123";
  state.StartOnline = true;
  state.ChannelCompetitions = {"1"};
  state.ChannelFolders = {"C:\\old"};
  const LoadSettingsResult result = LoadSettings(state, *store_);
  EXPECT_TRUE(state.ChannelCompetitions.empty());
  EXPECT_TRUE(state.ChannelFolders.empty());
  EXPECT_TRUE(state.StartOnline);
  EXPECT_FALSE(result.startOnline);

  // Without a current event nothing of the channels is touched.
  state.CurrentVnr.clear();
  state.ChannelFolders = {"C:\\kept"};
  LoadSettings(state, *store_);
  EXPECT_EQ(state.ChannelFolders, (std::vector<std::string>{"C:\\kept"}));
}

TEST_F(SettingsTest, WrongTypeEndsTheStartupBlock) {
  auto key = Main();
  key->WriteText("user", "anna");
  key->WriteText("password", "pw");
  key->WriteText("TorisActive", "0");  // text where a number belongs
  key->WriteInteger("Sorting", 1);
  key->WriteInteger("source", 2);
  key->WriteText("toris_data", "D:\\Daten");
  key->WriteText("LastVANR", "791841011");
  MainState state;
  const StartupSettingsResult result = ReadStartupSettings(state, *store_);
  EXPECT_TRUE(result.readFailed);
  EXPECT_FALSE(result.torisDataCandidate);
  EXPECT_EQ(state.UserName, "anna");  // read before the failure: applied
  EXPECT_EQ(state.Password, "pw");
  EXPECT_TRUE(state.TorisActive);  // failed and everything after it: unchanged
  EXPECT_EQ(state.SortOrder, 0);
  EXPECT_EQ(state.DataSourceMode, DataSourceMode::Automatic);
  EXPECT_EQ(state.LastVnr, "");

  // A failure after toris_data drops the candidate: the default Toris path applies.
  key->WriteBool("TorisActive", false);
  key->WriteInteger("LastVANR", 791841011);
  MainState later;
  const StartupSettingsResult again = ReadStartupSettings(later, *store_);
  EXPECT_TRUE(again.readFailed);
  EXPECT_FALSE(again.torisDataCandidate);
  EXPECT_EQ(later.DataSourceMode, DataSourceMode::Folder);
}

TEST_F(SettingsTest, WrongTypeEndsTheLoadBlock) {
  auto key = Main();
  key->WriteText("toris_kestrin_show", "S:\\show");
  key->WriteText("toris_refresh", "60");  // text where a number belongs
  key->WriteText("toris_ferrovex", "F:\\watch");
  Event()->WriteBool("start_online", true);
  MainState state;
  state.CurrentVnr = "791841011";
  state.ChannelFolders = {"C:\\old"};
  const LoadSettingsResult result = LoadSettings(state, *store_);
  EXPECT_TRUE(result.readFailed);
  EXPECT_EQ(state.KestrinShowFolder, "S:\\show");
  EXPECT_EQ(state.RefreshInterval, 0);
  EXPECT_EQ(state.FerrovexFolder, "");
  EXPECT_EQ(state.ChannelFolders, (std::vector<std::string>{"C:\\old"}));  // event part not reached
  EXPECT_FALSE(state.StartOnline);

  // A wrong type inside the event key: earlier channels stay, start_online is not reached.
  key->WriteInteger("toris_refresh", 60);
  auto event = Event();
  event->WriteInteger("count", 2);
  event->WriteText("class_0", "1");
  event->WriteInteger("path_0", 5);
  const LoadSettingsResult second = LoadSettings(state, *store_);
  EXPECT_TRUE(second.readFailed);
  EXPECT_EQ(state.RefreshInterval, 60);
  EXPECT_EQ(state.ChannelCompetitions, (std::vector<std::string>{"1"}));
  EXPECT_TRUE(state.ChannelFolders.empty());
  EXPECT_FALSE(second.startOnline);
}

TEST_F(SettingsTest, CloseWriteStoresTheEightWindowValues) {
  MainState state;
  state.UserName = "anna";
  state.Password = "g\xE9heim";
  state.TorisActive = false;
  state.LastVnr = "791841011";
  state.SortOrder = 1;
  state.AutoStart = true;
  state.HookTorisOnline = false;
  state.PreliminaryStartlists = true;
  state.RefreshInterval = 60;  // not the window's to store
  ASSERT_TRUE(StoreCloseSettings(state, *store_));

  auto key = Read(kSettingsKey);
  ASSERT_NE(key, nullptr);
  std::vector<std::string> names = key->ValueNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"HookTorisOnline", "LastVANR", "PreliminaryStartlists",
                                             "Sorting", "StartStop", "TorisActive", "password", "user"}));
  EXPECT_EQ(key->TypeOf("user"), ValueType::Text);
  EXPECT_EQ(key->TypeOf("LastVANR"), ValueType::Text);
  for (const char* name :
       {"TorisActive", "Sorting", "StartStop", "HookTorisOnline", "PreliminaryStartlists"}) {
    EXPECT_EQ(key->TypeOf(name), ValueType::Integer) << name;
  }
  // The Windows branch is compiled only by the Visual Studio build: the shell builds on results, whose
  // pugixml and OpenSSL Debian has no MinGW build of, so the cross build leaves it out.
#ifdef _WIN32
  EXPECT_EQ(key->TypeOf("password"), ValueType::Binary);  // protected for the current user
#else
  EXPECT_EQ(key->TypeOf("password"), ValueType::Text);  // the owner-only file protects it
#endif
  EXPECT_EQ(key->ReadInteger("Sorting"), 1);

  MainState back;
  ReadStartupSettings(back, *store_);
  EXPECT_EQ(back.UserName, "anna");
  EXPECT_EQ(back.Password, "g\xE9heim");
  EXPECT_FALSE(back.TorisActive);
  EXPECT_EQ(back.LastVnr, "791841011");
  EXPECT_EQ(back.SortOrder, 1);
  EXPECT_TRUE(back.AutoStart);
  EXPECT_FALSE(back.HookTorisOnline);
  EXPECT_TRUE(back.PreliminaryStartlists);
}

TEST_F(SettingsTest, CloseWriteReportsAFailure) {
  std::filesystem::create_directories(dir_ / "brantel" / "registry.ini");  // cannot be written
  EXPECT_FALSE(StoreCloseSettings(MainState{}, *store_));
}

TEST_F(SettingsTest, SetupWriteNumbersChannelsDensely) {
  auto event = Event();
  event->WriteText("class_2", "old");  // left over from a longer list
  SetupValues values;
  values.source = DataSourceMode::ExportFolder;
  values.torisData = "D:\\Toris";
  values.torisExport = "E:\\Export";
  values.kestrinShow = "S:\\show";
  values.kestrinSta = "S:\\sta";
  values.ferrovex = "F:\\watch";
  values.startSetToris = true;
  values.startStayOnTop = true;
  values.startAlignRight = false;
  values.startStartup = true;
  values.refresh = 120;
  values.channels = {{" \t ", "C:\\empty"}, {"3,5", "C:\\a"}, {"", "C:\\none"}, {"12/1 ", "C:\\b"}};
  values.startOnline = true;
  ASSERT_TRUE(WriteSetupValues(values, *store_, "791841011"));

  auto stored = Read(kEventKey);
  EXPECT_EQ(stored->ReadInteger("count"), 2);
  EXPECT_EQ(stored->ReadText("class_0"), "3,5");
  EXPECT_EQ(stored->ReadText("path_0"), "C:\\a");
  EXPECT_EQ(stored->ReadText("class_1"), "12/1 ");  // the text as it stands
  EXPECT_EQ(stored->ReadText("path_1"), "C:\\b");
  EXPECT_EQ(stored->ReadText("class_2"), "old");  // stays, but is never read
  EXPECT_TRUE(stored->ReadBool("start_online"));

  const SetupValues back = ReadSetupValues(*store_, "791841011");
  EXPECT_EQ(back.source, DataSourceMode::ExportFolder);
  EXPECT_EQ(back.torisData, "D:\\Toris");
  EXPECT_EQ(back.torisExport, "E:\\Export");
  EXPECT_EQ(back.kestrinShow, "S:\\show");
  EXPECT_EQ(back.kestrinSta, "S:\\sta");
  EXPECT_EQ(back.ferrovex, "F:\\watch");
  EXPECT_TRUE(back.startSetToris);
  EXPECT_TRUE(back.startStayOnTop);
  EXPECT_FALSE(back.startAlignRight);
  EXPECT_TRUE(back.startStartup);
  EXPECT_EQ(back.refresh, 120);
  ASSERT_EQ(back.channels.size(), 2u);
  EXPECT_EQ(back.channels[1].competitions, "12/1 ");
  EXPECT_EQ(back.channels[1].folder, "C:\\b");
  EXPECT_TRUE(back.startOnline);

  MainState state;
  state.CurrentVnr = "791841011";
  LoadSettings(state, *store_);
  EXPECT_EQ(state.ChannelCompetitions, (std::vector<std::string>{"3,5", "12/1 "}));
  EXPECT_EQ(state.DataSourceMode, DataSourceMode::ExportFolder);
  EXPECT_EQ(state.ExportFolderPath, "E:\\Export");

  bool onTop = false;
  bool right = true;
  ReadEntriesWindowSettings(*store_, onTop, right);
  EXPECT_TRUE(onTop);
  EXPECT_FALSE(right);
}

TEST_F(SettingsTest, SetupWithoutEventOrIntervalLeavesThoseAlone) {
  Main()->WriteInteger("toris_refresh", 45);
  SetupValues values = ReadSetupValues(*store_, "");
  EXPECT_EQ(values.refresh, 45);
  EXPECT_EQ(RefreshChoiceIndex(45), 0);  // the dialog shows the first entry
  values.refresh.reset();                // nothing selected
  values.channels = {{"1", "C:\\a"}};
  values.startOnline = true;
  ASSERT_TRUE(WriteSetupValues(values, *store_, ""));
  EXPECT_EQ(Read(kSettingsKey)->ReadInteger("toris_refresh"), 45);
  EXPECT_EQ(Read(kEventKey), nullptr);
}

TEST_F(SettingsTest, SetupReadShowsRowsForMissingChannelValues) {
  auto event = Event();
  event->WriteInteger("count", 2);
  event->WriteText("class_1", "4");
  const SetupValues values = ReadSetupValues(*store_, "791841011");
  ASSERT_EQ(values.channels.size(), 2u);
  EXPECT_EQ(values.channels[0].competitions, "");
  EXPECT_FALSE(values.channels[0].folder);  // the dialog puts its own default folder there
  EXPECT_EQ(values.channels[1].competitions, "4");
}

TEST_F(SettingsTest, ServiceSecretsHaveDefaultsAndMayBeConfigured) {
  ServiceSecrets secrets = LoadServiceSecrets(*store_);
  EXPECT_EQ(secrets.UploadPassword, kDefaultUploadPassword);
  EXPECT_EQ(secrets.AccessToken, kDefaultAccessToken);

  auto key = Main();
  key->WriteText(kUploadPasswordValue, "abcdef");
  key->WriteText(kAccessTokenValue, "ffffffffffffffffffffffffffffffffffffffff");
  secrets = LoadServiceSecrets(*store_);
  EXPECT_EQ(secrets.UploadPassword, "abcdef");
  EXPECT_EQ(secrets.AccessToken, "ffffffffffffffffffffffffffffffffffffffff");

  key->WriteInteger(kUploadPasswordValue, 1);  // unusable: the default stands in, the token stays
  key->WriteText(kAccessTokenValue, "");       // empty: the default
  secrets = LoadServiceSecrets(*store_);
  EXPECT_EQ(secrets.UploadPassword, kDefaultUploadPassword);
  EXPECT_EQ(secrets.AccessToken, kDefaultAccessToken);

  base::os::WriteSecret(*key, kAccessTokenValue, "1111111111111111111111111111111111111111");
  secrets = LoadServiceSecrets(*store_);
  EXPECT_EQ(secrets.UploadPassword, kDefaultUploadPassword);
  EXPECT_EQ(secrets.AccessToken, "1111111111111111111111111111111111111111");
}

}  // namespace
}  // namespace shell
