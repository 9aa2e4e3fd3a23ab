// The file system failing under a pass of the live cycle (cache refresh, then the program's export with
// its packaging and upload job): the cache folder vanishing or blocked, a Toris table locked while it is
// copied, a table caught half appended or grown, a channel folder vanishing, the disk full while the
// cache or a job is written (a small tmpfs where this process may mount one). For each: what the
// operator sees, no Toris byte changed, no half job left behind, and the next pass recovering by itself.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/mount.h>
#endif

#include <fstream>
#include <iterator>
#include <map>

#include "base/un_CopyFile.h"
#include "demo_show/demo_show.h"
#include "shell/program_export.h"
#include "shell/toris_glue.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"
#include "toris/table_cache.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

constexpr char kVnr[] = "312405017";
const std::string kEntries = std::string(kVnr) + "VAPR.DBF";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class FaultFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    demo_show::Options options;
    options.outDir = temp_ / "show";
    options.vnr = kVnr;
    show_ = demo_show::Generate(options);
    UsePaths(temp_ / "tmp");
    state_.ProjectId = "DEMO1";
    state_.CurrentVnr = kVnr;
    state_.DataSourceMode = DataSourceMode::Folder;
    state_.TorisDataFolder = show_.dataFolder.string();
    exporting_.state = &state_;
    exporting_.grid = &grid_;
    exporting_.host = &host_;
    exporting_.adminBase = "127.0.0.1:8085/ajax";
    exporting_.programVersion = "1.0.0.4";
    torisContext_.host = &host_;
    torisContext_.copyHooks.sleep = [](std::chrono::milliseconds) {};
    for (const auto& entry : fs::directory_iterator(show_.dataFolder))
      torisBefore_[entry.path().filename().string()] = ReadAll(entry.path());
  }

  void TearDown() override {
    // Toris's files are only read: every byte as the show wrote it (a test that changed one on purpose
    // has put it back).
    for (const auto& [name, bytes] : torisBefore_)
      EXPECT_EQ(ReadAll(show_.dataFolder / name), bytes) << name << " changed";
  }

  void UsePaths(const fs::path& tempFolder) {
    paths_ = ProgramPathsFor(temp_ / "program" / "Strelio", tempFolder);
    fs::create_directories(paths_.ProgramFolder);
    exporting_.paths = paths_;
    torisContext_.cacheFolder = paths_.CacheFolder;
  }

  // One pass for competition 7: refresh, then export. Returns the export's error, empty when it ran.
  std::string Pass(bool* refreshed = nullptr) {
    const bool ok = RefreshCache(state_, torisContext_);
    if (refreshed) *refreshed = ok;
    try {
      ExportCompetition(exporting_, "7", "", false, false);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }

  // The files of the upload folder by extension, the guard file left out.
  std::map<std::string, int> Queue() const {
    std::map<std::string, int> kinds;
    std::error_code error;
    for (fs::directory_iterator it(paths_.UploadFolder, error), end; !error && it != end; it.increment(error))
      if (it->path().filename() != "dont_delete.dat") ++kinds[it->path().extension().string()];
    return kinds;
  }

  // Clears the queue as the worker would after sending.
  void SendAll() {
    std::error_code error;
    for (fs::directory_iterator it(paths_.UploadFolder, error), end; !error && it != end; it.increment(error))
      fs::remove(it->path());
  }

  bool LogHas(const std::string& text) const {
    for (const std::string& line : host_.Log())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  // Toris's clock moves on: the table counts as changed to the cache.
  void Touch(const fs::path& file) {
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(10));
  }

  testsupport::TempDir temp_;
  testsupport::RecordingHost host_;
  demo_show::GeneratedShow show_;
  ProgramPaths paths_;
  TorisContext torisContext_;
  MainState state_;
  toris::CompetitionGrid grid_;
  ProgramExportContext exporting_;
  std::map<std::string, std::string> torisBefore_;
};

const std::map<std::string, int> kOneJob = {{".job", 1}, {".zip", 1}};

TEST_F(FaultFilesTest, CacheFolderVanishingIsBuiltAgain) {
  ASSERT_EQ(Pass(), "");
  EXPECT_EQ(Queue(), kOneJob);
  SendAll();
  fs::remove_all(paths_.CacheFolder);
  bool refreshed = false;
  EXPECT_EQ(Pass(&refreshed), "");
  EXPECT_TRUE(refreshed);
  EXPECT_EQ(Queue(), kOneJob);
  EXPECT_TRUE(host_.Messages().empty());
}

