#include "toris/dbf/cdx_format.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "toris/dbf/cdx_util.h"
#include "toris/dbf/dbf_types.h"

namespace toris::dbf::cdx {

namespace {

uint64_t BitMask(int bits) {
  return bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
}

int BitLength(unsigned value) {
  int bits = 0;
  while (value != 0) {
    ++bits;
    value >>= 1;
  }
  return bits;
}

// Offset of a page checked against the file: on the page grid, past the directory header, inside the file.
void CheckPageOffset(std::span<const uint8_t> file, uint32_t offset, uint32_t length,
                     const std::string& fileName, const char* what) {
  if (offset == kNoPage || offset < kHeaderSize || offset % kPageSize != 0 ||
      uint64_t{offset} + length > file.size()) {
    Fail(fileName, std::string(what) + " an Position " + Dec(offset) +
                       " liegt au\xDF"
                       "erhalb der Datei");
  }
}

std::string ExpressionAt(const uint8_t* pool, uint16_t pos, uint16_t len) {
  const uint8_t* begin = pool + pos;
  const uint8_t* end = begin + len;
  const uint8_t* nul = std::find(begin, end, uint8_t{0});
  return std::string(begin, nul);
}

}  // namespace

Header DecodeHeader(std::span<const uint8_t> file, uint32_t offset, const std::string& fileName) {
  if (offset % kPageSize != 0 || uint64_t{offset} + kHeaderSize > file.size()) {
    Fail(fileName, "Kopf an Position " + Dec(offset) +
                       " liegt au\xDF"
                       "erhalb der Datei");
  }
  const uint8_t* p = file.data() + offset;
  Header h;
  h.offset = offset;
  h.root = GetLe32(p + kHdrRoot);
  h.freeList = GetLe32(p + kHdrFreeList);
  h.counter = GetBe32(p + kHdrCounter);
  h.keyLength = GetLe16(p + kHdrKeyLength);
  h.options = p[kHdrOptions];
  h.signature = p[kHdrSignature];
  if (h.keyLength == 0 || h.keyLength > kMaxKeyLength) {
    Fail(fileName,
         "Schl\xFC"
         "ssell\xE4"
         "nge " +
             Dec(h.keyLength) + " im Kopf an Position " + Dec(offset));
  }
  const uint16_t descending = GetLe16(p + kHdrDescending);
  if (descending > 1) Fail(fileName, "unbekannte Sortierrichtung im Kopf an Position " + Dec(offset));
  h.descending = descending == 1;
  for (int i = kHdrCollationFrom; i < kHdrCollationTo; ++i) {
    if (p[i] != 0) h.collationClear = false;
  }
  const uint16_t forPos = GetLe16(p + kHdrForPos);
  const uint16_t forLen = GetLe16(p + kHdrForLen);
  const uint16_t keyPos = GetLe16(p + kHdrKeyPos);
  const uint16_t keyLen = GetLe16(p + kHdrKeyLen);
  const uint32_t poolSize = kHeaderSize - kHdrPool;
  if (uint32_t{forPos} + forLen > poolSize || uint32_t{keyPos} + keyLen > poolSize) {
    Fail(fileName, "Ausdruck im Kopf an Position " + Dec(offset) +
                       " reicht \xFC"
                       "ber den Kopf hinaus");
  }
  h.keyExpression = ExpressionAt(p + kHdrPool, keyPos, keyLen);
  h.forExpression = ExpressionAt(p + kHdrPool, forPos, forLen);
  return h;
}

void EncodeHeader(uint8_t* dst, uint32_t root, uint16_t keyLength, uint8_t options, bool descending,
                  const std::string& keyExpression, const std::string& forExpression) {
  std::memset(dst, 0, kHeaderSize);
  PutLe32(dst + kHdrRoot, root);
  PutLe16(dst + kHdrKeyLength, keyLength);
  dst[kHdrOptions] = options;
  dst[kHdrSignature] = 1;
  PutLe16(dst + kHdrHeaderLen, static_cast<uint16_t>(kHeaderSize));
  PutLe16(dst + kHdrPageLen, static_cast<uint16_t>(kPageSize));
  PutLe16(dst + kHdrDescending, descending ? 1 : 0);
  // Key expression first, then the FOR expression, each with its terminating zero; without a FOR clause
  // the FOR "expression" is that single zero.
  const uint16_t keyLen = static_cast<uint16_t>(keyExpression.size() + 1);
  const uint16_t forLen = static_cast<uint16_t>(forExpression.size() + 1);
  PutLe16(dst + kHdrKeyPos, 0);
  PutLe16(dst + kHdrKeyLen, keyLen);
  PutLe16(dst + kHdrForPos, keyLen);
  PutLe16(dst + kHdrForLen, forLen);
  std::memcpy(dst + kHdrPool, keyExpression.data(), keyExpression.size());
  std::memcpy(dst + kHdrPool + keyLen, forExpression.data(), forExpression.size());
}

int MaxInteriorKeys(uint16_t keyLength) {
  return (static_cast<int>(kPageSize) - kInteriorHeaderSize) / (keyLength + 8);
}

Node DecodeNode(std::span<const uint8_t> file, uint32_t offset, uint16_t keyLength, uint8_t padByte,
                const std::string& fileName) {
  CheckPageOffset(file, offset, kPageSize, fileName, "Indexseite");
  const uint8_t* p = file.data() + offset;
  Node node;
  node.offset = offset;
  node.attributes = GetLe16(p);
  const int count = GetLe16(p + 2);
  node.left = GetLe32(p + 4);
  node.right = GetLe32(p + 8);
  const std::string where = " (Seite " + Dec(offset) + ")";
  if (node.attributes > 3) Fail(fileName, "unbekannte Seitenart " + Dec(node.attributes) + where);

  if (!node.IsLeaf()) {
    if (count < 1 || count > MaxInteriorKeys(keyLength)) {
      Fail(fileName,
           "Schl\xFC"
           "sselanzahl " +
               Dec(count) + " passt nicht in die Seite" + where);
    }
    node.entries.resize(count);
    for (int i = 0; i < count; ++i) {
      const uint8_t* e = p + kInteriorHeaderSize + i * (keyLength + 8);
      node.entries[i].key.assign(reinterpret_cast<const char*>(e), keyLength);
      node.entries[i].recno = GetBe32(e + keyLength);
      node.entries[i].child = GetBe32(e + keyLength + 4);
    }
    return node;
  }

  node.storedFree = GetLe16(p + 12);
  const uint32_t recMask = GetLe32(p + 14);
  const uint8_t dupMask = p[18];
  const uint8_t trailMask = p[19];
  const int recBits = p[20];
  const int dupBits = p[21];
  const int trailBits = p[22];
  const int bytesPerEntry = p[23];
  if (bytesPerEntry < 1 || bytesPerEntry > 8 || recBits < 1 || recBits > 48 || dupBits > 8 || trailBits > 8 ||
      recBits + dupBits + trailBits > 8 * bytesPerEntry || recMask != (BitMask(recBits) & 0xFFFFFFFFu) ||
      dupMask != BitMask(dupBits) || trailMask != BitMask(trailBits)) {
    Fail(fileName,
         "Bitaufteilung der Blattseite ist widerspr\xFC"
         "chlich" +
             where);
  }
  const int entryBytes = count * bytesPerEntry;
  if (entryBytes > kLeafPoolSize) {
    Fail(fileName,
         "Schl\xFC"
         "sselanzahl " +
             Dec(count) + " passt nicht in die Seite" + where);
  }
  node.entries.resize(count);
  int keyPos = static_cast<int>(kPageSize);
  const int entriesEnd = kLeafHeaderSize + entryBytes;
  const std::string* previous = nullptr;
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = p + kLeafHeaderSize + i * bytesPerEntry;
    uint64_t value = 0;
    for (int b = 0; b < bytesPerEntry; ++b) value |= uint64_t{e[b]} << (8 * b);
    const uint32_t recno = static_cast<uint32_t>(value & BitMask(recBits));
    const int dup = static_cast<int>((value >> recBits) & dupMask);
    const int trail = static_cast<int>((value >> (recBits + dupBits)) & trailMask);
    if (recno == 0) Fail(fileName, "Satznummer 0 in der Blattseite" + where);
    if ((i == 0 && dup != 0) || dup + trail > keyLength) {
      Fail(fileName,
           "Schl\xFC"
           "sselkompression ist widerspr\xFC"
           "chlich" +
               where);
    }
    const int stored = keyLength - dup - trail;
    keyPos -= stored;
    if (keyPos < entriesEnd)
      Fail(fileName,
           "Schl\xFC"
           "sselbereich der Blattseite l\xE4"
           "uft \xFC"
           "ber" +
               where);
    std::string& key = node.entries[i].key;
    key.reserve(keyLength);
    if (dup > 0) key.assign(*previous, 0, dup);
    key.append(reinterpret_cast<const char*>(p + keyPos), stored);
    key.append(trail, static_cast<char>(padByte));
    node.entries[i].recno = recno;
    previous = &key;
  }
  node.computedFree = keyPos - entriesEnd;
  return node;
}

