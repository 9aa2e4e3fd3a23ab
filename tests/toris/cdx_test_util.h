#pragma once
// Helpers of the CDX tests: fixture files, a minimal reader of DBF headers and records (independent of the
// table code), and a walk of a tag's leaves along their sibling pointers that shares nothing with the
// index reader.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "toris/dbf/cdx_index.h"
#include "toris/dbf/dbf_types.h"

namespace cdxtest {

inline std::filesystem::path FixturePath(const std::string& name) {
  return std::filesystem::path(BRANTEL_FIXTURES_DIR) / "cdx" / name;
}

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// A DBF read the plain way: header, field descriptors, fixed-size records.
struct Table {
  toris::dbf::RecordLayout layout;
  std::vector<std::vector<uint8_t>> records;
  uint32_t headerLength = 0;
  std::vector<uint8_t> bytes;

  std::vector<toris::dbf::RecordBytes> Spans() const {
    std::vector<toris::dbf::RecordBytes> spans;
    for (const auto& r : records) spans.emplace_back(r);
    return spans;
  }
  // Sets a character field (blank-padded or cut).
  void Set(size_t recno, const std::string& field, const std::string& value) {
    const toris::dbf::FieldDef* f = layout.Find(field);
    ASSERT_NE(f, nullptr) << field;
    std::string v = value;
    v.resize(f->length, ' ');
    std::copy(v.begin(), v.end(), records[recno - 1].begin() + f->offset);
  }
  std::string Get(size_t recno, const std::string& field) const {
    const toris::dbf::FieldDef* f = layout.Find(field);
    return std::string(records[recno - 1].begin() + f->offset,
                       records[recno - 1].begin() + f->offset + f->length);
  }
};

inline Table LoadTable(const std::filesystem::path& path) {
  Table t;
  t.bytes = ReadFile(path);
  const uint8_t* p = t.bytes.data();
  const uint32_t count = Le32(p + 4);
  t.headerLength = Le16(p + 8);
  t.layout.recordLength = Le16(p + 10);
  uint32_t offset = 1;
  for (size_t o = 32; p[o] != 0x0D; o += 32) {
    toris::dbf::FieldDef f;
    f.name = std::string(reinterpret_cast<const char*>(p + o));
    f.type = static_cast<char>(p[o + 11]);
    f.offset = offset;
    f.length = p[o + 16];
    f.decimals = p[o + 17];
    offset += f.length;
    t.layout.fields.push_back(f);
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* r = p + t.headerLength + size_t{i} * t.layout.recordLength;
    t.records.emplace_back(r, r + t.layout.recordLength);
  }
  return t;
}

// Record numbers of a tag in stored order, found without the index reader: down the leftmost children
// to the first leaf, then along the right-sibling pointers.
inline std::vector<uint32_t> SiblingWalk(const std::vector<uint8_t>& file, uint32_t headerOffset) {
  std::vector<uint32_t> out;
  const uint16_t keyLength = Le16(file.data() + headerOffset + 12);
  uint32_t page = Le32(file.data() + headerOffset);
  while ((Le16(file.data() + page) & 2) == 0) page = Be32(file.data() + page + 12 + keyLength + 4);
  int guard = 0;
  while (page != 0xFFFFFFFFu && guard++ < 100000) {
    const uint8_t* n = file.data() + page;
    const int count = Le16(n + 2);
    const uint32_t mask = Le32(n + 14);
    const int bytes = n[23];
    for (int i = 0; i < count; ++i) {
      uint64_t v = 0;
      for (int b = 0; b < bytes; ++b) v |= uint64_t{n[24 + i * bytes + b]} << (8 * b);
      out.push_back(static_cast<uint32_t>(v & mask));
    }
    page = Le32(n + 8);
  }
  return out;
}

// Record numbers of a tag computed from the records alone: FOR applied, stable sort by key bytes,
// UNIQUE keeping the first of equal keys, reversed for DESCENDING.
inline std::vector<uint32_t> SortedFromRecords(const toris::dbf::CdxTagInfo& tag, const Table& table,
                                               const std::string& fileName) {
  toris::dbf::CdxKeyMaker maker(tag, table.layout, fileName);
  std::vector<std::pair<std::string, uint32_t>> keys;
  for (size_t i = 0; i < table.records.size(); ++i) {
    const auto recno = static_cast<uint32_t>(i + 1);
    if (maker.Admits(table.records[i], recno)) keys.emplace_back(maker.Key(table.records[i], recno), recno);
  }
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<uint32_t> out;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (tag.unique && i > 0 && keys[i].first == keys[i - 1].first) continue;
    out.push_back(keys[i].second);
  }
  if (tag.descending) std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace cdxtest
