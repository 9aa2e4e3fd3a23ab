// strelio-export when the event itself is wrong: unknown number, or a number that is no plain name.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "demo_show/demo_show.h"
#include "support/temp_dir.h"

namespace {

struct ToolResult {
  int exitCode = 0;
  std::string errors;
};

ToolResult RunTool(const testsupport::TempDir& temp, const std::string& arguments) {
  const std::filesystem::path errors = temp / "stderr.txt";
  const std::string command =
      std::string(BRANTEL_BIN_DIR) + "/strelio-export " + arguments + " 2>'" + errors.string() + "'";
  ToolResult result;
  result.exitCode = std::system(command.c_str());
  std::ifstream in(errors, std::ios::binary);
  result.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return result;
}

TEST(StrelioExportEvent, UnknownOrUnsafeEventNumberFailsWithMessageAndWritesNothing) {
  testsupport::TempDir temp;
  demo_show::Options options;
  options.outDir = temp / "show";
  const demo_show::GeneratedShow show = demo_show::Generate(options);
  const std::string out = (temp / "out.xml").string();
  const std::string common = "--toris '" + show.dataFolder.string() + "' --competition 3 --out '" + out + "'";

  struct Case {
    std::string vnr;
    std::string message;  // UTF-8, as the terminal gets it
  } cases[] = {
      {"999", "Veranstaltung 999 nicht gefunden: der Toris-Ordner " + show.dataFolder.string() +
                  " enth\xC3\xA4lt keine Tabellen dieser Veranstaltung."},
      {"../" + options.vnr, "Ung\xC3\xBCltige Veranstaltungsnummer: ../" + options.vnr},
  };
  for (const Case& c : cases) {
    const ToolResult result = RunTool(temp, "--vnr '" + c.vnr + "' " + common);
    EXPECT_NE(result.exitCode, 0) << c.vnr;
    EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.vnr;
  }
  // The same call with the right event works.
  EXPECT_EQ(RunTool(temp, "--vnr " + options.vnr + " " + common).exitCode, 0);
  EXPECT_TRUE(std::filesystem::exists(out));
}

}  // namespace
