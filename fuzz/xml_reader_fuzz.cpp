// Reads arbitrary text as a results document: the class named below the root is created and filled.
// Malformed or ill-typed text may raise XmlError; anything else, a crash or a hang is a finding. A
// document that reads must write again, and what it writes must read back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "results/xml_reader.h"
#include "results/xml_serializable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace results;
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  try {
    (void)XmlDocumentClassName(xml);
  } catch (const XmlError&) {
  }
  std::unique_ptr<TXmlSerializable> object;
  try {
    object = CreateObjectFromXml(xml);
  } catch (const XmlError&) {
    return 0;
  }
  if (!object) return 0;
  const std::string written = object->AsXml();
  std::unique_ptr<TXmlSerializable> again = CreateObjectFromXml(written);
  if (!again || again->AsXml() != written) std::abort();
  return 0;
}
