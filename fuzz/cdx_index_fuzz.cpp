// Opens arbitrary bytes as a structural index of the entry table and walks every tag; an index that opens
// is also checked and offered a record change. Anything but a DbfError, a crash, a hang or a read outside
// the buffer is a finding.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "toris/dbf/cdx_index.h"

namespace {

using namespace toris::dbf;

struct Column {
  const char* name;
  char type;
  uint16_t length;
  uint8_t decimals;
};

const RecordLayout& EntryTableLayout() {
  static const RecordLayout layout = [] {
    static const Column columns[] = {
        {"PRNUM", 'C', 4, 0},     {"ABTEILUNG", 'C', 2, 0},  {"KOPFNR", 'C', 4, 0},
        {"RPNR", 'C', 6, 0},      {"NAME", 'C', 30, 0},      {"PFNAM", 'C', 30, 0},
        {"PFSCHL", 'C', 10, 0},   {"PFWECHSEL", 'C', 10, 0}, {"GRKLAPON", 'C', 1, 0},
        {"GRCMPON", 'C', 3, 0},   {"PSTARTNAM", 'C', 31, 0}, {"RESERVE1", 'C', 10, 0},
        {"SBEREIT", 'C', 1, 0},   {"RUENUM", 'C', 4, 0},     {"PLATZ", 'N', 3, 0},
        {"AUSGRUND", 'C', 1, 0},  {"AUSNUM", 'C', 3, 0},     {"STARTNUM", 'N', 4, 0},
        {"STARTDS", 'C', 5, 0},   {"STARTZEIT", 'C', 8, 0},  {"TEAM", 'C', 3, 0},
        {"VNAME", 'C', 30, 0},    {"VSCHL", 'C', 7, 0},      {"STEXT", 'C', 20, 0},
        {"MANUM", 'C', 3, 0},     {"GEWINN", 'N', 8, 2},     {"ZUSATZPL", 'N', 3, 0},
        {"TEILABT", 'C', 2, 0},   {"TLPLATZ", 'N', 3, 0},    {"MEISTER", 'C', 1, 0},
        {"DRE_E", 'N', 8, 3},     {"DRE_H", 'N', 8, 3},      {"DRE_C", 'N', 8, 3},
        {"DRE_M", 'N', 8, 3},     {"DRE_B", 'N', 8, 3},      {"FEHLER", 'N', 6, 2},
        {"FEHLER2", 'N', 6, 2},   {"FEHLER3", 'N', 6, 2},    {"FEHLER4", 'N', 6, 2},
        {"FEHLER5", 'N', 6, 2},   {"ZEIT1", 'N', 8, 3},      {"ZEIT2", 'N', 8, 3},
        {"ZEIT3", 'N', 8, 3},     {"ZEIT4", 'N', 8, 3},      {"ZEIT5", 'N', 8, 3},
        {"ZEITFEHL1", 'N', 8, 3}, {"ZEITFEHL2", 'N', 8, 3},  {"ZEITFEHL3", 'N', 8, 3},
        {"ZEITFEHL4", 'N', 8, 3}, {"ZEITFEHL5", 'N', 8, 3},  {"STECHEN", 'C', 1, 0},
        {"ZEITQS", 'N', 8, 3},    {"ZEITFQS", 'N', 6, 2},    {"ERGSPEZ", 'N', 7, 2}};
    RecordLayout l;
    uint32_t offset = 1;
    for (const Column& c : columns) {
      l.fields.push_back({c.name, c.type, offset, c.length, c.decimals, 0});
      offset += c.length;
    }
    l.recordLength = offset;
    return l;
  }();
  return layout;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const RecordLayout& layout = EntryTableLayout();
  std::vector<uint8_t> bytes(data, data + size);
  try {
    const CdxIndex index = CdxIndex::FromBytes(bytes, "FUZZ.CDX", &layout);
    for (const CdxTagInfo& tag : index.Tags()) {
      try {
        index.Walk(tag);
      } catch (const DbfError&) {
      }
    }
    const std::vector<uint8_t> blank(layout.recordLength, ' ');
    std::vector<uint8_t> changed = blank;
    changed[1] = '7';
    const std::vector<RecordBytes> records = {blank};
    try {
      CheckCdxBytes(bytes, "FUZZ.CDX", layout, records);
    } catch (const DbfError&) {
    }
    try {
      ApplyCdxUpdateInMemory(bytes, "FUZZ.CDX", layout, 1, blank, changed);
      CdxIndex::FromBytes(bytes, "FUZZ.CDX", &layout);
    } catch (const DbfError&) {
    }
  } catch (const DbfError&) {
  }
  return 0;
}