TEST_F(FaultFilesTest, CacheFolderBlockedIsShownAndTheNextPassRecovers) {
  ASSERT_EQ(Pass(), "");
  SendAll();
  // Something else took the cache folder's name: nothing can be created there.
  fs::remove_all(paths_.CacheFolder);
  WriteAll(paths_.CacheFolder, "not a folder");
  host_.ClearRecords();
  bool refreshed = true;
  const std::string error = Pass(&refreshed);
  EXPECT_FALSE(refreshed);
  EXPECT_NE(error, "") << "an export without its tables must fail";
  const std::vector<std::string> messages = host_.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].rfind("Exception class name = ", 0), 0u) << messages[0];
  EXPECT_EQ(messages[1].rfind("Exception message = ", 0), 0u) << messages[1];
  EXPECT_TRUE(Queue().empty());

  fs::remove(paths_.CacheFolder);
  host_.ClearRecords();
  EXPECT_EQ(Pass(&refreshed), "");
  EXPECT_TRUE(refreshed);
  EXPECT_EQ(Queue(), kOneJob);
  EXPECT_TRUE(host_.Messages().empty());
}

TEST_F(FaultFilesTest, TableLockedWhileCopiedIsReportedAndTheOldCopyExported) {
  ASSERT_EQ(Pass(), "");
  SendAll();
  Touch(show_.dataFolder / kEntries);
  int tries = 0;
  torisContext_.copyHooks.copy = [&](const fs::path& source, const fs::path& destination) {
    if (source.filename() == kEntries) {
      ++tries;
      return false;  // as CopyTableFile when Toris holds the file and it cannot be opened
    }
    return base::CopyTableFile(source, destination);
  };
  host_.ClearRecords();
  bool refreshed = true;
  EXPECT_EQ(Pass(&refreshed), "");
  EXPECT_FALSE(refreshed);
  EXPECT_EQ(tries, toris::kCopyTries);
  EXPECT_TRUE(LogHas("<FONT COLOR=\"#FF0000\">" + kEntries + " not found </FONT>"));
  EXPECT_EQ(Queue(), kOneJob) << "the last copy is still exported";
  EXPECT_TRUE(host_.Messages().empty());

  SendAll();
  torisContext_.copyHooks.copy = nullptr;
  EXPECT_EQ(Pass(&refreshed), "");
  EXPECT_TRUE(refreshed);
  EXPECT_EQ(ReadAll(paths_.CacheFolder / kEntries), ReadAll(show_.dataFolder / kEntries));
}

TEST_F(FaultFilesTest, TableCaughtHalfAppendedFailsThatPassOnlyAndGrownIsRead) {
  const fs::path live = show_.dataFolder / kEntries;
  const std::string whole = ReadAll(live);
  ASSERT_EQ(Pass(), "");
  SendAll();
  // Toris appending: the header already counts the new record, half of it is on the disk.
  {
    std::string appending = whole;
    const std::size_t recordLength =
        static_cast<unsigned char>(whole[10]) | static_cast<unsigned char>(whole[11]) << 8;
    std::uint32_t count = 0;
    for (int i = 3; i >= 0; --i)
      count = count << 8 | static_cast<unsigned char>(whole[4 + static_cast<std::size_t>(i)]);
    ++count;
    for (int i = 0; i < 4; ++i)
      appending[4 + static_cast<std::size_t>(i)] = static_cast<char>(count >> (8 * i));
    if (appending.back() == '\x1A') appending.pop_back();
    appending += std::string(recordLength / 2, ' ');
    WriteAll(live, appending);
  }
  Touch(live);
  const std::string error = Pass();
  EXPECT_NE(error.find(kEntries), std::string::npos) << error;
  EXPECT_TRUE(Queue().empty()) << "nothing half read is sent";

  // Grown beyond what the header counts (the append before its header update): read as counted.
  WriteAll(live, whole + std::string(300, ' '));
  Touch(live);
  EXPECT_EQ(Pass(), "");
  EXPECT_EQ(Queue(), kOneJob);
  WriteAll(live, whole);
}