LeafLayout LeafLayoutFor(uint16_t keyLength, uint32_t maxRecno) {
  LeafLayout layout;
  const int bits = BitLength(keyLength);
  layout.dupBits = layout.trailBits = bits;
  layout.bytesPerEntry = bits > 12 ? 5 : (bits > 8 ? 4 : 3);
  layout.recBits = layout.bytesPerEntry * 8 - 2 * bits;
  while (maxRecno > layout.RecMask()) {
    ++layout.bytesPerEntry;
    layout.recBits += 8;
  }
  return layout;
}

namespace {

int TrailCount(const std::string& key, uint8_t padByte) {
  int n = 0;
  for (size_t i = key.size(); i > 0 && static_cast<uint8_t>(key[i - 1]) == padByte; --i) ++n;
  return n;
}

// Leading bytes shared with the previous key; may reach into the previous key's trailing padding but
// never into this key's own.
int DupCount(const std::string& key, const std::string& previous, int trail) {
  const int limit = static_cast<int>(key.size()) - trail;
  int n = 0;
  while (n < limit && key[n] == previous[n]) ++n;
  return n;
}

}  // namespace

int LeafBytesNeeded(const std::vector<Entry>& entries, size_t first, size_t count, uint16_t keyLength,
                    uint8_t padByte) {
  uint32_t maxRecno = 0;
  int keyBytes = 0;
  for (size_t i = first; i < first + count; ++i) {
    maxRecno = std::max(maxRecno, entries[i].recno);
    const int trail = TrailCount(entries[i].key, padByte);
    const int dup = i == first ? 0 : DupCount(entries[i].key, entries[i - 1].key, trail);
    keyBytes += keyLength - dup - trail;
  }
  const LeafLayout layout = LeafLayoutFor(keyLength, maxRecno);
  return keyBytes + static_cast<int>(count) * layout.bytesPerEntry;
}

