// Keeping every tag intact while one record changes.
//
// The whole index is validated first (a page that does not decode, free bytes that do not add up, pages
// shared by two tags, a collation other than MACHINE, an option this code does not know, an expression it
// cannot evaluate, a tag that does not hold exactly the record's present key): any of them refuses the
// write before a byte is changed. Then, per tag whose key or FOR result changes, the old entry leaves its
// leaf and the new one enters the leaf where it sorts. A leaf that no longer fits is split (new pages at
// the end of the file), an emptied leaf leaves the tree, parents take the new last keys of their
// children and split in turn, a full root gets a new root above it; under-full pages are left as they
// are. Pages that are no longer used are left unreferenced rather than put on a free list whose format
// other engines might read differently. Pages whose entries did not change keep their bytes; only their
// sibling pointers are patched where a neighbour changed. Finally the new image is read back and every
// tag compared with the expected entries: a mismatch refuses the write.

#include "toris/dbf/cdx_update.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>

#include "toris/dbf/cdx_format.h"
#include "toris/dbf/cdx_key.h"
#include "toris/dbf/cdx_util.h"
#include "toris/dbf/xbase_expression.h"

namespace toris::dbf::cdx {

namespace {

struct WorkNode {
  Node node;
  bool isNew = false;
  bool entriesDirty = false;
  int parent = -1;  // pool index of the parent, -1 for the root
};

bool SameEntries(const std::vector<Entry>& a, const std::vector<Entry>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].key != b[i].key || a[i].recno != b[i].recno || a[i].child != b[i].child) return false;
  }
  return true;
}

class TagWork {
 public:
  TagWork(const Tree& tree, uint32_t& nextOffset)
      : keyLength_(tree.keyLength), padByte_(tree.padByte), nextOffset_(nextOffset) {
    for (size_t l = 0; l < tree.levels.size(); ++l) {
      levels_.emplace_back();
      for (size_t j = 0; j < tree.levels[l].size(); ++j) {
        WorkNode w;
        w.node = tree.levels[l][j];
        w.parent = l == 0 ? -1 : levels_[l - 1][tree.parentOf[l][j]];
        levels_[l].push_back(static_cast<int>(pool_.size()));
        pool_.push_back(std::move(w));
      }
    }
    originalRoot_ = tree.levels[0][0].offset;
  }

  void Remove(const Entry& e) {
    for (int id : levels_.back()) {
      std::vector<Entry>& entries = pool_[id].node.entries;
      for (size_t i = 0; i < entries.size(); ++i) {
        if (CompareEntries(entries[i], e) == 0) {
          entries.erase(entries.begin() + static_cast<long>(i));
          pool_[id].entriesDirty = true;
          return;
        }
      }
    }
  }

  void Insert(const Entry& e) {
    const std::vector<int>& leaves = levels_.back();
    int target = leaves.back();
    for (int id : leaves) {
      const std::vector<Entry>& entries = pool_[id].node.entries;
      if (!entries.empty() && CompareEntries(e, entries.back()) < 0) {
        target = id;
        break;
      }
    }
    std::vector<Entry>& entries = pool_[target].node.entries;
    auto pos = std::lower_bound(entries.begin(), entries.end(), e,
                                [](const Entry& a, const Entry& b) { return CompareEntries(a, b) < 0; });
    entries.insert(pos, e);
    pool_[target].entriesDirty = true;
  }

