#include "results/starter_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "demo_show/table_schema.h"
#include "support/dbf_rows.h"
#include "support/temp_dir.h"
#include "toris/dbf/dbf_table.h"

namespace results {
namespace {

using Row = std::map<std::string, std::string>;

const std::string kVnr = "4711";

// One event table of Toris's layout with a few named fields per row; `deleted` marks rows by position.
void WriteTable(const std::filesystem::path& folder, const std::string& table, const std::vector<Row>& rows,
                const std::vector<std::size_t>& deleted = {}) {
  const std::vector<toris::dbf::FieldSpec> layout = demo_show::TableLayout(table);
  toris::dbf::DbfWriter writer(layout);
  for (std::size_t r = 0; r < rows.size(); ++r)
    writer.AppendRecord(testsupport::ValuesInLayout(layout, rows[r]),
                        std::find(deleted.begin(), deleted.end(), r) != deleted.end());
  writer.WriteFile(folder / (kVnr + table + ".DBF"));
}

// Rows are read when first found: the row found must be the first living one of its key, the same on
// every look-up, and still there after the list has moved.
TEST(StarterLists, HorsesAreTheFirstLivingRowOfTheirHeadNumber) {
  testsupport::TempDir temp;
  WriteTable(temp.Path(), "PF",
             {{{"KOPFNR", "0101"}, {"PFNAM", "Gel\x94scht"}},
              {{"KOPFNR", "0101"}, {"PFNAM", "Erste"}, {"GEBJAHR", "0"}, {"PFALTER", "7"}},
              {{"KOPFNR", "0101"}, {"PFNAM", "Zweite"}},
              {{"KOPFNR", "0102"}, {"PFNAM", "Andere"}, {"GEBJAHR", "2010"}}},
             {0});
  HorseList read;
  read.Read(temp.Path(), kVnr, 2014);
  const HorseList horses = std::move(read);

  const HorseRow* byNumber = horses.FindByNumber(101);
  ASSERT_NE(byNumber, nullptr);
  EXPECT_EQ(byNumber->name, "Erste");
  EXPECT_EQ(byNumber->bornYear, "2007");
  EXPECT_EQ(horses.FindByText("0101"), byNumber);
  EXPECT_EQ(horses.FindByNumber(101), byNumber);

  const HorseRow* other = horses.FindByText("0102");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->name, "Andere");
  EXPECT_EQ(other->bornYear, "2010");
  EXPECT_EQ(byNumber->name, "Erste");  // a later look-up leaves the rows found before alone

  EXPECT_EQ(horses.FindByText("101"), nullptr);
  EXPECT_EQ(horses.FindByNumber(199), nullptr);
}

TEST(StarterLists, RidersAreTheFirstLivingRowOfTheirNumberWithItsRecordNumber) {
  testsupport::TempDir temp;
  WriteTable(temp.Path(), "RT",
             {{{"RPNR", "7"}, {"VNAME", "Gel\x94scht"}},
              {{"RPNR", "5"}, {"VNAME", "F\x81nf"}},
              {{"RPNR", "7"}, {"VNAME", "Sieben"}, {"GEBDAT", "19800102"}},
              {{"RPNR", "7"}, {"VNAME", "Sp\x84ter"}}},
             {0});
  RiderList riders;
  riders.Read(temp.Path(), kVnr);
  const RiderRow* seven = riders.Find("7");
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(seven->recNo, "3");
  EXPECT_EQ(seven->rpnr, "7");
  EXPECT_EQ(seven->clubName, "Sieben");
  EXPECT_EQ(seven->birthDate, "02.01.1980");
  const RiderRow* five = riders.Find("5");
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(five->recNo, "2");
  EXPECT_EQ(five->clubName, "F\xFCnf");
  EXPECT_EQ(riders.Find("7"), seven);
  EXPECT_EQ(riders.Find("8"), nullptr);
  EXPECT_EQ(RiderList().Find("7"), nullptr);  // nothing read, nothing found
}

}  // namespace
}  // namespace results
