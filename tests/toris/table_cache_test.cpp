#include "toris/table_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "base/un_CopyFile.h"
#include "base/xc_core.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A stamp on an even second, a day in the past.
fs::file_time_type EvenStamp() {
  auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(24);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(stamp.time_since_epoch());
  return fs::file_time_type(std::chrono::duration_cast<fs::file_time_type::duration>(
      std::chrono::seconds(seconds.count() - (seconds.count() % 2 + 2) % 2)));
}

// Counts copies and waits; copies for real unless told to fail.
struct Recorder {
  Names copied;
  std::vector<std::chrono::milliseconds> sleeps;
  std::function<bool(const fs::path&)> fails;  // true: the source cannot be opened this time
  std::function<void(const fs::path&)> throws;

  toris::CopyHooks Hooks() {
    toris::CopyHooks hooks;
    hooks.copy = [this](const fs::path& source, const fs::path& destination) {
      if (throws) throws(source);
      if (fails && fails(source)) return false;
      copied.push_back(destination.filename().string());
      return base::CopyTableFile(source, destination);
    };
    hooks.sleep = [this](std::chrono::milliseconds pause) { sleeps.push_back(pause); };
    return hooks;
  }
};

TEST(TableCacheTest, FoldersAndTableLists) {
  EXPECT_EQ(toris::CacheFolder("/tmp/"), fs::path("/tmp/velkaro"));
  EXPECT_EQ(toris::UploadFolder("/tmp/velkaro"), fs::path("/tmp/velkaro/upload"));

  const auto pairs = [](const std::vector<toris::CacheTable>& tables) {
    Names result;
    for (const auto& t : tables) result.push_back(t.source + ">" + t.destination + (t.guarded ? "!" : ""));
    return result;
  };
  EXPECT_EQ(pairs(toris::FileRefreshTables("")), (Names{"VA.DBF>VA.DBF", "VAA.DBF>VAA.DBF", "PR.DBF>PR.DBF",
                                                        "PR1.DBF>PR1.DBF", "NOTIFY.DBF>NOTIFY.DBF!"}));
  EXPECT_EQ(pairs(toris::FileRefreshTables("7")),
            (Names{"VA.DBF>VA.DBF", "VAA.DBF>VAA.DBF", "PR.DBF>PR.DBF", "PR1.DBF>PR1.DBF",
                   "NOTIFY.DBF>NOTIFY.DBF!", "7RT.DBF>7RT.DBF", "7PF.DBF>7PF.DBF", "7VAPR.DBF>7VAPR.DBF",
                   "7VI.DBF>7VI.DBF", "7FO.DBF>7FO.DBF", "7MS.DBF>7MS.DBF", "7VAFA.DBF>7VAFA.DBF",
                   "7VAMS.DBF>7VAMS.DBF", "7VIFA.DBF>7VIFA.DBF", "7FOFA.DBF>7FOFA.DBF"}));
  EXPECT_EQ(pairs(toris::ImportRefreshTables("7")),
            (Names{"VA1.DBF>VA.DBF", "VA1.DBF>VAA.DBF", "PR.DBF>PR.DBF", "PR1.DBF>PR1.DBF",
                   "NOTIFY.DBF>NOTIFY.DBF!", "7RT.DBF>7RT.DBF", "7PF.DBF>7PF.DBF", "7VAPR1.DBF>7VAPR.DBF",
                   "7VI1.DBF>7VI.DBF", "7FO1.DBF>7FO.DBF", "7MS1.DBF>7MS.DBF", "7VAFA1.DBF>7VAFA.DBF",
                   "7VAMS1.DBF>7VAMS.DBF", "7VIFA1.DBF>7VIFA.DBF", "7FOFA1.DBF>7FOFA.DBF"}));
}

