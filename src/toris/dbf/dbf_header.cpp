#include "toris/dbf/dbf_header.h"

#include <cstring>

namespace toris::dbf {

namespace {

constexpr size_t kFileHeaderSize = 32;
constexpr size_t kDescriptorSize = 32;
constexpr uint8_t kDescriptorEnd = 0x0D;

uint16_t ReadLe16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

uint32_t ReadLe32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void WriteLe16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void WriteLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

bool IsKnownVersion(uint8_t version) {
  switch (version) {
    case 0x03:
    case 0x83:
    case 0x8B:
    case 0xFB:
    case 0xF5:
    case 0x30:
    case 0x31:
    case 0x32:
      return true;
    default:
      return false;
  }
}

std::string Hex(uint8_t value) {
  const char* digits = "0123456789ABCDEF";
  return std::string("0x") + digits[value >> 4] + digits[value & 15];
}

// The widths a type must have; 0 where any width is allowed.
int FixedWidth(char type, bool visualFoxPro) {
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
    case 'G':
      return visualFoxPro ? 4 : 10;
    default:
      return 0;
  }
}

}  // namespace

bool DbfHeader::HasMemoFields() const {
  for (const FieldDef& field : layout.fields) {
    if (field.type == 'M') return true;
  }
  return false;
}

DbfHeader ParseDbfHeader(std::span<const uint8_t> file, const std::string& fileName) {
  auto fail = [&fileName](const std::string& reason) -> DbfError {
    return DbfError(fileName + ": " + reason);
  };
  if (file.empty()) throw fail("die Datei ist leer");
  if (file.size() < kFileHeaderSize + 1) throw fail("der Tabellenkopf ist unvollst\xE4ndig");

  DbfHeader header;
  header.version = file[0];
  if (!IsKnownVersion(header.version)) throw fail("unbekannte DBF-Version " + Hex(header.version));
  header.updateYear = file[1];
  header.updateMonth = file[2];
  header.updateDay = file[3];
  header.recordCount = ReadLe32(file, 4);
  header.headerLength = ReadLe16(file, 8);
  header.layout.recordLength = ReadLe16(file, 10);
  header.tableFlags = file[28];
  header.languageByte = file[29];
  const bool vfp = header.IsVisualFoxPro();

  if (header.headerLength < kFileHeaderSize + kDescriptorSize + 1) {
    throw fail("ung\xFCltige Kopfl\xE4nge " + std::to_string(header.headerLength));
  }
  if (header.headerLength > file.size()) {
    throw fail("der Tabellenkopf ist unvollst\xE4ndig (Kopfl\xE4nge " + std::to_string(header.headerLength) +
               ", Dateil\xE4nge " + std::to_string(file.size()) + ")");
  }
  if (header.layout.recordLength < 2) {
    throw fail("ung\xFCltige Satzl\xE4nge " + std::to_string(header.layout.recordLength));
  }

  // Field descriptors run up to the 0x0D terminator, which must lie inside the header.
  size_t at = kFileHeaderSize;
  uint32_t offset = 1;
  for (;;) {
    if (at >= header.headerLength) {
      throw fail(
          "die Feldbeschreibungen reichen \xFC"
          "ber die Kopfl\xE4nge " +
          std::to_string(header.headerLength) + " hinaus");
    }
    if (file[at] == kDescriptorEnd) break;
    if (at + kDescriptorSize > header.headerLength) {
      throw fail(
          "die Feldbeschreibungen reichen \xFC"
          "ber die Kopfl\xE4nge " +
          std::to_string(header.headerLength) + " hinaus");
    }
    std::span<const uint8_t> d = file.subspan(at, kDescriptorSize);
    FieldDef field;
    size_t nameLength = 0;
    while (nameLength < 11 && d[nameLength] != 0) ++nameLength;
    field.name.assign(reinterpret_cast<const char*>(d.data()), nameLength);
    while (!field.name.empty() && field.name.back() == ' ') field.name.pop_back();
    const size_t number = header.layout.fields.size() + 1;
    if (field.name.empty()) throw fail("Feld " + std::to_string(number) + " hat keinen Namen");
    field.type = static_cast<char>(d[11]);
    field.length = d[16];
    field.decimals = d[17];
    field.flags = vfp ? d[18] : 0;
    if (field.length == 0) throw fail("Feld " + field.name + " hat die Breite 0");
    const int fixed = FixedWidth(field.type, vfp);
    if (fixed != 0 && field.length != fixed) {
      throw fail("Feld " + field.name + " vom Typ " + std::string(1, field.type) + " hat die Breite " +
                 std::to_string(field.length));
    }
    if (vfp) {
      // Visual FoxPro stores each field's position in the record; it must be where the widths put it.
      const uint32_t stored = ReadLe32(d, 12);
      if (stored != offset) {
        throw fail("Feld " + field.name + " steht an Position " + std::to_string(stored) + " statt " +
                   std::to_string(offset));
      }
    }
    field.offset = offset;
    offset += field.length;
    if (offset > header.layout.recordLength) {
      throw fail("Feld " + field.name +
                 " reicht \xFC"
                 "ber die Satzl\xE4nge " +
                 std::to_string(header.layout.recordLength) + " hinaus");
    }
    header.layout.fields.push_back(std::move(field));
    at += kDescriptorSize;
  }
  if (header.layout.fields.empty()) throw fail("die Tabelle hat keine Felder");
  if (offset != header.layout.recordLength) {
    throw fail("die Satzl\xE4nge " + std::to_string(header.layout.recordLength) +
               " ist nicht die Summe der Feldbreiten plus 1 (" + std::to_string(offset) + ")");
  }

  // Null and varchar length bits of Visual FoxPro, in field order: a varchar's length bit comes before
  // its null bit.
  const size_t count = header.layout.fields.size();
  header.nullBit.assign(count, -1);
  header.lengthBit.assign(count, -1);
  if (vfp) {
    int nextBit = 0;
    for (size_t i = 0; i < count; ++i) {
      const FieldDef& field = header.layout.fields[i];
      if ((field.flags & kFieldFlagSystem) != 0 && field.type == '0') {
        header.nullFlagsField = static_cast<int>(i);
        continue;
      }
      if (field.type == 'V' || field.type == 'Q') header.lengthBit[i] = nextBit++;
      if ((field.flags & kFieldFlagNullable) != 0) header.nullBit[i] = nextBit++;
    }
    if (nextBit > 0) {
      if (header.nullFlagsField < 0) throw fail("das Feld _NullFlags fehlt");
      const uint32_t needed = static_cast<uint32_t>((nextBit + 7) / 8);
      if (header.layout.fields[static_cast<size_t>(header.nullFlagsField)].length < needed) {
        throw fail("das Feld _NullFlags ist zu kurz");
      }
    }
  }

  // The records the header promises must be in the file; only the end-of-file byte may be missing.
  if (file.size() < header.DataEnd()) {
    throw fail("die Datei ist k\xFCrzer als " + std::to_string(header.recordCount) + " Datens\xE4tze (" +
               std::to_string(file.size()) + " statt " + std::to_string(header.DataEnd()) + " Bytes)");
  }
  return header;
}

