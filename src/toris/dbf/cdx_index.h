#pragma once
// FoxPro structural compound index (.cdx): reading tags in key order, building a complete file, keeping
// it intact while records change, and checking it against the records.
//
// The file is read whole into memory (these indexes are small) and validated while it is walked: a node
// pointer outside the file or off the page grid, a cycle, a key count or bit layout that does not fit
// the page, keys out of order -- every such fault is a DbfError naming the file; nothing is read outside
// the buffer.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toris/dbf/dbf_types.h"

namespace toris::dbf {

// One tag as its header describes it.
struct CdxTagInfo {
  std::string name;           // trailing blanks removed, as listed in the tag directory
  int order = 0;              // 1-based creation order (= order of the header offsets in the file)
  uint32_t headerOffset = 0;  // offset of the tag's 1024-byte header
  uint32_t rootOffset = 0;
  uint16_t keyLength = 0;
  uint8_t options = 0;  // 0x01 unique, 0x08 FOR clause, 0x20 compact, 0x40 compound
  bool unique = false;
  bool hasFor = false;
  bool descending = false;  // 16-bit flag at offset 502; keys are still stored ascending
  std::string keyExpression;
  std::string forExpression;  // empty without FOR clause
  uint8_t padByte = ' ';      // what trailing-count bytes stand for: blank, or 0x00 for numeric/date keys
};

struct CdxEntry {
  std::string key;  // keyLength bytes, trailing padding restored
  uint32_t recno = 0;
};

class CdxIndex {
 public:
  // Reads and validates the directory and every tag header. With a layout, each tag's key expression is
  // typed (numeric and date keys are padded with 0x00 instead of blanks); without one every key is taken
  // as character. Throws DbfError naming the file.
  static CdxIndex Open(const std::filesystem::path& path, const RecordLayout* layout = nullptr);
  // The same from bytes in memory; `fileName` only names the source in messages.
  static CdxIndex FromBytes(std::vector<uint8_t> bytes, std::string fileName,
                            const RecordLayout* layout = nullptr);

  const std::string& FileName() const { return fileName_; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

  // Tags in creation order; the first is the order a table opened without a named tag walks.
  const std::vector<CdxTagInfo>& Tags() const { return tags_; }
  // Case-insensitive, trailing blanks ignored; nullptr when there is no such tag.
  const CdxTagInfo* FindTag(std::string_view name) const;

  // The tag's entries as stored (ascending key, then record number), read down the tree and checked
  // against the leaves' sibling chain. Throws DbfError on any inconsistency.
  std::vector<CdxEntry> StoredEntries(const CdxTagInfo& tag) const;
  // The tag's entries in key order: the stored order, reversed for a descending tag.
  std::vector<CdxEntry> Walk(const CdxTagInfo& tag) const;
  // Record numbers in key order of the named tag; throws DbfError when the tag does not exist.
  std::vector<uint32_t> RecordOrder(std::string_view tagName) const;

 private:
  CdxIndex() = default;
  std::string fileName_;
  std::vector<uint8_t> bytes_;
  std::vector<CdxTagInfo> tags_;
};

// A tag to build.
struct CdxTagSpec {
  std::string name;  // at most 10 characters
  std::string keyExpression;
  std::string forExpression;  // empty: no FOR clause
  bool descending = false;
  bool unique = false;
};

// All records of a table in physical order: records[i] is record number i + 1, deletion mark first.
using CdxRecords = std::span<const RecordBytes>;

// A complete structural CDX for the records, laid out like INDEX ON does (directory header and root leaf,
// then per tag its 1024-byte header followed by its pages, leaves packed full). Tags keep the given order
// as creation order. Throws DbfError for an expression the evaluator refuses, a key longer than 240 bytes
// or a bad tag name.
std::vector<uint8_t> BuildCdxBytes(const RecordLayout& layout, CdxRecords records,
                                   const std::vector<CdxTagSpec>& tags);
// Writes BuildCdxBytes to `path` (replacing the file; for files this program creates).
void BuildCdx(const std::filesystem::path& path, const RecordLayout& layout, CdxRecords records,
              const std::vector<CdxTagSpec>& tags);

// The key a tag stores for a record, and whether its FOR clause admits the record. Throws DbfError when
// an expression cannot be evaluated faithfully.
class CdxKeyMaker {
 public:
  CdxKeyMaker(const CdxTagInfo& tag, const RecordLayout& layout, const std::string& fileName);
  ~CdxKeyMaker();
  CdxKeyMaker(CdxKeyMaker&&) noexcept;
  CdxKeyMaker& operator=(CdxKeyMaker&&) noexcept;

