#include "results/starter_lists.h"

#include "base/date_time.h"
#include "base/number_format.h"
#include "base/xc_core.h"
#include "toris/dbf/dbf_table.h"

namespace results {
namespace {

using toris::dbf::DbfTable;
using toris::dbf::FieldHandle;
using toris::dbf::FieldValue;

// The field's text, empty when the field is empty.
std::string Text(const DbfTable& table, FieldHandle field) {
  return table.Value(field).Text();
}

// A date field as the short date; a text column as it stands.
std::string DateText(const DbfTable& table, FieldHandle field) {
  const FieldValue value = table.Value(field);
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
  const FieldHandle rpnr = table.Field("RPNR"), birth = table.Field("GEBDAT"), sex = table.Field("SEX"),
                    nation = table.Field("FEINAT"), email = table.Field("EMAIL"), fei = table.Field("FEINR"),
                    clubKey = table.Field("VSCHL"), clubName = table.Field("VNAME");
  for (table.First(); !table.Eof(); table.Next()) {
    if (table.IsDeleted()) continue;
    RiderRow row;
    row.recNo = base::IntToStr(table.RecNo());
    row.rpnr = Text(table, rpnr);
    row.birthDate = DateText(table, birth);
    row.sex = Text(table, sex);
    row.nation = Text(table, nation);
    row.email = Text(table, email);
    row.feiNumber = Text(table, fei);
    row.clubKey = Text(table, clubKey);
    row.clubName = Text(table, clubName);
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
  const FieldHandle sire = table.Field("VNAM"), sireKey = table.Field("VSCHL"), damSire = table.Field("MNAM"),
                    damSireKey = table.Field("MSCHL"), sex = table.Field("SEX"), name = table.Field("PFNAM"),
                    head = table.Field("KOPFNR"), breeder = table.Field("ZNAME"),
                    owner = table.Field("BNAME"), bornYear = table.Field("GEBJAHR"),
                    age = table.Field("PFALTER"), breed = table.Field("ZUCHHER"), fei = table.Field("FEINR2"),
                    country = table.Field("HLAND"), colour = table.Field("FARBE"),
                    ueln = table.Field("ISOSCHL");
  for (table.First(); !table.Eof(); table.Next()) {
    if (table.IsDeleted()) continue;
    HorseRow row;
    row.sire = Text(table, sire);
    row.sireKey = Text(table, sireKey);
    row.damSire = Text(table, damSire);
    row.damSireKey = Text(table, damSireKey);
    row.sex = Text(table, sex);
    row.name = Text(table, name);
    row.headNumber = Text(table, head);
    row.breeder = Text(table, breeder);
    row.owner = Text(table, owner);
    const FieldValue gebjahr = table.Value(bornYear);
    const FieldValue pfalter = table.Value(age);
    row.bornYear =
        HorseBornYear(gebjahr.Text(), gebjahr.IsNull(), pfalter.Text(), pfalter.IsNull(), currentYear);
    row.breed = Text(table, breed);
    row.feiNumber = Text(table, fei);
    row.country = Text(table, country);
    row.colour = Text(table, colour);
    row.ueln = Text(table, ueln);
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

std::vector<CarriageRow> ReadCarriageList(DbfTable& table, const std::string& number,
                                          const std::string& section) {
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

std::string ReadCurrentCarriage(DbfTable& table, const std::string& currentRecord) {
  if (currentRecord.empty()) return {};
  const std::int32_t record = base::ToIntTolerant(currentRecord);
  for (table.First(); !table.Eof(); table.Next()) {
    if (table.IsDeleted()) continue;
    const FieldValue carriage = table.Value("GESPANN");
    if (!carriage.IsNull() && static_cast<std::int64_t>(table.RecNo()) == record) return carriage.Text();
  }
  return {};
}

}  // namespace results
