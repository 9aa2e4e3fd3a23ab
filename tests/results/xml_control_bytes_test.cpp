// Control bytes in Toris texts (0x19 in horse names, stray 0x01 or 0x1A) have no form in XML 1.0: the
// writer leaves them out instead of writing a file no parser accepts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "results/xml_results_provider.h"
#include "results/xml_writer.h"
#include "support/temp_dir.h"

namespace results {
namespace {

TEST(XmlControlBytes, LeftOutOfTextAndAttributes) {
  const std::string controls = std::string("a\x00", 2) + "\x01\x08\x0B\x0C\x19\x1A\x1F" + "b";
  EXPECT_EQ(EscapeXmlText(controls), "ab");
  EXPECT_EQ(EscapeXmlAttribute(controls), "ab");
  // TAB, LF and CR keep their forms; DEL and the bytes from 0x80 on are characters XML allows.
  EXPECT_EQ(EscapeXmlText("\x19\t\x19\n\x19\r\x19\r\n\x7F\x81"), "\t\r\n&#13;\r\n\x7F\x81");
  EXPECT_EQ(EscapeXmlAttribute("\x19\t\n\r\x19"), "&#9;&#10;&#13;");
  // A CR before a dropped byte and a line feed is still a line break on its own.
  EXPECT_EQ(EscapeXmlText("a\r\x19\nb"), "a&#13;\r\nb");
}

TEST(XmlControlBytes, FileByteForByteAndReadable) {
  TXMLNotifyEvent event;
  event.EventName = "Pferd\x19s Name";
  event.Data = "\x01\xFC";
  testsupport::TempDir dir;
  event.SaveToFile(dir / "doc.xml");
  std::ifstream file(dir / "doc.xml", std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  EXPECT_EQ(bytes.str(),
            "\xEF\xBB\xBF<data PropFormat=\"node\">\r\n  <TXMLNotifyEvent>\r\n    <EventName>Pferds "
            "Name</EventName>"
            "\r\n    <Data>\xC3\xBC</Data>\r\n  </TXMLNotifyEvent>\r\n</data>");

  TXMLNotifyEvent back;
  back.LoadFromXml(bytes.str());
  EXPECT_EQ(back.EventName, "Pferds Name");
  EXPECT_EQ(back.Data, "\xFC");
}

}  // namespace
}  // namespace results
