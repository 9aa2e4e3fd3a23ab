// The results file byte for byte: hand-built documents against the exact bytes they must give.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>

#include "base/date_time.h"
#include "results/xml_results_provider.h"
#include "results/xml_writer.h"
#include "support/temp_dir.h"

namespace results {
namespace {

const base::DateTime kCreated = base::EncodeDate(2013, 5, 17) + base::EncodeTime(14, 23, 5, 123);

// The lines of a file joined with CR LF; the file has no line break after the last one.
std::string Lines(std::initializer_list<std::string_view> lines, bool withBom = true) {
  std::string text = withBom ? "\xEF\xBB\xBF" : "";
  bool first = true;
  for (std::string_view line : lines) {
    if (!first) text += "\r\n";
    text += line;
    first = false;
  }
  return text;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

std::string Saved(const TXmlSerializable& object) {
  testsupport::TempDir dir;
  object.SaveToFile(dir / "doc.xml");
  return ReadFile(dir / "doc.xml");
}

TEST(XmlWriter, NewDocumentWritesOnlyNumbersFlagsAndCreatedWithMilliseconds) {
  TResultsProvider provider;
  provider.created = kCreated;
  EXPECT_EQ(Saved(provider), Lines({
                                 "<data PropFormat=\"node\">",
                                 "  <TResultsProvider>",
                                 "    <mId>0</mId>",
                                 "    <placed>0</placed>",
                                 "    <total>0</total>",
                                 "    <remains>0</remains>",
                                 "    <created>2013-05-17T14:23:05.123</created>",
                                 "    <GroupCount>0</GroupCount>",
                                 "    <GroupShow>0</GroupShow>",
                                 "    <DivisionShow>0</DivisionShow>",
                                 "    <Preliminary>0</Preliminary>",
                                 "  </TResultsProvider>",
                                 "</data>",
                             }));
}

// Every kind of property, nested objects and collections at every depth, escaping and umlauts.
void FillFullDocument(TResultsProvider& p) {
  p.created = kCreated;
  p.mId = -5;
  p.name = "Springen Kl. A* & \"Stil\" <2> 'x'";
  p.classNumber = "7D";
  p.discipline = "H";
  p.placed = 3;
  p.total = 10;
  p.remains = 2;
  TOfficial& judge = p.Officials.Add();
  judge.SetFullName("M\xFCller Hans");
  judge.judgeBy = "C";
  p.started = "17.05.2013";
  p.headers.heading =
      "Gro\xDF"
      "er Preis";
  p.headers.subHeading3 = "Zeile 1\r\nZeile 2\nZeile 3";
  p.display.clubLogo = true;
  p.display.desc = "D";
  auto settings = std::make_unique<THeaders>();
  settings->subHeading = "SJ";
  p.showJumpingSettings = std::move(settings);
  TCompetitor& first = p.Competitors.Add();
  first.id = 12;
  first.startingNumber = "1";
  first.placed = true;
  first.horseName = "Cornet \x80";
  first.Results.score = "8";
  TCompetitorResultItem& round = first.Results.Add();
  round.resultItemType = TCompetitorResultItemType::ritShowJumping;
  round.phase = "1";
  round.faults = "4";
  round.SetTime("65,5");
  round.markingSheet.Add();
  p.Competitors.Add();
  TTeamItem& team = p.Teams.Add();
  team.teamName = "Team A";
  TTeamResultItem& teamResult = team.Results.Add();
  teamResult.resultItemType = TCompetitorResultItemType::ritShowJumpingTotal;
  teamResult.Competitors.Add().id = 3;
  p.GroupShow = true;
  p.Preliminary = true;
}

const std::string kFullDocument = Lines({
    "<data PropFormat=\"node\">",
    "  <TResultsProvider>",
    "    <mId>-5</mId>",
    "    <name>Springen Kl. A* &amp; &quot;Stil&quot; &lt;2&gt; &apos;x&apos;</name>",
    "    <classNumber>7D</classNumber>",
    "    <discipline>H</discipline>",
    "    <placed>3</placed>",
    "    <total>10</total>",
    "    <remains>2</remains>",
    "    <Officials>",
    "      <o>",
    "        <judgeBy>C</judgeBy>",
    "        <firstName>Hans</firstName>",
    "        <lastName>M\xC3\xBCller</lastName>",
    "        <fullName>M\xC3\xBCller Hans</fullName>",
    "      </o>",
    "    </Officials>",
    "    <created>2013-05-17T14:23:05.123</created>",
    "    <started>17.05.2013</started>",
    "    <headers>",
    "      <heading>Gro\xC3\x9F"
    "er Preis</heading>",
    "      <subHeading3>Zeile 1",
    "Zeile 2",
    "Zeile 3</subHeading3>",
    "    </headers>",
    "    <display>",
    "      <clubLogo>1</clubLogo>",
    "      <desc>D</desc>",
    "    </display>",
    "    <showJumpingSettings>",
    "      <subHeading>SJ</subHeading>",
    "    </showJumpingSettings>",
    "    <Competitors>",
    "      <o>",
    "        <id>12</id>",
    "        <startingNumber>1</startingNumber>",
    "        <placed>1</placed>",
    "        <horseId>0</horseId>",
    "        <horseName>Cornet \xE2\x82\xAC</horseName>",
    "        <Results>",
    "          <score>8</score>",
    "          <o>",
    "            <resultItemType>ritShowJumping</resultItemType>",
    "            <phase>1</phase>",
    "            <faults>4</faults>",
    "            <time>65,50</time>",
    "            <markingSheet>",
    "              <o />",
    "            </markingSheet>",
    "          </o>",
    "        </Results>",
    "      </o>",
    "      <o>",
    "        <id>0</id>",
    "        <placed>0</placed>",
    "        <horseId>0</horseId>",
    "      </o>",
    "    </Competitors>",
    "    <Teams>",
    "      <o>",
    "        <teamName>Team A</teamName>",
    "        <Results>",
    "          <o>",
    "            <resultItemType>ritShowJumpingTotal</resultItemType>",
    "            <Competitors>",
    "              <o>",
    "                <id>3</id>",
    "                <placed>0</placed>",
    "                <horseId>0</horseId>",
    "              </o>",
    "            </Competitors>",
    "          </o>",
    "        </Results>",
    "      </o>",
    "    </Teams>",
    "    <GroupCount>0</GroupCount>",
    "    <GroupShow>1</GroupShow>",
    "    <DivisionShow>0</DivisionShow>",
    "    <Preliminary>1</Preliminary>",
    "  </TResultsProvider>",
    "</data>",
});

TEST(XmlWriter, FullDocumentByteForByte) {
  TResultsProvider provider;
  FillFullDocument(provider);
  EXPECT_EQ(Saved(provider), kFullDocument);
  // AsXml is the same document without the byte-order mark.
  EXPECT_EQ("\xEF\xBB\xBF" + provider.AsXml(), kFullDocument);
}

TEST(XmlWriter, EmptyObjectsAndCollectionsLeaveNoElement) {
  TResultsProvider provider;
  provider.created = 0;                                                 // a zero date-time is not written
  provider.showJumpingSettings = std::make_unique<TDisplaySettings>();  // attached but all off
  TCompetitor& starter = provider.Competitors.Add();
  starter.Results.Add().resultItemType = TCompetitorResultItemType::ritDrivingFence;
  const std::string xml = provider.AsXml();
  EXPECT_EQ(xml.find("<created"), std::string::npos);
  EXPECT_EQ(xml.find("<Officials"), std::string::npos);
  EXPECT_EQ(xml.find("<headers"), std::string::npos);
  EXPECT_EQ(xml.find("<display"), std::string::npos);
  EXPECT_EQ(xml.find("<showJumpingSettings"), std::string::npos);
  EXPECT_EQ(xml.find("<Teams"), std::string::npos);
  EXPECT_EQ(xml.find("<Gespanne"), std::string::npos);
  EXPECT_EQ(xml.find("<markingSheet"), std::string::npos);
  // The result line starts with its type: the empty marbeckId and foreignId are not written.
  EXPECT_NE(
      xml.find("<Results>\r\n          <o>\r\n            <resultItemType>ritDrivingFence</resultItemType>"
               "\r\n          </o>\r\n        </Results>"),
      std::string::npos);
}

TEST(XmlWriter, ObjectWithoutPropertiesIsAnEmptyElementTag) {
  TXMLNotifyEvent event;
  EXPECT_EQ(event.AsXml(), Lines({"<data PropFormat=\"node\">", "  <TXMLNotifyEvent />", "</data>"}, false));
  event.EventName = "neu";
  EXPECT_EQ(event.AsXml(), Lines({"<data PropFormat=\"node\">", "  <TXMLNotifyEvent>",
                                  "    <EventName>neu</EventName>", "  </TXMLNotifyEvent>", "</data>"},
                                 false));
}

TEST(XmlWriter, AttributeFormatPutsSimplePropertiesIntoAttributes) {
  TXMLNotifyEvent event;
  event.PropFormat = TPropsFormat::pfAttributes;
  event.EventName = "a\"b\r\nc\td";
  EXPECT_EQ(event.AsXml(), Lines({"<data PropFormat=\"attr\">",
                                  "  <TXMLNotifyEvent EventName=\"a&quot;b&#13;&#10;c&#9;d\" />", "</data>"},
                                 false));
  // The file is always in the node format.
  EXPECT_EQ(Saved(event),
            Lines({"<data PropFormat=\"node\">", "  <TXMLNotifyEvent>", "    <EventName>a&quot;b",
                   "c\td</EventName>", "  </TXMLNotifyEvent>", "</data>"}));
}

TEST(XmlWriter, TextEscapes) {
  const struct {
    std::string_view text;
    std::string_view written;
  } cases[] = {
      {"a&b", "a&amp;b"},
      {"<x>", "&lt;x&gt;"},
      {"\"it's\"", "&quot;it&apos;s&quot;"},
      {"a\nb", "a\r\nb"},
      {"a\r\nb", "a\r\nb"},  // one line break stays one
      {"a\rb", "a&#13;b"},   // a lone CR would come back as a line feed
      {"a\r\r\nb", "a&#13;\r\nb"},
      {"\xE4\xF6\xFC", "\xE4\xF6\xFC"},  // still Windows-1252 here; the document is converted as a whole
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeXmlText(c.text), c.written) << c.text;
}

TEST(XmlWriter, SaveToFileReplacesAnExistingFileAndReportsFailure) {
  testsupport::TempDir dir;
  {
    std::ofstream old(dir / "doc.xml", std::ios::binary);
    old << std::string(5000, 'x');
  }
  TXMLNotifyEvent event;
  event.SaveToFile(dir / "doc.xml");
  EXPECT_EQ(ReadFile(dir / "doc.xml"),
            Lines({"<data PropFormat=\"node\">", "  <TXMLNotifyEvent />", "</data>"}));
  EXPECT_THROW(event.SaveToFile(dir / "missing" / "doc.xml"), XmlError);
}

TEST(XmlWriter, DateTimeForms) {
  const struct {
    base::DateTime value;
    std::string_view text;
  } cases[] = {
      {base::EncodeDate(2013, 5, 17), "2013-05-17"},
      {base::EncodeTime(9, 5, 7, 3), "09:05:07.003"},
      {base::EncodeDate(2024, 12, 31) + base::EncodeTime(23, 59, 59, 999), "2024-12-31T23:59:59.999"},
      {base::EncodeDate(1, 1, 1), "0001-01-01"},
      {base::EncodeDate(1899, 12, 29) - 0.25, "1899-12-29T06:00:00.000"},
  };
  for (const auto& c : cases) {
    std::string text;
    ASSERT_TRUE(TryFormatXmlDateTime(c.value, text));
    EXPECT_EQ(text, c.text);
    base::DateTime back = 0;
    ASSERT_TRUE(TryParseXmlDateTime(text, back)) << text;
    EXPECT_NEAR(back, c.value, 1e-9) << text;
  }
  std::string text;
  EXPECT_FALSE(TryFormatXmlDateTime(1e12, text));
  for (std::string_view bad : {"", "2013-13-01", "2013-05-17T25:00:00.000", "2013-5-17", "12:00:00.",
                               "2013-05-17 12:00", "2013-05-17T12:00:00.000Z"}) {
    base::DateTime value = 0;
    EXPECT_FALSE(TryParseXmlDateTime(bad, value)) << bad;
  }
}

TEST(XmlWriter, OutOfRangeDateTimeIsAnErrorNotAFile) {
  TResultsProvider provider;
  provider.created = -1e9;
  testsupport::TempDir dir;
  EXPECT_THROW(provider.SaveToFile(dir / "doc.xml"), XmlError);
  EXPECT_FALSE(std::filesystem::exists(dir / "doc.xml"));
}

}  // namespace
}  // namespace results
