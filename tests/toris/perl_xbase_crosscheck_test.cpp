// A second, independent reader: Debian's Perl XBase walks each tag of the fixtures and of indexes this
// engine changed, and must see the record numbers in the order our reader stores them. Perl XBase knows
// neither DESCENDING nor FOR nor UNIQUE and decodes some compressed keys wrongly, so only the stored order
// of record numbers is compared. Skipped where perl or its XBase module is missing.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>

#include "cdx_test_util.h"
#include "support/temp_dir.h"
#include "toris/dbf/cdx_index.h"

namespace {

using namespace toris::dbf;
using cdxtest::FixturePath;

const char* const kWalkScript = R"(use strict; use XBase; use XBase::Index;
my ($cdx, $tag, $type) = @ARGV;
my $idx = XBase::Index->new($cdx, 'tag' => $tag, 'type' => $type) or die XBase->errstr;
$idx->prepare_select;
my @out;
while (my ($key, $rec) = $idx->fetch) { push @out, $rec; }
print join(",", @out), "\n";
)";

std::string Run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  if (pclose(pipe) != 0) return "failed: " + out;
  return out;
}

bool PerlXBaseAvailable() {
  return Run("perl -MXBase -MXBase::Index -e 'print 1' 2>/dev/null") == "1";
}

std::vector<uint32_t> PerlOrder(const std::filesystem::path& script, const std::filesystem::path& cdx,
                                const CdxTagInfo& tag) {
  const std::string type = tag.padByte == 0 ? "N" : "C";
  const std::string out =
      Run("perl '" + script.string() + "' '" + cdx.string() + "' " + tag.name + " " + type + " 2>&1");
  std::vector<uint32_t> order;
  uint32_t value = 0;
  bool any = false;
  for (char c : out) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + static_cast<uint32_t>(c - '0');
      any = true;
    } else if (c == ',' || c == '\n') {
      if (any) order.push_back(value);
      value = 0;
      any = false;
    } else {
      ADD_FAILURE() << "perl: " << out;
      return {};
    }
  }
  return order;
}

void ExpectPerlAgrees(const testsupport::TempDir& dir, const std::vector<uint8_t>& bytes,
                      const std::string& name, const RecordLayout& layout) {
  const std::filesystem::path script = dir / "walk.pl";
  cdxtest::WriteFile(script, std::vector<uint8_t>(kWalkScript, kWalkScript + std::strlen(kWalkScript)));
  const std::filesystem::path cdx = dir / name;
  cdxtest::WriteFile(cdx, bytes);
  const CdxIndex index = CdxIndex::FromBytes(bytes, name, &layout);
  for (const CdxTagInfo& tag : index.Tags()) {
    std::vector<uint32_t> ours;
    for (const CdxEntry& e : index.StoredEntries(tag)) ours.push_back(e.recno);
    EXPECT_EQ(PerlOrder(script, cdx, tag), ours) << name << " " << tag.name;
  }
}

TEST(PerlXBaseCrosscheck, FixturesAndChangedCopiesWalkAlike) {
  if (!PerlXBaseAvailable()) GTEST_SKIP() << "perl with XBase (libdbd-xbase-perl) is not installed";
  testsupport::TempDir dir;
  for (const std::string base : {"791841011VAPR", "791841011VAFA"}) {
    cdxtest::Table table = cdxtest::LoadTable(FixturePath(base + ".DBF"));
    std::vector<uint8_t> cdx = cdxtest::ReadFile(FixturePath(base + ".CDX"));
    ExpectPerlAgrees(dir, cdx, base + ".CDX", table.layout);
    // Many start names changed: leaves and branches split.
    std::mt19937 rng(99);
    const std::string field = base == "791841011VAPR" ? "PSTARTNAM" : "STARTNAM";
    for (int i = 0; i < 200; ++i) {
      const uint32_t recno = static_cast<uint32_t>(rng() % table.records.size()) + 1;
      const std::vector<uint8_t> before = table.records[recno - 1];
      std::string name;
      for (int c = 0; c < 30; ++c) name += static_cast<char>('A' + rng() % 26);
      table.Set(recno, field, name);
      ApplyCdxUpdateInMemory(cdx, base + ".CDX", table.layout, recno, before, table.records[recno - 1]);
    }
    ExpectPerlAgrees(dir, cdx, base + "2.CDX", table.layout);
  }
}

}  // namespace