  // Removes empty pages, splits overfull ones, carries last keys up, grows a new root when needed, and
  // sets sibling pointers and attributes.
  void Normalize() {
    size_t total = 0;
    for (int id : levels_.back()) total += pool_[id].node.entries.size();
    if (total == 0) {
      // The tag lost its last entry: the root page becomes an empty root leaf.
      const int root = levels_[0][0];
      pool_[root].node.entries.clear();
      pool_[root].entriesDirty = true;
      levels_ = {{root}};
    } else {
      for (size_t l = levels_.size(); l-- > 0;) {
        FixLevel(l);
        if (l > 0) RecomputeParents(l);
      }
      while (levels_[0].size() > 1) {
        WorkNode root;
        root.isNew = true;
        root.entriesDirty = true;
        root.node.offset = Allocate();
        const int rootId = static_cast<int>(pool_.size());
        pool_.push_back(std::move(root));
        for (int child : levels_[0]) pool_[child].parent = rootId;
        levels_.insert(levels_.begin(), std::vector<int>{rootId});
        RecomputeParents(1);
        FixLevel(0);
      }
    }
    for (size_t l = 0; l < levels_.size(); ++l) {
      const bool leafLevel = l + 1 == levels_.size();
      for (size_t j = 0; j < levels_[l].size(); ++j) {
        Node& n = pool_[levels_[l][j]].node;
        n.left = j == 0 ? kNoPage : pool_[levels_[l][j - 1]].node.offset;
        n.right = j + 1 == levels_[l].size() ? kNoPage : pool_[levels_[l][j + 1]].node.offset;
        n.attributes = static_cast<uint16_t>((leafLevel ? kAttrLeaf : 0) | (l == 0 ? kAttrRoot : 0));
      }
    }
  }

  // Writes every page of the tag into `image` (grown for new pages); pages whose entries did not change
  // keep their bytes apart from attributes and sibling pointers.
  void WriteTo(std::vector<uint8_t>& image) const {
    for (const std::vector<int>& level : levels_) {
      for (int id : level) {
        const WorkNode& w = pool_[id];
        if (image.size() < uint64_t{w.node.offset} + kPageSize) image.resize(w.node.offset + kPageSize, 0);
        uint8_t* page = image.data() + w.node.offset;
        if (w.isNew || w.entriesDirty) {
          if (w.node.IsLeaf()) {
            EncodeLeaf(page, w.node, keyLength_, padByte_);
          } else {
            EncodeInterior(page, w.node, keyLength_);
          }
        } else {
          PutLe16(page, w.node.attributes);
          PutLe32(page + 4, w.node.left);
          PutLe32(page + 8, w.node.right);
        }
      }
    }
  }

  uint32_t Root() const { return pool_[levels_[0][0]].node.offset; }
  uint32_t OriginalRoot() const { return originalRoot_; }

 private:
  uint32_t Allocate() {
    const uint32_t offset = nextOffset_;
    nextOffset_ += kPageSize;
    return offset;
  }

  bool Fits(const Node& n, size_t first, size_t count) const {
    if (n.IsLeaf()) return LeafBytesNeeded(n.entries, first, count, keyLength_, padByte_) <= kLeafPoolSize;
    return static_cast<int>(count) <= MaxInteriorKeys(keyLength_);
  }

  // Cut points that split the entries into pages that each fit: two halves as even as possible, or more
  // pages filled in turn when two are not enough.
  std::vector<size_t> SplitPoints(const Node& n) const {
    const size_t count = n.entries.size();
    size_t best = 0;
    int bestCost = 0;
    for (size_t s = 1; s < count; ++s) {
      if (!Fits(n, 0, s) || !Fits(n, s, count - s)) continue;
      const int a = n.IsLeaf() ? LeafBytesNeeded(n.entries, 0, s, keyLength_, padByte_) : static_cast<int>(s);
      const int b = n.IsLeaf() ? LeafBytesNeeded(n.entries, s, count - s, keyLength_, padByte_)
                               : static_cast<int>(count - s);
      const int cost = std::max(a, b);
      if (best == 0 || cost < bestCost) {
        best = s;
        bestCost = cost;
      }
    }
    if (best != 0) return {best};
    std::vector<size_t> cuts;
    size_t start = 0;
    while (start < count) {
      size_t len = 1;
      while (start + len < count && Fits(n, start, len + 1)) ++len;
      start += len;
      if (start < count) cuts.push_back(start);
    }
    return cuts;
  }