TEST_F(FaultFilesTest, ChannelFolderVanishingIsLoggedAndTheUploadGoesOn) {
  const fs::path channel = temp_ / "channel";
  fs::create_directories(channel);
  state_.ChannelCompetitions = {"7"};
  state_.ChannelFolders = {channel.string()};
  ASSERT_EQ(Pass(), "");
  EXPECT_TRUE(fs::exists(channel / "velkaro.xml"));
  SendAll();

  fs::remove_all(channel);
  host_.ClearRecords();
  EXPECT_EQ(Pass(), "");
  EXPECT_TRUE(LogHas("Fehler beim L\xF6schen von velkaro.tmp"));
  EXPECT_EQ(Queue(), kOneJob);
  SendAll();

  fs::create_directories(channel);
  host_.ClearRecords();
  EXPECT_EQ(Pass(), "");
  EXPECT_TRUE(LogHas("XML #1: " + channel.string()));
  EXPECT_TRUE(fs::exists(channel / "velkaro.xml"));
  EXPECT_FALSE(fs::exists(channel / "velkaro.tmp"));
}

#ifndef _WIN32
// The cache and upload folders on a tmpfs of their own, filled up on demand.
class FaultDiskFullTest : public FaultFilesTest {
 protected:
  void SetUp() override {
    FaultFilesTest::SetUp();
    disk_ = temp_ / "disk";
    fs::create_directories(disk_);
    if (::mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=4m") != 0)
      GTEST_SKIP() << "no tmpfs can be mounted here (needs CAP_SYS_ADMIN)";
    mounted_ = true;
    UsePaths(disk_ / "tmp");
  }
  void TearDown() override {
    if (mounted_) ::umount2(disk_.c_str(), MNT_DETACH);
    FaultFilesTest::TearDown();
  }

  // Fills the disk until a write fails; the filler is removed by Free.
  void Fill() {
    std::ofstream out(disk_ / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
    }
  }
  void Free() { fs::remove(disk_ / "filler"); }

  fs::path disk_;
  bool mounted_ = false;
};

TEST_F(FaultDiskFullTest, CacheWrittenOnAFullDiskIsShownAndRecoveredWhenThereIsRoom) {
  ASSERT_EQ(Pass(), "");
  SendAll();
  Touch(show_.dataFolder / kEntries);
  fs::remove(paths_.CacheFolder / kEntries);
  Fill();
  host_.ClearRecords();
  bool refreshed = true;
  const std::string error = Pass(&refreshed);
  EXPECT_FALSE(refreshed);
  const std::vector<std::string> messages = host_.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Exception class name = std::runtime_error");
  EXPECT_EQ(messages[1], "Exception message = Error: Can't write file!");
  EXPECT_NE(error, "") << "the half-copied table is not exported";
  EXPECT_TRUE(Queue().empty());

  Free();
  host_.ClearRecords();
  EXPECT_EQ(Pass(&refreshed), "");
  EXPECT_TRUE(refreshed);
  EXPECT_EQ(ReadAll(paths_.CacheFolder / kEntries), ReadAll(show_.dataFolder / kEntries));
  EXPECT_EQ(Queue(), kOneJob);
  EXPECT_TRUE(host_.Messages().empty());
}

TEST_F(FaultDiskFullTest, JobWrittenOnAFullDiskLeavesNoHalfJob) {
  ASSERT_EQ(Pass(), "");
  SendAll();
  Fill();
  host_.ClearRecords();
  EXPECT_EQ(Pass(), "");
  // The archive is made in the program folder, on another drive than the queue: its copy fails.
  EXPECT_TRUE(LogHas("<FONT COLOR=\"#ff0000\">Fehler: Das Archiv " +
                     (paths_.ProgramFolder / "~MARBECK_UPDATE_0.zip").string() +
                     " kann nicht in den Upload-Ordner verschoben werden</FONT>"))
      << host_.LastLogLine();
  EXPECT_FALSE(LogHas("Upload Daten erstellt"));
  EXPECT_TRUE(Queue().empty()) << "no .pre, .job or archive half written";
  EXPECT_FALSE(fs::exists(paths_.ProgramFolder / "~MARBECK_UPDATE_0.zip"));

  Free();
  host_.ClearRecords();
  EXPECT_EQ(Pass(), "");
  EXPECT_EQ(Queue(), kOneJob);
  EXPECT_TRUE(LogHas("Upload Daten erstellt"));
}
#endif

}  // namespace
}  // namespace shell
