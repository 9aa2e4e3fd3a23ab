#pragma once
// A DBF table read whole into memory, opened shared, with the navigation, filter, field reads and the
// in-place record writes that the program uses on Toris's tables.
//
// Reads: the file is read in one go when the table opens (memo file too); every field read works on
// that copy. Deleted records stay visible (IsDeleted). With an index file attached the walk follows a
// tag's key order, otherwise the physical order.
//
// Writes: Edit, Set..., Post. Post changes one existing record in the file and nothing else except the
// header's date of last update; it never appends, deletes or restructures. It locks the record the way
// FoxPro does, reads the record afresh from the disk, applies only the fields the caller set, prepares
// the index change (which may refuse: then nothing is written), writes the record, commits the index,
// flushes and unlocks.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/date_time.h"
#include "base/os/shared_file.h"
#include "toris/dbf/dbf_field_value.h"
#include "toris/dbf/dbf_header.h"
#include "toris/dbf/dbf_memo.h"
#include "toris/dbf/dbf_types.h"

namespace toris::dbf {

struct DbfOpenOptions {
  // Text fields (C, M) are converted from the OEM code page to Windows-1252 on reading and back on
  // writing. Stored-text reads are never converted.
  bool translateOem = false;
  // The index file to attach (e.g. "791841011VAPR.CDX"), found in the table's folder ignoring case.
  // Empty: none; the walk is then in physical order.
  std::string indexFile;
  // The tag that orders the walk; empty: the index's first tag in creation order.
  std::string orderTag;
  // How long Post waits for a record lock that another program holds.
  int lockWaitMilliseconds = 3000;
};

// A field resolved once, for reads in a loop.
class FieldHandle {
 public:
  FieldHandle() = default;
  bool IsValid() const { return index_ >= 0; }
  int Index() const { return index_; }

 private:
  friend class DbfTable;
  explicit FieldHandle(int index) : index_(index) {}
  int index_ = -1;
};

// An index change prepared by Post before any byte is written. Destroying it without Commit leaves the
// index file untouched and releases its lock.
class IndexUpdate {
 public:
  virtual ~IndexUpdate() = default;
  virtual void Commit() = 0;
};
// Prepares the change of record `recno` from `before` to `after` in the index file `cdxPath`; throws
// DbfError (having written nothing) when it cannot keep the index intact.
using IndexUpdatePreparer = std::function<std::unique_ptr<IndexUpdate>(
    const std::filesystem::path& cdxPath, const RecordLayout& layout, uint32_t recno, RecordBytes before,
    RecordBytes after)>;

struct FieldSpec {
  std::string name;  // at most 10 characters, stored upper case
  char type = 'C';
  uint16_t length = 0;  // fixed types (D, L, I, B, T, Y, M) may leave 0 for their usual width
  uint8_t decimals = 0;
  uint8_t flags = 0;  // Visual FoxPro field flags
};

class DbfTable {
 public:
  DbfTable();
  ~DbfTable();
  DbfTable(DbfTable&&) noexcept;
  DbfTable& operator=(DbfTable&&) noexcept;
  DbfTable(const DbfTable&) = delete;
  DbfTable& operator=(const DbfTable&) = delete;

  // Opens `fileName` in `folder` shared (never exclusively); the name is matched ignoring case when the
  // exact name does not exist. A table already open is closed first. Throws DbfError naming the file
  // and the reason (missing, unreadable, damaged header, index or tag missing or damaged).
  void Open(const std::filesystem::path& folder, const std::string& fileName,
            const DbfOpenOptions& options = {});
  // A table from bytes in memory (read-only: Edit is refused). `indexBytes`, when not empty, is the
  // attached index file's content.
  void OpenMemory(std::vector<uint8_t> bytes, const std::string& fileName, const DbfOpenOptions& options = {},
                  std::vector<uint8_t> indexBytes = {});
  // Discards an unposted edit and releases the file. Never throws.
  void Close() noexcept;
  bool IsOpen() const;

  const std::string& FileName() const;  // as found on disk
  const std::filesystem::path& Path() const;
  const DbfHeader& Header() const;
  const RecordLayout& Layout() const;
  // The tag the walk follows; empty without index.
  const std::string& OrderTag() const;

  // Fields.
  std::optional<FieldHandle> FindField(std::string_view name) const;  // nothing when missing
  FieldHandle Field(std::string_view name) const;                     // DbfError when missing
  bool HasField(std::string_view name) const { return FindField(name).has_value(); }
  const FieldDef& Def(FieldHandle field) const;

