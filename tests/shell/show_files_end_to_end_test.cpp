// Every export of the demo show writes the partner system's files beside its upload job; a partner
// folder that cannot be written never stops the upload.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo_show/demo_show.h"
#include "results/export_competition.h"
#include "shell/export_packaging.h"
#include "showsystem/show_files.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"
#include "toris/table_cache.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ShowFilesEndToEnd : ::testing::Test {
  testsupport::TempDir temp;
  testsupport::RecordingHost host;
  demo_show::Options options;
  demo_show::Show show;
  MainState state;
  toris::CompetitionGrid grid;
  PackagingContext packaging;
  results::ExportContext context;
  int workerStarts = 0;

  ShowFilesEndToEnd() {
    options.outDir = temp / "toris";
    show = demo_show::BuildShow(options);
    const demo_show::GeneratedShow generated = demo_show::Generate(options);
    toris::CacheConfig cache;
    cache.cacheFolder = temp / "cache";
    cache.forceCopy = true;
    cache.vnr = options.vnr;
    cache.mode = toris::DataSourceMode::Folder;
    cache.torisDataFolder = generated.dataFolder.string();
    fs::create_directories(cache.cacheFolder);
    EXPECT_TRUE(toris::RefreshCache(cache, host));

    for (const char* folder : {"program", "sta", "show"}) fs::create_directories(temp / folder);
    state.ProjectId = "p17";
    state.KestrinStaFolder = (temp / "sta").string();
    state.KestrinShowFolder = (temp / "show").string();
    packaging.state = &state;
    packaging.grid = &grid;
    packaging.host = &host;
    packaging.programFolder = temp / "program";
    packaging.jobPlace = {temp / "cache", temp / "upload", "sim/ajax"};
    packaging.jobHooks.startWorker = [this] { ++workerStarts; };
    packaging.jobHooks.switchWatcherOn = [] {};
    context.cacheFolder = temp / "cache";
    context.currentVnr = options.vnr;
    context.programVersion = "1.0.0.1";
    context.host = &host;
    WireExportPackaging(context, packaging);
  }

  results::ExportRun Export(const demo_show::Competition& competition) {
    host.ClearRecords();
    return results::ExportCompetition(context, competition.number, competition.section, false, false);
  }

  bool Logged(const std::string& start) const {
    for (const std::string& line : host.Log()) {
      if (line.rfind(start, 0) == 0) return true;
    }
    return false;
  }
};

TEST_F(ShowFilesEndToEnd, EveryExportWritesTheThreeKindsOfFiles) {
  int exported = 0;
  for (const demo_show::Competition& competition : show.competitions) {
    SCOPED_TRACE(competition.number + "/" + competition.section);
    // The partner system has taken the previous display file.
    fs::remove(temp / "show" / "Anzeige.002");
    const results::ExportRun run = Export(competition);
    if (run.noStarters || !run.competitionRowFound || !run.headerRowFound) continue;
    ++exported;
    const std::string& clabb = run.document->clabb;
    const std::string code = showsystem::FileCode(clabb);

    EXPECT_TRUE(fs::exists(temp / "upload" / (clabb + ".job")));
    const std::string sta = ReadFile(temp / "sta" / (code + ".sta"));
    const std::string pfx = ReadFile(temp / "sta" / (code + ".pfx"));
    const std::string display = ReadFile(temp / "show" / "Anzeige.002");
    EXPECT_EQ(sta.rfind("\"" + showsystem::DisplayCode(clabb) + "\",", 0), 0u);
    for (const char* mark : {"{anz}", "{money", "{rules}", "{judges}"}) {
      EXPECT_EQ(sta.find(mark), std::string::npos) << mark;
      EXPECT_EQ(pfx.find(mark), std::string::npos) << mark;
    }
    // The show's names are plain text: a control byte means a name was read from freed memory.
    const auto controlByte = [](char c) {
      return static_cast<unsigned char>(c) < 0x20 && c != '\r' && c != '\n';
    };
    EXPECT_EQ(std::count_if(sta.begin(), sta.end(), controlByte), 0);
    EXPECT_EQ(std::count_if(display.begin(), display.end(), controlByte), 0);
    EXPECT_EQ(pfx.rfind("\"" + options.vnr + "\",\"Veranstaltungsname\"", 0), 0u);
    EXPECT_EQ(display.rfind("\"1\",12\r\n", 0), 0u);
    EXPECT_EQ(ReadFile(temp / "show" / "0info.dat").rfind("\"" + clabb + "\"\r\n", 0), 0u);
    EXPECT_TRUE(Logged("STA-Export: ")) << code;
    EXPECT_TRUE(Logged("PFX-Export: ")) << code;
    EXPECT_TRUE(host.Messages().empty());
  }
  EXPECT_GE(exported, 5);
  EXPECT_FALSE(fs::exists(temp / "sta" / "_temp_.stX"));
  EXPECT_FALSE(fs::exists(temp / "sta" / "_temp_.ptX"));
}

TEST_F(ShowFilesEndToEnd, UnwritablePartnerFoldersStillUpload) {
  // Names taken by folders: neither the STA nor the display files can be written.
  fs::create_directories(temp / "sta" / "_temp_.stX");
  fs::create_directories(temp / "show" / "0info.dat");
  int exported = 0;
  for (const demo_show::Competition& competition : show.competitions) {
    const results::ExportRun run = Export(competition);
    if (run.noStarters || !run.competitionRowFound || !run.headerRowFound) continue;
    ++exported;
    EXPECT_TRUE(fs::exists(temp / "upload" / (run.document->clabb + ".job"))) << run.document->clabb;
    EXPECT_FALSE(Logged("STA-Export: "));
    EXPECT_FALSE(Logged("PFX-Export: "));
  }
  EXPECT_GE(exported, 5);
  EXPECT_EQ(workerStarts, exported);
  EXPECT_FALSE(fs::exists(temp / "show" / "Anzeige.002"));
  for (const auto& entry : fs::directory_iterator(temp / "sta")) {
    EXPECT_TRUE(entry.is_directory()) << entry.path();
  }
}

}  // namespace
}  // namespace shell
