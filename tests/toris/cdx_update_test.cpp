// Keeping the index intact while records change, the way online entries write start places and
// carriages: after every batch each tag must equal a fresh rebuild from the records, in structure and in
// walk order.

#include <gtest/gtest.h>

#include <random>

#include "cdx_test_util.h"
#include "toris/dbf/cdx_index.h"

namespace {

using namespace toris::dbf;
using cdxtest::FixturePath;

// Depth of a tag's tree (1 = root leaf), read from the raw pages.
int TreeDepth(const std::vector<uint8_t>& file, uint32_t headerOffset) {
  const uint16_t keyLength = cdxtest::Le16(file.data() + headerOffset + 12);
  uint32_t page = cdxtest::Le32(file.data() + headerOffset);
  int depth = 1;
  while ((cdxtest::Le16(file.data() + page) & 2) == 0) {
    page = cdxtest::Be32(file.data() + page + 12 + keyLength + 4);
    ++depth;
  }
  return depth;
}

struct Live {
  std::string name;
  cdxtest::Table table;
  std::vector<uint8_t> cdx;

  explicit Live(const std::string& base)
      : name(base + ".CDX"),
        table(cdxtest::LoadTable(FixturePath(base + ".DBF"))),
        cdx(cdxtest::ReadFile(FixturePath(base + ".CDX"))) {}

  // Changes one record the way a post does: the index first sees the record as it is, then as it will be.
  template <typename Edit>
  std::vector<uint32_t> Write(uint32_t recno, Edit edit) {
    const std::vector<uint8_t> before = table.records[recno - 1];
    edit(table);
    return ApplyCdxUpdateInMemory(cdx, name, table.layout, recno, before, table.records[recno - 1]);
  }

  void ExpectIntact() {
    const std::vector<RecordBytes> records = table.Spans();
    const CdxCheckReport report = CheckCdxBytes(cdx, name, table.layout, records);
    EXPECT_TRUE(report.ok) << (report.problems.empty() ? "" : report.problems.front());
    const CdxIndex index = CdxIndex::FromBytes(cdx, name, &table.layout);
    for (const CdxTagInfo& tag : index.Tags()) {
      std::vector<uint32_t> sibling = cdxtest::SiblingWalk(cdx, tag.headerOffset);
      if (tag.descending) std::reverse(sibling.begin(), sibling.end());
      const std::vector<uint32_t> walk = index.RecordOrder(tag.name);
      EXPECT_EQ(walk, sibling) << tag.name;
      EXPECT_EQ(walk, cdxtest::SortedFromRecords(tag, table, name)) << tag.name;
    }
  }
};

std::string RandomName(std::mt19937& rng, size_t minLength, size_t maxLength) {
  static const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ\x8E\x99\x9A";
  std::uniform_int_distribution<size_t> length(minLength, maxLength);
  std::uniform_int_distribution<size_t> pick(0, letters.size() - 1);
  std::string s;
  const size_t n = length(rng);
  for (size_t i = 0; i < n; ++i) s += letters[pick(rng)];
  return s;
}

TEST(CdxUpdate, AssigningAndWithdrawingHorsesKeepsEveryTagIntact) {
  Live vapr("791841011VAPR");
  std::mt19937 rng(20240517);
  std::uniform_int_distribution<uint32_t> record(1, static_cast<uint32_t>(vapr.table.records.size()));
  std::uniform_int_distribution<int> digit(0, 9);
  const CdxIndex fresh = CdxIndex::FromBytes(vapr.cdx, vapr.name, &vapr.table.layout);
  const uint32_t startfolge = fresh.FindTag("STARTFOLGE")->headerOffset;
  ASSERT_EQ(TreeDepth(vapr.cdx, startfolge), 2);
  for (int batch = 0; batch < 12; ++batch) {
    for (int i = 0; i < 30; ++i) {
      const uint32_t recno = record(rng);
      if ((batch + i) % 5 == 0) {
        vapr.Write(recno, [&](cdxtest::Table& t) {  // withdrawal
          t.Set(recno, "KOPFNR", "XXXX");
          t.Set(recno, "PFNAM", "***");
          t.Set(recno, "PSTARTNAM", "");
          t.Set(recno, "SBEREIT", "-");
          t.Set(recno, "RESERVE1", "  ");
        });
      } else {
        const std::string horse = RandomName(rng, 24, 30);
        std::string head;
        for (int d = 0; d < 4; ++d) head += static_cast<char>('0' + digit(rng));
        vapr.Write(recno, [&](cdxtest::Table& t) {  // entry
          t.Set(recno, "KOPFNR", head);
          t.Set(recno, "PFNAM", horse);
          t.Set(recno, "PFSCHL", "DE" + head);
          t.Set(recno, "PSTARTNAM", "A" + horse);
          t.Set(recno, "SBEREIT", "\x11");
          t.Set(recno, "RESERVE1", "  5");
        });
      }
    }
    vapr.ExpectIntact();
    if (HasFailure()) return;
  }
  // Long, hardly compressible start names split leaves and then the branch level above them.
  EXPECT_GE(TreeDepth(vapr.cdx, startfolge), 3);
}

TEST(CdxUpdate, CarriageSlotsAndReadinessKeepTheDrivingIndexIntact) {
  Live vafa("791841011VAFA");
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    const uint32_t recno = static_cast<uint32_t>(round % vafa.table.records.size()) + 1;
    const bool withdraw = round % 4 == 3;
    vafa.Write(recno, [&](cdxtest::Table& t) {
      for (int slot = 1; slot <= (withdraw ? 5 : 6); ++slot) {
        const std::string n = std::to_string(slot);
        t.Set(recno, "KOPFNR" + n, withdraw ? "" : "05" + std::to_string(10 + slot));
        t.Set(recno, "PFNAM" + n, withdraw ? "" : RandomName(rng, 3, 30));
        t.Set(recno, "PFSCHL" + n, "");
        t.Set(recno, "PFWECH" + n, "");
        t.Set(recno, "GALPHA" + n, withdraw ? "" : std::string(1, static_cast<char>('A' + slot - 1)));
      }
      t.Set(recno, "STARTNAM", withdraw ? "" : "K" + RandomName(rng, 5, 30));
      t.Set(recno, "GRKLAPON", "");
      t.Set(recno, "GRCMPON", "");
      t.Set(recno, "SBEREIT", withdraw ? "-" : "\x11");
    });
    vafa.ExpectIntact();
    if (HasFailure()) return;
  }
}

