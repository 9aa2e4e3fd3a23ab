#pragma once
// The XML text of a persistent object: the element tree its property lists give, written with the
// fixed layout of the results file (CR LF, two blanks per level, "<name />" for an element without
// children) and converted from Windows-1252 to UTF-8.

#include <string>
#include <string_view>

#include "base/date_time.h"
#include "results/xml_serializable.h"

namespace results {

// The document: root "data" with its PropFormat attribute, the object's element named after its class,
// inside it the properties. UTF-8 without byte-order mark; no line break after the root's end tag.
// A date-time outside 0001-01-01 .. 9999-12-31 throws XmlError.
std::string WriteXmlDocument(const TXmlSerializable& object, TPropsFormat format);

// Date-time text: "yyyy-mm-ddThh:nn:ss.zzz"; only the date when the time of day is 0, only the time
// when the date part is 0 (1899-12-30). False outside 0001-01-01 .. 9999-12-31.
bool TryFormatXmlDateTime(base::DateTime value, std::string& text);
// Reads the three forms back (seconds and milliseconds of the time may be missing).
bool TryParseXmlDateTime(std::string_view text, base::DateTime& value);

// Character escapes of element text: " & ' < > as entities, a line break as CR LF, a CR not followed
// by LF as "&#13;" so that it survives reading. Attribute values: the same, with CR, LF and TAB as
// character references (a reader would turn them into blanks otherwise). Both leave out the other
// control characters (below 0x20), which XML cannot carry in any form.
std::string EscapeXmlText(std::string_view text);
std::string EscapeXmlAttribute(std::string_view text);

}  // namespace results
