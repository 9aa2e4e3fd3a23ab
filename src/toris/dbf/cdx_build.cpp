// Building a complete structural index the way INDEX ON lays it out: the directory header and its root
// leaf first, then per tag its 1024-byte header followed by its pages, written bottom-up with leaves packed
// full. A page is taken from the end of the file the moment it is needed: the next leaf when the current
// one is full, a parent when the first child is finished -- so a parent lands between its children.

#include <algorithm>
#include <cstring>
#include <fstream>

#include "toris/dbf/cdx_format.h"
#include "toris/dbf/cdx_index.h"
#include "toris/dbf/cdx_key.h"
#include "toris/dbf/cdx_util.h"
#include "toris/dbf/xbase_expression.h"

namespace toris::dbf {

namespace {

using namespace cdx;

class TreeBuilder {
 public:
  TreeBuilder(std::vector<uint8_t>& out, uint16_t keyLength, uint8_t padByte)
      : out_(out), keyLength_(keyLength), padByte_(padByte) {}

  // Writes the tree of the sorted entries; returns the root's offset.
  uint32_t Build(const std::vector<Entry>& entries) {
    open_.clear();
    open_.push_back(NewNode(kAttrLeaf));
    for (const Entry& e : entries) AddToLeaf(e);
    for (size_t level = 0; level < open_.size(); ++level) {
      if (level + 1 < open_.size()) AddToLevel(level + 1, UpEntry(open_[level]));
      if (level + 1 == open_.size()) open_[level].attributes |= kAttrRoot;
      Write(open_[level]);
    }
    return open_.back().offset;
  }

 private:
  Node NewNode(uint16_t attributes) {
    Node node;
    node.offset = static_cast<uint32_t>(out_.size());
    node.attributes = attributes;
    out_.resize(out_.size() + kPageSize);
    return node;
  }

  static Entry UpEntry(const Node& node) {
    return {node.entries.back().key, node.entries.back().recno, node.offset};
  }

  void Write(const Node& node) {
    if (node.IsLeaf()) {
      EncodeLeaf(out_.data() + node.offset, node, keyLength_, padByte_);
    } else {
      EncodeInterior(out_.data() + node.offset, node, keyLength_);
    }
  }

  void AddToLeaf(const Entry& e) {
    Node& leaf = open_[0];
    leaf.entries.push_back(e);
    if (LeafBytesNeeded(leaf.entries, 0, leaf.entries.size(), keyLength_, padByte_) <= kLeafPoolSize) return;
    leaf.entries.pop_back();
    Node next = NewNode(kAttrLeaf);
    next.left = open_[0].offset;
    open_[0].right = next.offset;
    AddToLevel(1, UpEntry(open_[0]));
    Write(open_[0]);
    open_[0] = std::move(next);
    open_[0].entries.push_back(e);
  }

  void AddToLevel(size_t level, const Entry& e) {
    if (open_.size() <= level) open_.push_back(NewNode(0));
    if (static_cast<int>(open_[level].entries.size()) == MaxInteriorKeys(keyLength_)) {
      Node next = NewNode(0);
      next.left = open_[level].offset;
      open_[level].right = next.offset;
      AddToLevel(level + 1, UpEntry(open_[level]));
      Write(open_[level]);
      open_[level] = std::move(next);
    }
    open_[level].entries.push_back(e);
  }

  std::vector<uint8_t>& out_;
  uint16_t keyLength_;
  uint8_t padByte_;
  std::vector<Node> open_;  // the node being filled on each level, leaves first
};

std::string TagNameOf(const std::string& name) {
  if (name.empty() || name.size() > static_cast<size_t>(kDirectoryKeyLength)) {
    throw DbfError("Tag-Name \"" + name + "\" muss 1 bis 10 Zeichen lang sein");
  }
  std::string upper = name;
  for (char& c : upper) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok)
      throw DbfError("Tag-Name \"" + name +
                     "\" enth\xE4"
                     "lt ein unzul\xE4"
                     "ssiges Zeichen");
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return upper;
}

}  // namespace

