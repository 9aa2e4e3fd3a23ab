#include "shell/setup_dialog.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace shell {
namespace {

using base::os::Access;
using base::os::Hive;
using base::os::SettingsKey;

constexpr char kVnr[] = "791841011";
constexpr char kEventKey[] = "Software\\DRELLIX\\Fennilo\\791841011";
constexpr char kProgramFolder[] = "C:\\Programme\\Brantel";

class SetupDialogTest : public ::testing::Test {
 protected:
  SetupDialogTest() : store_(base::os::OpenFileSettingsStore(dir_ / "brantel")) {}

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

TEST_F(SetupDialogTest, StoredIntervalSelectsItsEntryAndAnUnknownOneIsReplacedByThirtySeconds) {
  struct Case {
    std::optional<std::int32_t> stored;
    int entry;
    std::int32_t storedAfterConfirm;
  };
  const Case cases[] = {{std::nullopt, 0, 30}, {30, 0, 30}, {45, 0, 30},       {60, 1, 60},
                        {120, 2, 120},         {0, 3, 0},   {99999, 4, 99999}, {-1, 0, 30}};
  for (const Case& c : cases) {
    if (c.stored) {
      Main()->WriteInteger("toris_refresh", *c.stored);
    } else {
      Main()->DeleteValue("toris_refresh");
    }
    const SetupDialogResult shown = ReadSetupDialog(*store_, kVnr, kProgramFolder);
    ASSERT_EQ(shown.refreshIndex, c.entry) << c.stored.value_or(-999);
    ASSERT_TRUE(ConfirmSetupDialog(shown, *store_, kVnr, nullptr));
    EXPECT_EQ(Read(kSettingsKey)->ReadInteger("toris_refresh"), c.storedAfterConfirm);
  }
}

TEST_F(SetupDialogTest, OpeningShowsEveryStoredValueAndConfirmingKeepsThemUnchanged) {
  auto main = Main();
  main->WriteInteger("source", 2);
  main->WriteText("toris_data", "D:\\Toris\\Daten");
  main->WriteText("toris_export", "D:\\Toris\\Export");
  main->WriteText("toris_kestrin_show", "E:\\Show");
  main->WriteText("toris_kestrin_sta", "E:\\Sta");
  main->WriteText("toris_ferrovex", "F:\\Ferrovex");
  main->WriteBool("start_set_toris", true);
  main->WriteBool("start_stayontop", false);
  main->WriteBool("start_alignright", true);
  main->WriteBool("start_startup", true);
  main->WriteInteger("toris_refresh", 99999);
  auto event = Event();
  event->WriteInteger("count", 2);
  event->WriteText("class_0", "3,5,12/1");
  event->WriteText("path_0", "G:\\Kanal");
  event->WriteText("class_1", "7");  // path_1 absent: the row shows the program folder
  event->WriteBool("start_online", true);

  const SetupDialogResult shown = ReadSetupDialog(*store_, kVnr, kProgramFolder);
  EXPECT_EQ(shown.source, DataSourceMode::Folder);
  EXPECT_EQ(shown.torisData, "D:\\Toris\\Daten");
  EXPECT_EQ(shown.torisExport, "D:\\Toris\\Export");
  EXPECT_EQ(shown.kestrinShow, "E:\\Show");
  EXPECT_EQ(shown.kestrinSta, "E:\\Sta");
  EXPECT_EQ(shown.ferrovex, "F:\\Ferrovex");
  EXPECT_TRUE(shown.startSetToris);
  EXPECT_FALSE(shown.startStayOnTop);
  EXPECT_TRUE(shown.startAlignRight);
  EXPECT_TRUE(shown.startStartup);
  EXPECT_TRUE(shown.startOnline);
  EXPECT_TRUE(OnlineOptionsEnabled(shown));
  EXPECT_TRUE(FerrovexEnabled(shown));
  ASSERT_EQ(shown.channels.size(), 2u);
  EXPECT_EQ(shown.channels[0].competitions, "3,5,12/1");
  EXPECT_EQ(shown.channels[0].folder, "G:\\Kanal");
  EXPECT_EQ(shown.channels[1].competitions, "7");
  EXPECT_EQ(shown.channels[1].folder, kProgramFolder);

  ASSERT_TRUE(ConfirmSetupDialog(shown, *store_, kVnr, nullptr));
  const auto stored = Read(kSettingsKey);
  EXPECT_EQ(stored->ReadInteger("source"), 2);
  EXPECT_EQ(stored->ReadText("toris_ferrovex"), "F:\\Ferrovex");
  EXPECT_TRUE(stored->ReadBool("start_startup"));
  EXPECT_FALSE(stored->ReadBool("start_stayontop"));
  EXPECT_EQ(stored->ReadInteger("toris_refresh"), 99999);
  const auto storedEvent = Read(kEventKey);
  EXPECT_EQ(storedEvent->ReadInteger("count"), 2);
  EXPECT_EQ(storedEvent->ReadText("path_1"), kProgramFolder);
  EXPECT_TRUE(storedEvent->ReadBool("start_online"));
}

TEST_F(SetupDialogTest, RowsWithNothingTickedAreLeftOutAndTheRestNumberedDensely) {
  auto event = Event();
  event->WriteInteger("count", 3);
  for (const char* name : {"class_0", "class_1", "class_2"}) event->WriteText(name, "old");
  event->WriteText("path_2", "old");

  SetupDialogResult shown;
  shown.channels = {NewChannelRow(kProgramFolder), {"4,9", "H:\\Kanal"}, {"  ", "I:\\Leer"}};
  bool restarted = false;
  ASSERT_TRUE(ConfirmSetupDialog(shown, *store_, kVnr, [&] { restarted = true; }));
  EXPECT_TRUE(restarted);
  const auto stored = Read(kEventKey);
  EXPECT_EQ(stored->ReadInteger("count"), 1);
  EXPECT_EQ(stored->ReadText("class_0"), "4,9");
  EXPECT_EQ(stored->ReadText("path_0"), "H:\\Kanal");
  // Left from the longer list; never read again because count says 1.
  EXPECT_EQ(stored->ReadText("class_1"), "old");

  MainState state;
  state.CurrentVnr = kVnr;
  state.ChannelCompetitions = {"x", "y"};
  state.ChannelFolders = {"x", "y"};
  ApplySetupDialogResult(state, shown);
  EXPECT_EQ(state.ChannelCompetitions, std::vector<std::string>{"4,9"});
  EXPECT_EQ(state.ChannelFolders, std::vector<std::string>{"H:\\Kanal"});
  LoadSettings(state, *store_);
  EXPECT_EQ(state.ChannelCompetitions, std::vector<std::string>{"4,9"});
}

TEST_F(SetupDialogTest, WithoutCurrentEventNoChannelsAndNoOnlineSwitchAreReadOrStored) {
  Event()->WriteInteger("count", 1);
  Event()->WriteText("class_0", "3");
  Event()->WriteBool("start_online", true);

  SetupDialogResult shown = ReadSetupDialog(*store_, "", kProgramFolder);
  EXPECT_TRUE(shown.channels.empty());
  EXPECT_FALSE(shown.startOnline);

  shown.startOnline = true;
  ASSERT_TRUE(ConfirmSetupDialog(shown, *store_, "", nullptr));
  EXPECT_NE(Read(kSettingsKey), nullptr);
  const auto event = Read(kEventKey);
  EXPECT_EQ(event->ReadInteger("count"), 1);
  EXPECT_EQ(event->ReadText("class_0"), "3");
  EXPECT_FALSE(Read(kSettingsKey)->HasValue("start_online"));
}

// A store that cannot be written: the confirmation ends without restarting the main window.
class ReadOnlyStore : public base::os::SettingsStore {
 public:
  std::unique_ptr<SettingsKey> OpenKey(Hive, const std::string&, Access access, base::os::View) override {
    if (access == Access::Write) throw base::os::SettingsError("access denied");
    return nullptr;
  }
};

TEST(SetupDialogConfirm, AFailedWriteSkipsTheRestart) {
  ReadOnlyStore store;
  bool restarted = false;
  EXPECT_FALSE(ConfirmSetupDialog(SetupDialogResult{}, store, kVnr, [&] { restarted = true; }));
  EXPECT_FALSE(restarted);
  // Nothing to read: the dialog opens on its defaults.
  const SetupDialogResult shown = ReadSetupDialog(store, kVnr, kProgramFolder);
  EXPECT_EQ(shown.source, DataSourceMode::Automatic);
  EXPECT_EQ(shown.refreshIndex, 0);
  EXPECT_TRUE(shown.channels.empty());
}

TEST(SetupDialogRules, ExportFolderUnticksOnlineEntriesAndFerrovexFollowsItsEntry) {
  SetupDialogResult shown;
  shown.startOnline = true;
  shown.startSetToris = true;
  ChooseExportFolder(shown);
  EXPECT_FALSE(shown.startOnline);
  EXPECT_FALSE(OnlineOptionsEnabled(shown));
  EXPECT_TRUE(shown.startSetToris);  // only disabled, its tick stays

  for (int entry = 0; entry < 5; ++entry) {
    shown.refreshIndex = entry;
    EXPECT_EQ(FerrovexEnabled(shown), entry == 4) << entry;
  }
  shown.refreshIndex.reset();
  EXPECT_FALSE(FerrovexEnabled(shown));
}

TEST(SetupDialogRules, ApplyTakesEachFolderOnlyInItsMode) {
  SetupDialogResult result;
  result.torisData = "D:\\Daten";
  result.torisExport = "D:\\Export";
  result.kestrinShow = "E:\\Show";
  result.kestrinSta = "E:\\Sta";
  result.startOnline = true;
  result.startSetToris = true;
  result.refreshIndex = 3;

  struct Case {
    DataSourceMode mode;
    std::string torisFolder;
    std::string exportFolder;
  };
  for (const Case& c : {Case{DataSourceMode::Automatic, "detected", "before"},
                        Case{DataSourceMode::Folder, "D:\\Daten", "before"},
                        Case{DataSourceMode::ExportFolder, "detected", "D:\\Export"}}) {
    MainState state;
    state.TorisDataFolder = "detected";
    state.ExportFolderPath = "before";
    state.RefreshInterval = 30;
    result.source = c.mode;
    ApplySetupDialogResult(state, result);
    EXPECT_EQ(state.DataSourceMode, c.mode);
    EXPECT_EQ(state.TorisDataFolder, c.torisFolder);
    EXPECT_EQ(state.ExportFolderPath, c.exportFolder);
    EXPECT_EQ(state.KestrinShowFolder, "E:\\Show");
    EXPECT_EQ(state.KestrinStaFolder, "E:\\Sta");
    EXPECT_TRUE(state.StartOnline);
    EXPECT_TRUE(state.StartSetToris);
    EXPECT_EQ(state.RefreshInterval, 0);
  }
}

TEST(SetupDialogRules, ChannelRowsAreNumberedWithTwoDigits) {
  EXPECT_EQ(ChannelRowLabel(0), "01:");
  EXPECT_EQ(ChannelRowLabel(8), "09:");
  EXPECT_EQ(ChannelRowLabel(9), "10:");
  EXPECT_EQ(ChannelRowLabel(99), "100:");
}

TEST(SetupDialogRules, TickingBuildsTheTextInListOrderAndKeepsKeysTheListDoesNotOffer) {
  const std::vector<std::string> list = {"1", "3", "12/1", "12D"};
  EXPECT_EQ(ChannelTextAfterToggle("", list, "3", true), "3");
  EXPECT_EQ(ChannelTextAfterToggle("3", list, "1", true), "1,3");
  EXPECT_EQ(ChannelTextAfterToggle("1,3", list, "1", false), "3");
  EXPECT_EQ(ChannelTextAfterToggle(" 12D , 3", list, "12/1", true), "3,12/1,12D");
  // 99 is hidden from the grid; the operator's change elsewhere must not drop it.
  EXPECT_EQ(ChannelTextAfterToggle("99,3", list, "1", true), "1,3,99");
  EXPECT_EQ(ChannelTextAfterToggle("3", list, "3", false), "");
  EXPECT_EQ(SplitChannelKeys(" 3,,5 , "), (std::vector<std::string>{"3", "5"}));
}

TEST(SetupDialogLayout, DialogShrinksByHiddenGroupsAndGrowsByRow) {
  const SetupLayout full = ComputeSetupLayout(true, true, 0);
  EXPECT_EQ(full.clientHeight, kSetupDesignClientHeight);
  EXPECT_EQ(full.buttonsTop + 25 + 8, full.clientHeight);

  const SetupLayout noKestrin = ComputeSetupLayout(false, true, 0);
  EXPECT_FALSE(noKestrin.kestrinVisible);
  EXPECT_EQ(noKestrin.clientHeight, full.clientHeight - kSetupKestrinGroupHeight - kSetupGroupGap);
  const SetupLayout neither = ComputeSetupLayout(false, false, 0);
  EXPECT_EQ(neither.refreshTop, full.onlineTop);
  EXPECT_EQ(neither.clientHeight, noKestrin.clientHeight - kSetupOnlineGroupHeight - kSetupGroupGap);

  for (int rows : {1, 2, 10}) {
    const SetupLayout grown = ComputeSetupLayout(true, true, rows);
    EXPECT_EQ(grown.clientHeight, grown.channelTop + 43 * rows + 78);
    EXPECT_EQ(grown.channelHeight - full.channelHeight, 43 * rows);
  }
}

}  // namespace
}  // namespace shell
