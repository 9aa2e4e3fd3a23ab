// strelio-export with --sta-folder and --show-folder leaves the same partner files as the program's
// packaging at the end of an export, competition by competition of the demo show.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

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

// A file's bytes; nullopt when it is not there.
std::optional<std::string> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The time of writing ("hh:mm:ss" in the STA and PFX headers) and the PFX's date line of today differ
// between two runs; nothing else may.
std::optional<std::string> WithoutClock(std::optional<std::string> text) {
  if (!text) return text;
  static const std::regex time("\"\\d\\d:\\d\\d:\\d\\d\"");
  static const std::regex dateLine("(^|\n)\"\\d\\d\\.\\d\\d\\.\\d{4}\"\r\n");
  return std::regex_replace(std::regex_replace(*text, time, "\"<Uhrzeit>\""), dateLine, "$1\"<Datum>\"\r\n");
}

void ClearFolder(const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
}

TEST(StrelioExportShowFiles, ToolWritesTheProgramsPartnerFiles) {
  testsupport::TempDir temp;
  testsupport::RecordingHost host;
  demo_show::Options options;
  options.outDir = temp / "toris";
  const demo_show::Show show = demo_show::BuildShow(options);
  const demo_show::GeneratedShow generated = demo_show::Generate(options);

  toris::CacheConfig cache;
  cache.cacheFolder = temp / "cache";
  cache.forceCopy = true;
  cache.vnr = options.vnr;
  cache.mode = toris::DataSourceMode::Folder;
  cache.torisDataFolder = generated.dataFolder.string();
  fs::create_directories(cache.cacheFolder);
  ASSERT_TRUE(toris::RefreshCache(cache, host));

  MainState state;
  state.ProjectId = "p13";
  state.KestrinStaFolder = (temp / "program-sta").string();
  state.KestrinShowFolder = (temp / "program-show").string();
  toris::CompetitionGrid grid;
  PackagingContext packaging;
  packaging.state = &state;
  packaging.grid = &grid;
  packaging.host = &host;
  packaging.programFolder = temp / "program";
  fs::create_directories(packaging.programFolder);
  packaging.jobPlace = {temp / "cache", temp / "upload", "sim/ajax"};
  packaging.jobHooks.startWorker = [] {};
  results::ExportContext context;
  context.cacheFolder = cache.cacheFolder;
  context.currentVnr = options.vnr;
  context.programVersion = "1.0.0.0";
  context.host = &host;
  WireExportPackaging(context, packaging);

  const std::string tool = std::string(BRANTEL_BIN_DIR) + "/strelio-export --toris '" +
                           generated.dataFolder.string() + "' --vnr " + options.vnr + " --out '" +
                           (temp / "tool.xml").string() + "' --sta-folder '" + (temp / "tool-sta").string() +
                           "' --show-folder '" + (temp / "tool-show").string() + "'";
  int compared = 0;
  for (const demo_show::Competition& competition : show.competitions) {
    const std::string key =
        competition.number + (competition.section.empty() ? "" : "/" + competition.section);
    SCOPED_TRACE(key);
    for (const char* folder : {"program-sta", "program-show", "tool-sta", "tool-show"})
      ClearFolder(temp / folder);
    const results::ExportRun run =
        results::ExportCompetition(context, competition.number, competition.section, false, false);
    const int exitCode = std::system((tool + " --competition " + key + " 2>/dev/null").c_str());
    if (run.noStarters) {
      // Neither writes anything for a competition without starters.
      EXPECT_NE(exitCode, 0);
      EXPECT_TRUE(fs::is_empty(temp / "tool-sta"));
      EXPECT_TRUE(fs::is_empty(temp / "tool-show"));
      continue;
    }
    ASSERT_EQ(exitCode, 0);
    const std::string code = showsystem::FileCode(run.document->clabb);
    for (const std::string& name : {"sta/" + code + ".sta", "sta/" + code + ".pfx",
                                    std::string("show/Anzeige.002"), std::string("show/0info.dat")}) {
      const std::optional<std::string> program = ReadFile(temp / ("program-" + name));
      ASSERT_TRUE(program) << name;
      EXPECT_EQ(WithoutClock(ReadFile(temp / ("tool-" + name))), WithoutClock(program)) << name;
    }
    // No other file in either folder.
    for (const char* folder : {"tool-sta", "tool-show"}) {
      EXPECT_EQ(std::distance(fs::directory_iterator(temp / folder), fs::directory_iterator()), 2) << folder;
    }
    ++compared;
  }
  EXPECT_GE(compared, 5);

  // A partner folder that is not there is the caller's mistake: said, not passed over.
  EXPECT_NE(
      std::system(
          (tool + " --competition 3 --sta-folder '" + (temp / "missing").string() + "' 2>/dev/null").c_str()),
      0);
}

}  // namespace
}  // namespace shell
