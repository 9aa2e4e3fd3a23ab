#include "results/starter_lists.h"

#include "base/date_time.h"
#include "base/number_format.h"
#include "base/xc_core.h"
#include "toris/dbf/dbf_table.h"

namespace results {
namespace {

using toris::dbf::DbfTable;
using toris::dbf::FieldValue;

// The field's text, empty when the field is empty.
std::string Text(const DbfTable& table, std::string_view name) {
  return table.Value(name).Text();
}

// A date field as the short date; a text column as it stands.
std::string DateText(const DbfTable& table, std::string_view name) {
  const FieldValue value = table.Value(name);
  if (value.GetKind() == FieldValue::Kind::Date || value.GetKind() == FieldValue::Kind::DateTime)
    return base::FormatShortDate(base::DateOf(value.AsDouble()));
  return value.Text();
}

void OpenEventTable(DbfTable& table, const std::filesystem::path& folder, const std::string& vnr,
                    const std::string& name) {
  toris::dbf::DbfOpenOptions options;
  options.translateOem = true;
  table.Open(folder, vnr + name, options);
}

}  // namespace

bool PassesSectionTest(const DbfTable& table, const std::string& section) {
  if (section.empty()) return true;
  const FieldValue division = table.Value("ABTEILUNG");
  if (division.IsNull()) return section == "1";
  return base::Trim(division.Text()) == section;
}

void RiderList::Read(const std::filesystem::path& folder, const std::string& vnr) {
  DbfTable table;
  OpenEventTable(table, folder, vnr, "RT.DBF");
  for (table.First(); !table.Eof(); table.Next()) {
    if (table.IsDeleted()) continue;
    RiderRow row;
    row.recNo = base::IntToStr(table.RecNo());
    row.rpnr = Text(table, "RPNR");
    row.birthDate = DateText(table, "GEBDAT");
    row.sex = Text(table, "SEX");
    row.nation = Text(table, "FEINAT");
    row.email = Text(table, "EMAIL");
    row.feiNumber = Text(table, "FEINR");
    row.clubKey = Text(table, "VSCHL");
    row.clubName = Text(table, "VNAME");
    first_.emplace(row.rpnr, rows_.size());
    rows_.push_back(std::move(row));
  }
}

const RiderRow* RiderList::Find(const std::string& rpnr) const {
  const auto found = first_.find(rpnr);
  return found == first_.end() ? nullptr : &rows_[found->second];
}

std::string HorseBornYear(const std::string& gebjahr, bool gebjahrNull, const std::string& pfalter,
                          bool pfalterNull, std::int32_t currentYear) {
  if (!gebjahrNull && gebjahr != "0") return gebjahr;
  if (!pfalterNull)
    return base::IntToStr(static_cast<std::int64_t>(currentYear) - base::ToIntTolerant(pfalter));
  return {};
}

void HorseList::Read(const std::filesystem::path& folder, const std::string& vnr, std::int32_t currentYear) {
  DbfTable table;
  // Translated like every other table of the document: the horse's people and names reach the results in
  // the document's code page, not in Toris's OEM bytes.
  OpenEventTable(table, folder, vnr, "PF.DBF");
  for (table.First(); !table.Eof(); table.Next()) {
    if (table.IsDeleted()) continue;
    HorseRow row;
    row.sire = Text(table, "VNAM");
    row.sireKey = Text(table, "VSCHL");
    row.damSire = Text(table, "MNAM");
    row.damSireKey = Text(table, "MSCHL");
    row.sex = Text(table, "SEX");
    row.name = Text(table, "PFNAM");
    row.headNumber = Text(table, "KOPFNR");
    row.breeder = Text(table, "ZNAME");
    row.owner = Text(table, "BNAME");
    const FieldValue gebjahr = table.Value("GEBJAHR");
    const FieldValue pfalter = table.Value("PFALTER");
    row.bornYear =
        HorseBornYear(gebjahr.Text(), gebjahr.IsNull(), pfalter.Text(), pfalter.IsNull(), currentYear);
    row.breed = Text(table, "ZUCHHER");
    row.feiNumber = Text(table, "FEINR2");
    row.country = Text(table, "HLAND");
    row.colour = Text(table, "FARBE");
    row.ueln = Text(table, "ISOSCHL");
    byNumber_.emplace(base::ToIntTolerant(row.headNumber), rows_.size());
    byText_.emplace(row.headNumber, rows_.size());
    rows_.push_back(std::move(row));
  }
}

const HorseRow* HorseList::FindByNumber(std::int32_t headNumber) const {
  const auto found = byNumber_.find(headNumber);
  return found == byNumber_.end() ? nullptr : &rows_[found->second];
}

const HorseRow* HorseList::FindByText(const std::string& headNumber) const {
  const auto found = byText_.find(headNumber);
  return found == byText_.end() ? nullptr : &rows_[found->second];
}

std::vector<CarriageRow> ReadCarriageList(const std::filesystem::path& folder, const std::string& vnr,
                                          const std::string& number, const std::string& section) {
  DbfTable table;
  OpenEventTable(table, folder, vnr, "VAFA.DBF");
  std::vector<CarriageRow> carriages;
  for (table.First(); !table.Eof(); table.Next()) {
    if (table.IsDeleted() || !PassesSectionTest(table, section)) continue;
    const FieldValue competition = table.Value("PRNUM");
    if (competition.IsNull() || base::Trim(competition.Text()) != number) continue;
    const FieldValue carriage = table.Value("GESPANN");
    if (carriage.IsNull() || carriage.Text() == "0000") continue;
    CarriageRow row;
    row.number = carriage.Text();
    for (const char* column : {"KOPFNR1", "KOPFNR2", "KOPFNR3", "KOPFNR4", "KOPFNR5", "KOPFNR6"}) {
      const FieldValue head = table.Value(column);
      if (!head.IsNull()) row.heads.push_back(head.Text());
    }
    carriages.push_back(std::move(row));
  }
  return carriages;
}

std::string ReadCurrentCarriage(const std::filesystem::path& folder, const std::string& vnr,
                                const std::string& currentRecord) {
  if (currentRecord.empty()) return {};
  const std::int32_t record = base::ToIntTolerant(currentRecord);
  DbfTable table;
  OpenEventTable(table, folder, vnr, "VAFA.DBF");
  for (table.First(); !table.Eof(); table.Next()) {
    if (table.IsDeleted()) continue;
    const FieldValue carriage = table.Value("GESPANN");
    if (!carriage.IsNull() && static_cast<std::int64_t>(table.RecNo()) == record) return carriage.Text();
  }
  return {};
}

}  // namespace results
