#include "shell/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/os/files.h"
#include "base/os/settings_store.h"
#include "support/temp_dir.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

// Records what the core sends to the screen.
class LogHost : public base::Host {
 public:
  void AppendLog(const std::string& line) override { appended.push_back(line); }
  void AddLogDirect(const std::string& line) override { direct.push_back(line); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  bool AskYesNo(const std::string&) override { return false; }
  std::optional<std::string> ChooseFolder(const base::FolderChoice&) override { return std::nullopt; }
  void ProcessMessages() override {}
  void Post(std::function<void()> work) override { work(); }
  void PostAndWait(std::function<void()> work) override { work(); }

  std::vector<std::string> appended;
  std::vector<std::string> direct;
  std::vector<std::string> messages;
};

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> FileNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class StartupTest : public ::testing::Test {
 protected:
  StartupTest() : paths_(ProgramPathsFor(dir_ / "program" / "Strelio", dir_ / "temp")) {
    fs::create_directories(paths_.ProgramFolder);
    WriteFile(paths_.ExecutablePath, "program");
#ifndef _WIN32
    ::unsetenv("http_proxy");
    ::unsetenv("HTTP_PROXY");
#endif
  }

  std::unique_ptr<base::os::SettingsStore> Store() {
    return base::os::OpenFileSettingsStore(dir_ / "config");
  }

  testsupport::TempDir dir_;
  ProgramPaths paths_;
  LogHost host_;
};

TEST_F(StartupTest, ProgramPathsJoinCacheAndUploadFolderNatively) {
  EXPECT_EQ(paths_.CacheFolder, dir_ / "temp" / "velkaro");
  EXPECT_EQ(paths_.UploadFolder, dir_ / "temp" / "velkaro" / "upload");
  EXPECT_EQ(paths_.ProgramFolder, dir_ / "program");

  const std::string temp = base::os::TempFolder().string();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), static_cast<char>(fs::path::preferred_separator));
  EXPECT_EQ(SystemProgramPaths().CacheFolder.string(), temp + "velkaro");
}

TEST_F(StartupTest, CaptionCarriesVersionAndDebugMark) {
  EXPECT_EQ(MainWindowCaption(kMainDesignCaption, "1.0.0.1", false),
            "Brantel System f\xFCr Toris (V 1.0.0.1)");
  EXPECT_EQ(MainWindowCaption(kMainDesignCaption, "1.0.0.1", true),
            "DEBUG - Brantel System f\xFCr Toris (V 1.0.0.1)");
}

TEST_F(StartupTest, LeftoverUpdateFileIsDeleted) {
  const fs::path leftover = paths_.ProgramFolder / "Strelio_updated";
  WriteFile(leftover, "old program");
  EXPECT_TRUE(DeleteLeftoverUpdate(paths_.ExecutablePath));
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(fs::exists(paths_.ExecutablePath));
  EXPECT_TRUE(DeleteLeftoverUpdate(paths_.ExecutablePath));  // nothing there: done at once
}

TEST_F(StartupTest, UndeletableLeftoverGivesUpAfterBoundedTries) {
  // A non-empty folder under that name can never be deleted as a file.
  WriteFile(paths_.ProgramFolder / "Strelio_updated" / "inside", "x");
  EXPECT_FALSE(DeleteLeftoverUpdate(paths_.ExecutablePath, 3, std::chrono::milliseconds(1)));
  EXPECT_TRUE(fs::exists(paths_.ProgramFolder / "Strelio_updated" / "inside"));
}

