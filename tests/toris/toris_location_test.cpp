#include "toris/toris_location.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/os/settings_store.h"
#include "base/windows_path.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace {

using base::os::Access;
using base::os::Hive;
using base::os::View;
using toris::DataSourceMode;

// Windows-style text of a path below the test folder: the files Toris writes use backslashes.
std::string Backslashed(const std::filesystem::path& path) {
  std::string text = path.string();
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A store that fails every read of the 32-bit view, as an unreadable registry does.
class FailingWowStore : public base::os::SettingsStore {
 public:
  explicit FailingWowStore(base::os::SettingsStore& inner) : inner_(inner) {}
  std::unique_ptr<base::os::SettingsKey> OpenKey(Hive hive, const std::string& path, Access access,
                                                 View view) override {
    if (view == View::Wow32) throw base::os::SettingsError("registry unreadable");
    return inner_.OpenKey(hive, path, access, view);
  }

 private:
  base::os::SettingsStore& inner_;
};

class TorisLocationTest : public ::testing::Test {
 protected:
  TorisLocationTest()
      : store_(base::os::OpenFileSettingsStore(dir_ / "registry", true)),
        defaultIni_((dir_ / "FN20" / "AppsLocal" / "TORISWIN.INI").string()) {}

  void PlantUninstall(View view, const std::string& text) {
    store_->OpenKey(Hive::LocalMachine, toris::kTorisUninstallKey, Access::Write, view)
        ->WriteText("UninstallString", text);
  }
  // A show database folder with its VA.DBF and a configuration file naming it.
  std::string MakeDatabase(const std::string& name, const std::filesystem::path& ini) {
    const std::filesystem::path folder = dir_ / name;
    WriteFile(folder / "VA.DBF", "x");
    WriteFile(ini, "[Datei]\r\nVA_AKTIVDB=" + Backslashed(folder / "VA.DBF") + "\r\n");
    return (folder / "").string();
  }
  toris::TorisSearch Search(DataSourceMode mode, std::optional<std::string> folder = std::nullopt) {
    return toris::SearchTorisDatabase(mode, folder, *store_, defaultIni_);
  }

  testsupport::TempDir dir_;
  std::unique_ptr<base::os::SettingsStore> store_;
  std::string defaultIni_;
  testsupport::RecordingHost host_;
};

TEST_F(TorisLocationTest, DefaultConfigurationFileWinsOverBothUninstallEntries) {
  const std::string expected = MakeDatabase("default", defaultIni_);
  MakeDatabase("native", dir_ / "a" / "winprg32" / "TORISWIN.INI");
  MakeDatabase("wow", dir_ / "b" / "winprg32" / "TORISWIN.INI");
  PlantUninstall(View::Native64, Backslashed(dir_ / "a" / "winprg32" / "unins000.exe"));
  PlantUninstall(View::Wow32, Backslashed(dir_ / "b" / "winprg32" / "unins000.exe"));

  const toris::TorisSearch search = Search(DataSourceMode::Automatic);
  EXPECT_TRUE(search.found);
  EXPECT_EQ(search.candidate, expected);
  EXPECT_EQ(toris::FinishTorisSearch(search, DataSourceMode::Automatic, "", host_), expected);
  EXPECT_TRUE(host_.Messages().empty());
  EXPECT_TRUE(host_.FolderRequests().empty());
}

TEST_F(TorisLocationTest, UninstallEntryLeadsToTheConfigurationFileInItsWinprg32Folder) {
  // The 32-bit view is read last and overrides the 64-bit one.
  MakeDatabase("native", dir_ / "a" / "winprg32" / "TORISWIN.INI");
  const std::string expected = MakeDatabase("wow", dir_ / "D" / "Toris" / "winprg32" / "TORISWIN.INI");
  PlantUninstall(View::Native64, Backslashed(dir_ / "a" / "winprg32" / "unins000.exe"));
  PlantUninstall(View::Wow32, Backslashed(dir_ / "D" / "Toris" / "winprg32") + "\\unins000.exe /SILENT");

  const toris::TorisSearch search = Search(DataSourceMode::Automatic);
  EXPECT_TRUE(search.found);
  EXPECT_EQ(search.candidate, expected);

  // Only the 64-bit entry.
  store_->OpenKey(Hive::LocalMachine, toris::kTorisUninstallKey, Access::Write, View::Wow32)
      ->DeleteValue("UninstallString");
  EXPECT_EQ(Search(DataSourceMode::Automatic).candidate, (dir_ / "native" / "").string());
}

TEST_F(TorisLocationTest, ConfigFileFromUninstallStringCutsAfterWinprg32OrAfterSevenCharacters) {
  EXPECT_EQ(toris::ConfigFileFromUninstallString("E:\\Toris\\winprg32\\unins000.exe"),
            base::NativePathText("E:\\Toris\\winprg32\\TORISWIN.INI"));
  // Case matters: "WINPRG32" is not the folder name looked for.
  EXPECT_EQ(toris::ConfigFileFromUninstallString("C:\\Programme\\WINPRG32\\unins000.exe"),
            base::NativePathText("C:\\Prog\\TORISWIN.INI"));
  EXPECT_EQ(toris::ConfigFileFromUninstallString("C:\\x"), base::NativePathText("C:\\x\\TORISWIN.INI"));
  EXPECT_EQ(toris::ConfigFileFromUninstallString("\"C:\\Program Files\\winprg32\\unins000.exe\""),
            base::NativePathText("C:\\Program Files\\winprg32\\TORISWIN.INI"));
}

TEST_F(TorisLocationTest, UninstallStringWithoutWinprg32EndsInTheDialog) {
  PlantUninstall(View::Native64, "C:\\Programme\\Toris\\uninst.exe");
  const toris::TorisSearch search = Search(DataSourceMode::Automatic);
  EXPECT_FALSE(search.found);
  EXPECT_EQ(search.candidate, base::NativePathText("C:\\Prog\\TORISWIN.INI"));

  // Cancelled: the candidate stays.
  EXPECT_EQ(toris::FinishTorisSearch(search, DataSourceMode::Automatic, "", host_), search.candidate);
  ASSERT_EQ(host_.Messages().size(), 1u);
  EXPECT_EQ(host_.Messages()[0], "Der Pfad zu einer g\xFCltigen Torisdatenbank wurde nicht gefunden!");
  ASSERT_EQ(host_.FolderRequests().size(), 1u);
  const base::FolderChoice choice = host_.FolderRequests()[0];
  EXPECT_EQ(choice.caption, "TORIS Datenbank");
  EXPECT_EQ(
      choice.title,
      "Toris wurde auf diesem Rechner nicht gefunden! Bitte geben Sie den Pfad zur Datenbank von Toris an:");
  EXPECT_EQ(choice.startFolder, search.candidate);
}

TEST_F(TorisLocationTest, ActiveDatabaseNamingAMissingFileOpensTheDialogThere) {
  const std::string missing = Backslashed(dir_ / "gone" / "VA.DBF");
  WriteFile(defaultIni_, "[Datei]\nVA_AKTIVDB=" + missing + "\n");
  const toris::TorisSearch search = Search(DataSourceMode::Automatic);
  EXPECT_FALSE(search.found);
  EXPECT_EQ(search.candidate, base::NativePathText(missing));

  const std::string chosen = (dir_ / "chosen").string();
  host_.QueueFolder(chosen);
  EXPECT_EQ(toris::FinishTorisSearch(search, DataSourceMode::Automatic, "", host_), chosen);
  EXPECT_EQ(host_.Messages().size(), 1u);
  ASSERT_EQ(host_.FolderRequests().size(), 1u);
  EXPECT_EQ(host_.FolderRequests()[0].startFolder, base::NativePathText(missing));
}

TEST_F(TorisLocationTest, ConfigurationFileWithoutEntryLeavesAnEmptyCandidate) {
  WriteFile(defaultIni_, "[Datei]\nANDERES=1\n");
  const toris::TorisSearch search = Search(DataSourceMode::Automatic);
  EXPECT_FALSE(search.found);
  EXPECT_EQ(search.candidate, "");
}

TEST_F(TorisLocationTest, RegistryFailureFallsBackToTheDefaultConfigurationFile) {
  MakeDatabase("native", dir_ / "a" / "winprg32" / "TORISWIN.INI");
  PlantUninstall(View::Native64, Backslashed(dir_ / "a" / "winprg32" / "unins000.exe"));
  FailingWowStore failing(*store_);
  const toris::TorisSearch search =
      toris::SearchTorisDatabase(DataSourceMode::Automatic, std::nullopt, failing, defaultIni_);
  EXPECT_FALSE(search.found);
  EXPECT_EQ(search.candidate, defaultIni_);
}

TEST_F(TorisLocationTest, FolderModeWithAnExistingFolderAsksNothing) {
  const std::string folder = (dir_ / "daten").string();
  std::filesystem::create_directories(folder);
  // The uninstall entry is not consulted in this mode.
  MakeDatabase("native", dir_ / "a" / "winprg32" / "TORISWIN.INI");
  PlantUninstall(View::Native64, Backslashed(dir_ / "a" / "winprg32" / "unins000.exe"));

  const toris::TorisSearch search = Search(DataSourceMode::Folder, folder);
  EXPECT_TRUE(search.found);
  EXPECT_EQ(toris::FinishTorisSearch(search, DataSourceMode::Folder, "", host_), folder);
  EXPECT_TRUE(host_.Messages().empty());
  EXPECT_TRUE(host_.FolderRequests().empty());

  EXPECT_FALSE(Search(DataSourceMode::Folder, (dir_ / "missing").string()).found);
}

TEST_F(TorisLocationTest, ExportFolderModeChecksTheExportFolder) {
  const std::string exportFolder = (dir_ / "export").string();

  // Missing export folder and no configuration file: both messages, then the dialog.
  toris::TorisSearch search = Search(DataSourceMode::ExportFolder);
  EXPECT_EQ(toris::FinishTorisSearch(search, DataSourceMode::ExportFolder, exportFolder, host_), defaultIni_);
  EXPECT_EQ(host_.Log(), (std::vector<std::string>{"Import-Config:", exportFolder}));
  EXPECT_EQ(host_.Messages(),
            (std::vector<std::string>{"Der Pfad zum Importverzeichnis wurde nicht gefunden!",
                                      toris::kTorisNotFoundMessage}));
  EXPECT_EQ(host_.FolderRequests().size(), 1u);

  // Missing export folder but a valid configuration file: only the export folder's message.
  host_.ClearRecords();
  const std::string database = MakeDatabase("default", defaultIni_);
  search = Search(DataSourceMode::ExportFolder);
  EXPECT_EQ(toris::FinishTorisSearch(search, DataSourceMode::ExportFolder, exportFolder, host_), database);
  EXPECT_EQ(host_.Messages(),
            (std::vector<std::string>{"Der Pfad zum Importverzeichnis wurde nicht gefunden!"}));
  EXPECT_TRUE(host_.FolderRequests().empty());

  // An existing export folder is enough on its own.
  host_.ClearRecords();
  std::filesystem::remove(defaultIni_);
  std::filesystem::create_directories(exportFolder);
  search = Search(DataSourceMode::ExportFolder);
  EXPECT_EQ(toris::FinishTorisSearch(search, DataSourceMode::ExportFolder, exportFolder, host_), defaultIni_);
  EXPECT_TRUE(host_.Messages().empty());
  EXPECT_TRUE(host_.FolderRequests().empty());
}

}  // namespace
