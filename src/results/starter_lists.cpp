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

// The field's text, empty when the field is empty. A text column's text is taken as it is read, without
// the detour through a value (the same text: an empty one is the null value's).
std::string Text(const DbfTable& table, FieldHandle field) {
  const char type = table.Def(field).type;
  if (type == 'C' || type == 'V' || type == 'M') return table.FieldText(field);
  return table.Value(field).Text();
}

// The same text in place, for the key walks over every row: valid until the table moves.
std::string_view TextView(const DbfTable& table, FieldHandle field) {
  return table.ValueView(field).Text();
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

struct RiderList::Source {
  DbfTable table;
  FieldHandle birth, sex, nation, email, fei, clubKey, clubName;
};

RiderList::RiderList() = default;
RiderList::~RiderList() = default;
RiderList::RiderList(RiderList&&) noexcept = default;
RiderList& RiderList::operator=(RiderList&&) noexcept = default;

void RiderList::Read(const std::filesystem::path& folder, const std::string& vnr) {
  auto source = std::make_unique<Source>();
  DbfTable& table = source->table;
  OpenEventTable(table, folder, vnr, "RT.DBF");
  const FieldHandle rpnr = table.Field("RPNR");
  source->birth = table.Field("GEBDAT");
  source->sex = table.Field("SEX");
  source->nation = table.Field("FEINAT");
  source->email = table.Field("EMAIL");
  source->fei = table.Field("FEINR");
  source->clubKey = table.Field("VSCHL");
  source->clubName = table.Field("VNAME");
  first_.clear();
  first_.reserve(table.RecordCount());
  rows_.clear();
  for (table.First(); !table.Eof(); table.Next()) {
    if (table.IsDeleted()) continue;
    first_.try_emplace(std::string(TextView(table, rpnr)), table.RecNo());
  }
  source_ = std::move(source);
}

const RiderRow* RiderList::Find(const std::string& rpnr) const {
  const auto found = first_.find(rpnr);
  if (found == first_.end()) return nullptr;
  const std::uint32_t recno = found->second;
  if (const auto known = rows_.find(recno); known != rows_.end()) return &known->second;
  // The source is not part of the list's value: reading a row moves its table, nothing else.
  Source& source = *source_;
  DbfTable& table = source.table;
  table.GoTo(recno);
  RiderRow row;
  row.recNo = base::IntToStr(recno);
  row.rpnr = rpnr;
  row.birthDate = DateText(table, source.birth);
  row.sex = Text(table, source.sex);
  row.nation = Text(table, source.nation);
  row.email = Text(table, source.email);
  row.feiNumber = Text(table, source.fei);
  row.clubKey = Text(table, source.clubKey);
  row.clubName = Text(table, source.clubName);
  return &rows_.emplace(recno, std::move(row)).first->second;
}

std::string HorseBornYear(const std::string& gebjahr, bool gebjahrNull, const std::string& pfalter,
                          bool pfalterNull, std::int32_t currentYear) {
  if (!gebjahrNull && gebjahr != "0") return gebjahr;
  if (!pfalterNull)
    return base::IntToStr(static_cast<std::int64_t>(currentYear) - base::ToIntTolerant(pfalter));
  return {};
}

struct HorseList::Source {
  DbfTable table;
  std::int32_t currentYear = 0;
  FieldHandle sire, sireKey, damSire, damSireKey, sex, name, head, breeder, owner, bornYear, age, breed, fei,
      country, colour, ueln;
};

HorseList::HorseList() = default;
HorseList::~HorseList() = default;
HorseList::HorseList(HorseList&&) noexcept = default;
HorseList& HorseList::operator=(HorseList&&) noexcept = default;

void HorseList::Read(const std::filesystem::path& folder, const std::string& vnr, std::int32_t currentYear) {
  auto source = std::make_unique<Source>();
  DbfTable& table = source->table;
  // Translated like every other table of the document: the horse's people and names reach the results in
  // the document's code page, not in Toris's OEM bytes.
  OpenEventTable(table, folder, vnr, "PF.DBF");
  Source& s = *source;
  s.currentYear = currentYear;
  s.sire = table.Field("VNAM");
  s.sireKey = table.Field("VSCHL");
  s.damSire = table.Field("MNAM");
  s.damSireKey = table.Field("MSCHL");
  s.sex = table.Field("SEX");
  s.name = table.Field("PFNAM");
  s.head = table.Field("KOPFNR");
  s.breeder = table.Field("ZNAME");
  s.owner = table.Field("BNAME");
  s.bornYear = table.Field("GEBJAHR");
  s.age = table.Field("PFALTER");
  s.breed = table.Field("ZUCHHER");
  s.fei = table.Field("FEINR2");
  s.country = table.Field("HLAND");
  s.colour = table.Field("FARBE");
  s.ueln = table.Field("ISOSCHL");
  byNumber_.clear();
  byText_.clear();
  byNumber_.reserve(table.RecordCount());
  byText_.reserve(table.RecordCount());
  rows_.clear();
  for (table.First(); !table.Eof(); table.Next()) {
    if (table.IsDeleted()) continue;
    const std::string_view headNumber = TextView(table, s.head);
    byNumber_.try_emplace(base::ToIntTolerant(headNumber), table.RecNo());
    byText_.try_emplace(std::string(headNumber), table.RecNo());
  }
  source_ = std::move(source);
}

const HorseRow* HorseList::RowAt(std::uint32_t recno) const {
  if (const auto known = rows_.find(recno); known != rows_.end()) return &known->second;
  Source& s = *source_;
  DbfTable& table = s.table;
  table.GoTo(recno);
  HorseRow row;
  row.sire = Text(table, s.sire);
  row.sireKey = Text(table, s.sireKey);
  row.damSire = Text(table, s.damSire);
  row.damSireKey = Text(table, s.damSireKey);
  row.sex = Text(table, s.sex);
  row.name = Text(table, s.name);
  row.headNumber = Text(table, s.head);
  row.breeder = Text(table, s.breeder);
  row.owner = Text(table, s.owner);
  const FieldValue gebjahr = table.Value(s.bornYear);
  const FieldValue pfalter = table.Value(s.age);
  row.bornYear =
      HorseBornYear(gebjahr.Text(), gebjahr.IsNull(), pfalter.Text(), pfalter.IsNull(), s.currentYear);
  row.breed = Text(table, s.breed);
  row.feiNumber = Text(table, s.fei);
  row.country = Text(table, s.country);
  row.colour = Text(table, s.colour);
  row.ueln = Text(table, s.ueln);
  return &rows_.emplace(recno, std::move(row)).first->second;
}

const HorseRow* HorseList::FindByNumber(std::int32_t headNumber) const {
  const auto found = byNumber_.find(headNumber);
  return found == byNumber_.end() ? nullptr : RowAt(found->second);
}

const HorseRow* HorseList::FindByText(const std::string& headNumber) const {
  const auto found = byText_.find(headNumber);
  return found == byText_.end() ? nullptr : RowAt(found->second);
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