TEST(CdxUpdate, UnchangedKeysWriteNothingAndChangesTouchFewPages) {
  Live vapr("791841011VAPR");
  const std::vector<uint8_t> original = vapr.cdx;
  // RESERVE1 is in no key: the index stays byte for byte as it was.
  EXPECT_TRUE(vapr.Write(3, [](cdxtest::Table& t) { t.Set(3, "RESERVE1", "  7"); }).empty());
  EXPECT_EQ(vapr.cdx, original);
  // A withdrawal changes KOPFNR (KOPFNR, BEREIT), PFNAM, PSTARTNAM (STARTFOLGE) and SBEREIT (BEREIT's FOR).
  const std::vector<uint32_t> pages = vapr.Write(3, [](cdxtest::Table& t) {
    t.Set(3, "KOPFNR", "XXXX");
    t.Set(3, "PFNAM", "***");
    t.Set(3, "PSTARTNAM", "");
    t.Set(3, "SBEREIT", "-");
  });
  EXPECT_FALSE(pages.empty());
  EXPECT_LE(pages.size(), 12u);
  EXPECT_EQ(pages.front(), 0u);  // the change counter moved
  EXPECT_EQ(cdxtest::Be32(vapr.cdx.data() + 8), cdxtest::Be32(original.data() + 8) + 1);
  vapr.ExpectIntact();
}

TEST(CdxUpdate, DeletedRecordsAndForClauseEnterAndLeaveTheTag) {
  Live vapr("791841011VAPR");
  const CdxIndex before = CdxIndex::FromBytes(vapr.cdx, vapr.name, &vapr.table.layout);
  const size_t bereit = before.StoredEntries(*before.FindTag("BEREIT")).size();
  // Record 11 is deleted and has SBEREIT blank: it leaves BEREIT with "-" and stays in all other tags.
  ASSERT_EQ(vapr.table.records[10][0], '*');
  vapr.Write(11, [](cdxtest::Table& t) { t.Set(11, "SBEREIT", "-"); });
  const CdxIndex after = CdxIndex::FromBytes(vapr.cdx, vapr.name, &vapr.table.layout);
  EXPECT_EQ(after.StoredEntries(*after.FindTag("BEREIT")).size(), bereit - 1);
  vapr.Write(11, [](cdxtest::Table& t) { t.Set(11, "SBEREIT", " "); });
  const CdxIndex again = CdxIndex::FromBytes(vapr.cdx, vapr.name, &vapr.table.layout);
  EXPECT_EQ(again.StoredEntries(*again.FindTag("BEREIT")).size(), bereit);
  vapr.ExpectIntact();
}

