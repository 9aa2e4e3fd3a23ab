#pragma once
// Page layout of FoxPro compound indexes: the 1024-byte headers, interior pages and compressed leaf pages,
// decoded with every bound checked and encoded the way INDEX ON writes them. Internal to the CDX code.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace toris::dbf::cdx {

constexpr uint32_t kPageSize = 512;
constexpr uint32_t kHeaderSize = 1024;
constexpr uint32_t kNoPage = 0xFFFFFFFFu;
constexpr int kInteriorHeaderSize = 12;
constexpr int kLeafHeaderSize = 24;
constexpr int kLeafPoolSize = static_cast<int>(kPageSize) - kLeafHeaderSize;  // 488
constexpr int kMaxKeyLength = 240;
constexpr int kDirectoryKeyLength = 10;

constexpr uint16_t kAttrRoot = 1;
constexpr uint16_t kAttrLeaf = 2;

constexpr uint8_t kOptUnique = 0x01;
constexpr uint8_t kOptFor = 0x08;
constexpr uint8_t kOptCompact = 0x20;
constexpr uint8_t kOptCompound = 0x40;
constexpr uint8_t kOptStructure = 0x80;

// Offsets inside a 1024-byte header.
constexpr int kHdrRoot = 0;
constexpr int kHdrFreeList = 4;
constexpr int kHdrCounter = 8;  // change counter, big-endian
constexpr int kHdrKeyLength = 12;
constexpr int kHdrOptions = 14;
constexpr int kHdrSignature = 15;
constexpr int kHdrHeaderLen = 16;
constexpr int kHdrPageLen = 18;
constexpr int kHdrCollationFrom = 494;  // code page / collation / ignore-case area: zero under MACHINE
constexpr int kHdrCollationTo = 502;    // exclusive
constexpr int kHdrDescending = 502;
constexpr int kHdrForPos = 504;
constexpr int kHdrForLen = 506;
constexpr int kHdrKeyPos = 508;
constexpr int kHdrKeyLen = 510;
constexpr int kHdrPool = 512;

inline uint16_t GetLe16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint32_t GetBe32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutBe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The fields of a tag header (or of the directory's header at offset 0).
struct Header {
  uint32_t offset = 0;
  uint32_t root = 0;
  uint32_t freeList = 0;
  uint32_t counter = 0;
  uint16_t keyLength = 0;
  uint8_t options = 0;
  uint8_t signature = 0;
  bool descending = false;
  bool collationClear = true;  // bytes 494..501 all zero
  std::string keyExpression;
  std::string forExpression;
};

// Throws DbfError (naming `fileName`) when the header lies outside the file or its fields are impossible.
Header DecodeHeader(std::span<const uint8_t> file, uint32_t offset, const std::string& fileName);
// A fresh 1024-byte tag header as INDEX ON writes it.
void EncodeHeader(uint8_t* dst, uint32_t root, uint16_t keyLength, uint8_t options, bool descending,
                  const std::string& keyExpression, const std::string& forExpression);

struct Entry {
  std::string key;  // keyLength bytes, padding restored
  uint32_t recno = 0;
  uint32_t child = 0;  // interior pages only
};

struct Node {
  uint32_t offset = 0;
  uint16_t attributes = 0;
  uint32_t left = kNoPage;
  uint32_t right = kNoPage;
  std::vector<Entry> entries;
  // Leaf pages: the stored free-byte count and the one the entries really leave.
  int storedFree = 0;
  int computedFree = 0;
  bool IsLeaf() const { return (attributes & kAttrLeaf) != 0; }
};

// Decodes the page at `offset` (bounds, alignment, attributes, key count, masks and bit widths, pool
// usage all checked). Interior children are not followed.
Node DecodeNode(std::span<const uint8_t> file, uint32_t offset, uint16_t keyLength, uint8_t padByte,
                const std::string& fileName);

// The most keys an interior page of this key length holds.
int MaxInteriorKeys(uint16_t keyLength);

// Bit layout of a leaf page for the largest record number it holds.
struct LeafLayout {
  int bytesPerEntry = 3;
  int recBits = 0;
  int dupBits = 0;
  int trailBits = 0;
  uint64_t RecMask() const { return (uint64_t{1} << recBits) - 1; }
};
LeafLayout LeafLayoutFor(uint16_t keyLength, uint32_t maxRecno);

// Pool bytes the entries need on one leaf page (entries plus stored key bytes); more than kLeafPoolSize
// means they do not fit.
int LeafBytesNeeded(const std::vector<Entry>& entries, size_t first, size_t count, uint16_t keyLength,
                    uint8_t padByte);
// Writes a leaf page; the entries must fit (LeafBytesNeeded <= kLeafPoolSize).
void EncodeLeaf(uint8_t* page, const Node& node, uint16_t keyLength, uint8_t padByte);
void EncodeInterior(uint8_t* page, const Node& node, uint16_t keyLength);

// Three-way comparison of (key, recno).
int CompareEntries(const Entry& a, const Entry& b);

// A tag's tree loaded level by level: levels[0] holds the root, levels.back() the leaves, each level in
// key order. Loading checks everything a walk relies on: pages inside the file and on the page grid, no
// page reached twice, leaves all at one depth, sibling chains of every level complete and consistent,
// attributes (root bit only on the root, leaf bit only on leaves), each parent entry equal to the last
// entry of its child, keys ascending (strictly for distinct (key, recno) pairs).
struct Tree {
  uint32_t headerOffset = 0;
  uint16_t keyLength = 0;
  uint8_t padByte = ' ';
  std::vector<std::vector<Node>> levels;
  // For every non-root node, the index of its parent in the level above.
  std::vector<std::vector<size_t>> parentOf;
};
Tree LoadTree(std::span<const uint8_t> file, uint32_t headerOffset, uint32_t root, uint16_t keyLength,
              uint8_t padByte, const std::string& fileName);

// Pages of the file that are neither headers nor reachable are no concern of a reader; these helpers
// give the entries in order.
std::vector<Entry> LeafEntries(const Tree& tree);

}  // namespace toris::dbf::cdx