  void FixLevel(size_t l) {
    std::vector<int> kept;
    for (int id : levels_[l]) {
      if (pool_[id].node.entries.empty()) continue;  // leaves the tree; the parent is recomputed
      if (Fits(pool_[id].node, 0, pool_[id].node.entries.size())) {
        kept.push_back(id);
        continue;
      }
      const std::vector<size_t> cuts = SplitPoints(pool_[id].node);
      std::vector<Entry> all = std::move(pool_[id].node.entries);
      std::vector<size_t> bounds = {0};
      bounds.insert(bounds.end(), cuts.begin(), cuts.end());
      bounds.push_back(all.size());
      for (size_t p = 0; p + 1 < bounds.size(); ++p) {
        std::vector<Entry> part(all.begin() + static_cast<long>(bounds[p]),
                                all.begin() + static_cast<long>(bounds[p + 1]));
        int target = id;
        if (p > 0) {
          WorkNode w;
          w.isNew = true;
          w.node.offset = Allocate();
          w.node.attributes = pool_[id].node.attributes;
          w.parent = pool_[id].parent;
          target = static_cast<int>(pool_.size());
          pool_.push_back(std::move(w));
        }
        pool_[target].node.entries = std::move(part);
        pool_[target].entriesDirty = true;
        kept.push_back(target);
        if (!pool_[target].node.IsLeaf() && l + 1 < levels_.size()) {
          // The children listed on this piece now hang below it.
          for (const Entry& e : pool_[target].node.entries) {
            for (int child : levels_[l + 1]) {
              if (pool_[child].node.offset == e.child) pool_[child].parent = target;
            }
          }
        }
      }
    }
    levels_[l] = std::move(kept);
  }

  void RecomputeParents(size_t l) {
    for (int parentId : levels_[l - 1]) {
      std::vector<Entry> entries;
      for (int child : levels_[l]) {
        if (pool_[child].parent != parentId) continue;
        const Entry& last = pool_[child].node.entries.back();
        entries.push_back({last.key, last.recno, pool_[child].node.offset});
      }
      if (!SameEntries(entries, pool_[parentId].node.entries)) {
        pool_[parentId].node.entries = std::move(entries);
        pool_[parentId].entriesDirty = true;
      }
    }
  }

  uint16_t keyLength_;
  uint8_t padByte_;
  uint32_t& nextOffset_;
  std::vector<WorkNode> pool_;
  std::vector<std::vector<int>> levels_;  // pool indices per level, root first, in key order
  uint32_t originalRoot_ = 0;
};

void CheckFreeBytes(const Tree& tree, const std::string& fileName, const std::string& tagName) {
  for (const Node& leaf : tree.levels.back()) {
    if (leaf.storedFree != leaf.computedFree) {
      Fail(fileName, "Tag " + tagName + ": Freibytes der Seite " + Dec(leaf.offset) +
                         " stimmen nicht (gespeichert " + Dec(leaf.storedFree) +
                         ", tats\xE4"
                         "chlich " +
                         Dec(leaf.computedFree) + ")");
    }
  }
}

void ClaimPages(std::set<uint32_t>& used, uint32_t offset, uint32_t length, const std::string& fileName) {
  for (uint32_t p = offset; p < offset + length; p += kPageSize) {
    if (!used.insert(p).second)
      Fail(fileName, "Seite " + Dec(p) +
                         " geh\xF6"
                         "rt zu mehreren Tags");
  }
}

void ClaimTree(std::set<uint32_t>& used, const Tree& tree, const std::string& fileName) {
  for (const std::vector<Node>& level : tree.levels) {
    for (const Node& n : level) ClaimPages(used, n.offset, kPageSize, fileName);
  }
}

std::string Describe(uint32_t recno) {
  return "Satz " + Dec(recno);
}

}  // namespace