void EncodeLeaf(uint8_t* page, const Node& node, uint16_t keyLength, uint8_t padByte) {
  std::memset(page, 0, kPageSize);
  uint32_t maxRecno = 0;
  for (const Entry& e : node.entries) maxRecno = std::max(maxRecno, e.recno);
  const LeafLayout layout = LeafLayoutFor(keyLength, maxRecno);
  const int count = static_cast<int>(node.entries.size());
  PutLe16(page, node.attributes);
  PutLe16(page + 2, static_cast<uint16_t>(count));
  PutLe32(page + 4, node.left);
  PutLe32(page + 8, node.right);
  PutLe32(page + 14, static_cast<uint32_t>(layout.RecMask() & 0xFFFFFFFFu));
  page[18] = static_cast<uint8_t>(BitMask(layout.dupBits));
  page[19] = static_cast<uint8_t>(BitMask(layout.trailBits));
  page[20] = static_cast<uint8_t>(layout.recBits);
  page[21] = static_cast<uint8_t>(layout.dupBits);
  page[22] = static_cast<uint8_t>(layout.trailBits);
  page[23] = static_cast<uint8_t>(layout.bytesPerEntry);
  int keyPos = static_cast<int>(kPageSize);
  for (int i = 0; i < count; ++i) {
    const Entry& e = node.entries[i];
    const int trail = TrailCount(e.key, padByte);
    const int dup = i == 0 ? 0 : DupCount(e.key, node.entries[i - 1].key, trail);
    const int stored = keyLength - dup - trail;
    keyPos -= stored;
    std::memcpy(page + keyPos, e.key.data() + dup, stored);
    const uint64_t value = uint64_t{e.recno} | (uint64_t(dup) << layout.recBits) |
                           (uint64_t(trail) << (layout.recBits + layout.dupBits));
    uint8_t* out = page + kLeafHeaderSize + i * layout.bytesPerEntry;
    for (int b = 0; b < layout.bytesPerEntry; ++b) out[b] = static_cast<uint8_t>(value >> (8 * b));
  }
  const int freeBytes = keyPos - (kLeafHeaderSize + count * layout.bytesPerEntry);
  PutLe16(page + 12, static_cast<uint16_t>(freeBytes));
}

void EncodeInterior(uint8_t* page, const Node& node, uint16_t keyLength) {
  std::memset(page, 0, kPageSize);
  PutLe16(page, node.attributes);
  PutLe16(page + 2, static_cast<uint16_t>(node.entries.size()));
  PutLe32(page + 4, node.left);
  PutLe32(page + 8, node.right);
  for (size_t i = 0; i < node.entries.size(); ++i) {
    uint8_t* e = page + kInteriorHeaderSize + i * (keyLength + 8);
    std::memcpy(e, node.entries[i].key.data(), keyLength);
    PutBe32(e + keyLength, node.entries[i].recno);
    PutBe32(e + keyLength + 4, node.entries[i].child);
  }
}