std::vector<uint8_t> BuildDbfHeader(const DbfHeader& header) {
  const size_t needed = kFileHeaderSize + kDescriptorSize * header.layout.fields.size() + 1 +
                        (header.IsVisualFoxPro() ? kVfpBacklinkLength : 0);
  if (header.headerLength < needed) throw DbfError("Tabellenkopf: Kopfl\xE4nge zu klein f\xFCr die Felder");
  std::vector<uint8_t> bytes(header.headerLength, 0);
  bytes[0] = header.version;
  bytes[1] = header.updateYear;
  bytes[2] = header.updateMonth;
  bytes[3] = header.updateDay;
  WriteLe32(bytes, 4, header.recordCount);
  WriteLe16(bytes, 8, header.headerLength);
  WriteLe16(bytes, 10, static_cast<uint16_t>(header.layout.recordLength));
  bytes[28] = header.tableFlags;
  bytes[29] = header.languageByte;
  size_t at = kFileHeaderSize;
  const bool vfp = header.IsVisualFoxPro();
  for (const FieldDef& field : header.layout.fields) {
    std::memcpy(&bytes[at], field.name.data(), field.name.size() < 10 ? field.name.size() : 10);
    bytes[at + 11] = static_cast<uint8_t>(field.type);
    if (vfp) WriteLe32(bytes, at + 12, field.offset);
    bytes[at + 16] = static_cast<uint8_t>(field.length);
    bytes[at + 17] = field.decimals;
    if (vfp) bytes[at + 18] = field.flags;
    at += kDescriptorSize;
  }
  bytes[at] = kDescriptorEnd;
  return bytes;
}

}  // namespace toris::dbf
