/*
 * Builds the column layouts of the six Toris tables that the entries document reads, and writes
 * small DBF files from rows given by column name. WriteTable puts each row's named values into the
 * layout's column order through ValuesInLayout, then appends the rows in the order given. Texts go
 * in as the given bytes, and a row can be stored as deleted to test skipping.
 */
#pragma once
// Small Toris tables for the entries tests: the columns the entries database reads, rows given by column
// name. Texts are written as given (OEM bytes where a test wants them).

#include <filesystem>
#include <string>
#include <vector>

#include "support/dbf_rows.h"
#include "toris/dbf/dbf_table.h"

namespace entriestest {

using testsupport::NamedRow;
using toris::dbf::FieldSpec;

// deleted makes the writer store the record marked deleted, which the document build leaves out.
struct Row {
  NamedRow values;
  bool deleted = false;
};

// 'C' columns hold text, 'D' dates as YYYYMMDD, and 'N' numbers. The N width of 6 is why a DREPKT
// of 12 comes out as "    12".
inline std::vector<FieldSpec> RidersLayout() {
  std::vector<FieldSpec> layout;
  for (const char* name : {"RPNR", "NAME", "STRA", "PLZ", "ORT"}) layout.push_back({name, 'C', 30});
  layout.push_back({"GEBDAT", 'D', 8});
  for (const char* name :
       {"SEX", "FEINAT", "TELEFON1", "TELEFON2", "EMAIL", "FEINR", "VSCHL", "VNAME", "OPDRESS", "OPSPRING",
        "AKL", "ERFOLGE", "LKLDRE", "LKLSPR", "LKLGEV", "LKLFAH", "LKLVOL"})
    layout.push_back({name, 'C', 20});
  for (const char* name : {"DREPKT", "SPRPKT", "GEVPKT", "FAHPKT", "VOLPKT"})
    layout.push_back({name, 'N', 6});
  return layout;
}

inline std::vector<FieldSpec> HorsesLayout() {
  std::vector<FieldSpec> layout;
  for (const char* name : {"KOPFNR", "RPNR", "PFSCHL", "PFNAM", "GRKLAPON", "SEX", "GEBJAHR", "PFALTER",
                           "ZUCHHER", "FEINR2", "FARBE", "ISOSCHL", "LISTE", "ERFOLGE"})
    layout.push_back({name, 'C', 20});
  for (const char* name : {"DREPKT", "SPRPKT", "GEVPKT", "FAHPKT", "VOLPKT"})
    layout.push_back({name, 'N', 6});
  return layout;
}

inline std::vector<FieldSpec> StartPlacesLayout() {
  std::vector<FieldSpec> layout;
  for (const char* name :
       {"PRNUM", "ABTEILUNG", "KOPFNR", "RPNR", "PFSCHL", "PFWECHSEL", "RESERVE1", "SBEREIT", "MEISTER"})
    layout.push_back({name, 'C', 10});
  return layout;
}

inline std::vector<FieldSpec> CarriagesLayout() {
  std::vector<FieldSpec> layout;
  for (const char* name : {"PRNUM", "ABTEILUNG", "RPNR", "GESPANN"}) layout.push_back({name, 'C', 6});
  for (const char* group : {"KOPFNR", "PFSCHL", "PFWECH"})
    for (int n = 1; n <= 6; ++n) layout.push_back({group + std::to_string(n), 'C', 10});
  layout.push_back({"SBEREIT", 'C', 1});
  layout.push_back({"MEISTER", 'C', 1});
  layout.push_back({"SPURBREITE", 'N', 3});
  return layout;
}

inline std::vector<FieldSpec> CompetitionsLayout() {
  std::vector<FieldSpec> layout{{"VNR", 'C', 9}, {"PRNR", 'C', 4}, {"ABTLG", 'C', 2}, {"PRFBEZ", 'C', 60}};
  for (const char* name : {"DIS", "KATEGORIE", "KLA", "RLKLVON", "RLKLBIS", "RAKLVON", "RAKLBIS", "SEX",
                           "REITERPRF", "CHKVEREIN", "PSEX", "PFERDPRF", "PLISTE", "PONYGROS", "GESCHLPR"})
    layout.push_back({name, 'C', 10});
  // REITERST is N 6 as well, so a value of 2 is read back padded to six characters.
  for (const char* name : {"RPKTVON", "RPKTBIS", "REKVON", "REKBIS", "REITERST", "PALTERVON", "PALTERBIS",
                           "PEKVON", "PEKBIS", "PFERDST"})
    layout.push_back({name, 'N', 6});
  return layout;
}

inline std::vector<FieldSpec> ScheduleLayout() {
  return {{"VNR", 'C', 9},   {"PRNR", 'C', 4},    {"ABTLG", 'C', 2},
          {"DATUM", 'D', 8}, {"STARTDS", 'C', 5}, {"GESPANNART", 'C', 10}};
}

inline void WriteTable(const std::filesystem::path& file, const std::vector<FieldSpec>& layout,
                       const std::vector<Row>& rows) {
  toris::dbf::DbfWriter writer(layout);
  // Deleted rows are written too, in the order given, so the reader sees them and must skip them.
  for (const Row& row : rows)
    writer.AppendRecord(testsupport::ValuesInLayout(layout, row.values), row.deleted);
  writer.WriteFile(file);
}

}  // namespace entriestest
