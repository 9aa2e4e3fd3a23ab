#pragma once
// The table header of a DBF file: reading it with every check a damaged or foreign file needs, and
// building it for a new table.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "toris/dbf/dbf_types.h"

namespace toris::dbf {

// Version bytes this engine reads.
enum class DbfVersion : uint8_t {
  DBase3 = 0x03,            // dBASE III / FoxBASE+ / FoxPro without memo
  DBase3Memo = 0x83,        // dBASE III with .DBT memo
  DBase4Memo = 0x8B,        // dBASE IV with .DBT memo
  FoxBaseMemo = 0xFB,       // FoxBASE with memo
  FoxProMemo = 0xF5,        // FoxPro 2.x with .FPT memo
  VisualFoxPro = 0x30,      // Visual FoxPro
  VisualFoxProAuto = 0x31,  // Visual FoxPro with autoincrement fields
  VisualFoxProVar = 0x32,   // Visual FoxPro with varchar/varbinary/blob fields
};

// Bits of header byte 28.
inline constexpr uint8_t kTableFlagStructuralIndex = 0x01;
inline constexpr uint8_t kTableFlagMemo = 0x02;  // Visual FoxPro: the table has a memo file

// Visual FoxPro field flags (descriptor byte 18).
inline constexpr uint8_t kFieldFlagSystem = 0x01;
inline constexpr uint8_t kFieldFlagNullable = 0x02;
inline constexpr uint8_t kFieldFlagBinary = 0x04;

// The length of the database-container back link after the field descriptors of a Visual FoxPro table.
inline constexpr uint32_t kVfpBacklinkLength = 263;

struct DbfHeader {
  uint8_t version = 0x03;
  // Last update, as stored: years since 1900, month, day.
  uint8_t updateYear = 0;
  uint8_t updateMonth = 0;
  uint8_t updateDay = 0;
  uint32_t recordCount = 0;
  uint16_t headerLength = 0;
  uint8_t tableFlags = 0;    // byte 28
  uint8_t languageByte = 0;  // byte 29 (code page mark)
  RecordLayout layout;
  // Visual FoxPro: per field the bit in _NullFlags that marks it null, and (varchar/varbinary) the bit
  // that says the stored length is in the field's last byte; -1 where the field has none.
  std::vector<int> nullBit;
  std::vector<int> lengthBit;
  int nullFlagsField = -1;  // index of the _NullFlags system field, -1 when absent

  bool IsVisualFoxPro() const { return version == 0x30 || version == 0x31 || version == 0x32; }
  bool HasStructuralIndex() const { return (tableFlags & kTableFlagStructuralIndex) != 0; }
  bool HasMemoFields() const;
  // Where the records start and how many bytes the header promises for them.
  uint64_t DataEnd() const { return headerLength + static_cast<uint64_t>(recordCount) * layout.recordLength; }
};

// Reads and checks the header of a whole DBF file held in memory. Throws DbfError naming `fileName`
// and the reason when the header is cut off or contradicts itself or the file's size: unknown version,
// header length too small or beyond the file, a field descriptor reaching past the header length, a
// field without a name or width, a record length that is not the sum of the field widths plus one,
// fewer bytes than the record count needs (a missing end-of-file byte 0x1A is tolerated, extra bytes
// are fine).
DbfHeader ParseDbfHeader(std::span<const uint8_t> file, const std::string& fileName);

// The header bytes of `header` (32-byte block, one descriptor per field, 0x0D, then zero bytes up to
// headerLength; Visual FoxPro tables get their back link there). Offsets, record length and header
// length are taken as given.
std::vector<uint8_t> BuildDbfHeader(const DbfHeader& header);

}  // namespace toris::dbf