  // Navigation. First sets Bof, Last sets Eof (both when nothing is visible). Next past the last visible
  // record sets Eof and stays on it; Prior before the first sets Bof. Records the filter rejects are
  // skipped. Moving while editing discards the edit.
  void First();
  void Last();
  void Next();
  void Prior();
  bool Eof() const;
  bool Bof() const;
  // Makes physical record `recno` (1-based) current, whatever the filter says; DbfError when out of range.
  void GoTo(uint32_t recno);
  // 1-based physical number of the current record; 0 when there is none.
  uint32_t RecNo() const;
  // Records in the file when it was read, deleted ones included.
  uint32_t RecordCount() const;
  bool IsDeleted() const;
  // The current record's bytes, deletion mark first (the edit buffer while editing).
  RecordBytes CurrentRecord() const;

  // Filter: "AT('value', FIELD) <> 0", a substring test on the field's stored bytes (with translation on,
  // the value is converted to the OEM code page first). AT finds substrings, so callers that need an
  // exact match compare again. An empty value matches nothing, as AT('', x) is 0.
  void SetSubstringFilter(const std::string& value, std::string_view fieldName);
  // The expression text of a filter; the substring form above is recognised directly, any other
  // expression goes to the xBase evaluator (DbfError when it cannot evaluate it). Empty text: no filter.
  void SetFilterExpression(std::string_view text);
  // Switches the filter on or off and moves to the first visible record.
  void SetFiltered(bool filtered);
  bool Filtered() const;

  // Field reads of the current record (DbfError when there is none).
  // Variant, null for an empty field; translation applied to texts when the switch is on.
  FieldValue Value(std::string_view name) const;
  FieldValue Value(FieldHandle field) const;
  // Text without trailing blanks (numbers as stored, "   0.000"; dates "dd.mm.yyyy"; empty when empty).
  std::string FieldText(std::string_view name) const;
  std::string FieldText(FieldHandle field) const;
  // The stored bytes at full width, trailing blanks kept, never translated; empty text when the table
  // has no such column.
  std::string StoredText(std::string_view name) const;
  std::string StoredText(FieldHandle field) const;
  // The stored bytes without trailing blanks, never translated; DbfError when the column is missing.
  std::string TrimmedStoredText(std::string_view name) const;
  std::string TrimmedStoredText(FieldHandle field) const;
  // Reads in place, for loops over many records: no heap allocation once the table has read the field
  // (a memo text excepted). FieldView gives exactly FieldText's text, ValueView Value with its text as a
  // view, StoredView StoredText's bytes (empty when the column is missing). A view points into the
  // table's copy of the record or into a buffer the table keeps per field (translated texts, dates), so
  // it stays valid until the table moves to another record (First, Next, Prior, Last, GoTo, SetFiltered,
  // a filter change), edits (Edit, Set..., Post, Cancel), opens again, closes or is destroyed; copy what
  // must live longer. The buffers make even these const reads writers: one thread reads a table at a
  // time. Errors as FieldText and Value (DbfError for no current record or an unknown field).
  std::string_view FieldView(FieldHandle field) const;
  std::string_view FieldView(std::string_view name) const;
  FieldValueView ValueView(FieldHandle field) const;
  FieldValueView ValueView(std::string_view name) const;
  std::string_view StoredView(FieldHandle field) const;
  std::string_view StoredView(std::string_view name) const;
  // A date or date-time field as its date-time (0 when empty); a text field holding a time of day
  // ("08:30", "08:30:15") or a date ("17.05.2024", optionally followed by a time) converted.
  // DbfError for any other text or field type.
  base::DateTime DateTimeValue(std::string_view name) const;
  base::DateTime DateTimeValue(FieldHandle field) const;

  // Writes. Edit puts the current record into edit mode (DbfError for a table opened from memory, no
  // current record). The setters change the edit copy; a value that does not fit is refused with a
  // DbfError and the field keeps its value. Post writes (see above); on error nothing of the record is
  // written and the edit is discarded. Cancel discards the edit.
  void Edit();
  bool IsEditing() const;
  // C fields: blank-padded, refused when longer than the field (after conversion to OEM when the
  // translation is on). N/F fields: the text is read as a number (empty: blanks); D: "YYYYMMDD" or
  // empty; L: "T", "F" or empty.
  void SetFieldText(std::string_view name, std::string_view text);
  // N/F: right-aligned to the field's width and decimals, refused when it does not fit. I, B, Y too.
  void SetFieldNumber(std::string_view name, double value);
  void SetFieldDate(std::string_view name, int year, int month, int day);
  void SetFieldDate(std::string_view name, base::DateTime date);
  void SetFieldLogical(std::string_view name, bool value);
  void Post();
  void Cancel();
  // Forces the table's written bytes to the disk (Post has already done so for its record).
  void Flush();