TEST(TableCacheTest, CopiesOnlyWhatChangedByTwoSecondStampAndSize) {
  testsupport::TempDir dir;
  const fs::path source = dir / "src" / "PR.DBF";
  const fs::path destination = dir / "cache" / "PR.DBF";
  // One stamp for the whole test: taken again later, the clock may have passed a two-second step.
  const fs::file_time_type even = EvenStamp();
  WriteFile(source, "abcd");
  fs::create_directories(destination.parent_path());
  fs::last_write_time(source, even);
  Recorder recorder;

  EXPECT_EQ(toris::CopyIfChanged(dir / "src" / "GONE.DBF", destination, false, recorder.Hooks()), "GONE.DBF");
  EXPECT_EQ(toris::CopyIfChanged(source, destination, false, recorder.Hooks()), "");
  EXPECT_EQ(ReadFile(destination), "abcd");
  // The copy carries the source's stamp, so an unchanged table is not copied again.
  EXPECT_EQ(base::FileDate(destination), base::FileDate(source));
  EXPECT_EQ(toris::CopyIfChanged(source, destination, false, recorder.Hooks()), "");
  EXPECT_EQ(recorder.copied.size(), 1u);

  // Changed within the same two-second stamp, same size: not seen.
  WriteFile(source, "wxyz");
  fs::last_write_time(source, even + std::chrono::seconds(1));
  toris::CopyIfChanged(source, destination, false, recorder.Hooks());
  EXPECT_EQ(ReadFile(destination), "abcd");
  // "/copy" copies whatever the stamp says.
  toris::CopyIfChanged(source, destination, true, recorder.Hooks());
  EXPECT_EQ(ReadFile(destination), "wxyz");
  // Another size, or a stamp two seconds on.
  WriteFile(source, "wxyz1");
  fs::last_write_time(source, even);
  toris::CopyIfChanged(source, destination, false, recorder.Hooks());
  EXPECT_EQ(ReadFile(destination), "wxyz1");
  WriteFile(source, "abcd1");
  fs::last_write_time(source, even + std::chrono::seconds(2));
  toris::CopyIfChanged(source, destination, false, recorder.Hooks());
  EXPECT_EQ(ReadFile(destination), "abcd1");
  EXPECT_EQ(recorder.copied.size(), 4u);
  EXPECT_TRUE(recorder.sleeps.empty());
}

TEST(TableCacheTest, LockedSourceIsTried21TimesThenReported) {
  testsupport::TempDir dir;
  WriteFile(dir / "PF.DBF", "x");
  Recorder recorder;
  int tries = 0;
  recorder.fails = [&](const fs::path&) { return ++tries <= 21; };
  EXPECT_EQ(toris::CopyIfChanged(dir / "PF.DBF", dir / "cache.DBF", false, recorder.Hooks()), "PF.DBF");
  EXPECT_EQ(tries, 21);
  EXPECT_EQ(recorder.sleeps, std::vector<std::chrono::milliseconds>(21, std::chrono::milliseconds(500)));

  // Released after three tries: copied, three waits.
  tries = 18;
  recorder.sleeps.clear();
  EXPECT_EQ(toris::CopyIfChanged(dir / "PF.DBF", dir / "cache.DBF", false, recorder.Hooks()), "");
  EXPECT_EQ(recorder.sleeps.size(), 3u);
  EXPECT_EQ(ReadFile(dir / "cache.DBF"), "x");
}