TEST_F(StartupTest, CacheFoldersAreMadeAndOldTablesAndArchivesDeleted) {
  PrepareCacheFolders(paths_);  // from nothing
  EXPECT_TRUE(fs::is_directory(paths_.UploadFolder));

  for (const char* name : {"VA.DBF", "12345RT.dbf", "old.zip", "B.Zip", "keep.txt", "VA.DBF.bak", "VA.CDX"}) {
    WriteFile(paths_.CacheFolder / name, "x");
  }
  fs::create_directories(paths_.CacheFolder / "folder.dbf");
  WriteFile(paths_.UploadFolder / "12_1.job", "job");
  WriteFile(paths_.UploadFolder / "12_1.zip", "zip");

  PrepareCacheFolders(paths_);
  EXPECT_EQ(FileNames(paths_.CacheFolder),
            (std::vector<std::string>{"VA.CDX", "VA.DBF.bak", "folder.dbf", "keep.txt", "upload"}));
  // The upload folder is emptied at first show, not here.
  EXPECT_EQ(FileNames(paths_.UploadFolder), (std::vector<std::string>{"12_1.job", "12_1.zip"}));
}

TEST_F(StartupTest, FirstShowEmptiesUploadFolderAndRewritesGuardFile) {
  WriteFile(paths_.UploadFolder / "12_1.job", "job");
  WriteFile(paths_.UploadFolder / "7.exec", "job");
  WriteFile(paths_.UploadFolder / "dont_delete.dat", "something else entirely");
  ClearUploadFolder(paths_);
  EXPECT_TRUE(FileNames(paths_.UploadFolder).empty());
  WriteGuardFile(paths_);
  EXPECT_EQ(FileNames(paths_.UploadFolder), (std::vector<std::string>{"dont_delete.dat"}));
  EXPECT_EQ(ReadFile(paths_.UploadFolder / "dont_delete.dat"), "do not delete\r\n");

  // A cache folder that vanished while running is made again by the restart.
  fs::remove_all(paths_.CacheFolder);
  auto store = Store();
  MainState state;
  RestartWorkingState(state, paths_, *store);
  EXPECT_EQ(ReadFile(paths_.UploadFolder / "dont_delete.dat"), "do not delete\r\n");
}

TEST_F(StartupTest, ProxyFile) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // nullopt: no file
    std::string host;
    int port;
  };
  const std::vector<Case> cases = {
      {"no file keeps the system proxy", std::nullopt, "system", 1},
      {"two lines", "proxy.local\r\n8080\r\n", "proxy.local", 8080},
      {"trimmed, LF only", "  proxy.local \t\n 3128 ", "proxy.local", 3128},
      {"CR only", "proxy.local\r3128", "proxy.local", 3128},
      {"UTF-8 mark", "\xEF\xBB\xBFproxy.local\r\n80\r\n", "proxy.local", 80},
      {"one line clears both", "proxy.local\r\n", "", 0},
      {"empty file clears both", "", "", 0},
      {"bad port reads as 0", "proxy.local\r\n80a\r\n", "proxy.local", 0},
      {"port 0,00", "proxy.local\r\n0,00\r\n", "proxy.local", 0},
      {"empty second line", "proxy.local\r\n\r\n", "proxy.local", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(paths_.ProgramFolder / "proxy.txt");
    if (c.content) WriteFile(paths_.ProgramFolder / "proxy.txt", *c.content);
    MainState state;
    state.ProxyHost = "system";
    state.ProxyPort = 1;
    ReadProxyFile(state, paths_.ProgramFolder);
    EXPECT_EQ(state.ProxyHost, c.host);
    EXPECT_EQ(state.ProxyPort, c.port);
  }

  // A "proxy.txt" that cannot be read as a file clears both.
  fs::remove(paths_.ProgramFolder / "proxy.txt");
  fs::create_directories(paths_.ProgramFolder / "proxy.txt");
  MainState state;
  state.ProxyHost = "system";
  state.ProxyPort = 1;
  ReadProxyFile(state, paths_.ProgramFolder);
  EXPECT_EQ(state.ProxyHost, "");
  EXPECT_EQ(state.ProxyPort, 0);
}