  bool Admits(RecordBytes record, uint32_t recno) const;
  std::string Key(RecordBytes record, uint32_t recno) const;
  uint8_t PadByte() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A change of one record prepared against the index on disk.
//
// PrepareCdxUpdate takes the index lock, reads the file afresh, finds the record's present entry in every
// tag (refusing when a tag does not hold exactly the key this engine computes: another collation, another
// UPPER(), a damaged file), and computes every page that changes. Nothing is written before Commit.
// Destroying the object without Commit releases the lock and leaves the file untouched.
//
// A UNIQUE tag keeps the record that holds a key: a record taking a key already held stays out, and when
// the holder leaves a key no other record with that key is promoted (as FoxPro does; a rebuild would).
//
// Lock scheme (Visual FoxPro's, as other xBase engines implement it for FoxPro compatibility): an
// exclusive lock on the single byte at offset 0x7FFFFFFE of the .cdx file while the index is changed;
// readers of other programs take the same byte shared, so they never see a half-written tree. On commit
// the change counter at file offset 8 (big-endian) is raised so that engines caching pages of the file
// discard them.
class CdxPendingUpdate {
 public:
  ~CdxPendingUpdate();
  CdxPendingUpdate(const CdxPendingUpdate&) = delete;
  CdxPendingUpdate& operator=(const CdxPendingUpdate&) = delete;

  // Writes the changed pages (new pages at the end of the file), flushes, releases the lock. Throws
  // DbfError when writing fails. Calling it twice writes once.
  void Commit();
  // False when no tag's key or FOR result changed: Commit then writes nothing.
  bool HasChanges() const;
  // Offsets of the pages Commit writes, header pages included (for tests and the log).
  std::vector<uint32_t> ChangedPages() const;

  struct Impl;
  explicit CdxPendingUpdate(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

// `before` is the record as it is on disk now (empty for a record being appended), `after` the record as it
// will be written. Throws DbfError naming the file and the reason before anything is written.
std::unique_ptr<CdxPendingUpdate> PrepareCdxUpdate(const std::filesystem::path& cdxPath,
                                                   const RecordLayout& layout, uint32_t recno,
                                                   RecordBytes before, RecordBytes after);

// The same on an index held in memory (the test and the fuzzer use it): applies the change to `bytes` and
// returns the offsets of the pages that changed. Throws DbfError and leaves `bytes` unchanged on refusal.
std::vector<uint32_t> ApplyCdxUpdateInMemory(std::vector<uint8_t>& bytes, const std::string& fileName,
                                             const RecordLayout& layout, uint32_t recno, RecordBytes before,
                                             RecordBytes after);

// Result of a full check of an index against its table.
struct CdxCheckReport {
  bool ok = true;
  std::vector<std::string> problems;  // German, one line each, naming the tag
};

// Rebuilds every tag in memory from the records and compares key by key and record number by record
// number with what is stored, plus the tree's invariants (sorted, parent keys = last key of each child,
// complete sibling chains, key counts, free-byte bookkeeping). Throws DbfError only when the file cannot
// be read at all.
CdxCheckReport CheckCdx(const std::filesystem::path& cdxPath, const RecordLayout& layout, CdxRecords records);
// What a write checks before it builds on an index: every tag's tree is readable and holds exactly the
// keys the records give now (a UNIQUE tag may leave records out). Catches a table and an index that a
// write cut off half-way left apart. Empty when they agree, else German lines naming the tag. Throws
// DbfError when the directory cannot be read.
std::vector<std::string> IndexRecordMismatches(const std::vector<uint8_t>& bytes, const std::string& fileName,
                                               const RecordLayout& layout, CdxRecords records);
CdxCheckReport CheckCdxBytes(const std::vector<uint8_t>& bytes, const std::string& fileName,
                             const RecordLayout& layout, CdxRecords records);

}  // namespace toris::dbf
