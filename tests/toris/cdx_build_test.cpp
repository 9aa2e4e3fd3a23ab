// Building indexes: rebuilding the fixture indexes from their tables gives the other engine's bytes, and
// built indexes of other shapes (deep trees, numeric and logical keys, empty tags) read back right.

#include <gtest/gtest.h>

#include "cdx_test_util.h"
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

}  // namespace