UpdatePlan PlanCdxUpdate(const std::vector<uint8_t>& file, const std::string& fileName,
                         const RecordLayout& layout, uint32_t recno, RecordBytes before, RecordBytes after) {
  const std::string refused = " - nichts geschrieben";
  if (recno == 0) Fail(fileName, "Satznummer 0");
  if (file.size() % kPageSize != 0)
    Fail(fileName,
         "Dateil\xE4"
         "nge ist kein Vielfaches von 512" +
             refused);
  const CdxIndex index = CdxIndex::FromBytes(file, fileName, &layout);
  const Header directory = DecodeHeader(file, 0, fileName);
  if ((directory.options & ~(kOptCompact | kOptCompound | kOptStructure)) != 0) {
    Fail(fileName, "unbekannte Optionen im Verzeichniskopf" + refused);
  }

  std::set<uint32_t> used;
  ClaimPages(used, 0, kHeaderSize, fileName);
  const Tree directoryTree = LoadTree(file, 0, directory.root, directory.keyLength, ' ', fileName);
  CheckFreeBytes(directoryTree, fileName, "(Verzeichnis)");
  ClaimTree(used, directoryTree, fileName);

  UpdatePlan plan;
  plan.originalSize = file.size();
  plan.image = file;
  uint32_t nextOffset = static_cast<uint32_t>(file.size());
  struct Expected {
    const CdxTagInfo* tag;
    std::vector<Entry> entries;
  };
  std::vector<Expected> expected;
  bool anyChange = false;

  for (const CdxTagInfo& tag : index.Tags()) {
    const Header h = DecodeHeader(file, tag.headerOffset, fileName);
    ClaimPages(used, tag.headerOffset, kHeaderSize, fileName);
    const uint8_t known = kOptUnique | kOptFor | kOptCompact | kOptCompound;
    if ((h.options & ~known) != 0 ||
        (h.options & (kOptCompact | kOptCompound)) != (kOptCompact | kOptCompound)) {
      Fail(fileName, "Tag " + tag.name + " hat Optionen, die dieses Programm nicht pflegen kann" + refused);
    }
    if (!h.collationClear) {
      Fail(fileName, "Tag " + tag.name + " hat eine andere Sortierfolge als MACHINE" + refused);
    }
    const CdxKeyMaker maker(tag, layout, fileName);
    {
      const Expression keyExpression = Expression::Parse(tag.keyExpression, layout);
      if (keyExpression.ResultType() == ValueType::Character && keyExpression.ResultWidth() > tag.keyLength) {
        Fail(fileName, "Tag " + tag.name +
                           ": Schl\xFC"
                           "ssel ist l\xE4"
                           "nger als die Schl\xFC"
                           "ssell\xE4"
                           "nge " +
                           Dec(tag.keyLength) + refused);
      }
    }
    const Tree tree =
        LoadTree(file, tag.headerOffset, tag.rootOffset, tag.keyLength, maker.PadByte(), fileName);
    CheckFreeBytes(tree, fileName, tag.name);
    ClaimTree(used, tree, fileName);

    std::vector<Entry> entries = LeafEntries(tree);
    std::optional<Entry> oldEntry;
    if (!before.empty() && maker.Admits(before, recno)) oldEntry = Entry{maker.Key(before, recno), recno, 0};
    std::optional<Entry> newEntry;
    if (maker.Admits(after, recno)) newEntry = Entry{maker.Key(after, recno), recno, 0};

    // The tag must hold exactly what this engine computes for the record as it is now.
    size_t held = 0;
    std::optional<size_t> heldAt;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].recno == recno) {
        ++held;
        heldAt = i;
      }
    }
    bool oldHeld = false;
    if (oldEntry) {
      const bool found = held == 1 && entries[*heldAt].key == oldEntry->key;
      const bool shadowed =
          held == 0 && tag.unique &&
          std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.key == oldEntry->key; });
      if (!found && !shadowed) {
        Fail(fileName, "Tag " + tag.name +
                           " enth\xE4"
                           "lt den Schl\xFC"
                           "ssel von " +
                           Describe(recno) +
                           " nicht so, wie dieses Programm ihn berechnet (andere Sortierfolge oder besch\xE4"
                           "digter "
                           "Index)" +
                           refused);
      }
      oldHeld = found;
    } else if (held != 0) {
      Fail(fileName, "Tag " + tag.name +
                         " enth\xE4"
                         "lt " +
                         Describe(recno) +
                         ", obwohl die FOR-Bedingung ihn ausschlie\xDF"
                         "t" +
                         refused);
    }

    std::vector<Entry> target = entries;
    if (oldHeld) target.erase(target.begin() + static_cast<long>(*heldAt));
    bool insert = newEntry.has_value();
    if (insert && tag.unique) {
      // UNIQUE holds the first record that brought a key; a later one with the same key stays out.
      insert =
          std::none_of(target.begin(), target.end(), [&](const Entry& e) { return e.key == newEntry->key; });
    }
    if (insert) {
      target.insert(std::lower_bound(target.begin(), target.end(), *newEntry,
                                     [](const Entry& a, const Entry& b) { return CompareEntries(a, b) < 0; }),
                    *newEntry);
    }
    if (SameEntries(target, entries)) {
      expected.push_back({&tag, std::move(entries)});
      continue;
    }
    anyChange = true;
    TagWork work(tree, nextOffset);
    if (oldHeld) work.Remove(entries[*heldAt]);
    if (insert) work.Insert(*newEntry);
    work.Normalize();
    work.WriteTo(plan.image);
    if (work.Root() != work.OriginalRoot())
      PutLe32(plan.image.data() + tag.headerOffset + kHdrRoot, work.Root());
    expected.push_back({&tag, std::move(target)});
  }

  if (!anyChange) return plan;
  // Other programs holding the file open compare this counter to drop the pages they cached.
  PutBe32(plan.image.data() + kHdrCounter, directory.counter + 1);

  // Read the result back with the same checks as any reader and compare every tag.
  const CdxIndex result = CdxIndex::FromBytes(plan.image, fileName, &layout);
  for (const Expected& e : expected) {
    const CdxTagInfo* tag = result.FindTag(e.tag->name);
    if (tag == nullptr)
      Fail(fileName, "interner Fehler: Tag " + e.tag->name +
                         " fehlt nach der \xC4"
                         "nderung" +
                         refused);
    const Tree tree =
        LoadTree(plan.image, tag->headerOffset, tag->rootOffset, tag->keyLength, e.tag->padByte, fileName);
    CheckFreeBytes(tree, fileName, tag->name);
    if (!SameEntries(LeafEntries(tree), e.entries)) {
      Fail(fileName, "interner Fehler: Tag " + tag->name +
                         " w\xE4"
                         "re nach der \xC4"
                         "nderung falsch" +
                         refused);
    }
  }
  for (size_t offset = 0; offset < plan.image.size(); offset += kPageSize) {
    if (offset >= file.size() ||
        std::memcmp(plan.image.data() + offset, file.data() + offset, kPageSize) != 0) {
      plan.changedPages.push_back(static_cast<uint32_t>(offset));
    }
  }
  return plan;
}

}  // namespace toris::dbf::cdx

namespace toris::dbf {

std::vector<uint32_t> ApplyCdxUpdateInMemory(std::vector<uint8_t>& bytes, const std::string& fileName,
                                             const RecordLayout& layout, uint32_t recno, RecordBytes before,
                                             RecordBytes after) {
  cdx::UpdatePlan plan = cdx::PlanCdxUpdate(bytes, fileName, layout, recno, before, after);
  bytes = std::move(plan.image);
  return plan.changedPages;
}

}  // namespace toris::dbf