TEST(CdxUpdate, UniqueTagKeepsTheFirstHolderOfAKey) {
  Live vafa("791841011VAFA");
  // Record 12 (placeholder) takes the driver of record 1: the key is held already, record 12 stays out.
  const std::string driver = vafa.table.Get(1, "RPNR");
  vafa.Write(12, [&](cdxtest::Table& t) { t.Set(12, "RPNR", driver); });
  const CdxIndex index = CdxIndex::FromBytes(vafa.cdx, vafa.name, &vafa.table.layout);
  const std::vector<uint32_t> order = index.RecordOrder("FAHRER");
  EXPECT_EQ(std::count(order.begin(), order.end(), 12u), 0);
  EXPECT_EQ(std::count(order.begin(), order.end(), 1u), 1);
  vafa.ExpectIntact();
}

TEST(CdxUpdate, RecordNumbersBeyondTheMaskWidenTheEntries) {
  RecordLayout layout;
  layout.fields = {{"NAME", 'C', 1, 37, 0, 0}, {"NUM", 'N', 38, 5, 0, 0}};
  layout.recordLength = 43;
  auto record = [](const std::string& name, int num) {
    std::string r = " " + name;
    r.resize(38, ' ');
    std::string n = std::to_string(num);
    r += std::string(5 - n.size(), ' ') + n;
    return std::vector<uint8_t>(r.begin(), r.end());
  };
  // Only records with NUM > 0 are in the tags, so a long table of zeros stays cheap to check.
  std::vector<std::vector<uint8_t>> store(70000, record("", 0));
  for (int i = 0; i < 60; ++i) store[i] = record("NAME" + std::to_string(i * 7919 % 1000), i + 1);
  std::vector<RecordBytes> records(store.begin(), store.end());
  const std::vector<CdxTagSpec> specs = {{"NAME", "NAME", "NUM > 0", false, false},
                                         {"NUM", "NUM", "NUM > 0", true, false}};
  std::vector<uint8_t> cdx = BuildCdxBytes(layout, std::span(records).first(60), specs);
  for (uint32_t recno : {4000u, 4096u, 65536u, 69999u}) {
    const std::vector<uint8_t> before = store[recno - 1];
    store[recno - 1] = record("NAME" + std::to_string(recno), static_cast<int>(recno % 1000) + 1);
    records[recno - 1] = store[recno - 1];
    ApplyCdxUpdateInMemory(cdx, "T.CDX", layout, recno, before, store[recno - 1]);
  }
  const CdxCheckReport report = CheckCdxBytes(cdx, "T.CDX", layout, records);
  EXPECT_TRUE(report.ok) << (report.problems.empty() ? "" : report.problems.front());
  const CdxIndex index = CdxIndex::FromBytes(cdx, "T.CDX", &layout);
  EXPECT_EQ(index.StoredEntries(*index.FindTag("NAME")).size(), 64u);
}

TEST(CdxUpdate, ATagCanLoseItsLastEntryAndGrowAgain) {
  Live vafa("791841011VAFA");
  for (uint32_t recno = 1; recno <= 12; ++recno) {
    vafa.Write(recno, [&](cdxtest::Table& t) { t.Set(recno, "SBEREIT", "-"); });
  }
  CdxIndex index = CdxIndex::FromBytes(vafa.cdx, vafa.name, &vafa.table.layout);
  EXPECT_TRUE(index.StoredEntries(*index.FindTag("BEREIT")).empty());
  vafa.ExpectIntact();
  for (uint32_t recno = 12; recno >= 1; --recno) {
    vafa.Write(recno, [&](cdxtest::Table& t) { t.Set(recno, "SBEREIT", "\x11"); });
  }
  index = CdxIndex::FromBytes(vafa.cdx, vafa.name, &vafa.table.layout);
  EXPECT_EQ(index.StoredEntries(*index.FindTag("BEREIT")).size(), 12u);
  vafa.ExpectIntact();
}

