// Opens arbitrary bytes as a table and reads every field of every record in every read mode: a damaged
// table may raise DbfError, but must never crash, hang or read outside its buffer.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "toris/dbf/dbf_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace toris::dbf;
  DbfOpenOptions options;
  // The last byte decides the translation switch, so both text paths are reached.
  options.translateOem = size > 0 && (data[size - 1] & 1) != 0;
  DbfTable table;
  try {
    table.OpenMemory(std::vector<uint8_t>(data, data + size), "FUZZ.DBF", options);
  } catch (const DbfError&) {
    return 0;
  }
  const RecordLayout& layout = table.Layout();
  for (table.First(); !table.Eof(); table.Next()) {
    (void)table.IsDeleted();
    for (const FieldDef& field : layout.fields) {
      try {
        (void)table.Value(field.name);
      } catch (const DbfError&) {
      }
      try {
        (void)table.FieldText(field.name);
      } catch (const DbfError&) {
      }
      try {
        (void)table.StoredText(field.name);
        (void)table.TrimmedStoredText(field.name);
      } catch (const DbfError&) {
      }
      try {
        (void)table.DateTimeValue(field.name);
      } catch (const DbfError&) {
      }
    }
  }
  // The filter walks every record too, forwards and backwards.
  if (!layout.fields.empty()) {
    try {
      table.SetSubstringFilter("1", layout.fields.front().name);
      table.SetFiltered(true);
      for (table.Last(); !table.Bof(); table.Prior()) (void)table.RecNo();
    } catch (const DbfError&) {
    }
  }
  return 0;
}