int CompareEntries(const Entry& a, const Entry& b) {
  const int c = a.key.compare(b.key);  // std::string compares as unsigned char
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.recno != b.recno) return a.recno < b.recno ? -1 : 1;
  return 0;
}

Tree LoadTree(std::span<const uint8_t> file, uint32_t headerOffset, uint32_t root, uint16_t keyLength,
              uint8_t padByte, const std::string& fileName) {
  Tree tree;
  tree.headerOffset = headerOffset;
  tree.keyLength = keyLength;
  tree.padByte = padByte;
  std::set<uint32_t> visited;
  const std::string tagWhere = " (Kopf an Position " + Dec(headerOffset) + ")";

  tree.levels.push_back({DecodeNode(file, root, keyLength, padByte, fileName)});
  tree.parentOf.push_back({});
  visited.insert(root);
  if ((tree.levels[0][0].attributes & kAttrRoot) == 0) {
    Fail(fileName, "Wurzelseite " + Dec(root) + " ist nicht als Wurzel markiert" + tagWhere);
  }
  while (!tree.levels.back().front().IsLeaf()) {
    const std::vector<Node>& upper = tree.levels.back();
    std::vector<Node> lower;
    std::vector<size_t> parents;
    for (size_t i = 0; i < upper.size(); ++i) {
      if (upper[i].IsLeaf()) Fail(fileName, "Blattseiten in verschiedener Tiefe" + tagWhere);
      for (const Entry& e : upper[i].entries) {
        if (!visited.insert(e.child).second) {
          Fail(fileName, "Seite " + Dec(e.child) + " wird mehrfach erreicht (Zyklus)" + tagWhere);
        }
        lower.push_back(DecodeNode(file, e.child, keyLength, padByte, fileName));
        parents.push_back(i);
        if (lower.back().entries.empty()) Fail(fileName, "leere Seite " + Dec(e.child) + tagWhere);
        const Entry& last = lower.back().entries.back();
        if (last.key != e.key || last.recno != e.recno) {
          Fail(fileName, "Eintrag der Seite " + Dec(upper[i].offset) +
                             " stimmt nicht mit dem letzten Schl\xFC"
                             "ssel der Seite " +
                             Dec(e.child) +
                             " \xFC"
                             "berein" +
                             tagWhere);
        }
      }
    }
    tree.levels.push_back(std::move(lower));
    tree.parentOf.push_back(std::move(parents));
  }
  for (size_t level = 0; level < tree.levels.size(); ++level) {
    const std::vector<Node>& nodes = tree.levels[level];
    const bool leafLevel = level + 1 == tree.levels.size();
    for (size_t j = 0; j < nodes.size(); ++j) {
      const Node& n = nodes[j];
      if (n.IsLeaf() != leafLevel) Fail(fileName, "Blattseiten in verschiedener Tiefe" + tagWhere);
      if (level > 0 && (n.attributes & kAttrRoot) != 0) {
        Fail(fileName, "Seite " + Dec(n.offset) +
                           " ist f\xE4"
                           "lschlich als Wurzel markiert" +
                           tagWhere);
      }
      const uint32_t left = j == 0 ? kNoPage : nodes[j - 1].offset;
      const uint32_t right = j + 1 == nodes.size() ? kNoPage : nodes[j + 1].offset;
      if (n.left != left || n.right != right) {
        Fail(fileName, "Nachbarverweise der Seite " + Dec(n.offset) +
                           " sind unvollst\xE4"
                           "ndig" +
                           tagWhere);
      }
    }
  }
  const Entry* previous = nullptr;
  for (const Node& leaf : tree.levels.back()) {
    for (const Entry& e : leaf.entries) {
      if (previous != nullptr && CompareEntries(*previous, e) >= 0) {
        Fail(fileName,
             "Schl\xFC"
             "ssel nicht aufsteigend sortiert (Seite " +
                 Dec(leaf.offset) + ")" + tagWhere);
      }
      previous = &e;
    }
  }
  return tree;
}

std::vector<Entry> LeafEntries(const Tree& tree) {
  std::vector<Entry> out;
  for (const Node& leaf : tree.levels.back()) out.insert(out.end(), leaf.entries.begin(), leaf.entries.end());
  return out;
}

}  // namespace toris::dbf::cdx