TEST(CdxUpdate, AnEmptiedLeafLeavesTheTreeAndAFullOneSplits) {
  // STARTNUM's second leaf holds one key; the first is full (0 free bytes). Moving that key to the front
  // empties the second leaf and splits the first.
  Live vapr("791841011VAPR");
  CdxIndex index = CdxIndex::FromBytes(vapr.cdx, vapr.name, &vapr.table.layout);
  const CdxTagInfo& tag = *index.FindTag("STARTNUM");
  const uint32_t last = index.StoredEntries(tag).back().recno;
  const uint32_t first = index.StoredEntries(tag).front().recno;
  ASSERT_EQ(cdxtest::SiblingWalk(vapr.cdx, tag.headerOffset).size(), 122u);
  vapr.Write(last, [&](cdxtest::Table& t) {
    t.Set(last, "PRNUM", t.Get(first, "PRNUM"));
    t.Set(last, "ABTEILUNG", t.Get(first, "ABTEILUNG"));
    t.Set(last, "STARTNUM", "   0");
  });
  vapr.ExpectIntact();
  index = CdxIndex::FromBytes(vapr.cdx, vapr.name, &vapr.table.layout);
  const std::vector<uint32_t> order = index.RecordOrder("STARTNUM");
  EXPECT_LT(std::find(order.begin(), order.end(), last) - order.begin(), 10);
  // The emptied page (0x3400) is no longer referenced by the root.
  const uint32_t root = index.FindTag("STARTNUM")->rootOffset;
  const int children = cdxtest::Le16(vapr.cdx.data() + root + 2);
  for (int i = 0; i < children; ++i) {
    EXPECT_NE(cdxtest::Be32(vapr.cdx.data() + root + 12 + i * 18 + 14), 0x3400u);
  }
}

struct Refusal {
  const char* what;
  std::function<void(std::vector<uint8_t>&, uint32_t tagHeader, uint32_t leaf)> damage;
};

TEST(CdxUpdate, RefusesBeforeWritingAByte) {
  const Live pristine("791841011VAPR");
  const CdxIndex index = CdxIndex::FromBytes(pristine.cdx, pristine.name, &pristine.table.layout);
  const uint32_t kopfnr = index.FindTag("KOPFNR")->headerOffset;
  const uint32_t kopfnrLeaf = index.FindTag("KOPFNR")->rootOffset;
  const std::vector<Refusal> cases = {
      {"collation other than MACHINE", [](auto& f, uint32_t h, uint32_t) { f[h + 496] = 'G'; }},
      {"unknown option bit", [](auto& f, uint32_t h, uint32_t) { f[h + 14] |= 0x04; }},
      {"unevaluable key expression",
       [](auto& f, uint32_t h, uint32_t) { std::copy_n("KOPFNQ", 6, f.begin() + h + 512); }},
      {"free bytes that do not add up", [](auto& f, uint32_t, uint32_t leaf) { f[leaf + 12] ^= 1; }},
      {"file length off the page grid", [](auto& f, uint32_t, uint32_t) { f.push_back(0); }},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    Live vapr("791841011VAPR");
    c.damage(vapr.cdx, kopfnr, kopfnrLeaf);
    const std::vector<uint8_t> damaged = vapr.cdx;
    EXPECT_THROW(vapr.Write(5, [](cdxtest::Table& t) { t.Set(5, "KOPFNR", "0999"); }), DbfError);
    EXPECT_EQ(vapr.cdx, damaged);
  }
  // A record whose present key the index does not hold (changed behind the index's back).
  Live vapr("791841011VAPR");
  vapr.table.Set(7, "KOPFNR", "0777");
  const std::vector<uint8_t> before = vapr.table.records[6];
  vapr.table.Set(7, "KOPFNR", "0778");
  EXPECT_THROW(
      ApplyCdxUpdateInMemory(vapr.cdx, vapr.name, vapr.table.layout, 7, before, vapr.table.records[6]),
      DbfError);
  EXPECT_EQ(vapr.cdx, pristine.cdx);
}

}  // namespace
