#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "demo_show/demo_show.h"
#include "support/temp_dir.h"

namespace {

int RunShell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }

TEST(StrelioExportTool, DemoShowCompetitionsGiveWellFormedXml) {
  testsupport::TempDir temp;
  demo_show::Options options;
  options.outDir = temp.Path() / "show";
  const demo_show::GeneratedShow show = demo_show::Generate(options);
  const std::string tool = std::string(BRANTEL_BIN_DIR) + "/strelio-export --toris '" +
                           show.dataFolder.string() + "' --vnr " + options.vnr;
  for (const char* key : {"2/1", "2/2", "3", "6", "11", "12/1", "12/2", "14/1", "14/2"}) {
    for (const char* flags : {"", " --header-only", " --final"}) {
      const std::string out = (temp.Path() / "out.xml").string();
      EXPECT_EQ(RunShell(tool + " --competition " + key + flags + " --out '" + out + "'"), 0) << key << flags;
      EXPECT_EQ(RunShell("xmllint --noout '" + out + "'"), 0) << key << flags;
    }
  }
  const std::string out = (temp.Path() / "missing.xml").string();
  EXPECT_NE(RunShell(tool + " --competition 999 --out '" + out + "'"), 0);
  EXPECT_NE(RunShell(std::string(BRANTEL_BIN_DIR) + "/strelio-export --toris '" + (temp.Path() / "none").string() +
                "' --vnr 1 --competition 2 --out '" + out + "'"),
            0);
}

}  // namespace
