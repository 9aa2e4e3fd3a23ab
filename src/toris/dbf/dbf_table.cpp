/*
 * Reads a whole DBF table, and optionally one CDX index, into memory, walks its records in file or
 * index order under an optional filter, reads fields as owned values or as views into the record
 * or per-field buffers, writes single edited records back to disk and builds new tables. DbfTable
 * forwards every call to Impl, which holds the bytes, the parsed header, a field-name hash table,
 * the walk order and the edit state; cursor_ hands the same Impl out as a ReadCursor. Reads need
 * Open or OpenMemory first. Changing a record takes Edit, then the Set* calls, then Post, which
 * locks the record, merges the changed fields onto the bytes now on disk, prepares every index
 * before writing and puts the old bytes back when an index cannot follow. DbfWriter gathers field
 * specs and records in memory and produces the file bytes in one go.
 */
#include "toris/dbf/dbf_table.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "base/code_page.h"
#include "base/xc_core.h"
#include "toris/dbf/cdx_index.h"
#include "toris/dbf/xbase_expression.h"

namespace toris::dbf {

namespace {

// Record locks as FoxPro and Visual FoxPro take them: one byte per record, counting down from
// 0x7FFFFFFE, which is the header's own lock byte ("record 0"). Record n is locked at 0x7FFFFFFE - n,
// so record 1 at 2,147,483,645. The bytes lie far beyond the data, so a lock stops no reader.
// Sources: foxpert.de "Looking at Locking" (knowlbits 2007-07), and the FoxPro-compatible lock scheme
// of xBase engines (Harbour DBF_LOCKPOS_VFPX 0x7FFFFFFE, direction -1, one byte per record).
constexpr uint64_t kFoxProLockBase = 0x7FFFFFFEu;
// Record 0 maps onto the base itself, which is why kHeaderLockOffset below has the same value.
constexpr uint64_t RecordLockOffset(uint32_t recno) {
  return kFoxProLockBase - recno;
}
constexpr uint64_t kHeaderLockOffset = kFoxProLockBase;

// First byte of every record: this mark flags it deleted, a blank flags it live. AppendRecord
// writes one of the two, and WriteRecord refuses to change a record whose disk copy carries the
// mark.
constexpr uint8_t kDeletedMark = '*';
// Written once, after the last record, by DbfWriter::Bytes.
constexpr uint8_t kEndOfFile = 0x1A;

// ASCII-only upper-casing: every byte outside a to z, including OEM letters above 127, passes
// unchanged.
std::string Upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return result;
}

// A view over the same bytes with no copy, valid only as long as the span's storage is.
std::string_view AsChars(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Strips only blanks from both ends, not tabs or other whitespace: "  12 " gives "12", and an
// all-blank or empty text gives "".
std::string Trim(std::string_view text) {
  size_t a = 0;
  size_t b = text.size();
  while (a < b && text[a] == ' ') ++a;
  while (b > a && text[b - 1] == ' ') --b;
  return std::string(text.substr(a, b - a));
}

// Adapts a pending CDX change to the IndexUpdate interface that WriteRecord commits. It owns the
// pending change, so the prepared state lives as long as this object does.
class CdxIndexUpdate : public IndexUpdate {
 public:
  explicit CdxIndexUpdate(std::unique_ptr<CdxPendingUpdate> pending) : pending_(std::move(pending)) {}
  void Commit() override { pending_->Commit(); }

 private:
  std::unique_ptr<CdxPendingUpdate> pending_;
};

// The default IndexUpdatePreparer. WriteRecord calls it once per index file before any record byte
// is written, and commits the result only after the record has been written.
std::unique_ptr<IndexUpdate> PrepareWithCdxEngine(const std::filesystem::path& cdxPath,
                                                  const RecordLayout& layout, uint32_t recno,
                                                  RecordBytes before, RecordBytes after) {
  return std::make_unique<CdxIndexUpdate>(PrepareCdxUpdate(cdxPath, layout, recno, before, after));
}

// Releases a byte-range lock when the scope ends, whatever happened.
class LockGuard {
 public:
  // Keeps a reference, so the file object must outlive the guard. The lock must already be held;
  // the guard only releases it.
  LockGuard(base::os::SharedFile& file, uint64_t offset) : file_(file), offset_(offset) {}
  // No exception may leave the destructor, because it can run during unwinding from a failed write
  // and a second exception would end the program.
  ~LockGuard() {
    try {
      file_.Unlock(offset_, 1);
    } catch (...) {
      // Closing the file releases it at the latest.
    }
  }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  base::os::SharedFile& file_;
  uint64_t offset_;
};

// Polls a one-byte exclusive lock: one try at once, then one every 50 ms until the deadline. Even
// a wait of 0 or less makes one try. A 200 ms wait tries about five times before giving up.
bool TryLockWaiting(base::os::SharedFile& file, uint64_t offset, int waitMilliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  for (;;) {
    if (file.TryLock(offset, 1)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The index file's lock byte: taken exclusively by a writer changing pages, shared by a reader.
constexpr uint64_t kIndexLockOffset = 0x7FFFFFFEu;

// The same polling as TryLockWaiting, but for the shared form: several readers can hold it
// together, while one writer's exclusive lock keeps them all out.
bool TryLockSharedWaiting(base::os::SharedFile& file, uint64_t offset, int waitMilliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  for (;;) {
    if (file.TryLockShared(offset, 1)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

using SharedLockGuard = LockGuard;  // unlocking is the same for both kinds

}  // namespace

// All state behind DbfTable. It is also the ReadCursor that cursor_ points at, so plans,
// fieldCount, translate and currentRecord must be refreshed by BuildSlots and UpdateCursor
// whenever the fields, the current record or the edit mode change.
struct DbfTable::Impl : DbfTable::ReadCursor {
  bool open = false;
  // Set by OpenMemory. There is no file behind the table then, so Edit refuses.
  bool fromMemory = false;
  std::filesystem::path path;
  std::string fileName;
  DbfOpenOptions options;
  std::vector<uint8_t> data;  // the whole file as read
  // The OEM code page in force when the table was opened; texts are translated with it as they are read.
  base::OemCodePage oemCodePage = base::OemCodePage::Cp850;
  DbfHeader header;
  // Stays an unloaded MemoFile when the table has no memo fields or its memo file could not be
  // read.
  MemoFile memo;
  std::string memoProblem;  // why memo fields cannot be read, when they cannot
  // Field look-up by name: open addressing over a hash of the upper-case name.
  struct NameSlot {
    // The upper-case name's first 16 bytes, zero-padded (all of every DBF field name), as two words.
    uint64_t key[2] = {0, 0};
    // Hash and name length repeat what the key implies, so most slots that do not match are passed
    // over after one comparison.
    uint32_t hash = 0;
    uint32_t size = 0;
    int index = -1;  // -1: empty slot
  };
  // Sized to a power of two by BuildLookup, so a hash masked with size - 1 picks a slot. At least
  // three quarters of the slots stay empty.
  std::vector<NameSlot> nameSlots;
  // The full upper-case names, needed to compare names longer than the 16 key bytes.
  std::vector<std::string> upperNames;  // per field

  // What the in-place reads build texts into (see SlotOf), and the translation as one table.
  mutable std::vector<char> scratch;
  // Offset of each field's buffer within scratch, indexed by field.
  std::vector<uint32_t> slotAt;
  // Per memo field, the translated memo text that TextViewOf hands out views of. Each text is
  // overwritten when the same field is read again.
  mutable std::vector<std::string> memoTexts;
  // Per field, in field order: offset, buffer slot, length, decimals and read kind. The cursor's
  // plans pointer points into this vector, so it must not change except through BuildSlots.
  std::vector<FieldPlan> fieldPlans;
  // Each OEM byte's translation, filled once per open, so Translated needs only one table look-up
  // per byte.
  std::array<char, 256> oemToAnsi{};

  // Empty when the table was opened without an index file. WriteRecord then updates only the
  // structural index, if the header has one.
  std::filesystem::path indexPath;
  // Name of the tag whose walk gives `order`; empty without an index.
  std::string orderTag;
  std::vector<uint32_t> order;      // walk order of record numbers
  // Sized recordCount + 1, so a record number indexes it directly; slot 0 is never used.
  std::vector<int32_t> positionOf;  // record number -> position in `order`, -1 when not walked
  // -1 when there is no current record, or when GoTo reached a record that the index walk left
  // out.
  int64_t pos = -1;                 // position in `order` of the current record
  uint32_t current = 0;             // current record number, 0 for none
  bool bof = true;
  bool eof = true;

  enum class FilterKind { None, Substring, Expression };
  FilterKind filterKind = FilterKind::None;
  std::string filterValue;  // stored (OEM) bytes searched for
  // Field searched by the substring filter; -1 for the other filter kinds.
  int filterField = -1;
  std::optional<Expression> filterExpression;
  // Setting a filter and using it are separate. A filter only shapes the walk while this flag is
  // true.
  bool filtered = false;

  bool editing = false;
  // Copy of the current record being changed. While editing, reads see it instead of `data`.
  std::vector<uint8_t> editBuffer;
  // Per field, whether a Set* call wrote it. Only these fields reach the disk in WriteRecord.
  std::vector<bool> changed;

  base::os::SharedFile file;  // opened read-write on the first Post
  // Called once per index file in WriteRecord. SetIndexUpdatePreparer replaces it.
  IndexUpdatePreparer preparer = PrepareWithCdxEngine;
  // True once a preparer was set from outside. WriteRecord then skips CheckIndexesAgree.
  bool customPreparer = false;

  // --- helpers ---
  [[noreturn]] void Fail(const std::string& reason) const { throw DbfError(fileName + ": " + reason); }

  // Records are numbered from 1 and packed after the header. With headerLength 130 and
  // recordLength 50, record 3 starts at 130 + 2 * 50 = 230.
  uint64_t RecordOffset(uint32_t recno) const {
    return header.headerLength + static_cast<uint64_t>(recno - 1) * header.layout.recordLength;
  }

  // A view into `data` with no bounds check, so recno must lie in 1..recordCount.
  RecordBytes StoredRecord(uint32_t recno) const {
    return RecordBytes(data.data() + RecordOffset(recno), header.layout.recordLength);
  }

  // While editing, reads and the deletion check see the unsaved buffer rather than the loaded
  // bytes.
  RecordBytes Current() const {
    if (current == 0) Fail("kein aktueller Datensatz");
    if (editing) return RecordBytes(editBuffer.data(), editBuffer.size());
    return StoredRecord(current);
  }

  // No bounds check. Callers pass an index from Lookup, Check or the header's null-flags field.
  const FieldDef& DefAt(int index) const { return header.layout.fields[static_cast<size_t>(index)]; }

  static uint8_t UpperByte(char c) { return static_cast<uint8_t>((c >= 'a' && c <= 'z') ? c - 32 : c); }

  // A name's look-up key (see NameSlot) and hash, ignoring case. Built in registers a byte at a time:
  // a key written to memory bytewise and read back as words would stall on every look-up.
  static uint32_t NameKey(std::string_view name, uint64_t& low, uint64_t& high) {
    low = 0;
    high = 0;
    const size_t n = name.size();
    // Byte i of the name goes to bits 8*i of low, so "ab" gives low 0x4241 and high 0. These are
    // exactly the zero-padded bytes a NameSlot key holds.
    for (size_t i = 0; i < n && i < 8; ++i) low |= uint64_t{UpperByte(name[i])} << (8 * i);
    for (size_t i = 8; i < n && i < 16; ++i) high |= uint64_t{UpperByte(name[i])} << (8 * (i - 8));
    // Mixes both words and the name length into one 64-bit value by multiplying with two odd
    // constants.
    uint64_t hash = low * 0x9E3779B97F4A7C15ull ^ (high + n) * 0xC2B2AE3D27D4EB4Full;
    // Bytes past the 16th are folded in one at a time, so longer names whose first 16 bytes agree
    // still tend to hash apart.
    for (size_t i = 16; i < n; ++i) hash = (hash ^ UpperByte(name[i])) * 0x100000001B3ull;
    // The high half is returned. Lookup and BuildLookup mask it down to a slot index.
    return static_cast<uint32_t>(hash >> 32);
  }

  // `upper` must already be upper case; only `name` is folded. Differing lengths end the
  // comparison at once.
  static bool EqualIgnoringCase(std::string_view upper, std::string_view name) {
    if (upper.size() != name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
      if (static_cast<uint8_t>(upper[i]) != UpperByte(name[i])) return false;
    }
    return true;
  }

  int Lookup(std::string_view name) const {
    // Names over 32 bytes are refused without hashing. An empty slot table, as in a table never
    // opened, has nothing to find.
    if (name.empty() || name.size() > 32 || nameSlots.empty()) return -1;
    uint64_t low = 0;
    uint64_t high = 0;
    const uint32_t hash = NameKey(name, low, high);
    const size_t mask = nameSlots.size() - 1;
    // Linear probing: start at the hashed slot and step one slot at a time, wrapping through the
    // mask, until the name or an empty slot is found. An empty slot always exists, because there
    // are at least four slots per field.
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const NameSlot& entry = nameSlots[slot];
      if (entry.index < 0) return -1;
      if (entry.hash != hash || entry.size != name.size() || entry.key[0] != low || entry.key[1] != high)
        continue;
      // Up to 16 bytes, the key holds the whole upper-cased name and the sizes match, so equal
      // keys mean equal names. Only longer names need the full comparison.
      if (name.size() <= 16 || EqualIgnoringCase(upperNames[static_cast<size_t>(entry.index)], name)) {
        return entry.index;
      }
    }
  }

  // Field index by name for calls that must fail loudly. A closed table or an unknown name throws
  // instead of giving Lookup's -1.
  int Require(std::string_view name) const {
    if (!open)
      throw DbfError(
          "Tabelle ist nicht ge\xF6"
          "ffnet");
    const int index = Lookup(name);
    if (index < 0) Fail("Feld " + std::string(name) + " existiert nicht");
    return index;
  }

  // Validates a handle of any origin against the current field list. A handle kept across
  // reopening onto a table with fewer fields fails here.
  int Check(FieldHandle field) const {
    if (!open)
      throw DbfError(
          "Tabelle ist nicht ge\xF6"
          "ffnet");
    const int index = field.Index();
    if (index < 0 || static_cast<size_t>(index) >= header.layout.fields.size()) Fail("ung\xFCltiges Feld");
    return index;
  }

  // No bounds check on the record. Offset and length come from the same layout that sized it.
  std::span<const uint8_t> FieldBytes(RecordBytes record, const FieldDef& field) const {
    return record.subspan(field.offset, field.length);
  }

  bool IsNullFlagged(RecordBytes record, int index) const {
    // The bit number comes from the header for each field. -1 means the field is not nullable; a
    // missing flags field also means no bit is set.
    const int bit = header.nullBit[static_cast<size_t>(index)];
    if (bit < 0 || header.nullFlagsField < 0) return false;
    const FieldDef& flags = DefAt(header.nullFlagsField);
    // Bit n lives in byte n / 8 of the flags field, at bit n % 8 counting from the lowest: bit 10
    // is byte 1, bit 2.
    return (record[flags.offset + static_cast<size_t>(bit / 8)] >> (bit % 8) & 1) != 0;
  }

  // Visual FoxPro varchar: when its length bit is set, the last byte holds the used length.
  size_t UsedLength(RecordBytes record, int index) const {
    const FieldDef& field = DefAt(index);
    const int bit = header.lengthBit[static_cast<size_t>(index)];
    // Without a length bit, the whole field is in use.
    if (bit < 0 || header.nullFlagsField < 0) return field.length;
    const FieldDef& flags = DefAt(header.nullFlagsField);
    if ((record[flags.offset + static_cast<size_t>(bit / 8)] >> (bit % 8) & 1) == 0) return field.length;
    // The used length is clamped to the field. A 10-byte field whose last byte holds 4 yields 4
    // bytes; one holding 200 yields all 10.
    const size_t used = record[field.offset + field.length - 1u];
    return used < field.length ? used : field.length;
  }

  // The buffer field `index`'s built texts go into: its translated text, a date, a binary number.
  FieldTextBuffer SlotOf(int index) const {
    // The buffer reaches kFieldTextBufferSize bytes from the slot's start, although the slot
    // itself may be larger for a long field.
    return FieldTextBuffer(scratch.data() + slotAt[static_cast<size_t>(index)], kFieldTextBufferSize);
  }

  // One buffer per field, so that views of different fields of one record stay valid side by side; and
  // per field how the in-place reads take it.
  void BuildSlots() {
    slotAt.clear();
    fieldPlans.clear();
    size_t total = 0;
    for (size_t i = 0; i < header.layout.fields.size(); ++i) {
      const FieldDef& field = header.layout.fields[i];
      slotAt.push_back(static_cast<uint32_t>(total));
      ReadKind kind = ReadKind::Other;
      // Fields with a null or length bit need their flags checked, so only plain C, N and F fields
      // get the direct paths. Every other field goes through ViewAt and ValueViewAt.
      if (header.nullBit[i] < 0 && header.lengthBit[i] < 0) {
        if (field.type == 'C') kind = ReadKind::Text;
        if (field.type == 'N' || field.type == 'F') kind = ReadKind::Number;
      }
      fieldPlans.push_back(
          FieldPlan{field.offset, static_cast<uint32_t>(total), field.length, field.decimals, kind});
      // Each slot is the larger of the field length and the fixed buffer size B, so a whole
      // translated field always fits. With B at least 10 and fields of 10 and L > B bytes, the
      // slots start at 0 and B, and scratch holds B + L bytes.
      total += std::max<size_t>(field.length, kFieldTextBufferSize);
    }
    // The cursor's pointers into fieldPlans become valid only here.
    plans = fieldPlans.data();
    fieldCount = fieldPlans.size();
    translate = options.translateOem;
    // Zero-filled. scratch is mutable, so const reads can build texts in it.
    scratch.assign(total, '\0');
    memoTexts.assign(header.layout.fields.size(), std::string());
    // Built from the code page read at open, so a later change of the system code page does not
    // affect this table.
    for (int byte = 0; byte < 256; ++byte) {
      oemToAnsi[static_cast<size_t>(byte)] =
          static_cast<char>(base::OemToAnsiByte(static_cast<unsigned char>(byte), oemCodePage));
    }
  }

  // The record the reads see; DbfError when there is none.
  const uint8_t* CurrentBytes() const {
    // The same checks as Current, but returning a raw pointer for the fast paths.
    if (current == 0) Fail("kein aktueller Datensatz");
    if (editing) return editBuffer.data();
    return data.data() + RecordOffset(current);
  }

  // Writes the translated bytes into the field's slot and returns a view of them. The view holds
  // until the next read of the same field overwrites the slot.
  std::string_view Translated(std::string_view stored, uint32_t slot) const {
    char* out = scratch.data() + slot;
    for (size_t i = 0; i < stored.size(); ++i) out[i] = oemToAnsi[static_cast<uint8_t>(stored[i])];
    return TrimTrailingBlanks(std::string_view(out, stored.size()));
  }

  // The in-place reads: plain text and number fields straight from the record, the rest as planned below.
  std::string_view FastView(int index) const {
    const FieldPlan& plan = fieldPlans[static_cast<size_t>(index)];
    // Fields with a null or length bit, and types other than C, N and F, take the general path.
    if (plan.kind == ReadKind::Other) return ViewAt(index);
    const std::string_view stored =
        TrimTrailingBlanks({reinterpret_cast<const char*>(CurrentBytes()) + plan.offset, plan.length});
    // Number fields are returned straight from the record and never translated.
    if (plan.kind == ReadKind::Number || !options.translateOem) return stored;
    return Translated(stored, plan.slot);
  }

  FieldValueView FastValueView(int index) const {
    const FieldPlan& plan = fieldPlans[static_cast<size_t>(index)];
    if (plan.kind == ReadKind::Other) return ValueViewAt(index);
    std::string_view text =
        TrimTrailingBlanks({reinterpret_cast<const char*>(CurrentBytes()) + plan.offset, plan.length});
    if (plan.kind == ReadKind::Number) return NumericFieldValueView(text, plan.decimals);
    if (options.translateOem) text = Translated(text, plan.slot);
    // An all-blank text field gives a default FieldValueView rather than a text value.
    if (text.empty()) return {};
    return FieldValueView::FromText(text);
  }

  // A handle's field index after the checks FieldText makes (DbfError when not open or out of range).
  int Checked(FieldHandle field) const {
    const int index = field.Index();
    // Fields are planned only while the table is open.
    if (static_cast<size_t>(index) < fieldPlans.size()) return index;
    // Negative indexes also land here, because their cast to size_t is huge.
    return Check(field);
  }

  // The text of a C, V or M field as the reads deliver it: memo resolved, translation applied. The view
  // lies in the record or in the field's buffer.
  std::string_view TextViewOf(RecordBytes record, int index) const {
    const FieldDef& field = DefAt(index);
    if (field.type == 'M') {
      std::optional<uint32_t> block = MemoBlockOf(FieldBytes(record, field));
      // A field holding no reference reads as empty text, without needing the memo file.
      if (!block) return {};
      // A memo read fails only here, at the first non-empty reference, with the reason LoadMemo
      // recorded.
      if (!memo.IsLoaded()) Fail(memoProblem.empty() ? "Memodatei fehlt" : memoProblem);
      const std::string_view stored = memo.View(*block);
      // Without translation, the view points straight into the memo file's bytes held in memory.
      if (!options.translateOem) return stored;
      // Copied into the same buffer each time, never swapped: an earlier view of this text keeps its bytes.
      std::string& text = memoTexts[static_cast<size_t>(index)];
      text.assign(stored.data(), stored.size());
      base::OemToAnsiInPlace(text);
      return text;
    }
    // For a varchar only the used bytes are taken. For every other field UsedLength is the full
    // length.
    const size_t used = UsedLength(record, index);
    // Stored blanks stay blanks in translation, so they can go first; only the rest is translated.
    const std::string_view stored = TrimTrailingBlanks(AsChars(FieldBytes(record, field).first(used)));
    if (!options.translateOem) return stored;
    return Translated(stored, slotAt[static_cast<size_t>(index)]);
  }

  static bool IsTextType(char type) { return type == 'C' || type == 'V' || type == 'M'; }

  // The null check comes first, so a null-flagged field reads as a default view whatever its bytes
  // hold.
  FieldValueView ValueViewAt(int index) const {
    RecordBytes record = Current();
    if (IsNullFlagged(record, index)) return {};
    const FieldDef& field = DefAt(index);
    if (IsTextType(field.type)) {
      const std::string_view text = TextViewOf(record, index);
      if (text.empty()) return {};
      return FieldValueView::FromText(text);
    }
    // Other types are decoded into the field's own buffer, so a view of a date or a binary number
    // stays valid until this field is read again.
    return DecodeFieldValueView(field, FieldBytes(record, field), {}, SlotOf(index));
  }

  std::string_view ViewAt(int index) const {
    RecordBytes record = Current();
    if (IsNullFlagged(record, index)) return {};
    const FieldDef& field = DefAt(index);
    if (IsTextType(field.type)) return TextViewOf(record, index);
    return FieldTextView(field, FieldBytes(record, field), SlotOf(index));
  }

  FieldValue ValueAt(int index) const { return ValueViewAt(index).ToValue(); }

  std::string FieldTextAt(int index) const { return std::string(ViewAt(index)); }

  // The raw stored bytes, untranslated and untrimmed. For a memo field these are the block
  // reference, not the text.
  std::string_view StoredViewAt(int index) const { return AsChars(FieldBytes(Current(), DefAt(index))); }

  std::string StoredAt(int index) const { return std::string(StoredViewAt(index)); }

  // D and T fields are decoded, and a null one gives 0. C, V and M fields are parsed as text:
  // first as a time alone; then, when there is no blank, as a short date; otherwise the part
  // before the first blank as a date and the trimmed rest as a time, with the two added. Every
  // other type fails, and so does an empty or unparsable text.
  base::DateTime DateTimeAt(int index) const {
    const FieldDef& field = DefAt(index);
    if (field.type == 'D' || field.type == 'T') {
      const FieldValueView value = ValueViewAt(index);
      if (value.IsNull()) return 0;
      if (value.GetKind() == FieldValue::Kind::Date || value.GetKind() == FieldValue::Kind::DateTime) {
        return value.AsDouble();
      }
      Fail("Feld " + field.name + " enth\xE4lt kein g\xFCltiges Datum: " + std::string(value.Text()));
    }
    if (!IsTextType(field.type)) Fail("Feld " + field.name + " ist kein Datums- oder Zeitfeld");
    const std::string text = Trim(FieldTextAt(index));
    base::DateTime result = 0;
    if (!text.empty()) {
      if (base::TryParseTime(text, result)) return result;
      const size_t blank = text.find(' ');
      base::DateTime date = 0;
      if (blank == std::string::npos) {
        if (base::TryParseShortDate(text, date)) return date;
      } else {
        base::DateTime time = 0;
        if (base::TryParseShortDate(text.substr(0, blank), date) &&
            base::TryParseTime(Trim(text.substr(blank + 1)), time)) {
          return date + time;
        }
      }
    }
    Fail("Feld " + field.name + ": \"" + text + "\" ist kein g\xFCltiges Datum und keine Uhrzeit");
  }

  // Filters test the stored record, not the edit buffer, so an unsaved change neither hides nor
  // shows a record.
  bool Accepts(uint32_t recno) const {
    if (!filtered || filterKind == FilterKind::None) return true;
    RecordBytes record = StoredRecord(recno);
    if (filterKind == FilterKind::Substring) {
      // An empty search value matches no record at all.
      if (filterValue.empty()) return false;
      const FieldDef& field = DefAt(filterField);
      // The value was converted to OEM when it was set, so it is compared with the raw stored
      // bytes. The comparison is case-sensitive.
      return AsChars(FieldBytes(record, field)).find(filterValue) != std::string_view::npos;
    }
    const toris::dbf::Value result = filterExpression->Evaluate(record, recno);
    // Anything but a logical true hides the record.
    return result.type == ValueType::Logical && result.logical;
  }

  // The cursor's record follows every change of the current record and of the edit mode.
  void UpdateCursor() {
    // Null without a current record, the edit buffer while editing, otherwise the record's bytes
    // in `data`.
    currentRecord = current == 0 ? nullptr
                    : editing    ? editBuffer.data()
                                 : data.data() + RecordOffset(current);
  }

  // editing is cleared before UpdateCursor, so the cursor points back at the stored record and
  // never at the buffer being emptied.
  void LeaveEdit() {
    editing = false;
    editBuffer.clear();
    UpdateCursor();
    changed.clear();
  }

  // Position -1 means no record: current becomes 0 and the cursor null.
  void SetCurrentAt(int64_t position) {
    pos = position;
    current = position >= 0 ? order[static_cast<size_t>(position)] : 0;
    UpdateCursor();
  }

  // Scans from `from` in direction `step` (1 or -1) for the first position whose record passes the
  // filter. It gives -1 when it runs off either end, including a start already outside `order`.
  int64_t FindVisible(int64_t from, int step) const {
    for (int64_t p = from; p >= 0 && p < static_cast<int64_t>(order.size()); p += step) {
      if (Accepts(order[static_cast<size_t>(p)])) return p;
    }
    return -1;
  }

  void BuildLookup() {
    const size_t count = header.layout.fields.size();
    upperNames.clear();
    size_t size = 16;
    while (size < count * 4) size *= 2;
    nameSlots.assign(size, NameSlot{});
    for (size_t i = 0; i < count; ++i) {
      upperNames.push_back(Upper(header.layout.fields[i].name));
      // The first of two equally named columns wins, as a look-up by name finds it first.
      if (Lookup(upperNames.back()) >= 0) continue;
      uint64_t low = 0;
      uint64_t high = 0;
      const uint32_t hash = NameKey(upperNames.back(), low, high);
      // Inserts with the same probing Lookup uses, so Lookup finds the entry.
      size_t slot = hash & (size - 1);
      while (nameSlots[slot].index >= 0) slot = (slot + 1) & (size - 1);
      nameSlots[slot] =
          NameSlot{{low, high}, hash, static_cast<uint32_t>(upperNames.back().size()), static_cast<int>(i)};
    }
  }

  // Only one tag is walked: the one named in the options, or else the tag with the lowest order.
  void LoadIndex(std::vector<uint8_t> indexBytes, const std::string& indexName) {
    CdxIndex index = CdxIndex::FromBytes(std::move(indexBytes), indexName, &header.layout);
    const CdxTagInfo* tag = nullptr;
    if (!options.orderTag.empty()) {
      tag = index.FindTag(options.orderTag);
      if (tag == nullptr) Fail("Indexfeld " + options.orderTag + " fehlt in " + indexName);
    } else {
      for (const CdxTagInfo& candidate : index.Tags()) {
        if (tag == nullptr || candidate.order < tag->order) tag = &candidate;
      }
      if (tag == nullptr) Fail("die Indexdatei " + indexName + " hat keine Indexfelder");
    }
    orderTag = tag->name;
    std::vector<uint32_t> walk = index.RecordOrder(tag->name);
    order.clear();
    order.reserve(walk.size());
    // Sized recordCount + 1, so record numbers index it directly.
    std::vector<bool> seen(static_cast<size_t>(header.recordCount) + 1, false);
    for (uint32_t recno : walk) {
      // Records added after the table was read are not in memory; a number twice would be a damaged tag.
      if (recno == 0 || recno > header.recordCount || seen[recno]) continue;
      seen[recno] = true;
      order.push_back(recno);
    }
  }

  void Load(std::vector<uint8_t> bytes, std::vector<uint8_t> indexBytes, const std::string& indexName) {
    // The header is parsed while the bytes are still in `bytes`, before they move into `data`.
    header = ParseDbfHeader(bytes, fileName);
    data = std::move(bytes);
    BuildLookup();
    // BuildSlots' translation table needs the code page, so the code page is read first.
    oemCodePage = base::GetOemCodePage();
    BuildSlots();
    if (!indexName.empty()) {
      LoadIndex(std::move(indexBytes), indexName);
    } else {
      // Without an index, the walk is the physical order 1..recordCount.
      order.resize(header.recordCount);
      for (uint32_t i = 0; i < header.recordCount; ++i) order[i] = i + 1;
    }
    // Records the index walk skipped keep -1. GoTo onto one of them leaves pos at -1, so the next
    // Next or Prior only sets eof or bof.
    positionOf.assign(static_cast<size_t>(header.recordCount) + 1, -1);
    for (size_t p = 0; p < order.size(); ++p) positionOf[order[p]] = static_cast<int32_t>(p);
    open = true;
  }

  // Problems are stored in memoProblem instead of being thrown, so a table whose memo file is
  // missing or unreadable still opens, and only memo reads fail.
  void LoadMemo(const std::filesystem::path& folder) {
    if (!header.HasMemoFields()) return;
    // Header versions 0x83 and 0x8B use the .DBT memo file; every other version uses .FPT. The
    // name is the table's stem, found without regard to case.
    const bool dbt = header.version == 0x83 || header.version == 0x8B;
    const std::string memoName = std::filesystem::path(fileName).stem().string() + (dbt ? ".DBT" : ".FPT");
    std::optional<std::filesystem::path> memoPath = base::os::FindFileIgnoreCase(folder, memoName);
    if (!memoPath) {
      memoProblem = "die Memodatei " + memoName + " fehlt";
      return;
    }
    try {
      base::os::SharedFile memoFile =
          base::os::SharedFile::Open(*memoPath, base::os::SharedFile::Access::Read);
      memo = MemoFile(memoFile.ReadAll(), dbt ? MemoFormat::Dbt : MemoFormat::Fpt,
                      memoPath->filename().string());
    } catch (const base::os::FileError& e) {
      memoProblem = e.what();
    } catch (const DbfError& e) {
      memoProblem = e.what();
    }
  }

  // Post's work on the file; `index` is the record's field-change set applied onto `disk`.
  void WriteRecord();
  // A write cut off half-way (the program or the machine gone between the record and its index pages)
  // leaves the table and an index apart; nothing is built on that. Runs under the record lock, after the
  // index preparers took their locks.
  void CheckIndexesAgree(const std::vector<std::filesystem::path>& indexFiles, uint32_t countNow) const;
};

// cursor_ points at the same Impl, seen as a ReadCursor.
DbfTable::DbfTable() : impl_(std::make_unique<Impl>()), cursor_(impl_.get()) {}
DbfTable::~DbfTable() = default;
// The moved-from table is left with neither an Impl nor a cursor.
DbfTable::DbfTable(DbfTable&& other) noexcept
    : impl_(std::move(other.impl_)), cursor_(std::exchange(other.cursor_, nullptr)) {}
DbfTable& DbfTable::operator=(DbfTable&& other) noexcept {
  // Replacing impl_ destroys the Impl held before, and with it any file it had open.
  impl_ = std::move(other.impl_);
  cursor_ = std::exchange(other.cursor_, nullptr);
  return *this;
}

void DbfTable::Open(const std::filesystem::path& folder, const std::string& fileName,
                    const DbfOpenOptions& options) {
  // Closing first means a failure below leaves a closed table rather than the one open before.
  Close();
  std::optional<std::filesystem::path> path = base::os::FindFileIgnoreCase(folder, fileName);
  if (!path) throw DbfError(fileName + ": Tabelle nicht gefunden in " + folder.string());
  Impl& d = *impl_;
  d.options = options;
  d.fileName = path->filename().string();
  d.path = *path;
  try {
    std::vector<uint8_t> bytes;
    {
      // The table is read whole in its own scope, so its handle is closed before the index file is
      // opened.
      base::os::SharedFile file = base::os::SharedFile::Open(*path, base::os::SharedFile::Access::Read);
      bytes = file.ReadAll();
    }
    std::vector<uint8_t> indexBytes;
    std::string indexName;
    if (!options.indexFile.empty()) {
      std::optional<std::filesystem::path> indexPath =
          base::os::FindFileIgnoreCase(folder, options.indexFile);
      if (!indexPath) d.Fail("die Indexdatei " + options.indexFile + " fehlt");
      base::os::SharedFile indexFile =
          base::os::SharedFile::Open(*indexPath, base::os::SharedFile::Access::Read);
      // The shared side of the index lock a writer takes exclusively (Toris included): the pages are
      // read whole, never half rewritten.
      if (!TryLockSharedWaiting(indexFile, kIndexLockOffset, options.lockWaitMilliseconds)) {
        d.Fail("die Indexdatei " + indexPath->filename().string() +
               " ist von einem anderen Programm gesperrt");
      }
      {
        // The guard releases the shared lock as soon as the index bytes are read.
        SharedLockGuard indexLock(indexFile, kIndexLockOffset);
        indexBytes = indexFile.ReadAll();
      }
      indexName = indexPath->filename().string();
      d.indexPath = *indexPath;
    }
    d.Load(std::move(bytes), std::move(indexBytes), indexName);
    d.LoadMemo(folder);
  } catch (const base::os::FileError& e) {
    Close();
    throw DbfError(e.what());
  } catch (...) {
    Close();
    throw;
  }
  // Positions on the first visible record, or sets eof when nothing is visible, once everything is
  // loaded.
  First();
}

// A table from memory has no folder, so no memo file is read and its memo fields report
// memoProblem. Index bytes, when given, take their name from the options, or else from the table
// name plus .CDX.
void DbfTable::OpenMemory(std::vector<uint8_t> bytes, const std::string& fileName,
                          const DbfOpenOptions& options, std::vector<uint8_t> indexBytes) {
  Close();
  Impl& d = *impl_;
  d.options = options;
  d.fileName = fileName;
  d.path = fileName;
  d.fromMemory = true;
  try {
    const std::string indexName = indexBytes.empty()
                                      ? std::string()
                                      : (options.indexFile.empty() ? fileName + ".CDX" : options.indexFile);
    d.Load(std::move(bytes), std::move(indexBytes), indexName);
    if (d.header.HasMemoFields()) d.memoProblem = "keine Memodatei (Tabelle aus dem Speicher)";
  } catch (...) {
    Close();
    throw;
  }
  First();
}

// A fresh Impl replaces the old one, but the index preparer and whether it was set from outside
// carry over. A preparer set before Open therefore survives Open's own Close.
void DbfTable::Close() noexcept {
  IndexUpdatePreparer preparer;
  bool customPreparer = false;
  if (impl_) {
    preparer = std::move(impl_->preparer);
    customPreparer = impl_->customPreparer;
  }
  impl_ = std::make_unique<Impl>();
  cursor_ = impl_.get();
  if (preparer) impl_->preparer = std::move(preparer);
  impl_->customPreparer = customPreparer;
}

bool DbfTable::IsOpen() const {
  return impl_->open;
}
const std::string& DbfTable::FileName() const {
  return impl_->fileName;
}
const std::filesystem::path& DbfTable::Path() const {
  return impl_->path;
}
const DbfHeader& DbfTable::Header() const {
  return impl_->header;
}
const RecordLayout& DbfTable::Layout() const {
  return impl_->header.layout;
}
const std::string& DbfTable::OrderTag() const {
  return impl_->orderTag;
}

// Unlike Field, an unknown name or a closed table gives nothing instead of an error.
std::optional<FieldHandle> DbfTable::FindField(std::string_view name) const {
  const int index = impl_->Lookup(name);
  if (index < 0) return std::nullopt;
  return FieldHandle(index);
}

FieldHandle DbfTable::Field(std::string_view name) const {
  return FieldHandle(impl_->Require(name));
}

const FieldDef& DbfTable::Def(FieldHandle field) const {
  return impl_->DefAt(impl_->Check(field));
}

// bof is set even when a record is found. eof is set only when no record passes the filter.
void DbfTable::First() {
  Impl& d = *impl_;
  if (d.editing) d.LeaveEdit();
  d.SetCurrentAt(d.FindVisible(0, 1));
  d.bof = true;
  d.eof = d.pos < 0;
}

// The mirror of First: eof is always set, and bof only when nothing is visible.
void DbfTable::Last() {
  Impl& d = *impl_;
  if (d.editing) d.LeaveEdit();
  d.SetCurrentAt(d.FindVisible(static_cast<int64_t>(d.order.size()) - 1, -1));
  d.eof = true;
  d.bof = d.pos < 0;
}

// Leaving the last visible record keeps it current and sets eof; the position never moves past it.
void DbfTable::Next() {
  Impl& d = *impl_;
  if (d.editing) d.LeaveEdit();
  if (d.pos < 0) {
    d.eof = true;
    return;
  }
  const int64_t next = d.FindVisible(d.pos + 1, 1);
  if (next < 0) {
    d.eof = true;
  } else {
    d.SetCurrentAt(next);
    d.eof = false;
  }
  d.bof = false;
}

// The mirror of Next: at the first visible record it stays put and sets bof.
void DbfTable::Prior() {
  Impl& d = *impl_;
  if (d.editing) d.LeaveEdit();
  if (d.pos < 0) {
    d.bof = true;
    return;
  }
  const int64_t prior = d.FindVisible(d.pos - 1, -1);
  if (prior < 0) {
    d.bof = true;
  } else {
    d.SetCurrentAt(prior);
    d.bof = false;
  }
  d.eof = false;
}

bool DbfTable::Eof() const {
  return impl_->eof;
}
bool DbfTable::Bof() const {
  return impl_->bof;
}

// Any existing record can be reached, whether or not it passes the filter or is in the index walk.
// pos comes from positionOf, so Next and Prior continue from its place in the walk.
void DbfTable::GoTo(uint32_t recno) {
  Impl& d = *impl_;
  if (!d.open)
    throw DbfError(
        "Tabelle ist nicht ge\xF6"
        "ffnet");
  if (recno == 0 || recno > d.header.recordCount) {
    d.Fail("Datensatz " + std::to_string(recno) + " existiert nicht (" +
           std::to_string(d.header.recordCount) + " Datens\xE4tze)");
  }
  if (d.editing) d.LeaveEdit();
  d.pos = d.positionOf[recno];
  d.current = recno;
  d.UpdateCursor();
  d.bof = false;
  d.eof = false;
}

uint32_t DbfTable::RecNo() const {
  return impl_->current;
}
uint32_t DbfTable::RecordCount() const {
  return impl_->header.recordCount;
}

// Without a current record this answers false instead of failing. While editing it reads the
// buffer's mark.
bool DbfTable::IsDeleted() const {
  if (impl_->current == 0) return false;
  return impl_->Current()[0] == kDeletedMark;
}

RecordBytes DbfTable::CurrentRecord() const {
  return impl_->Current();
}

// The search value is converted to the stored code page once here, because Accepts compares raw
// bytes. The walk is repositioned only when filtering is on.
void DbfTable::SetSubstringFilter(const std::string& value, std::string_view fieldName) {
  Impl& d = *impl_;
  const int index = d.Require(fieldName);
  std::string stored = value;
  if (d.options.translateOem) base::AnsiToOemInPlace(stored);
  d.filterKind = Impl::FilterKind::Substring;
  d.filterValue = std::move(stored);
  d.filterField = index;
  d.filterExpression.reset();
  if (d.filtered) First();
}

void DbfTable::SetFilterExpression(std::string_view text) {
  Impl& d = *impl_;
  if (!d.open)
    throw DbfError(
        "Tabelle ist nicht ge\xF6"
        "ffnet");
  // A blank text removes the filter.
  if (Trim(text).empty()) {
    d.filterKind = Impl::FilterKind::None;
    d.filterExpression.reset();
    if (d.filtered) First();
    return;
  }
  // Texts in the simple substring form use the byte search instead of the expression evaluator.
  if (std::optional<SubstringFilter> form = ParseSubstringFilter(text)) {
    SetSubstringFilter(form->value, form->field);
    return;
  }
  // Parsing may throw; the filter set before then stays in place, because nothing has been changed
  // yet.
  Expression expression = Expression::Parse(text, d.header.layout);
  if (expression.ResultType() != ValueType::Logical) {
    d.Fail("der Filter " + std::string(text) + " ist kein logischer Ausdruck");
  }
  d.filterKind = Impl::FilterKind::Expression;
  d.filterExpression = std::move(expression);
  d.filterValue.clear();
  d.filterField = -1;
  if (d.filtered) First();
}

// Repositions on the first visible record every time, also when filtering is switched off.
void DbfTable::SetFiltered(bool filtered) {
  impl_->filtered = filtered;
  if (impl_->open) First();
}

bool DbfTable::Filtered() const {
  return impl_->filtered;
}

FieldValue DbfTable::Value(std::string_view name) const {
  return impl_->ValueAt(impl_->Require(name));
}
FieldValue DbfTable::Value(FieldHandle field) const {
  return impl_->ValueAt(impl_->Check(field));
}

std::string DbfTable::FieldText(std::string_view name) const {
  return impl_->FieldTextAt(impl_->Require(name));
}
std::string DbfTable::FieldText(FieldHandle field) const {
  return impl_->FieldTextAt(impl_->Check(field));
}

std::string_view DbfTable::FieldViewSlow(FieldHandle field) const {
  return impl_->FastView(impl_->Checked(field));
}

std::string_view DbfTable::FieldView(std::string_view name) const {
  return FieldView(FieldHandle(impl_->Require(name)));
}

FieldValueView DbfTable::ValueViewSlow(FieldHandle field) const {
  return impl_->FastValueView(impl_->Checked(field));
}

FieldValueView DbfTable::ValueView(std::string_view name) const {
  return ValueView(FieldHandle(impl_->Require(name)));
}

std::string_view DbfTable::StoredView(FieldHandle field) const {
  return impl_->StoredViewAt(impl_->Checked(field));
}

// Unlike the handle form, an unknown name gives an empty view instead of an error.
std::string_view DbfTable::StoredView(std::string_view name) const {
  if (!impl_->open)
    throw DbfError(
        "Tabelle ist nicht ge\xF6"
        "ffnet");
  const int index = impl_->Lookup(name);
  if (index < 0) return {};
  return impl_->StoredViewAt(index);
}

// Like StoredView by name, an unknown name gives an empty text.
std::string DbfTable::StoredText(std::string_view name) const {
  if (!impl_->open)
    throw DbfError(
        "Tabelle ist nicht ge\xF6"
        "ffnet");
  const int index = impl_->Lookup(name);
  if (index < 0) return {};
  return impl_->StoredAt(index);
}

std::string DbfTable::StoredText(FieldHandle field) const {
  return impl_->StoredAt(impl_->Check(field));
}

// Only trailing blanks are removed; leading blanks stay, and nothing is translated.
std::string DbfTable::TrimmedStoredText(std::string_view name) const {
  return std::string(TrimTrailingBlanks(impl_->StoredAt(impl_->Require(name))));
}

std::string DbfTable::TrimmedStoredText(FieldHandle field) const {
  return std::string(TrimTrailingBlanks(impl_->StoredAt(impl_->Check(field))));
}

base::DateTime DbfTable::DateTimeValue(std::string_view name) const {
  return impl_->DateTimeAt(impl_->Require(name));
}

base::DateTime DbfTable::DateTimeValue(FieldHandle field) const {
  return impl_->DateTimeAt(impl_->Check(field));
}

// ---------------------------------------------------------------------------------------------------
// Writes

void DbfTable::Edit() {
  // Starts editing by copying the stored record into editBuffer and clearing every changed flag.
  Impl& d = *impl_;
  if (!d.open)
    throw DbfError(
        "Tabelle ist nicht ge\xF6"
        "ffnet");
  if (d.fromMemory) d.Fail("eine Tabelle aus dem Speicher kann nicht ge\xE4ndert werden");
  if (d.current == 0) d.Fail("kein aktueller Datensatz zum Bearbeiten");
  // A second Edit keeps the buffer and the fields already set.
  if (d.editing) return;
  RecordBytes record = d.StoredRecord(d.current);
  d.editBuffer.assign(record.begin(), record.end());
  d.changed.assign(d.header.layout.fields.size(), false);
  d.editing = true;
  d.UpdateCursor();
}

bool DbfTable::IsEditing() const {
  return impl_->editing;
}

namespace {
// The field's bytes within the edit buffer, without a bounds check.
std::span<uint8_t> EditSpan(std::vector<uint8_t>& buffer, const FieldDef& field) {
  return std::span<uint8_t>(buffer.data() + field.offset, field.length);
}
}  // namespace

// Encodes into a separate field-sized buffer and copies it in only on success, so a rejected value
// leaves the edit buffer and the changed flags as they were.
void DbfTable::SetFieldText(std::string_view name, std::string_view text) {
  Impl& d = *impl_;
  const int index = d.Require(name);
  if (!d.editing) d.Fail("Feld " + std::string(name) + " kann nur im Bearbeitungsmodus gesetzt werden");
  const FieldDef& field = d.DefAt(index);
  std::vector<uint8_t> bytes(field.length);
  switch (field.type) {
    case 'C': {
      std::string stored(text);
      // Text is converted to the stored code page before encoding, the reverse of what the reads
      // do.
      if (d.options.translateOem) base::AnsiToOemInPlace(stored);
      EncodeText(field, stored, bytes, d.fileName);
      break;
    }
    case 'N':
    case 'F': {
      if (Trim(text).empty()) {
        EncodeEmpty(field, bytes);
        break;
      }
      std::optional<double> number = ParseNumericText(text);
      if (!number) d.Fail("Feld " + field.name + ": \"" + std::string(text) + "\" ist keine Zahl");
      EncodeNumber(field, *number, bytes, d.fileName);
      break;
    }
    case 'D': {
      const std::string trimmed = Trim(text);
      if (trimmed.empty()) {
        EncodeEmpty(field, bytes);
        break;
      }
      // A date must be exactly eight digits, year, month, day: "20240131" gives 2024, 1, 31, while
      // "2024-01-31" fails here.
      bool digits = trimmed.size() == 8;
      for (char c : trimmed) digits = digits && c >= '0' && c <= '9';
      if (!digits) d.Fail("Feld " + field.name + ": \"" + trimmed + "\" ist kein Datum JJJJMMTT");
      EncodeDate(field, std::stoi(trimmed.substr(0, 4)), std::stoi(trimmed.substr(4, 2)),
                 std::stoi(trimmed.substr(6, 2)), bytes, d.fileName);
      break;
    }
    case 'L': {
      // Case does not matter: "t", "Y", "f" and "n" are all accepted.
      const std::string trimmed = Upper(Trim(text));
      if (trimmed.empty()) {
        EncodeEmpty(field, bytes);
      } else if (trimmed == "T" || trimmed == "Y") {
        EncodeLogical(field, true, bytes, d.fileName);
      } else if (trimmed == "F" || trimmed == "N") {
        EncodeLogical(field, false, bytes, d.fileName);
      } else {
        d.Fail("Feld " + field.name + ": \"" + trimmed + "\" ist kein logischer Wert");
      }
      break;
    }
    // Every type other than C, N, F, D and L is refused as text.
    default:
      d.Fail("Feld " + field.name + " vom Typ " + std::string(1, field.type) +
             " kann nicht als Text gesetzt werden");
  }
  std::memcpy(d.editBuffer.data() + field.offset, bytes.data(), bytes.size());
  d.changed[static_cast<size_t>(index)] = true;
}

// There is no type check here; EncodeNumber receives the field as it is.
void DbfTable::SetFieldNumber(std::string_view name, double value) {
  Impl& d = *impl_;
  const int index = d.Require(name);
  if (!d.editing) d.Fail("Feld " + std::string(name) + " kann nur im Bearbeitungsmodus gesetzt werden");
  const FieldDef& field = d.DefAt(index);
  std::vector<uint8_t> bytes(field.length);
  EncodeNumber(field, value, bytes, d.fileName);
  std::copy(bytes.begin(), bytes.end(), EditSpan(d.editBuffer, field).begin());
  d.changed[static_cast<size_t>(index)] = true;
}

void DbfTable::SetFieldDate(std::string_view name, int year, int month, int day) {
  Impl& d = *impl_;
  const int index = d.Require(name);
  if (!d.editing) d.Fail("Feld " + std::string(name) + " kann nur im Bearbeitungsmodus gesetzt werden");
  const FieldDef& field = d.DefAt(index);
  std::vector<uint8_t> bytes(field.length);
  EncodeDate(field, year, month, day, bytes, d.fileName);
  std::copy(bytes.begin(), bytes.end(), EditSpan(d.editBuffer, field).begin());
  d.changed[static_cast<size_t>(index)] = true;
}

// Splits the value into calendar parts and goes through the other overload, so any time of day is
// not used.
void DbfTable::SetFieldDate(std::string_view name, base::DateTime date) {
  int year = 0;
  int month = 0;
  int day = 0;
  base::DecodeDate(date, year, month, day);
  SetFieldDate(name, year, month, day);
}

void DbfTable::SetFieldLogical(std::string_view name, bool value) {
  Impl& d = *impl_;
  const int index = d.Require(name);
  if (!d.editing) d.Fail("Feld " + std::string(name) + " kann nur im Bearbeitungsmodus gesetzt werden");
  const FieldDef& field = d.DefAt(index);
  std::vector<uint8_t> bytes(field.length);
  EncodeLogical(field, value, bytes, d.fileName);
  std::copy(bytes.begin(), bytes.end(), EditSpan(d.editBuffer, field).begin());
  d.changed[static_cast<size_t>(index)] = true;
}

// Discards the buffer. Nothing was written, because only Post touches the file.
void DbfTable::Cancel() {
  if (impl_->editing) impl_->LeaveEdit();
}

// Edit mode ends on success and on failure alike. After a failed Post the changes are gone, and
// editing must start again with Edit.
void DbfTable::Post() {
  Impl& d = *impl_;
  if (!d.editing) return;
  try {
    d.WriteRecord();
  } catch (const base::os::FileError& e) {
    d.LeaveEdit();
    throw DbfError(e.what());
  } catch (...) {
    d.LeaveEdit();
    throw;
  }
  d.LeaveEdit();
}

void DbfTable::Impl::WriteRecord() {
  // With no field set, no file is opened and nothing is locked.
  if (std::find(changed.begin(), changed.end(), true) == changed.end()) return;
  const uint32_t recno = current;
  const uint32_t length = header.layout.recordLength;
  // The read-write handle is opened once and kept for later posts.
  if (!file.IsOpen()) file = base::os::SharedFile::Open(path, base::os::SharedFile::Access::ReadWrite);

  // Waits up to lockWaitMilliseconds for the record's lock byte. If another program keeps it, the
  // post stops with nothing written.
  if (!TryLockWaiting(file, RecordLockOffset(recno), options.lockWaitMilliseconds)) {
    Fail("Datensatz " + std::to_string(recno) + " ist von einem anderen Programm gesperrt");
  }
  // The guard is created only after the lock succeeded. From here on it releases the lock on every
  // exit, including each Fail.
  LockGuard recordLock(file, RecordLockOffset(recno));

  // The file as it is now: same structure, record still there and not deleted meanwhile.
  uint8_t head[32];
  if (file.ReadAt(0, head) != sizeof(head)) Fail("der Tabellenkopf ist nicht mehr lesbar");
  // The record count is little-endian at bytes 4 to 7: bytes 10 27 00 00 in hex give 10000.
  const uint32_t countNow = static_cast<uint32_t>(head[4]) | static_cast<uint32_t>(head[5]) << 8 |
                            static_cast<uint32_t>(head[6]) << 16 | static_cast<uint32_t>(head[7]) << 24;
  const uint16_t headerLengthNow = static_cast<uint16_t>(head[8] | head[9] << 8);
  const uint16_t recordLengthNow = static_cast<uint16_t>(head[10] | head[11] << 8);
  if (head[0] != header.version || headerLengthNow != header.headerLength ||
      recordLengthNow != header.layout.recordLength) {
    Fail(
        "der Tabellenaufbau hat sich seit dem \xD6"
        "ffnen ge\xE4ndert; nichts geschrieben");
  }
  // A table shortened since the read no longer holds this record, so the write is refused.
  if (countNow < recno)
    Fail("Datensatz " + std::to_string(recno) + " existiert nicht mehr; nichts geschrieben");
  std::vector<uint8_t> before(length);
  const uint64_t offset = RecordOffset(recno);
  if (file.ReadAt(offset, before) != length) {
    Fail("Datensatz " + std::to_string(recno) + " ist nicht vollst\xE4ndig lesbar; nichts geschrieben");
  }
  if (before[0] == kDeletedMark) {
    Fail("Datensatz " + std::to_string(recno) + " wurde inzwischen gel\xF6scht; nichts geschrieben");
  }

  // Only the fields the caller set go onto the record as it is on the disk now.
  std::vector<uint8_t> after = before;
  for (size_t i = 0; i < changed.size(); ++i) {
    if (!changed[i]) continue;
    const FieldDef& field = header.layout.fields[i];
    std::memcpy(after.data() + field.offset, editBuffer.data() + field.offset, field.length);
    // A field that was set gets its null flag cleared, so writing a value makes a null field
    // non-null.
    const int bit = header.nullBit[i];
    if (bit >= 0 && header.nullFlagsField >= 0) {
      const FieldDef& flags = DefAt(header.nullFlagsField);
      after[flags.offset + static_cast<size_t>(bit / 8)] &= static_cast<uint8_t>(~(1u << (bit % 8)));
    }
  }

  // first and last bound the bytes that actually differ. For a 100-byte record differing only at
  // bytes 10 to 14, first is 10, last is 15, and five bytes are written.
  size_t first = 0;
  while (first < length && before[first] == after[first]) ++first;
  // When the merged record equals the disk copy, nothing is written and no index is touched.
  // Memory still takes the disk bytes at the end.
  if (first < length) {
    size_t last = length;
    while (last > first && before[last - 1] == after[last - 1]) --last;

    // Every index of the table is prepared before a byte is written: a key this engine cannot keep
    // intact stops the write here.
    std::vector<std::filesystem::path> indexFiles;
    // The structural index is looked for beside the table, under the table's stem with .CDX. When
    // the header names one and it is missing, the write is refused.
    if (header.HasStructuralIndex()) {
      const std::string cdxName = std::filesystem::path(fileName).stem().string() + ".CDX";
      std::optional<std::filesystem::path> structural =
          base::os::FindFileIgnoreCase(path.parent_path(), cdxName);
      if (!structural) Fail("die Indexdatei " + cdxName + " fehlt; nichts geschrieben");
      indexFiles.push_back(*structural);
    }
    if (!indexPath.empty()) {
      std::error_code ec;
      bool same = false;
      // The opened index is added only when it is not the same file as the structural one, so no
      // file gets two updates. A failed comparison counts as a different file.
      for (const auto& known : indexFiles) same = same || std::filesystem::equivalent(known, indexPath, ec);
      if (!same) indexFiles.push_back(indexPath);
    }
    std::vector<std::unique_ptr<IndexUpdate>> updates;
    for (const auto& indexFile : indexFiles) {
      // A preparer may throw here, while nothing has been written yet.
      updates.push_back(preparer(indexFile, header.layout, recno, before, after));
    }
    // The check reads the indexes as the CDX engine keeps them; a preparer a test put in its place keeps
    // none.
    if (!customPreparer) CheckIndexesAgree(indexFiles, countNow);

    // Writes the old bytes of the changed range back and flushes. Its own failures are swallowed,
    // so the error reported is the one that caused the restore.
    auto restore = [&]() {
      try {
        file.WriteAt(offset + first, std::span<const uint8_t>(before.data() + first, last - first));
        file.Flush();
      } catch (...) {
      }
    };
    try {
      // Only the differing range is written; bytes outside it stay as they are on disk.
      file.WriteAt(offset + first, std::span<const uint8_t>(after.data() + first, last - first));
    } catch (const base::os::FileError& e) {
      restore();
      Fail(std::string("Datensatz ") + std::to_string(recno) +
           " konnte nicht geschrieben werden: " + e.what());
    }
    // Commits run in the order of indexFiles, with the structural index first.
    for (auto& update : updates) {
      try {
        update->Commit();
      } catch (const std::exception& e) {
        // Without its index entry the record must not change: the old bytes go back.
        restore();
        Fail(std::string("Index nicht aktualisiert, Datensatz ") + std::to_string(recno) +
             " zur\xFC"
             "ckgesetzt: " +
             e.what());
      }
    }

    // The header's date of last update, as FoxPro sets it when a changed table is closed. Only these
    // three bytes, under the header lock; when Toris holds that lock the date is left as it is.
    int year = 0;
    int month = 0;
    int day = 0;
    base::DecodeDate(base::Now(), year, month, day);
    // The year is stored minus 1900 in one byte, so 2024 becomes 124; the range check keeps this
    // within 0 to 255.
    const uint8_t date[3] = {static_cast<uint8_t>(year - 1900), static_cast<uint8_t>(month),
                             static_cast<uint8_t>(day)};
    // Written only when the date differs from the header read under the record lock, and only when
    // the header lock is had within 200 ms. Otherwise the date is left alone.
    if (year >= 1900 && year < 2156 && std::memcmp(head + 1, date, 3) != 0 &&
        TryLockWaiting(file, kHeaderLockOffset, 200)) {
      LockGuard headerLock(file, kHeaderLockOffset);
      try {
        file.WriteAt(1, date);
        // The memory copy and the parsed header change only after the disk write succeeded.
        std::memcpy(data.data() + 1, date, 3);
        header.updateYear = date[0];
        header.updateMonth = date[1];
        header.updateDay = date[2];
      } catch (const base::os::FileError&) {
        // A date not set loses nothing.
      }
    }
    // Flushes the record, the index commits and the date together before memory is brought into
    // step.
    file.Flush();
  }

  // The copy in memory follows the disk.
  std::memcpy(data.data() + offset, after.data(), length);
}

void DbfTable::Impl::CheckIndexesAgree(const std::vector<std::filesystem::path>& indexFiles,
                                       uint32_t countNow) const {
  if (indexFiles.empty()) return;
  // Reads the whole table as it is on disk now, since other programs may have changed records
  // since the table was opened.
  const std::vector<uint8_t> bytes = file.ReadAll();
  const uint32_t length = header.layout.recordLength;
  // The record area must hold the countNow records the header states, or the views below would run
  // past the bytes.
  if (bytes.size() < header.headerLength + static_cast<uint64_t>(countNow) * length)
    Fail("die Tabelle ist k\xFCrzer, als ihr Kopf angibt; nichts geschrieben");
  std::vector<RecordBytes> records;
  records.reserve(countNow);
  // Views into `bytes`, which lives until this function returns.
  for (uint32_t i = 0; i < countNow; ++i)
    records.emplace_back(bytes.data() + header.headerLength + static_cast<size_t>(i) * length, length);
  for (const auto& indexFile : indexFiles) {
    const std::string name = indexFile.filename().string();
    std::vector<std::string> problems;
    try {
      const base::os::SharedFile index =
          base::os::SharedFile::Open(indexFile, base::os::SharedFile::Access::Read);
      problems = IndexRecordMismatches(index.ReadAll(), name, header.layout, records);
    } catch (const std::exception& e) {
      // Failing to open or read an index counts as a mismatch and blocks the write.
      problems.push_back(e.what());
    }
    if (!problems.empty()) {
      // Only the first problem is reported.
      Fail("Tabelle und Indexdatei " + name + " passen nicht zusammen (" + problems.front() +
           "); nichts geschrieben. Bitte die Tabelle in Toris reindizieren");
    }
  }
}

void DbfTable::Flush() {
  Impl& d = *impl_;
  // Before the first Post opened the file read-write, there is nothing to flush.
  if (!d.file.IsOpen()) return;
  try {
    d.file.Flush();
  } catch (const base::os::FileError& e) {
    throw DbfError(e.what());
  }
}

// Also turns off WriteRecord's index consistency check, since that check reads indexes as the CDX
// engine keeps them.
void DbfTable::SetIndexUpdatePreparer(IndexUpdatePreparer preparer) {
  impl_->preparer = std::move(preparer);
  impl_->customPreparer = true;
}

void DbfTable::Create(const std::filesystem::path& path, const std::vector<FieldSpec>& fields,
                      DbfVersion version) {
  // Fails when the file already exists, because WriteFile never replaces one.
  DbfWriter(fields, version).WriteFile(path);
}

// ---------------------------------------------------------------------------------------------------
// DbfWriter

namespace {

// Gives 0 for C, N, F and unknown types, whose width must be given. A memo reference is 4 bytes in
// Visual FoxPro tables and 10 digits otherwise.
int DefaultWidth(char type, bool vfp) {
  switch (type) {
    case 'D':
    case 'B':
    case 'T':
    case 'Y':
      return 8;
    case 'I':
      return 4;
    case 'L':
      return 1;
    case 'M':
      return vfp ? 4 : 10;
    default:
      return 0;
  }
}

// Called after upper-casing, so lower-case input passes. A name has at most ten characters, starts
// with a letter or underscore, and then holds letters, digits and underscores.
bool ValidFieldName(const std::string& name) {
  if (name.empty() || name.size() > 10) return false;
  if (!(name[0] >= 'A' && name[0] <= 'Z') && name[0] != '_') return false;
  for (char c : name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

}  // namespace

DbfWriter::DbfWriter(const std::vector<FieldSpec>& fields, DbfVersion version) {
  header_.version = static_cast<uint8_t>(version);
  const bool vfp = header_.IsVisualFoxPro();
  if (fields.empty()) throw DbfError("Neue Tabelle: keine Felder");
  // Byte 0 of every record is the deletion mark, so the first field starts at 1.
  uint32_t offset = 1;
  int bits = 0;
  for (const FieldSpec& wanted : fields) {
    FieldDef field;
    field.name = Upper(wanted.name);
    if (!ValidFieldName(field.name))
      throw DbfError("Neue Tabelle: ung\xFCltiger Feldname \"" + wanted.name + "\"");
    // A name already in the layout is refused; comparison is on the upper-cased names.
    if (header_.layout.Find(field.name) != nullptr) {
      throw DbfError("Neue Tabelle: Feld " + field.name + " doppelt");
    }
    field.type = wanted.type;
    const int fixed = DefaultWidth(wanted.type, vfp);
    // A width of zero takes the type's default. A given width must still pass the checks below.
    field.length = wanted.length != 0 ? wanted.length : static_cast<uint16_t>(fixed);
    field.decimals = wanted.decimals;
    // Field flags are kept only for Visual FoxPro tables.
    field.flags = vfp ? wanted.flags : 0;
    const std::string label = "Neue Tabelle: Feld " + field.name;
    switch (field.type) {
      case 'C':
        if (field.length < 1 || field.length > 254) throw DbfError(label + ": Breite 1 bis 254");
        break;
      case 'N':
      case 'F':
        if (field.length < 1 || field.length > 20) throw DbfError(label + ": Breite 1 bis 20");
        // Decimals need two more places than themselves. Width 5 takes 2 decimals, since 2 + 2 = 4
        // is not over 5, while width 3 does not.
        if (field.decimals != 0 && field.decimals + 2 > field.length) {
          throw DbfError(label + ": zu viele Nachkommastellen");
        }
        break;
      case 'D':
      case 'L':
      case 'I':
      case 'B':
      case 'T':
      case 'Y':
      case 'M':
        // Fixed-width types must match DefaultWidth exactly, so a memo field in a non-VFP table
        // must be 10 wide.
        if (field.length != fixed) throw DbfError(label + ": Breite muss " + std::to_string(fixed) + " sein");
        if ((field.type == 'I' || field.type == 'B' || field.type == 'T' || field.type == 'Y') && !vfp) {
          throw DbfError(label + ": Typ " + std::string(1, field.type) + " nur in Visual-FoxPro-Tabellen");
        }
        break;
      default:
        throw DbfError(label + ": Typ " + std::string(1, field.type) + " wird nicht geschrieben");
    }
    // Each nullable field takes one bit in the flags field appended after all other fields.
    if ((field.flags & kFieldFlagNullable) != 0) ++bits;
    field.offset = offset;
    offset += field.length;
    header_.layout.fields.push_back(field);
  }
  if (bits > 0) {
    FieldDef nullFlags;
    nullFlags.name = "_NullFlags";
    nullFlags.type = '0';
    // One byte per eight nullable fields, rounded up: nine give two bytes.
    nullFlags.length = static_cast<uint16_t>((bits + 7) / 8);
    nullFlags.flags = kFieldFlagSystem | kFieldFlagBinary;
    nullFlags.offset = offset;
    offset += nullFlags.length;
    header_.layout.fields.push_back(nullFlags);
  }
  if (offset > 65500) throw DbfError("Neue Tabelle: Datensatz l\xE4nger als 65500 Bytes");
  header_.layout.recordLength = offset;
  // A 32-byte file header plus one 32-byte descriptor per field, the flags field included. Three
  // fields in a non-VFP table give 32 + 96 + 2 = 130 header bytes.
  const size_t descriptors = 32 + 32 * header_.layout.fields.size();
  // FoxPro tables end the descriptors with 0x0D and the back link; dBASE III style writers add one
  // zero byte after the 0x0D.
  header_.headerLength = static_cast<uint16_t>(vfp ? descriptors + 1 + kVfpBacklinkLength : descriptors + 2);
  int year = 0;
  int month = 0;
  int day = 0;
  base::DecodeDate(base::Now(), year, month, day);
  // Today's date goes through the same checks as a caller's date.
  SetLastUpdate(year, month, day);
  header_.nullBit.assign(header_.layout.fields.size(), -1);
  header_.lengthBit.assign(header_.layout.fields.size(), -1);
}

// The year is stored as its offset from 1900 in one byte, hence 1900 to 2155. The day is checked
// only against 31, not against the month.
void DbfWriter::SetLastUpdate(int year, int month, int day) {
  if (year < 1900 || year > 2155 || month < 1 || month > 12 || day < 1 || day > 31) {
    throw DbfError("Neue Tabelle: ung\xFCltiges Datum der letzten \xC4nderung");
  }
  header_.updateYear = static_cast<uint8_t>(year - 1900);
  header_.updateMonth = static_cast<uint8_t>(month);
  header_.updateDay = static_cast<uint8_t>(day);
}

void DbfWriter::SetStructuralIndex(bool present) {
  if (present) {
    header_.tableFlags |= kTableFlagStructuralIndex;
  } else {
    header_.tableFlags &= static_cast<uint8_t>(~kTableFlagStructuralIndex);
  }
}

void DbfWriter::SetLanguageByte(uint8_t value) {
  header_.languageByte = value;
}

// Values are taken in field order. System fields such as the null flags are zero-filled without
// using a value, and missing trailing values encode as empty fields.
void DbfWriter::AppendRecord(const std::vector<std::string>& values, bool deleted) {
  const uint32_t length = header_.layout.recordLength;
  std::vector<uint8_t> record(length, ' ');
  record[0] = deleted ? kDeletedMark : ' ';
  size_t next = 0;
  // Messages use the number this record would receive.
  const std::string where = "Neue Tabelle, Satz " + std::to_string(header_.recordCount + 1);
  for (const FieldDef& field : header_.layout.fields) {
    std::span<uint8_t> out(record.data() + field.offset, field.length);
    if ((field.flags & kFieldFlagSystem) != 0) {
      std::fill(out.begin(), out.end(), 0);
      continue;
    }
    const std::string_view value = next < values.size() ? std::string_view(values[next]) : std::string_view();
    ++next;
    // Trimmed for parsing; a C field gets the untrimmed value.
    const std::string trimmed = Trim(value);
    switch (field.type) {
      case 'C':
        EncodeText(field, value, out, where);
        break;
      case 'N':
      case 'F':
      case 'I':
      case 'B':
      case 'Y': {
        if (trimmed.empty()) {
          EncodeEmpty(field, out);
          break;
        }
        std::optional<double> number = ParseNumericText(trimmed);
        if (!number) throw DbfError(where + ": Feld " + field.name + ": \"" + trimmed + "\" ist keine Zahl");
        EncodeNumber(field, *number, out, where);
        break;
      }
      case 'D': {
        if (trimmed.empty()) {
          EncodeEmpty(field, out);
          break;
        }
        bool digits = trimmed.size() == 8;
        for (char c : trimmed) digits = digits && c >= '0' && c <= '9';
        if (!digits) throw DbfError(where + ": Feld " + field.name + ": \"" + trimmed + "\" ist kein Datum");
        EncodeDate(field, std::stoi(trimmed.substr(0, 4)), std::stoi(trimmed.substr(4, 2)),
                   std::stoi(trimmed.substr(6, 2)), out, where);
        break;
      }
      case 'L': {
        const std::string upper = Upper(trimmed);
        if (upper.empty()) {
          EncodeEmpty(field, out);
        } else if (upper == "T" || upper == "Y") {
          EncodeLogical(field, true, out, where);
        } else if (upper == "F" || upper == "N") {
          EncodeLogical(field, false, out, where);
        } else {
          throw DbfError(where + ": Feld " + field.name + ": \"" + trimmed + "\" ist kein logischer Wert");
        }
        break;
      }
      case 'T':
        if (!trimmed.empty())
          throw DbfError(where + ": Feld " + field.name + ": Zeitstempel werden nicht geschrieben");
        EncodeEmpty(field, out);
        break;
      case 'M':
        if (!trimmed.empty())
          throw DbfError(where + ": Feld " + field.name + ": Memotexte werden nicht geschrieben");
        // A 4-byte memo reference is binary, so empty means zeros. A 10-byte one is left to
        // EncodeEmpty.
        if (field.length == 4) {
          std::fill(out.begin(), out.end(), 0);
        } else {
          EncodeEmpty(field, out);
        }
        break;
      default:
        EncodeEmpty(field, out);
        break;
    }
  }
  // Surplus values are detected only after encoding, and the record is then not appended.
  if (next < values.size()) throw DbfError(where + ": mehr Werte als Felder");
  records_.insert(records_.end(), record.begin(), record.end());
  ++header_.recordCount;
}

// Takes the bytes as given, deletion mark included; only the length is checked.
void DbfWriter::AppendRecordBytes(RecordBytes record) {
  if (record.size() != header_.layout.recordLength) {
    throw DbfError("Neue Tabelle: Satzl\xE4nge " + std::to_string(record.size()) + " statt " +
                   std::to_string(header_.layout.recordLength));
  }
  records_.insert(records_.end(), record.begin(), record.end());
  ++header_.recordCount;
}

// Record numbers are 1-based, as in DbfTable. The view points into records_ and lasts until the
// next append.
RecordBytes DbfWriter::Record(uint32_t recno) const {
  if (recno == 0 || recno > header_.recordCount)
    throw DbfError("Neue Tabelle: kein Satz " + std::to_string(recno));
  return RecordBytes(records_.data() + static_cast<size_t>(recno - 1) * header_.layout.recordLength,
                     header_.layout.recordLength);
}

// Header bytes from BuildDbfHeader, then every record, then one end-of-file byte.
std::vector<uint8_t> DbfWriter::Bytes() const {
  std::vector<uint8_t> bytes = BuildDbfHeader(header_);
  bytes.insert(bytes.end(), records_.begin(), records_.end());
  bytes.push_back(kEndOfFile);
  return bytes;
}

// Never overwrites. An error while checking existence counts as the file not existing, and Create
// then decides the outcome.
void DbfWriter::WriteFile(const std::filesystem::path& path) const {
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    throw DbfError(path.filename().string() + ": die Datei existiert schon und wird nicht ersetzt");
  }
  const std::vector<uint8_t> bytes = Bytes();
  try {
    base::os::SharedFile file = base::os::SharedFile::Create(path);
    file.WriteAt(0, bytes);
    file.Flush();
  } catch (const base::os::FileError& e) {
    throw DbfError(e.what());
  }
}

}  // namespace toris::dbf
