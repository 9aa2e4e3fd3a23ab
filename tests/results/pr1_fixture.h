#pragma once
// Small Toris tables for the header, panel and team tests: rows given by column name, columns laid
// out as Toris lays out PR and PR1.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/dbf_rows.h"
#include "toris/dbf/dbf_table.h"

namespace pr1fixture {

using Row = std::map<std::string, std::string>;
inline constexpr const char* kVnr = "312405017";

// A row whose name is "*DELETED*" is written as a deleted record (the key itself is no column).
inline void WriteTable(const std::filesystem::path& path, const std::vector<toris::dbf::FieldSpec>& fields,
                       const std::vector<Row>& rows) {
  toris::dbf::DbfWriter writer(fields);
  for (const Row& row : rows)
    writer.AppendRecord(testsupport::ValuesInLayout(fields, row), row.count("*DELETED*") != 0);
  writer.WriteFile(path);
}

inline std::vector<toris::dbf::FieldSpec> PrFields() {
  return {{"VNR", 'C', 9},     {"PRNR", 'C', 4}, {"ABTLG", 'C', 2},
          {"PRFBEZ", 'C', 60}, {"DIS", 'C', 3},  {"MAEI", 'C', 1}};
}

// Without the SPKn columns when `withPositions` is false (older Toris tables lack them).
inline std::vector<toris::dbf::FieldSpec> Pr1Fields(bool withPositions = true) {
  std::vector<toris::dbf::FieldSpec> fields = {
      {"VNR", 'C', 9},       {"PRNR", 'C', 4},      {"ABTLG", 'C', 2},     {"PRART", 'C', 3},
      {"DATUM", 'D', 8},     {"STARTDS", 'C', 5},   {"STARTA", 'C', 5},    {"PLATZTXT", 'C', 30},
      {"FEIKUER", 'C', 1},   {"ANZPLATZ", 'N', 3},  {"ABTLEIST", 'N', 2},  {"PRTEXT1", 'C', 60},
      {"PRTEXT2", 'C', 60},  {"PRTEXT3", 'C', 60},  {"PRTEXT4", 'C', 60},  {"AUFGABE", 'C', 30},
      {"MAXPKT1", 'N', 4},   {"ANZRI", 'C', 1},     {"RICHTER1", 'C', 30}, {"RICHTER2", 'C', 30},
      {"RICHTER3", 'C', 30}, {"RICHTER4", 'C', 30}, {"RICHTER5", 'C', 30}};
  if (withPositions) {
    for (const char* name : {"SPK1", "SPK2", "SPK3", "SPK4", "SPK5"}) fields.push_back({name, 'C', 1});
  }
  for (const toris::dbf::FieldSpec& field : std::vector<toris::dbf::FieldSpec>{{"SPEZIAL", 'C', 2},
                                                                               {"STECHYN", 'C', 1},
                                                                               {"ANZGPABT", 'C', 2},
                                                                               {"GRPYN", 'C', 1},
                                                                               {"NGRPYN", 'C', 1},
                                                                               {"ABTLGYN", 'C', 1},
                                                                               {"PAUSEN", 'C', 10},
                                                                               {"PAUSZEIT", 'C', 5}}) {
    fields.push_back(field);
  }
  return fields;
}

}  // namespace pr1fixture