TEST_F(StartupTest, SystemProxyStringNeedsAnIntegerPort) {
  struct Case {
    std::string proxy;
    std::string host;
    int port;
  };
  const std::vector<Case> cases = {
      {"proxy.firma.de:8080", "proxy.firma.de", 8080},
      {"10.0.0.1:3128", "10.0.0.1", 3128},
      {"proxy:80:90", "before", 7},  // port text "80:90" is no integer
      {"proxy", "before", 7},        // no port at all
      {"proxy:", "before", 7},
      {"proxy:12345678901", "proxy", 1234567890},  // only 10 characters are read
      {"proxy:9999999999", "before", 7},           // too large for an integer
      {"proxy:0000000080xyz", "proxy", 80},        // the 10 characters are the number
      {"http=a:1;https=b:2", "before", 7},         // per-protocol lists are not a named proxy
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proxy);
    MainState state;
    state.ProxyHost = "before";
    state.ProxyPort = 7;
    ApplySystemProxy(state, base::os::SplitProxyString(c.proxy));
    EXPECT_EQ(state.ProxyHost, c.host);
    EXPECT_EQ(state.ProxyPort, c.port);
  }
}

#ifndef _WIN32
TEST_F(StartupTest, EnvironmentProxyDropsSchemeCredentialsAndPath) {
  ::setenv("http_proxy", "http://user:secret@proxy.example:3128/", 1);
  const auto proxy = base::os::QuerySystemProxy();
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->host, "proxy.example");
  EXPECT_EQ(proxy->portText, "3128");
  ::unsetenv("http_proxy");
  ::setenv("HTTP_PROXY", "proxy2:8080", 1);
  ASSERT_TRUE(base::os::QuerySystemProxy());
  EXPECT_EQ(base::os::QuerySystemProxy()->host, "proxy2");
  ::unsetenv("HTTP_PROXY");
  EXPECT_FALSE(base::os::QuerySystemProxy());
}
#endif

TEST_F(StartupTest, ProxyLogLinesExact) {
  MainState state;
  LogProxy(state, host_);
  EXPECT_TRUE(host_.direct.empty());

  state.ProxyHost = "proxy.local";
  state.ProxyPort = 8080;
  LogProxy(state, host_);
  EXPECT_EQ(host_.direct, (std::vector<std::string>{"<FONT COLOR=\"#009900\">Proxy-Server gefunden!</FONT>",
                                                    "Server: \"proxy.local:8080\"", ""}));
  EXPECT_TRUE(host_.appended.empty());
}

