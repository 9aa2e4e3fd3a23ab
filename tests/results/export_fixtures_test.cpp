// The results documents of the demo show, one competition per discipline, compared byte for byte
// with reviewed files. The export time (identifier, created) is the only part that varies; it is
// checked for its form and then replaced by "*".
//
// After a deliberate change of the export, review the new file and replace the old one: with
// BRANTEL_UPDATE_FIXTURES=1 the test writes its results into tests/results/fixtures.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "demo_show/demo_show.h"
#include "support/temp_dir.h"

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(BRANTEL_SOURCE_DIR) / "tests/results/fixtures";

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the one element's text after checking its form; false when the element is missing or
// malformed.
bool Normalise(std::string& xml, const std::string& element, const std::string& form) {
  const std::regex pattern("<" + element + ">" + form + "</" + element + ">");
  if (!std::regex_search(xml, pattern)) return false;
  xml = std::regex_replace(xml, pattern, "<" + element + ">*</" + element + ">",
                           std::regex_constants::format_first_only);
  return true;
}

std::string FirstDifference(const std::string& got, const std::string& want) {
  std::istringstream a(got), b(want);
  std::string lineA, lineB;
  for (int line = 1;; ++line) {
    const bool moreA = static_cast<bool>(std::getline(a, lineA));
    const bool moreB = static_cast<bool>(std::getline(b, lineB));
    if (!moreA && !moreB) return "equal lines, different bytes";
    if (!moreA || !moreB || lineA != lineB)
      return "line " + std::to_string(line) + ":\n  got:  " + (moreA ? lineA : "<end>") +
             "\n  want: " + (moreB ? lineB : "<end>");
  }
}

class ExportFixtures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    temp_ = std::make_unique<testsupport::TempDir>();
    demo_show::Options options;
    options.outDir = temp_->Path() / "show";
    dataFolder_ = demo_show::Generate(options).dataFolder;
    vnr_ = options.vnr;
  }
  static void TearDownTestSuite() { temp_.reset(); }

  static std::unique_ptr<testsupport::TempDir> temp_;
  static std::filesystem::path dataFolder_;
  static std::string vnr_;
};

std::unique_ptr<testsupport::TempDir> ExportFixtures::temp_;
std::filesystem::path ExportFixtures::dataFolder_;
std::string ExportFixtures::vnr_;

TEST_F(ExportFixtures, DemoCompetitionsAsReviewed) {
  const struct {
    const char* competition;
    const char* file;
  } cases[] = {
      {"6", "jumping_two_rounds_jump_off.xml"},  // every retirement reason, a tie, the jump-off status
      {"2/1", "dressage_three_judges.xml"},      // judges' sheets, ranks per judge, sub-sections
      {"12/1", "eventing_finished.xml"},         // dressage, cross-country with obstacles, jumping, total
      {"12/2", "eventing_before_jumping.xml"},   // no prize money and no placings before the jumping
      {"15", "driving_marathon.xml"},            // phases A-E, obstacles 1-8, "H", carriages
      {"16", "driving_combined.xml"},            // judges' columns as phases, "G" written "F"
      {"11", "team_jumping.xml"},                // team numbers, names and results
  };
  const bool update = std::getenv("BRANTEL_UPDATE_FIXTURES") != nullptr;
  for (const auto& c : cases) {
    const std::filesystem::path out = temp_->Path() / c.file;
    const std::string command = std::string("'") + BRANTEL_BIN_DIR + "/strelio-export' --toris '" +
                                dataFolder_.string() + "' --vnr " + vnr_ + " --competition " + c.competition +
                                " --out '" + out.string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << c.competition;
    std::string xml = ReadFile(out);
    EXPECT_TRUE(Normalise(xml, "identifier", "[0-9]{10}")) << c.competition;
    EXPECT_TRUE(Normalise(xml, "created", "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}"))
        << c.competition;
    if (update) {
      std::ofstream(kFixtures / c.file, std::ios::binary) << xml;
      continue;
    }
    const std::string want = ReadFile(kFixtures / c.file);
    ASSERT_FALSE(want.empty()) << "missing " << (kFixtures / c.file);
    EXPECT_TRUE(xml == want) << c.competition << " differs from " << c.file << ", "
                             << FirstDifference(xml, want);
  }
}

}  // namespace