  // Writes a new, empty table (DbfWriter with no records); refuses to replace an existing file.
  static void Create(const std::filesystem::path& path, const std::vector<FieldSpec>& fields,
                     DbfVersion version = DbfVersion::DBase3);

  // For tests: replaces how Post prepares index changes (default: the CDX engine).
  void SetIndexUpdatePreparer(IndexUpdatePreparer preparer);

 private:
  // What the in-place reads need in their common case (a C field without a byte the translation
  // changes, an N or F field), kept where the inline reads below reach it; the table's Impl keeps it up
  // to date. `currentRecord` is the current record's bytes (the edit copy while editing), null when
  // there is none.
  enum class ReadKind : uint8_t {
    Text,    // C without Visual FoxPro null or length bits: trimmed, translated when the switch is on
    Number,  // N, F without a null bit: trimmed, the value parsed
    Other,   // everything else: the general reads
  };
  struct FieldPlan {
    uint32_t offset;
    uint32_t slot;  // where the field's built texts go in the table's buffer
    uint16_t length;
    uint8_t decimals;
    ReadKind kind;
  };
  struct ReadCursor {
    const uint8_t* currentRecord = nullptr;
    const FieldPlan* plans = nullptr;
    size_t fieldCount = 0;
    bool translate = false;
  };

  // The in-place reads for every case the inline ones leave (and their errors).
  std::string_view FieldViewSlow(FieldHandle field) const;
  FieldValueView ValueViewSlow(FieldHandle field) const;

  struct Impl;
  std::unique_ptr<Impl> impl_;
  const ReadCursor* cursor_ = nullptr;  // impl_'s
};

inline std::string_view DbfTable::FieldView(FieldHandle field) const {
  const ReadCursor& cursor = *cursor_;
  const size_t index = static_cast<unsigned>(field.Index());
  if (cursor.currentRecord != nullptr && index < cursor.fieldCount) {
    const FieldPlan& plan = cursor.plans[index];
    if (plan.kind != ReadKind::Other) {
      const std::string_view text = TrimTrailingBlanks(
          {reinterpret_cast<const char*>(cursor.currentRecord) + plan.offset, plan.length});
      // The translation changes only bytes from 0x80 up.
      if (plan.kind == ReadKind::Number || !cursor.translate || IsAscii(text)) return text;
    }
  }
  return FieldViewSlow(field);
}

inline FieldValueView DbfTable::ValueView(FieldHandle field) const {
  const ReadCursor& cursor = *cursor_;
  const size_t index = static_cast<unsigned>(field.Index());
  if (cursor.currentRecord != nullptr && index < cursor.fieldCount) {
    const FieldPlan& plan = cursor.plans[index];
    if (plan.kind != ReadKind::Other) {
      const std::string_view text = TrimTrailingBlanks(
          {reinterpret_cast<const char*>(cursor.currentRecord) + plan.offset, plan.length});
      if (plan.kind == ReadKind::Number) return NumericFieldValueView(text, plan.decimals);
      if (text.empty()) return {};
      if (!cursor.translate || IsAscii(text)) return FieldValueView::FromText(text);
    }
  }
  return ValueViewSlow(field);
}

// Builds a complete new table file in memory and writes it: header, field descriptors, 0x0D, records,
// 0x1A, laid out like the xBase engines that write Toris-style tables.
class DbfWriter {
 public:
  // Throws DbfError for a field the format cannot hold (bad name or width, duplicate name).
  explicit DbfWriter(const std::vector<FieldSpec>& fields, DbfVersion version = DbfVersion::DBase3);

  const RecordLayout& Layout() const { return header_.layout; }
  // Date of last update in the header; default today.
  void SetLastUpdate(int year, int month, int day);
  // Header byte 28 bit 0: the table has a structural .CDX.
  void SetStructuralIndex(bool present);
  // Header byte 29.
  void SetLanguageByte(uint8_t value);

  // One record from one text per field, in field order (missing trailing values: empty). C: the text,
  // refused when too long; N/F: a number text (empty: blanks); D: "YYYYMMDD" or empty; L: "T"/"F"/empty.
  void AppendRecord(const std::vector<std::string>& values, bool deleted = false);
  // A record as raw bytes (deletion mark first, exactly the record length).
  void AppendRecordBytes(RecordBytes record);
  uint32_t RecordCount() const { return header_.recordCount; }
  // Record `recno` (1-based) as written so far, for building an index over the same records.
  RecordBytes Record(uint32_t recno) const;

  std::vector<uint8_t> Bytes() const;
  // Writes the file and flushes it. Refuses (DbfError) when the file already exists: the writer makes
  // new tables, it never replaces one.
  void WriteFile(const std::filesystem::path& path) const;

 private:
  DbfHeader header_;
  std::vector<uint8_t> records_;
};

}  // namespace toris::dbf
