#pragma once
// The event's riders, horses and carriages as the starter stage looks them up, each read once per run
// into memory; the section test shared by the entry and result tables.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace toris::dbf {
class DbfTable;
}

namespace results {

// With an empty section every row passes; otherwise ABTEILUNG must hold the section, and in section
// "1" a row without ABTEILUNG passes too.
bool PassesSectionTest(const toris::dbf::DbfTable& table, const std::string& section);

// One row of RT (texts translated from the OEM code page; empty where the field is empty).
struct RiderRow {
  std::string recNo;  // record number as decimal text
  std::string rpnr;
  std::string birthDate;                                         // GEBDAT in the short date format
  std::string sex, nation, email, feiNumber, clubKey, clubName;  // SEX FEINAT EMAIL FEINR VSCHL VNAME
};

// Read opens the table and notes each row's key; a row's other columns are read when it is first found
// (a run looks up its few hundred starters among thousands of rows). One list serves one thread.
class RiderList {
 public:
  RiderList();
  ~RiderList();
  RiderList(RiderList&&) noexcept;
  RiderList& operator=(RiderList&&) noexcept;

  // Reads `vnr`RT.DBF; throws toris::dbf::DbfError when the table cannot be read.
  void Read(const std::filesystem::path& folder, const std::string& vnr);
  // The first rider row with this RPNR; null when there is none.
  const RiderRow* Find(const std::string& rpnr) const;

 private:
  struct Source;
  std::unique_ptr<Source> source_;
  std::unordered_map<std::string, std::uint32_t> first_;      // RPNR -> record number
  mutable std::unordered_map<std::uint32_t, RiderRow> rows_;  // the rows found so far, by record number
};

// One row of PF (texts translated from the OEM code page).
struct HorseRow {
  std::string sire, sireKey, damSire, damSireKey, sex, name,
      headNumber;  // VNAM VSCHL MNAM MSCHL SEX PFNAM KOPFNR
  std::string breeder, owner, bornYear, breed, feiNumber, country, colour, ueln;
  // ZNAME BNAME (year of birth) ZUCHHER FEINR2 HLAND FARBE ISOSCHL
};

// The year of birth: GEBJAHR unless it is empty or "0", else the current year minus the age PFALTER,
// else empty.
std::string HorseBornYear(const std::string& gebjahr, bool gebjahrNull, const std::string& pfalter,
                          bool pfalterNull, std::int32_t currentYear);

// Read notes each row's head number; the rest of a row is read when it is first found, as for riders.
class HorseList {
 public:
  HorseList();
  ~HorseList();
  HorseList(HorseList&&) noexcept;
  HorseList& operator=(HorseList&&) noexcept;

  // Reads `vnr`PF.DBF; throws toris::dbf::DbfError when the table cannot be read.
  void Read(const std::filesystem::path& folder, const std::string& vnr, std::int32_t currentYear);
  // The first horse whose head number has this value (riding).
  const HorseRow* FindByNumber(std::int32_t headNumber) const;
  // The first horse whose head number text is exactly this (the horses of a carriage).
  const HorseRow* FindByText(const std::string& headNumber) const;

 private:
  struct Source;
  const HorseRow* RowAt(std::uint32_t recno) const;

  std::unique_ptr<Source> source_;
  std::unordered_map<std::int32_t, std::uint32_t> byNumber_;  // head number -> record number
  std::unordered_map<std::string, std::uint32_t> byText_;     // head number text -> record number
  mutable std::unordered_map<std::uint32_t, HorseRow> rows_;  // the rows found so far, by record number
};

// One carriage of the competition in VAFA: its number and its horses' head numbers.
struct CarriageRow {
  std::string number;
  std::vector<std::string> heads;
};

// Both walk the event's VAFA table (open, translated) from its first row; the driving export then walks
// the same table for its starters, so the file is read once.
// The carriages of competition `number` (section test first) with a number other than "0000".
std::vector<CarriageRow> ReadCarriageList(toris::dbf::DbfTable& vafa, const std::string& number,
                                          const std::string& section);
// The carriage number of the row Toris last changed (record `currentRecord`); empty when none.
std::string ReadCurrentCarriage(toris::dbf::DbfTable& vafa, const std::string& currentRecord);

}  // namespace results