TEST_F(StartupTest, CreationRunsItsStepsInOrder) {
  WriteFile(paths_.ProgramFolder / "Strelio_updated", "old program");
  WriteFile(paths_.CacheFolder / "VA.DBF", "old table");
  WriteFile(paths_.ProgramFolder / "proxy.txt", "file.proxy\r\n81\r\n");
#ifndef _WIN32
  ::setenv("http_proxy", "http://system.proxy:3128", 1);
#endif
  {
    auto store = Store();
    auto key =
        store->OpenKey(base::os::Hive::CurrentUser, "Software\\DRELLIX\\Fennilo", base::os::Access::Write);
    key->WriteText("user", "anna");
    key->WriteInteger("source", 2);
    key->WriteText("toris_data", (dir_ / "toris").string());
  }
  MainState state;
  state.ProjectId = "left from before";
  state.StateListR = {"12"};
  auto store = Store();
  const FormCreateResult result = RunFormCreateSteps(state, paths_, host_, *store);

  EXPECT_FALSE(fs::exists(paths_.ProgramFolder / "Strelio_updated"));
  EXPECT_FALSE(fs::exists(paths_.CacheFolder / "VA.DBF"));
  EXPECT_TRUE(fs::is_directory(paths_.UploadFolder));
  EXPECT_EQ(state.ProjectId, "");
  EXPECT_TRUE(state.StateListR.empty());
  // The file overrides the system's proxy; only the final proxy is logged.
  EXPECT_EQ(state.ProxyHost, "file.proxy");
  EXPECT_EQ(state.ProxyPort, 81);
  ASSERT_EQ(host_.direct.size(), 3u);
  EXPECT_EQ(host_.direct[1], "Server: \"file.proxy:81\"");
  EXPECT_EQ(state.UserName, "anna");
  EXPECT_EQ(state.DataSourceMode, DataSourceMode::Folder);
  EXPECT_EQ(result.torisCandidate, (dir_ / "toris").string());

  // The search takes an existing folder of mode Folder without asking anything.
  fs::create_directories(dir_ / "toris");
  EXPECT_EQ(FinishLocatingTorisDatabase(state, result.torisCandidate, *store, host_),
            (dir_ / "toris").string());
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(StartupTest, TorisCandidateFallsBackToDefaultConfigFile) {
  {
    auto store = Store();  // nothing stored
    MainState state;
    EXPECT_EQ(ReadStartupSettingsGuarded(state, *store), "C:\\FN20\\AppsLocal\\TORISWIN.INI");
  }
  {
    auto store = Store();
    auto key =
        store->OpenKey(base::os::Hive::CurrentUser, "Software\\DRELLIX\\Fennilo", base::os::Access::Write);
    key->WriteInteger("source", 2);
    key->WriteInteger("toris_data", 5);  // wrong type: the read fails
    MainState state;
    EXPECT_EQ(ReadStartupSettingsGuarded(state, *store), "C:\\FN20\\AppsLocal\\TORISWIN.INI");
  }
}

TEST_F(StartupTest, MissingTorisFolderEndsTheProgramUnlessExportMode) {
  fs::create_directories(dir_ / "toris");
  struct Case {
    DataSourceMode mode;
    std::string folder;
    bool mustEnd;
  };
  const std::vector<Case> cases = {
      {DataSourceMode::Automatic, "", false},
      {DataSourceMode::Automatic, (dir_ / "toris").string(), false},
      {DataSourceMode::Folder, (dir_ / "missing").string(), true},
      {DataSourceMode::Automatic, "C:\\FN20\\AppsLocal\\TORISWIN.INI", true},
      {DataSourceMode::Automatic, paths_.ExecutablePath.string(), true},  // a file is no folder
      {DataSourceMode::ExportFolder, (dir_ / "missing").string(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    MainState state;
    state.DataSourceMode = c.mode;
    state.TorisDataFolder = c.folder;
    EXPECT_EQ(TorisFolderMissing(state), c.mustEnd);
  }
  EXPECT_EQ(std::string(kTorisFolderMissingMessage),
            "Der Pfad zur Torisdatenbank wurde nicht gefunden!\r\nProgramm wird beendet");
}

TEST_F(StartupTest, CloseStoresSettingsClearsStateListsAndEndsLast) {
  MainState state;
  state.UserName = "anna";
  state.TorisActive = false;
  state.SortOrder = 1;
  state.LastVnr = "791841011";
  state.StateListR = {"1"};
  state.StateListL = {"2"};
  state.StateListV = {"3"};
  state.StateListS = {"4"};
  auto store = Store();
  int terminated = 0;
  EXPECT_TRUE(RunFormCloseSteps(state, *store, [&] {
    // Everything else is done before the processes end.
    EXPECT_TRUE(state.StateListR.empty() && state.StateListL.empty() && state.StateListV.empty() &&
                state.StateListS.empty());
    ++terminated;
    return true;
  }));
  EXPECT_EQ(terminated, 1);

  auto reread = Store();
  auto key =
      reread->OpenKey(base::os::Hive::CurrentUser, "Software\\DRELLIX\\Fennilo", base::os::Access::Read);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->ReadText("user"), "anna");
  EXPECT_FALSE(key->ReadBool("TorisActive"));
  EXPECT_EQ(key->ReadInteger("Sorting"), 1);
  EXPECT_EQ(key->ReadText("LastVANR"), "791841011");
}

}  // namespace
}  // namespace shell