class RefreshCacheTest : public ::testing::Test {
 protected:
  RefreshCacheTest() {
    config_.cacheFolder = dir_ / "velkaro";
    config_.torisDataFolder = (dir_ / "toris").string();
  }
  void Plant(const fs::path& folder, const Names& names) {
    for (const auto& name : names) WriteFile(folder / name, "table " + name);
  }
  Names Cached() const {
    Names names;
    for (const auto& entry : fs::directory_iterator(config_.cacheFolder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testsupport::TempDir dir_;
  toris::CacheConfig config_;
  testsupport::RecordingHost host_;
  Recorder recorder_;
};

TEST_F(RefreshCacheTest, WithoutCurrentEventOnlyTheSharedTablesAndMissingOnesAreListed) {
  Plant(dir_ / "toris", {"VA.DBF", "vaa.dbf", "PR1.DBF", "NOTIFY.DBF", "12RT.DBF"});
  EXPECT_FALSE(toris::RefreshCache(config_, host_, recorder_.Hooks()));
  EXPECT_EQ(host_.Log(), (Names{"<I><FONT COLOR=\"#999999\">Aktualisiere Datei-Cache </FONT></I>",
                                "<FONT COLOR=\"#FF0000\">PR.DBF not found </FONT>"}));
  // A table named in lower case is found all the same.
  EXPECT_EQ(Cached(), (Names{"NOTIFY.DBF", "PR1.DBF", "VA.DBF", "VAA.DBF"}));
  EXPECT_EQ(ReadFile(config_.cacheFolder / "VAA.DBF"), "table vaa.dbf");
  EXPECT_TRUE(host_.Messages().empty());
}

TEST_F(RefreshCacheTest, EventTablesFollowAndAMissingNotifyIsNotReported) {
  config_.vnr = "12";
  const Names all = {"VA.DBF",     "VAA.DBF",    "PR.DBF",     "PR1.DBF",   "12RT.DBF",
                     "12PF.DBF",   "12VAPR.DBF", "12VI.DBF",   "12FO.DBF",  "12MS.DBF",
                     "12VAFA.DBF", "12VAMS.DBF", "12VIFA.DBF", "12FOFA.DBF"};
  Plant(dir_ / "toris", all);
  EXPECT_TRUE(toris::RefreshCache(config_, host_, recorder_.Hooks()));
  EXPECT_EQ(host_.Log().size(), 1u);
  EXPECT_EQ(recorder_.copied.size(), all.size());

  // Nothing changed: nothing copied; "/copy": everything again.
  EXPECT_TRUE(toris::RefreshCache(config_, host_, recorder_.Hooks()));
  EXPECT_EQ(recorder_.copied.size(), all.size());
  config_.forceCopy = true;
  EXPECT_TRUE(toris::RefreshCache(config_, host_, recorder_.Hooks()));
  EXPECT_EQ(recorder_.copied.size(), 2 * all.size());
}

TEST_F(RefreshCacheTest, FoldersWithAClosingSeparatorJoinAsWithout) {
  Plant(dir_ / "toris", {"VA.DBF", "VAA.DBF", "PR.DBF", "PR1.DBF"});
  config_.torisDataFolder = (dir_ / "toris").string() + "\\";
  config_.cacheFolder = (dir_ / "velkaro").string() + "/";
  EXPECT_TRUE(toris::RefreshCache(config_, host_, recorder_.Hooks()));
  EXPECT_EQ(Cached(), (Names{"PR.DBF", "PR1.DBF", "VA.DBF", "VAA.DBF"}));
  EXPECT_EQ(recorder_.copied.size(), 4u);
  // A table that grew is copied again; the others stay.
  WriteFile(dir_ / "toris" / "PR.DBF", "a longer table PR.DBF");
  EXPECT_TRUE(toris::RefreshCache(config_, host_, recorder_.Hooks()));
  EXPECT_EQ(recorder_.copied, (Names{"VA.DBF", "VAA.DBF", "PR.DBF", "PR1.DBF", "PR.DBF"}));
  EXPECT_EQ(ReadFile(dir_ / "velkaro" / "PR.DBF"), "a longer table PR.DBF");
}

TEST_F(RefreshCacheTest, NotifyErrorIsReportedAsNotCached) {
  Plant(dir_ / "toris", {"VA.DBF", "VAA.DBF", "PR.DBF", "PR1.DBF", "NOTIFY.DBF"});
  recorder_.throws = [](const fs::path& source) {
    if (source.filename() == "NOTIFY.DBF") throw std::runtime_error("Error: Can't create file!");
  };
  EXPECT_FALSE(toris::RefreshCache(config_, host_, recorder_.Hooks()));
  EXPECT_EQ(host_.LastLogLine(), "<FONT COLOR=\"#FF0000\">NOTIFY.DBF not cached! not found </FONT>");
  EXPECT_TRUE(host_.Messages().empty());
  EXPECT_EQ(recorder_.copied.size(), 4u);
}

TEST_F(RefreshCacheTest, OtherErrorsEndTheRefreshWithTwoBoxesOnlyInTheFileRefresh) {
  Plant(dir_ / "toris", {"VA.DBF", "VAA.DBF", "PR.DBF", "PR1.DBF"});
  recorder_.throws = [](const fs::path& source) {
    if (source.filename() == "VAA.DBF") throw std::runtime_error("Error: Can't create file!");
  };
  EXPECT_FALSE(toris::RefreshCache(config_, host_, recorder_.Hooks()));
  EXPECT_EQ(host_.Messages(), (Names{"Exception class name = std::runtime_error",
                                     "Exception message = Error: Can't create file!"}));
  EXPECT_EQ(recorder_.copied, Names{"VA.DBF"});
  EXPECT_EQ(host_.Log().size(), 1u);

  host_.ClearRecords();
  config_.mode = toris::DataSourceMode::ExportFolder;
  config_.exportFolderPath = (dir_ / "export").string();
  Plant(dir_ / "export" / "import1", {"VA1.DBF"});
  recorder_.throws = [](const fs::path& source) {
    if (source.filename() == "VA1.DBF") throw std::runtime_error("Error: Can't create file!");
  };
  EXPECT_FALSE(toris::RefreshCache(config_, host_, recorder_.Hooks()));
  EXPECT_TRUE(host_.Messages().empty());
  EXPECT_EQ(host_.Log(), (Names{"<I><FONT COLOR=\"#999999\">Aktualisiere Import-Cache </FONT></I>"}));
}

TEST_F(RefreshCacheTest, ImportRefreshReadsTheFolderNamedByExpfoldTor) {
  config_.mode = toris::DataSourceMode::ExportFolder;
  config_.exportFolderPath = (dir_ / "export").string();
  config_.vnr = "12";
  const fs::path import = dir_ / "elsewhere" / "imp";
  std::string doubled = import.string();
  for (std::size_t at = 0; (at = doubled.find('/', at)) != std::string::npos; at += 2)
    doubled.replace(at, 1, "\\\\");
  WriteFile(dir_ / "export" / "expfold.tor", "  " + doubled + "\r\n");
  EXPECT_EQ(toris::ImportFolder(config_.exportFolderPath), import);

  Plant(import,
        {"VA1.DBF", "PR.DBF", "PR1.DBF", "NOTIFY.DBF", "12RT.DBF", "12PF.DBF", "12VAPR1.DBF", "12VI1.DBF",
         "12FO1.DBF", "12MS1.DBF", "12VAFA1.DBF", "12VAMS1.DBF", "12VIFA1.DBF", "12FOFA1.DBF"});
  EXPECT_TRUE(toris::RefreshCache(config_, host_, recorder_.Hooks()));
  EXPECT_EQ(Cached(), (Names{"12FO.DBF", "12FOFA.DBF", "12MS.DBF", "12PF.DBF", "12RT.DBF", "12VAFA.DBF",
                             "12VAMS.DBF", "12VAPR.DBF", "12VI.DBF", "12VIFA.DBF", "NOTIFY.DBF", "PR.DBF",
                             "PR1.DBF", "VA.DBF", "VAA.DBF"}));
  EXPECT_EQ(ReadFile(config_.cacheFolder / "VAA.DBF"), "table VA1.DBF");
  EXPECT_EQ(ReadFile(config_.cacheFolder / "12VAPR.DBF"), "table 12VAPR1.DBF");

  // Without expfold.tor the export folder's "import1".
  fs::remove(dir_ / "export" / "expfold.tor");
  EXPECT_EQ(toris::ImportFolder(config_.exportFolderPath), dir_ / "export" / "import1");
}

}  // namespace
