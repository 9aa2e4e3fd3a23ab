// Building indexes: rebuilding the fixture indexes from their tables gives the other engine's bytes, and
// built indexes of other shapes (deep trees, numeric and logical keys, empty tags) read back right.

#include <gtest/gtest.h>

#include <random>

#include "cdx_test_util.h"
#include "support/temp_dir.h"
#include "toris/dbf/cdx_index.h"

namespace {

using namespace toris::dbf;
using cdxtest::FixturePath;

std::vector<CdxTagSpec> SpecsOf(const CdxIndex& index) {
  std::vector<CdxTagSpec> specs;
  for (const CdxTagInfo& tag : index.Tags()) {
    specs.push_back({tag.name, tag.keyExpression, tag.forExpression, tag.descending, tag.unique});
  }
  return specs;
}

// Byte ranges where two files differ, for a readable failure.
std::string Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::string out;
  const size_t n = std::max(a.size(), b.size());
  size_t i = 0;
  int ranges = 0;
  while (i < n && ranges < 20) {
    if (i < a.size() && i < b.size() && a[i] == b[i]) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < n && !(j < a.size() && j < b.size() && a[j] == b[j])) ++j;
    out += " [" + std::to_string(i) + "," + std::to_string(j) + ")";
    ++ranges;
    i = j;
  }
  return out;
}

TEST(CdxBuild, RebuildingTheFixturesGivesTheSameBytes) {
  for (const std::string base : {"791841011VAPR", "791841011VAFA"}) {
    SCOPED_TRACE(base);
    const cdxtest::Table table = cdxtest::LoadTable(FixturePath(base + ".DBF"));
    const std::vector<uint8_t> original = cdxtest::ReadFile(FixturePath(base + ".CDX"));
    const CdxIndex index = CdxIndex::FromBytes(original, base + ".CDX", &table.layout);
    const std::vector<RecordBytes> records = table.Spans();
    std::vector<uint8_t> built = BuildCdxBytes(table.layout, records, SpecsOf(index));
    // The other engine signs its files in bytes 20-23 of the directory header; ours leaves them zero.
    ASSERT_GE(built.size(), 24u);
    EXPECT_EQ(std::vector<uint8_t>(built.begin() + 20, built.begin() + 24), std::vector<uint8_t>(4, 0));
    std::copy(original.begin() + 20, original.begin() + 24, built.begin() + 20);
    EXPECT_TRUE(built == original) << "differs at" << Differences(built, original);
  }
}

// A table of every key type, large enough for branch pages above branch pages.
TEST(CdxBuild, DeepTreesAndEveryKeyTypeReadBackInOrder) {
  cdxtest::Table table;
  table.layout.fields = {{"NAME", 'C', 1, 37, 0, 0},
                         {"NUM", 'N', 38, 8, 2, 0},
                         {"DAT", 'D', 46, 8, 0, 0},
                         {"FLAG", 'L', 54, 1, 0, 0}};
  table.layout.recordLength = 55;
  std::mt19937 rng(42);
  for (int i = 0; i < 3000; ++i) {
    std::string r = (i % 97 == 0) ? "*" : " ";
    for (int c = 0; c < 37; ++c) r += static_cast<char>('A' + rng() % 26);
    const int cents = static_cast<int>(rng() % 200001) - 100000;  // -1000.00 .. 1000.00
    std::string num = (cents < 0 ? "-" : "") + std::to_string(std::abs(cents) / 100) + "." +
                      std::to_string(std::abs(cents) % 100 / 10) + std::to_string(std::abs(cents) % 10);
    r += std::string(8 - num.size(), ' ') + num;
    r += (i % 50 == 0) ? std::string(8, ' ')
                       : "20" + std::to_string(10 + rng() % 15) + "0" + std::to_string(1 + rng() % 9) +
                             std::to_string(10 + rng() % 18);
    r += (rng() % 2) ? "T" : "F";
    table.records.emplace_back(r.begin(), r.end());
  }
  const std::vector<CdxTagSpec> specs = {{"NAME", "NAME", "", false, false},
                                         {"NUM", "NUM", "", true, false},
                                         {"DAT", "DAT", "FLAG", false, false},
                                         {"FLAG", "FLAG", "", false, false},
                                         {"INITIAL", "LEFT(NAME,2)", "NUM > 0", false, true}};
  testsupport::TempDir dir;
  const std::vector<RecordBytes> records = table.Spans();
  BuildCdx(dir / "T.CDX", table.layout, records, specs);
  const std::vector<uint8_t> bytes = cdxtest::ReadFile(dir / "T.CDX");
  const CdxCheckReport report = CheckCdx(dir / "T.CDX", table.layout, records);
  EXPECT_TRUE(report.ok) << (report.problems.empty() ? "" : report.problems.front());
  const CdxIndex index = CdxIndex::Open(dir / "T.CDX", &table.layout);
  ASSERT_EQ(index.Tags().size(), specs.size());
  for (const CdxTagInfo& tag : index.Tags()) {
    EXPECT_EQ(index.RecordOrder(tag.name), cdxtest::SortedFromRecords(tag, table, "T.CDX")) << tag.name;
    std::vector<uint32_t> sibling = cdxtest::SiblingWalk(bytes, tag.headerOffset);
    if (tag.descending) std::reverse(sibling.begin(), sibling.end());
    EXPECT_EQ(index.RecordOrder(tag.name), sibling) << tag.name;
  }
  // Numeric order checked against the numbers themselves, not against our key encoding.
  double previous = 1e9;
  for (uint32_t recno : index.RecordOrder("NUM")) {
    const double value = std::stod(table.Get(recno, "NUM"));
    EXPECT_LE(value, previous);
    previous = value;
  }
  EXPECT_EQ(index.FindTag("INITIAL")->keyLength, 2);
  EXPECT_LE(index.RecordOrder("INITIAL").size(), 26u * 26u);
  // 3000 keys of 37 incompressible bytes: leaves, branches, and a root above the branches.
  const uint32_t root = index.FindTag("NAME")->rootOffset;
  const uint32_t child = cdxtest::Be32(bytes.data() + root + 12 + 37 + 4);
  EXPECT_EQ(cdxtest::Le16(bytes.data() + root), 1);
  EXPECT_EQ(cdxtest::Le16(bytes.data() + child), 0);
}

}  // namespace
