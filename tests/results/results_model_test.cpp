// The results model: owned objects, collections, the setters with rules, the display flags' text,
// the object name and the class registry.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "base/date_time.h"
#include "results/xml_results_provider.h"

namespace results {
namespace {

TEST(ResultsModel, NewDocument) {
  const base::DateTime before = base::Now();
  TResultsProvider provider;
  const base::DateTime after = base::Now();
  EXPECT_EQ(provider.Officials.Count(), 0);
  EXPECT_EQ(provider.Competitors.Count(), 0);
  EXPECT_EQ(provider.Teams.Count(), 0);
  EXPECT_EQ(provider.showJumpingSettings, nullptr);
  EXPECT_FALSE(provider.Preliminary);
  EXPECT_GE(provider.created, before);
  EXPECT_LE(provider.created, after);
  EXPECT_EQ(provider.PropFormat, TPropsFormat::pfNodes);
  for (std::string_view flag : {"visible", "classPublished", "clubLogo", "flags", "combinationNo", "startAt",
                                "startNo", "horseTags", "desc"}) {
    EXPECT_EQ(GetTextProperty(provider.display, flag), "") << flag;
  }
}

TEST(ResultsModel, PropertyListsHaveTheDeclaredLengthsAndBoundaries) {
  TResultsProvider provider;
  TCompetitor& starter = provider.Competitors.Add();
  TCompetitorResultItem& line = starter.Results.Add();
  TTeamItem& team = provider.Teams.Add();
  TTeamResultItem& teamResult = team.Results.Add();
  const struct {
    const TPersistent& object;
    std::size_t count;
    std::string_view first;
    std::string_view last;
  } cases[] = {
      {provider, 42, "mId", "Preliminary"},
      {provider.headers, 4, "heading", "subHeading3"},
      {provider.display, 9, "visible", "horseTags"},
      {provider.Officials.Add(), 14, "marbeckId", "country"},
      {starter, 66, "id", "TextBefore"},
      {starter.Results, 2, "score", "status"},
      {line, 35, "marbeckId", "included"},
      {line.markingSheet.Add(), 3, "group", "score"},
      {starter.Gespanne.Add(), 22, "Licens", "combinationNumber"},
      {team, 16, "id", "active"},
      {teamResult, 10, "resultItemType", "Competitors"},
      {TXMLNotifyEvent(), 2, "EventName", "Data"},
  };
  for (const auto& c : cases) {
    const PropertyList list = c.object.Properties();
    ASSERT_EQ(list.size(), c.count) << c.object.ClassName();
    EXPECT_EQ(list.front().name, c.first);
    EXPECT_EQ(list.back().name, c.last);
    std::set<std::string_view> names;
    for (const PropertyInfo& property : list) names.insert(property.name);
    EXPECT_EQ(names.size(), c.count) << c.object.ClassName() << " has a name twice";
  }
  EXPECT_TRUE(starter.Gespanne.Properties().empty());
}

TEST(ResultsModel, CollectionsAddCountIndexAndOwnership) {
  TResultsProvider provider;
  TCompetitor& first = provider.Competitors.Add();
  TCompetitor& second = provider.Competitors.Add();
  first.startingNumber = "1";
  second.startingNumber = "2";
  EXPECT_EQ(provider.Competitors.Count(), 2);
  EXPECT_EQ(&provider.Competitors.Items(1), &second);
  EXPECT_EQ(second.Index(), 1);
  EXPECT_EQ(second.Collection(), &provider.Competitors);
  // Owned sub-objects exist as soon as the item does.
  EXPECT_EQ(second.Results.Count(), 0);
  second.Results.Add().SetTime("1");
  std::string numbers;
  for (const TCompetitor& starter : provider.Competitors) numbers += starter.startingNumber;
  EXPECT_EQ(numbers, "12");
  EXPECT_THROW(provider.Competitors.Items(2), std::out_of_range);
  EXPECT_THROW(provider.Competitors.Items(-1), std::out_of_range);
  provider.Competitors.Delete(0);
  EXPECT_EQ(second.Index(), 0);
  EXPECT_EQ(provider.Competitors.Count(), 1);
}

TEST(ResultsModel, TimeSetterFormatsPositiveNumbersWithTwoDecimals) {
  const struct {
    std::string_view given;
    std::string_view stored;
  } cases[] = {
      {"65,5", "65,50"},        {"65", "65,00"},  {"0,004", "0,00"},    {" 7 ", "7,00"}, {"0", "0"},
      {"0,00", "0,00"},         {"-3,2", "-3,2"}, {"1:05,3", "1:05,3"}, {"DIS", "DIS"},  {"", ""},
      {"65.5", "65.5"},          // the point is no decimal separator
      {"1.234,50", "1.234,50"},  // a thousands separator does not read back
  };
  for (const auto& c : cases) {
    TCompetitorResultItem line;
    line.SetTime(c.given);
    EXPECT_EQ(line.time(), c.stored) << c.given;
    SetTextProperty(line, "time", c.given);
    EXPECT_EQ(GetTextProperty(line, "time"), c.stored) << c.given;
  }
  // A team result keeps its time as given.
  TTeamResultItem team;
  SetTextProperty(team, "time", "65,5");
  EXPECT_EQ(team.time, "65,5");
}

TEST(ResultsModel, OfficialFullNameSplitsAtTheLastBlank) {
  const struct {
    std::string_view fullName;
    std::string_view lastName;
    std::string_view firstName;
  } cases[] = {
      {"M\xFCller Hans", "M\xFCller", "Hans"},
      {"von der Heide Anna", "von der Heide", "Anna"},
      {"Schmidt", "Schmidt", ""},
      {" Schmidt", " Schmidt", ""},
      {"Schmidt ", "Schmidt", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    TOfficial official;
    official.firstName = "alt";
    official.SetFullName(c.fullName);
    EXPECT_EQ(official.fullName(), c.fullName);
    EXPECT_EQ(official.lastName, c.lastName) << c.fullName;
    EXPECT_EQ(official.firstName, c.firstName) << c.fullName;
  }
}

TEST(ResultsModel, DisplayFlagsAreSetOnlyByTheTextOne) {
  TDisplaySettings display;
  for (std::string_view text : {"true", "yes", "0", " 1", ""}) {
    SetTextProperty(display, "visible", text);
    EXPECT_FALSE(display.visible) << text;
    EXPECT_EQ(GetTextProperty(display, "visible"), "") << text;
  }
  SetTextProperty(display, "horseTags", "1");
  EXPECT_TRUE(display.horseTags);
  EXPECT_EQ(GetTextProperty(display, "horseTags"), "1");
  SetTextProperty(display, "desc", "frei");
  EXPECT_EQ(display.desc, "frei");
  EXPECT_THROW(GetTextProperty(display, "unknown"), std::invalid_argument);
  TResultsProvider provider;
  EXPECT_THROW(SetTextProperty(provider, "mId", "1"), std::invalid_argument);
}

TEST(ResultsModel, ObjectNames) {
  TResultsProvider provider;
  provider.classNumber = "7D";
  EXPECT_EQ(provider.ObjectName(), "TResultsProvider_7D");
  EXPECT_EQ(TXMLNotifyEvent().ObjectName(), "TXMLNotifyEvent");
  EXPECT_EQ(ResultItemTypeName(TCompetitorResultItemType::ritDrivingFence), "ritDrivingFence");
  EXPECT_EQ(ResultItemTypeName(TCompetitorResultItemType::ritDressage), "ritDressage");
}

class TTestDocument : public TXmlSerializable {
 public:
  std::string_view ClassName() const override { return "TTestDocument"; }
};

TEST(ResultsModel, ClassRegistryByName) {
  const auto provider = CreateXmlObject("TResultsProvider");
  ASSERT_NE(provider, nullptr);
  EXPECT_NE(dynamic_cast<TResultsProvider*>(provider.get()), nullptr);
  const auto event = CreateXmlObject("TXMLNotifyEvent");
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->ClassName(), "TXMLNotifyEvent");
  EXPECT_EQ(FindXmlClass("TCompetitor"), nullptr);  // only documents are registered
  EXPECT_EQ(FindXmlClass("tresultsprovider"), nullptr);
  EXPECT_EQ(CreateXmlObject("TTestDocument"), nullptr);
  RegisterXmlClass("TTestDocument", [] { return std::unique_ptr<TXmlSerializable>(new TTestDocument); });
  const auto test = CreateXmlObject("TTestDocument");
  ASSERT_NE(test, nullptr);
  EXPECT_EQ(test->ObjectName(), "TTestDocument");
}

}  // namespace
}  // namespace results
