#include "toris/dbf/cdx_index.h"

#include <algorithm>

#include "base/os/shared_file.h"
#include "toris/dbf/cdx_format.h"
#include "toris/dbf/cdx_util.h"

namespace toris::dbf {

namespace cdx {

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path) {
  try {
    return base::os::SharedFile::Open(path, base::os::SharedFile::Access::Read).ReadAll();
  } catch (const base::os::FileError& e) {
    Fail(path.filename().string(), std::string("kann nicht gelesen werden: ") + e.what());
  }
}

}  // namespace cdx

namespace {

bool SameNameIgnoreCase(std::string_view a, std::string_view b) {
  while (!a.empty() && (a.back() == ' ' || a.back() == '\0')) a.remove_suffix(1);
  while (!b.empty() && (b.back() == ' ' || b.back() == '\0')) b.remove_suffix(1);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

CdxIndex CdxIndex::Open(const std::filesystem::path& path, const RecordLayout* layout) {
  return FromBytes(cdx::ReadWholeFile(path), path.filename().string(), layout);
}

CdxIndex CdxIndex::FromBytes(std::vector<uint8_t> bytes, std::string fileName, const RecordLayout* layout) {
  using namespace cdx;
  CdxIndex index;
  index.fileName_ = std::move(fileName);
  index.bytes_ = std::move(bytes);
  const std::string& name = index.fileName_;
  const std::span<const uint8_t> file(index.bytes_);
  if (file.size() < kHeaderSize + kPageSize)
    Fail(name,
         "Datei ist zu kurz f\xFC"
         "r einen Index");
  const Header directory = DecodeHeader(file, 0, name);
  if ((directory.options & kOptCompound) == 0) Fail(name, "keine zusammengesetzte Indexdatei (CDX)");
  const Tree tree = LoadTree(file, 0, directory.root, directory.keyLength, ' ', name);
  for (const Entry& e : LeafEntries(tree)) {
    CdxTagInfo tag;
    tag.name = e.key;
    while (!tag.name.empty() && (tag.name.back() == ' ' || tag.name.back() == '\0')) tag.name.pop_back();
    if (e.recno < kHeaderSize) Fail(name, "Kopf von Tag " + tag.name + " liegt im Verzeichniskopf");
    const Header h = DecodeHeader(file, e.recno, name);
    tag.headerOffset = e.recno;
    tag.rootOffset = h.root;
    tag.keyLength = h.keyLength;
    tag.options = h.options;
    tag.unique = (h.options & kOptUnique) != 0;
    tag.hasFor = (h.options & kOptFor) != 0;
    tag.descending = h.descending;
    tag.keyExpression = h.keyExpression;
    tag.forExpression = tag.hasFor ? h.forExpression : std::string();
    bool typed = false;
    if (layout != nullptr) {
      try {
        tag.padByte = CdxKeyMaker(tag, *layout, name).PadByte();
        typed = true;
      } catch (const DbfError&) {
        // Walking does not need the expression; the padding is then found from the keys below.
      }
    }
    if (!typed) {
      // Without the key's type: blanks unless only zero padding gives keys in order (numeric, date).
      try {
        LoadTree(file, tag.headerOffset, tag.rootOffset, tag.keyLength, ' ', name);
      } catch (const DbfError&) {
        try {
          LoadTree(file, tag.headerOffset, tag.rootOffset, tag.keyLength, 0, name);
          tag.padByte = 0;
        } catch (const DbfError&) {
          // Damaged either way; StoredEntries reports it.
        }
      }
    }
    index.tags_.push_back(std::move(tag));
  }
  std::sort(index.tags_.begin(), index.tags_.end(),
            [](const CdxTagInfo& a, const CdxTagInfo& b) { return a.headerOffset < b.headerOffset; });
  for (size_t i = 0; i < index.tags_.size(); ++i) {
    if (i > 0 && index.tags_[i].headerOffset < index.tags_[i - 1].headerOffset + kHeaderSize) {
      Fail(name, "Tags " + index.tags_[i - 1].name + " und " + index.tags_[i].name +
                     " \xFC"
                     "berlappen");
    }
    index.tags_[i].order = static_cast<int>(i) + 1;
  }
  return index;
}

const CdxTagInfo* CdxIndex::FindTag(std::string_view name) const {
  for (const CdxTagInfo& tag : tags_) {
    if (SameNameIgnoreCase(tag.name, name)) return &tag;
  }
  return nullptr;
}

std::vector<CdxEntry> CdxIndex::StoredEntries(const CdxTagInfo& tag) const {
  const cdx::Tree tree =
      cdx::LoadTree(bytes_, tag.headerOffset, tag.rootOffset, tag.keyLength, tag.padByte, fileName_);
  std::vector<CdxEntry> out;
  for (const cdx::Node& leaf : tree.levels.back()) {
    for (const cdx::Entry& e : leaf.entries) out.push_back({e.key, e.recno});
  }
  return out;
}

std::vector<CdxEntry> CdxIndex::Walk(const CdxTagInfo& tag) const {
  std::vector<CdxEntry> entries = StoredEntries(tag);
  if (tag.descending) std::reverse(entries.begin(), entries.end());
  return entries;
}

std::vector<uint32_t> CdxIndex::RecordOrder(std::string_view tagName) const {
  const CdxTagInfo* tag = FindTag(tagName);
  if (tag == nullptr) cdx::Fail(fileName_, "Tag " + std::string(tagName) + " fehlt");
  std::vector<uint32_t> order;
  for (const CdxEntry& e : Walk(*tag)) order.push_back(e.recno);
  return order;
}

}  // namespace toris::dbf
