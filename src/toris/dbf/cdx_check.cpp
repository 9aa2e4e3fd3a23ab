// Full check of an index against its table: every tag rebuilt in memory from the records and compared
// entry by entry with the stored tree, whose structure is checked on the way (LoadTree) together with the
// free-byte bookkeeping and pages shared between tags.

#include <set>

#include "toris/dbf/cdx_format.h"
#include "toris/dbf/cdx_index.h"
#include "toris/dbf/cdx_key.h"
#include "toris/dbf/cdx_util.h"

namespace toris::dbf {

namespace {

using namespace cdx;

std::string Printable(const std::string& key) {
  std::string out;
  for (char c : key) {
    const auto b = static_cast<unsigned char>(c);
    out += (b >= 0x20 && b != 0x7F) ? c : '.';
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return "\"" + out + "\"";
}

void CheckTree(const Tree& tree, const std::string& tagName, std::set<uint32_t>& used,
               std::vector<std::string>& problems) {
  for (const std::vector<Node>& level : tree.levels) {
    for (const Node& n : level) {
      if (!used.insert(n.offset).second) {
        problems.push_back("Tag " + tagName + ": Seite " + Dec(n.offset) +
                           " geh\xF6"
                           "rt zu mehreren Tags");
      }
      if (n.IsLeaf() && n.storedFree != n.computedFree) {
        problems.push_back("Tag " + tagName + ": Freibytes der Seite " + Dec(n.offset) + " stimmen nicht (" +
                           Dec(n.storedFree) + " statt " + Dec(n.computedFree) + ")");
      }
    }
  }
}

}  // namespace

CdxCheckReport CheckCdxBytes(const std::vector<uint8_t>& bytes, const std::string& fileName,
                             const RecordLayout& layout, CdxRecords records) {
  CdxCheckReport report;
  std::vector<std::string>& problems = report.problems;
  const CdxIndex index = CdxIndex::FromBytes(bytes, fileName, &layout);
  std::set<uint32_t> used = {0, kPageSize};
  const Header directory = DecodeHeader(bytes, 0, fileName);
  CheckTree(LoadTree(bytes, 0, directory.root, directory.keyLength, ' ', fileName), "(Verzeichnis)", used,
            problems);
  for (const CdxTagInfo& tag : index.Tags()) {
    const std::string prefix = "Tag " + tag.name + ": ";
    used.insert(tag.headerOffset);
    used.insert(tag.headerOffset + kPageSize);
    try {
      if (!DecodeHeader(bytes, tag.headerOffset, fileName).collationClear) {
        problems.push_back(prefix + "andere Sortierfolge als MACHINE");
      }
      const CdxKeyMaker maker(tag, layout, fileName);
      const Tree tree =
          LoadTree(bytes, tag.headerOffset, tag.rootOffset, tag.keyLength, maker.PadByte(), fileName);
      CheckTree(tree, tag.name, used, problems);
      const std::vector<Entry> stored = LeafEntries(tree);
      if (tag.unique) {
        for (size_t i = 1; i < stored.size(); ++i) {
          if (stored[i].key == stored[i - 1].key) {
            problems.push_back(prefix +
                               "Schl\xFC"
                               "ssel " +
                               Printable(stored[i].key) + " doppelt trotz UNIQUE");
          }
        }
      }
      const std::vector<Entry> rebuilt = ComputeTagEntries(maker, tag.unique, records);
      if (stored.size() != rebuilt.size()) {
        problems.push_back(prefix + Dec(stored.size()) +
                           " Schl\xFC"
                           "ssel gespeichert, " +
                           Dec(rebuilt.size()) + " erwartet");
      }
      for (size_t i = 0; i < std::min(stored.size(), rebuilt.size()); ++i) {
        if (stored[i].recno != rebuilt[i].recno || stored[i].key != rebuilt[i].key) {
          problems.push_back(prefix + "Eintrag " + Dec(i + 1) + " ist Satz " + Dec(stored[i].recno) + " " +
                             Printable(stored[i].key) + ", erwartet Satz " + Dec(rebuilt[i].recno) + " " +
                             Printable(rebuilt[i].key));
          break;
        }
      }
    } catch (const DbfError& e) {
      problems.push_back(prefix + e.what());
    }
  }
  report.ok = problems.empty();
  return report;
}

std::vector<std::string> IndexRecordMismatches(const std::vector<uint8_t>& bytes, const std::string& fileName,
                                               const RecordLayout& layout, CdxRecords records) {
  std::vector<std::string> problems;
  const CdxIndex index = CdxIndex::FromBytes(bytes, fileName, &layout);
  for (const CdxTagInfo& tag : index.Tags()) {
    const std::string prefix = "Tag " + tag.name + ": ";
    try {
      const CdxKeyMaker maker(tag, layout, fileName);
      const std::vector<Entry> stored = LeafEntries(
          LoadTree(bytes, tag.headerOffset, tag.rootOffset, tag.keyLength, maker.PadByte(), fileName));
      if (!tag.unique) {
        const std::vector<Entry> rebuilt = ComputeTagEntries(maker, false, records);
        bool same = stored.size() == rebuilt.size();
        for (size_t i = 0; same && i < stored.size(); ++i)
          same = stored[i].recno == rebuilt[i].recno && stored[i].key == rebuilt[i].key;
        if (!same)
          problems.push_back(prefix +
                             "die Schl\xFC"
                             "ssel passen nicht zu den Datens\xE4tzen");
        continue;
      }
      // A UNIQUE tag may leave records out, but what it holds must be what the records give.
      for (const Entry& entry : stored) {
        const bool known = entry.recno >= 1 && entry.recno <= records.size();
        if (!known || !maker.Admits(records[entry.recno - 1], entry.recno) ||
            maker.Key(records[entry.recno - 1], entry.recno) != entry.key) {
          problems.push_back(prefix +
                             "der Schl\xFC"
                             "ssel von Satz " +
                             Dec(entry.recno) + " passt nicht zum Datensatz");
          break;
        }
      }
    } catch (const DbfError& e) {
      problems.push_back(prefix + e.what());
    }
  }
  return problems;
}

CdxCheckReport CheckCdx(const std::filesystem::path& cdxPath, const RecordLayout& layout,
                        CdxRecords records) {
  const std::vector<uint8_t> bytes = ReadWholeFile(cdxPath);
  return CheckCdxBytes(bytes, cdxPath.filename().string(), layout, records);
}

}  // namespace toris::dbf
