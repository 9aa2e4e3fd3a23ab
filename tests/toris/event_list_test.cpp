#include "toris/event_list.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "toris/dbf/dbf_table.h"

namespace {

using toris::dbf::DbfWriter;
using toris::dbf::FieldSpec;

// The fields of Toris's event tables that the program reads; VAA has the same layout.
const std::vector<FieldSpec> kEventFields = {{"VNR", 'C', 9}, {"ORT", 'C', 30}, {"JJJJ", 'C', 4}};

struct Event {
  std::string vnr;
  std::string place;  // OEM bytes, as Toris stores them
  std::string year;
  bool deleted = false;
};

void WriteEvents(const std::filesystem::path& path, const std::vector<Event>& events) {
  DbfWriter writer(kEventFields);
  for (const Event& e : events) writer.AppendRecord({e.vnr, e.place, e.year}, e.deleted);
  writer.WriteFile(path);
}

TEST(EventListTest, ListsEventsWithPlaceAndYear) {
  testsupport::TempDir dir;
  WriteEvents(dir / "VA.DBF", {
                                  {"791841011", "M\x81nster", "2018"},
                                  {"792441011", "Turnier 2024", "2024"},
                                  {"V91841011", "Vorlage", "2018"},
                                  {"793041011", "Gel\x94scht", "2030", true},
                                  {"790041011", "Ohne Jahr", ""},
                              });
  const toris::EventList list = toris::LoadEventList(dir.Path(), "V91841011");
  ASSERT_EQ(list.entries.size(), 3u);
  EXPECT_EQ(list.entries[0].number, "791841011");
  EXPECT_EQ(list.entries[0].secondColumn, "  M\xFCnster 2018");
  // The year is not repeated when the place names it.
  EXPECT_EQ(list.entries[1].secondColumn, "  Turnier 2024");
  EXPECT_EQ(list.entries[2].secondColumn, "  Ohne Jahr ");
  // The last used event is found even among the entries not listed.
  EXPECT_EQ(list.lastEventName, "Vorlage");

  EXPECT_FALSE(toris::LoadEventList(dir.Path(), "123").lastEventName.has_value());
  EXPECT_EQ(toris::FindEventEntry(list.entries, "792441011"), 1);
  EXPECT_EQ(toris::FindEventEntry(list.entries, "V91841011"), -1);

  testsupport::TempDir empty;
  EXPECT_TRUE(toris::LoadEventList(empty.Path(), "").entries.empty());
}

TEST(EventListTest, YearFromTheEventNumber) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"791841011", "2018"}, {"790041011", ""}, {"79", ""}, {"79x", ""}, {"79054", "2005"}, {"", ""}};
  for (const auto& [vnr, year] : cases) EXPECT_EQ(toris::YearFromEventNumber(vnr), year) << vnr;

  const toris::CurrentEvent picked = toris::EventFromEntry({"790041011", "  Ohne Jahr "});
  EXPECT_EQ(picked.vnr, "790041011");
  EXPECT_EQ(picked.name, "Ohne Jahr");
  EXPECT_EQ(picked.year, "");
}

TEST(EventListTest, CurrentEventFromTorisThenFromTheLastUsed) {
  testsupport::TempDir dir;
  toris::CurrentEvent current;

  // No VAA.DBF: nothing changes, then the last used event fills the gap.
  toris::DetermineCurrentEvent(current, true, "", "", dir.Path());
  EXPECT_EQ(current.vnr, "");
  toris::DetermineCurrentEvent(current, true, "791841011", "M\xFCnster", dir.Path());
  EXPECT_EQ(current.vnr, "791841011");
  EXPECT_EQ(current.name, "M\xFCnster");

  WriteEvents(dir / "VAA.DBF", {{"792441011", "K\x94ln", "2024"}, {"791841011", "M\x81nster", "2018"}});
  toris::DetermineCurrentEvent(current, true, "791841011", "M\xFCnster", dir.Path());
  EXPECT_EQ(current.vnr, "792441011");
  EXPECT_EQ(current.year, "2024");
  EXPECT_EQ(current.name, "K\xF6ln");

  // Not taken from Toris: the current event stays.
  toris::CurrentEvent kept{"795041011", "2050", "Hier"};
  toris::DetermineCurrentEvent(kept, false, "791841011", "M\xFCnster", dir.Path());
  EXPECT_EQ(kept.vnr, "795041011");
}

}  // namespace
