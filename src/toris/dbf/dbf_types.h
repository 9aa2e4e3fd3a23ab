#pragma once
// Types shared by the table, the index and the expression evaluator of the DBF/CDX engine.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace toris::dbf {

// Every failure of the engine: unreadable or corrupt files, unknown fields, refused writes.
// The message names the file and the reason.
class DbfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct FieldDef {
  std::string name;       // as stored in the header, upper case
  char type = 'C';        // C N F D L I B T M (and others read as raw bytes)
  uint32_t offset = 0;    // byte offset inside the record; byte 0 is the deletion mark
  uint16_t length = 0;    // stored width in bytes
  uint8_t decimals = 0;
  uint8_t flags = 0;      // Visual FoxPro field flags (system, nullable, binary)
};

struct RecordLayout {
  std::vector<FieldDef> fields;
  uint32_t recordLength = 0;  // deletion mark included

  // Case-insensitive look-up; nullptr when the table has no such column.
  const FieldDef* Find(std::string_view name) const;
};

// The raw bytes of one record, deletion mark first.
using RecordBytes = std::span<const uint8_t>;

}  // namespace toris::dbf
