// Reading the results file back: write -> read -> write gives the same bytes, the values arrive with
// their types and setter rules, and bad input is an error that leaves the object as it was.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/date_time.h"
#include "results/xml_results_provider.h"
#include "support/temp_dir.h"

namespace results {
namespace {

const base::DateTime kCreated = base::EncodeDate(2013, 5, 17) + base::EncodeTime(14, 23, 5, 123);

// A document that uses every kind of property at every depth, with texts that need care.
void Fill(TResultsProvider& p) {
  p.created = kCreated;
  p.mId = -2147483647 - 1;
  p.identifier = "1368800585";
  p.name = "Dressur & Stil <A> \"1\" 'x' \xE4\xF6\xFC\xDF \x80";
  p.classNumber = "12G";
  p.clabb = "12G_1";
  p.placed = 4;
  p.total = 2;
  p.remains = 1;
  p.startTime = "  08:30  ";  // blanks around are kept
  p.Officials.Add().SetFullName("von der Heide Anna");
  TOfficial& second = p.Officials.Add();
  second.SetFullName("Schmidt");
  second.country = "GER";
  p.started = "17.05.2013";
  p.headers.heading = "Zeile 1\r\nZeile 2";
  p.headers.subHeading = "lone\rCR";
  p.display.visible = true;
  p.display.horseTags = true;
  p.DressageTest = "   ";
  TCompetitor& c = p.Competitors.Add();
  c.id = 17;
  c.placed = true;
  c.horseId = 2147483647;
  c.fullName = "Anna Meier";
  c.cHash = "ad7b82a439a2c197e39cc58722205176";
  c.Results.score = "8";
  c.Results.status = "ok";
  TCompetitorResultItem& mark = c.Results.Add();
  mark.resultItemType = TCompetitorResultItemType::ritDressage;
  mark.judgeBy = "C";
  mark.score = "7,5";
  mark.SetTime("65,5");
  mark.scoresheet = "7;8;6,5";
  TScorePointItem& point = mark.showJumpingScoreSheet.Add();
  point.group = "1";
  point.coefficient = "2";
  mark.showJumpingScoreSheet.Add();  // an empty item
  TCompetitorResultItem& fence = c.Results.Add();
  fence.resultItemType = TCompetitorResultItemType::ritDrivingFence;
  fence.SetTime("1.234,50");
  TGespannItem& horse = c.Gespanne.Add();
  horse.HorseName = "Blitz";
  horse.mother = "Mutter";
  p.Competitors.Add().id = 18;
  TTeamItem& team = p.Teams.Add();
  team.teamName = "Team";
  TTeamResultItem& teamResult = team.Results.Add();
  teamResult.resultItemType = TCompetitorResultItemType::ritShowJumpingTotal;
  teamResult.time = "65,5";
  teamResult.Competitors.Add().lastName = "Meier";
  p.GroupCount = 3;
  p.DivisionShow = true;
  p.Preliminary = true;
}

TEST(XmlReader, WriteReadWriteIsIdentical) {
  TResultsProvider original;
  Fill(original);
  original.showJumpingSettings = std::make_unique<THeaders>();
  static_cast<THeaders&>(*original.showJumpingSettings).heading = "SJ";
  const std::string first = original.AsXml();

  TResultsProvider copy;
  copy.showJumpingSettings = std::make_unique<THeaders>();  // an absent object cannot be made by name
  copy.LoadFromXml(first);
  EXPECT_EQ(copy.AsXml(), first);

  // Through a file, with the byte-order mark.
  testsupport::TempDir dir;
  original.SaveToFile(dir / "a.xml");
  copy.LoadFromFile(dir / "a.xml");
  copy.SaveToFile(dir / "b.xml");
  TResultsProvider again;
  again.showJumpingSettings = std::make_unique<THeaders>();
  again.LoadFromFile(dir / "b.xml");
  EXPECT_EQ(again.AsXml(), first);
}

TEST(XmlReader, ValuesArriveWithTheirTypes) {
  TResultsProvider original;
  Fill(original);
  const auto read = CreateFromXml<TResultsProvider>(original.AsXml());
  EXPECT_EQ(read->mId, -2147483647 - 1);
  EXPECT_EQ(read->name, original.name);
  EXPECT_EQ(read->startTime, "  08:30  ");
  EXPECT_EQ(read->DressageTest, "   ");
  EXPECT_EQ(read->created, kCreated);
  EXPECT_EQ(read->headers.heading, "Zeile 1\nZeile 2");  // a line break reads as a line feed
  EXPECT_EQ(read->headers.subHeading, "lone\rCR");
  EXPECT_TRUE(read->display.visible);
  EXPECT_FALSE(read->display.clubLogo);
  EXPECT_TRUE(read->display.horseTags);
  EXPECT_EQ(read->showJumpingSettings, nullptr);
  ASSERT_EQ(read->Officials.Count(), 2);
  EXPECT_EQ(read->Officials.Items(0).fullName(), "von der Heide Anna");
  EXPECT_EQ(read->Officials.Items(0).lastName, "von der Heide");
  EXPECT_EQ(read->Officials.Items(0).firstName, "Anna");
  EXPECT_EQ(read->Officials.Items(1).country, "GER");
  ASSERT_EQ(read->Competitors.Count(), 2);
  const TCompetitor& c = read->Competitors.Items(0);
  EXPECT_EQ(c.Index(), 0);
  EXPECT_EQ(c.Collection(), &read->Competitors);
  EXPECT_EQ(c.horseId, 2147483647);
  EXPECT_TRUE(c.placed);
  EXPECT_EQ(c.Results.score, "8");
  EXPECT_EQ(c.Results.status, "ok");
  ASSERT_EQ(c.Results.Count(), 2);
  EXPECT_EQ(c.Results.Items(0).resultItemType, TCompetitorResultItemType::ritDressage);
  EXPECT_EQ(c.Results.Items(0).time(), "65,50");
  EXPECT_EQ(c.Results.Items(0).showJumpingScoreSheet.Count(), 2);
  EXPECT_EQ(c.Results.Items(1).resultItemType, TCompetitorResultItemType::ritDrivingFence);
  EXPECT_EQ(c.Results.Items(1).time(), "1.234,50");
  EXPECT_EQ(c.Gespanne.Items(0).mother, "Mutter");
  EXPECT_EQ(read->Competitors.Items(1).id, 18);
  EXPECT_EQ(read->Teams.Items(0).Results.Items(0).Competitors.Items(0).lastName, "Meier");
  EXPECT_EQ(read->Teams.Items(0).Results.Items(0).time, "65,5");
  EXPECT_EQ(read->GroupCount, 3);
  EXPECT_FALSE(read->GroupShow);
  EXPECT_TRUE(read->DivisionShow);
  EXPECT_TRUE(read->Preliminary);
}

TEST(XmlReader, ReadingReplacesWhatTheDocumentDoesNotHold) {
  TResultsProvider filled;
  Fill(filled);
  TResultsProvider empty;
  empty.created = 0;
  filled.LoadFromXml(empty.AsXml());
  EXPECT_EQ(filled.AsXml(), empty.AsXml());
  EXPECT_EQ(filled.Competitors.Count(), 0);
  EXPECT_EQ(filled.Officials.Count(), 0);
  EXPECT_EQ(filled.created, 0);
  EXPECT_FALSE(filled.display.visible);
}

TEST(XmlReader, HandWrittenVariants) {
  // Attribute format, flags as words, enumeration names in any case, no byte-order mark, CDATA,
  // elements the model does not know.
  const auto event = CreateFromXml<TXMLNotifyEvent>(
      "<data PropFormat=\"attr\"><TXMLNotifyEvent EventName=\"a&amp;b&#13;&#10;c\" Data=\"x\"><Extra/>"
      "</TXMLNotifyEvent></data>");
  EXPECT_EQ(event->EventName, "a&b\r\nc");
  EXPECT_EQ(event->Data, "x");
  const auto provider = CreateFromXml<TResultsProvider>(
      "\xEF\xBB\xBF<data><TResultsProvider><unknown>1</unknown><GroupShow>true</GroupShow>"
      "<name><![CDATA[<b>M\xC3\xBCller</b>]]></name><display><visible>true</visible><flags>1</flags></"
      "display>"
      "<Competitors><o><Results><o><resultItemType>RITCROSSCOUNTRY</resultItemType></o></Results></o>"
      "</Competitors><created>2013-05-17</created></TResultsProvider></data>");
  EXPECT_TRUE(provider->GroupShow);
  EXPECT_EQ(provider->name, "<b>M\xFCller</b>");
  EXPECT_FALSE(provider->display.visible);  // only "1" sets a display flag
  EXPECT_TRUE(provider->display.flags);
  EXPECT_EQ(provider->Competitors.Items(0).Results.Items(0).resultItemType,
            TCompetitorResultItemType::ritCrossCountry);
  EXPECT_EQ(provider->created, base::EncodeDate(2013, 5, 17));
}

TEST(XmlReader, BadInputIsAnErrorAndChangesNothing) {
  const std::string_view bad[] = {
      "",
      "<data><TResultsProvider><mId>1</mId>",                                         // cut off
      "<other><TResultsProvider/></other>",                                           // wrong root
      "<data><TXMLNotifyEvent/></data>",                                              // another class
      "<data><TResultsProvider><mId>1x</mId></TResultsProvider></data>",              // not a number
      "<data><TResultsProvider><mId>2147483648</mId></TResultsProvider></data>",      // too big
      "<data><TResultsProvider><GroupShow>ja</GroupShow></TResultsProvider></data>",  // not a flag
      "<data><TResultsProvider><created>17.05.2013</created></TResultsProvider></data>",
      // A bad value deep down, after good ones that would already have been applied.
      "<data><TResultsProvider><name>neu</name><Competitors><o><id>1</id></o><o><Results><o>"
      "<resultItemType>ritNothing</resultItemType></o></Results></o></Competitors></TResultsProvider></data>",
  };
  for (std::string_view xml : bad) {
    TResultsProvider provider;
    provider.name = "alt";
    provider.Competitors.Add().id = 5;
    const std::string before = provider.AsXml();
    EXPECT_THROW(provider.LoadFromXml(xml), XmlError) << xml;
    EXPECT_EQ(provider.AsXml(), before) << xml;
  }
  TResultsProvider provider;
  EXPECT_THROW(provider.LoadFromFile(testsupport::TempDir() / "missing.xml"), XmlError);
}

TEST(XmlReader, CreateObjectFromXmlPicksTheRegisteredClass) {
  TXMLNotifyEvent event;
  event.EventName = "Start";
  event.Data = "12";
  const auto object = CreateObjectFromXml(event.AsXml());
  const auto* read = dynamic_cast<const TXMLNotifyEvent*>(object.get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->EventName, "Start");
  EXPECT_EQ(read->Data, "12");
  TResultsProvider provider;
  provider.classNumber = "7D";
  EXPECT_EQ(CreateObjectFromXml(provider.AsXml())->ObjectName(), "TResultsProvider_7D");
  EXPECT_THROW(CreateObjectFromXml("<data><TUnknown/></data>"), XmlError);
  EXPECT_THROW(CreateObjectFromXml("<data>text</data>"), XmlError);
}

}  // namespace
}  // namespace results