std::vector<uint8_t> BuildCdxBytes(const RecordLayout& layout, CdxRecords records,
                                   const std::vector<CdxTagSpec>& tags) {
  const std::string fileName = "(neu)";
  std::vector<uint8_t> out(kHeaderSize + kPageSize, 0);  // directory header and its root leaf
  Node directory;
  directory.offset = kHeaderSize;
  directory.attributes = kAttrRoot | kAttrLeaf;
  for (const CdxTagSpec& wanted : tags) {
    CdxTagInfo tag;
    tag.name = TagNameOf(wanted.name);
    for (const Entry& e : directory.entries) {
      if (e.key == FitCharacterKey(tag.name, kDirectoryKeyLength)) {
        throw DbfError("Tag-Name " + tag.name + " kommt doppelt vor");
      }
    }
    const Expression key = Expression::Parse(wanted.keyExpression, layout);
    switch (key.ResultType()) {
      case ValueType::Character:
        if (key.ResultWidth() < 1 || key.ResultWidth() > kMaxKeyLength) {
          throw DbfError("Tag " + tag.name +
                         ": Schl\xFC"
                         "ssell\xE4"
                         "nge " +
                         Dec(key.ResultWidth()) + " (erlaubt 1 bis 240)");
        }
        tag.keyLength = static_cast<uint16_t>(key.ResultWidth());
        break;
      case ValueType::Numeric:
      case ValueType::Date:
        tag.keyLength = 8;
        break;
      case ValueType::Logical:
        tag.keyLength = 1;
        break;
    }
    tag.keyExpression = wanted.keyExpression;
    tag.forExpression = wanted.forExpression;
    tag.hasFor = !wanted.forExpression.empty();
    tag.unique = wanted.unique;
    tag.descending = wanted.descending;
    const CdxKeyMaker maker(tag, layout, fileName);
    if (wanted.keyExpression.size() + wanted.forExpression.size() + 2 > kHeaderSize - kHdrPool) {
      throw DbfError("Tag " + tag.name +
                     ": Ausdr\xFC"
                     "cke sind zu lang");
    }
    const std::vector<Entry> entries = ComputeTagEntries(maker, tag.unique, records);

    const uint32_t headerOffset = static_cast<uint32_t>(out.size());
    out.resize(out.size() + kHeaderSize);
    TreeBuilder builder(out, tag.keyLength, maker.PadByte());
    const uint32_t root = builder.Build(entries);
    const uint8_t options = static_cast<uint8_t>(kOptCompact | kOptCompound | (tag.unique ? kOptUnique : 0) |
                                                 (tag.hasFor ? kOptFor : 0));
    EncodeHeader(out.data() + headerOffset, root, tag.keyLength, options, tag.descending, tag.keyExpression,
                 tag.forExpression);
    directory.entries.push_back({FitCharacterKey(tag.name, kDirectoryKeyLength), headerOffset, 0});
  }
  std::sort(directory.entries.begin(), directory.entries.end(),
            [](const Entry& a, const Entry& b) { return CompareEntries(a, b) < 0; });
  if (LeafBytesNeeded(directory.entries, 0, directory.entries.size(), kDirectoryKeyLength, ' ') >
      kLeafPoolSize) {
    throw DbfError(
        "zu viele Tags f\xFC"
        "r eine Indexdatei");
  }
  EncodeHeader(out.data(), kHeaderSize, kDirectoryKeyLength, kOptCompact | kOptCompound | kOptStructure,
               false, "", "");
  EncodeLeaf(out.data() + kHeaderSize, directory, kDirectoryKeyLength, ' ');
  return out;
}

void BuildCdx(const std::filesystem::path& path, const RecordLayout& layout, CdxRecords records,
              const std::vector<CdxTagSpec>& tags) {
  const std::vector<uint8_t> bytes = BuildCdxBytes(layout, records, tags);
  std::ofstream outFile(path, std::ios::binary | std::ios::trunc);
  outFile.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  outFile.close();
  if (!outFile) Fail(path.filename().string(), "kann nicht geschrieben werden");
}

}  // namespace toris::dbf
