// Reading the fixture indexes made by an independent xBase engine: tag list and header facts, and the
// key order of every tag checked three ways (our reader, a plain sibling walk, a sort of keys computed
// from the records).

#include <gtest/gtest.h>

#include "cdx_test_util.h"
#include "toris/dbf/cdx_index.h"

namespace {

using namespace toris::dbf;
using cdxtest::FixturePath;

struct TagFact {
  int order;
  const char* name;
  const char* key;
  const char* forClause;
  bool unique;
  bool descending;
  uint16_t keyLength;
  size_t keys;
  uint8_t options;
};

struct FileFacts {
  const char* base;
  std::vector<TagFact> tags;
};

const std::vector<FileFacts>& Facts() {
  static const std::vector<FileFacts> facts = {
      {"791841011VAPR",
       {{1, "STARTFOLGE", "PRNUM+ABTEILUNG+PSTARTNAM", "", false, false, 37, 122, 0x60},
        {2, "KOPFNR", "KOPFNR", "", false, false, 4, 122, 0x60},
        {3, "RPNR", "RPNR+PRNUM", "", false, false, 10, 122, 0x60},
        {4, "PFNAM", "UPPER(PFNAM)", "", false, false, 30, 122, 0x60},
        {5, "STARTNUM", "PRNUM+ABTEILUNG+STR(STARTNUM,4)", "", false, false, 10, 122, 0x60},
        {6, "BEREIT", "PRNUM+ABTEILUNG+KOPFNR", "SBEREIT <> \"-\"", false, false, 10, 103, 0x68},
        {7, "PLATZAB", "PRNUM+ABTEILUNG+STR(PLATZ,3)", "", false, true, 9, 122, 0x60}}},
      {"791841011VAFA",
       {{1, "STARTFOLGE", "PRNUM+ABTEILUNG+STARTNAM", "", false, false, 37, 12, 0x60},
        {2, "GESPANN", "GESPANN", "", false, false, 4, 12, 0x60},
        {3, "RPNR", "RPNR+PRNUM", "", false, false, 10, 12, 0x60},
        {4, "PFNAM1", "UPPER(PFNAM1)", "", false, false, 30, 12, 0x60},
        {5, "STARTNUM", "STARTNUM", "", false, false, 8, 12, 0x60},
        {6, "BEREIT", "PRNUM+ABTEILUNG+GESPANN", "SBEREIT <> \"-\"", false, false, 10, 11, 0x68},
        {7, "PLATZAB", "PRNUM+ABTEILUNG+STR(PLATZ,3)", "", false, true, 9, 12, 0x60},
        {8, "FAHRER", "RPNR", "", true, false, 6, 9, 0x61}}},
  };
  return facts;
}

TEST(CdxRead, FixtureTagsMatchTheirDescription) {
  for (const FileFacts& file : Facts()) {
    SCOPED_TRACE(file.base);
    const cdxtest::Table table = cdxtest::LoadTable(FixturePath(std::string(file.base) + ".DBF"));
    const CdxIndex index = CdxIndex::Open(FixturePath(std::string(file.base) + ".CDX"), &table.layout);
    ASSERT_EQ(index.Tags().size(), file.tags.size());
    for (size_t i = 0; i < file.tags.size(); ++i) {
      const TagFact& fact = file.tags[i];
      const CdxTagInfo& tag = index.Tags()[i];
      SCOPED_TRACE(fact.name);
      EXPECT_EQ(tag.order, fact.order);
      EXPECT_EQ(tag.name, fact.name);
      EXPECT_EQ(tag.keyExpression, fact.key);
      EXPECT_EQ(tag.forExpression, fact.forClause);
      EXPECT_EQ(tag.hasFor, fact.forClause[0] != '\0');
      EXPECT_EQ(tag.unique, fact.unique);
      EXPECT_EQ(tag.descending, fact.descending);
      EXPECT_EQ(tag.keyLength, fact.keyLength);
      EXPECT_EQ(tag.options, fact.options);
      EXPECT_EQ(index.StoredEntries(tag).size(), fact.keys);
      EXPECT_EQ(index.FindTag(std::string(fact.name) + "  "), &tag);
    }
    // The first tag by creation order, not the alphabetically first, is the default order.
    EXPECT_EQ(index.Tags().front().name, "STARTFOLGE");
  }
}

TEST(CdxRead, EveryTagWalksInTheOrderTheOtherEngineStored) {
  for (const FileFacts& file : Facts()) {
    const std::string cdxName = std::string(file.base) + ".CDX";
    const cdxtest::Table table = cdxtest::LoadTable(FixturePath(std::string(file.base) + ".DBF"));
    const std::vector<uint8_t> bytes = cdxtest::ReadFile(FixturePath(cdxName));
    const CdxIndex index = CdxIndex::FromBytes(bytes, cdxName, &table.layout);
    for (const CdxTagInfo& tag : index.Tags()) {
      SCOPED_TRACE(std::string(file.base) + " " + tag.name);
      std::vector<uint32_t> sibling = cdxtest::SiblingWalk(bytes, tag.headerOffset);
      if (tag.descending) std::reverse(sibling.begin(), sibling.end());
      const std::vector<uint32_t> ours = index.RecordOrder(tag.name);
      EXPECT_EQ(ours, sibling);
      EXPECT_EQ(ours, cdxtest::SortedFromRecords(tag, table, cdxName));
      // The stored keys are exactly the keys computed from the records.
      CdxKeyMaker maker(tag, table.layout, cdxName);
      for (const CdxEntry& e : index.Walk(tag)) {
        EXPECT_EQ(e.key, maker.Key(table.records[e.recno - 1], e.recno)) << "record " << e.recno;
      }
    }
  }
}

TEST(CdxRead, UniqueTagKeepsTheLowestRecordOfEachKey) {
  const cdxtest::Table table = cdxtest::LoadTable(FixturePath("791841011VAFA.DBF"));
  const CdxIndex index = CdxIndex::Open(FixturePath("791841011VAFA.CDX"), &table.layout);
  const std::vector<CdxEntry> entries = index.Walk(*index.FindTag("FAHRER"));
  ASSERT_EQ(entries.size(), 9u);
  for (const CdxEntry& e : entries) {
    for (uint32_t r = 1; r < e.recno; ++r) {
      EXPECT_NE(table.Get(r, "RPNR"), e.key) << "record " << r << " has the key of record " << e.recno;
    }
  }
}

TEST(CdxRead, PrefixReachingIntoPreviousTrailingBlanksIsDecoded) {
  // STARTFOLGE holds "1" + 36 blanks before "1     AMONDSCHEIN...": the second shares 6 bytes.
  const cdxtest::Table table = cdxtest::LoadTable(FixturePath("791841011VAPR.DBF"));
  const CdxIndex index = CdxIndex::Open(FixturePath("791841011VAPR.CDX"), &table.layout);
  const std::vector<CdxEntry> entries = index.Walk(*index.FindTag("STARTFOLGE"));
  bool seen = false;
  for (size_t i = 1; i < entries.size(); ++i) {
    if (entries[i - 1].key == "1" + std::string(36, ' ') && entries[i].key.rfind("1     A", 0) == 0)
      seen = true;
  }
  EXPECT_TRUE(seen);
}

TEST(CdxRead, NumericKeysArePaddedWithZeroBytes) {
  const cdxtest::Table table = cdxtest::LoadTable(FixturePath("791841011VAFA.DBF"));
  const CdxIndex index = CdxIndex::Open(FixturePath("791841011VAFA.CDX"), &table.layout);
  const CdxTagInfo* tag = index.FindTag("STARTNUM");
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->padByte, 0);
  for (const CdxEntry& e : index.Walk(*tag)) EXPECT_EQ(e.key.size(), 8u);
  // Without a layout the reader cannot know the type and keeps blanks; the order is the same.
  const CdxIndex plain = CdxIndex::Open(FixturePath("791841011VAFA.CDX"));
  EXPECT_EQ(plain.RecordOrder("STARTNUM"), index.RecordOrder("STARTNUM"));
}

}  // namespace
