#pragma once
// Reading the XML form back into persistent objects, along the same property lists the writer walks.

#include <string>
#include <string_view>

#include "results/xml_serializable.h"

namespace results {

// Fills `object` from a document of the writer's form (see TXmlSerializable::LoadFromXml). The text
// is parsed and every value checked before the object is changed; errors throw XmlError.
void ReadXmlDocument(std::string_view xml, TXmlSerializable& object);
// The name of the element below the root "data": the class of the document. Throws XmlError for
// text that is not such a document.
std::string XmlDocumentClassName(std::string_view xml);

}  // namespace results
