#include "results/xml_reader.h"

#include <pugixml.hpp>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "base/ansi_utf8.h"
#include "base/number_format.h"
#include "results/xml_writer.h"

namespace results {
namespace {

// Whitespace-only text is kept where it is an element's only content (a text of blanks is a value);
// the indentation between elements is not.
constexpr unsigned kParseOptions =
    pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_ws_pcdata_single;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string Quoted(std::string_view utf8) {
  return "\"" + base::Utf8ToCp1252(utf8) + "\"";
}

XmlError BadValue(std::string_view value, const PropertyInfo& property, const char* kind) {
  return XmlError(std::string(kind) + " " + Quoted(value) + " im Element " + std::string(property.name) +
                  " ist ung\xFCltig.");
}

void ParseDocument(std::string_view xml, pugi::xml_document& document) {
  if (xml.size() >= 3 && std::memcmp(xml.data(), "\xEF\xBB\xBF", 3) == 0) xml.remove_prefix(3);
  const pugi::xml_parse_result result =
      document.load_buffer(xml.data(), xml.size(), kParseOptions, pugi::encoding_utf8);
  if (!result) {
    throw XmlError(std::string("Die XML-Daten sind fehlerhaft: ") + result.description() + " (Zeichen " +
                   base::IntToStr(result.offset) + ").");
  }
}

pugi::xml_node DataRoot(const pugi::xml_document& document) {
  const pugi::xml_node root = document.document_element();
  if (!root || std::strcmp(root.name(), "data") != 0) {
    throw XmlError("Die XML-Daten haben kein Wurzelelement data.");
  }
  return root;
}

// Property names are string literals, so their data() is a terminated C string for pugixml.
class Reader {
 public:
  explicit Reader(TPropsFormat format) : format_(format) {}

  // Walks the properties of `object` along `node`. Without apply nothing is changed: values are only
  // checked, and collection items are read into scratch items.
  void Read(const pugi::xml_node& node, TPersistent& object, bool apply) const {
    if (apply) Reset(object);
    for (const PropertyInfo& property : object.Properties()) {
      switch (property.kind) {
        case PropertyKind::Object: {
          auto* sub = const_cast<TPersistent*>(property.getObject(object));
          const pugi::xml_node child = node.child(property.name.data());
          // An absent object cannot be made from the element: nothing names its class.
          if (sub != nullptr && child) Read(child, *sub, apply);
          break;
        }
        case PropertyKind::Collection: {
          auto* collection = const_cast<TCollection*>(property.getCollection(object));
          const pugi::xml_node child = node.child(property.name.data());
          if (child) ReadCollection(child, *collection, apply);
          break;
        }
        default: {
          const char* value = nullptr;
          if (format_ == TPropsFormat::pfAttributes) {
            const pugi::xml_attribute attribute = node.attribute(property.name.data());
            if (attribute) value = attribute.value();
          } else {
            const pugi::xml_node child = node.child(property.name.data());
            if (child) value = child.text().get();
          }
          if (value != nullptr) ReadSimple(property, value, object, apply);
        }
      }
    }
  }

 private:
  void ReadCollection(const pugi::xml_node& node, TCollection& collection, bool apply) const {
    Read(node, collection, apply);
    for (const pugi::xml_node item : node.children("o")) {
      if (apply) {
        Read(item, collection.AddItem(), true);
      } else {
        const std::unique_ptr<TCollectionItem> scratch = collection.CreateItem();
        Read(item, *scratch, false);
      }
    }
  }

  static void ReadSimple(const PropertyInfo& property, std::string_view value, TPersistent& object,
                         bool apply) {
    switch (property.kind) {
      case PropertyKind::Text:
        if (apply) property.setText(object, base::Utf8ToCp1252(value));
        break;
      case PropertyKind::Integer: {
        std::int32_t number = 0;
        if (!base::TryStrToInt(value, number)) throw BadValue(value, property, "Die Zahl");
        if (apply) property.setInteger(object, number);
        break;
      }
      case PropertyKind::Flag: {
        bool flag = false;
        if (value == "1" || EqualsIgnoringCase(value, "true")) {
          flag = true;
        } else if (!(value == "0" || EqualsIgnoringCase(value, "false"))) {
          throw BadValue(value, property, "Der Schalter");
        }
        if (apply) property.setFlag(object, flag);
        break;
      }
      case PropertyKind::Enumeration: {
        int ordinal = -1;
        for (std::size_t i = 0; i < property.enumNames.size(); ++i) {
          if (EqualsIgnoringCase(value, property.enumNames[i])) ordinal = static_cast<int>(i);
        }
        if (ordinal < 0) throw BadValue(value, property, "Der Wert");
        if (apply) property.setOrdinal(object, ordinal);
        break;
      }
      case PropertyKind::DateTime: {
        base::DateTime dateTime = 0;
        if (!value.empty() && !TryParseXmlDateTime(value, dateTime)) {
          throw BadValue(value, property, "Das Datum");
        }
        if (apply) property.setDateTime(object, dateTime);
        break;
      }
      case PropertyKind::Object:
      case PropertyKind::Collection:
        break;
    }
  }

  // What the document does not mention is empty, 0 or false afterwards, so reading a document gives
  // the object that wrote it. Sub-objects are reset too; collections lose their items.
  static void Reset(TPersistent& object) {
    if (auto* collection = dynamic_cast<TCollection*>(&object)) collection->Clear();
    for (const PropertyInfo& property : object.Properties()) {
      switch (property.kind) {
        case PropertyKind::Text:
          property.setText(object, {});
          break;
        case PropertyKind::Integer:
          property.setInteger(object, 0);
          break;
        case PropertyKind::Flag:
          property.setFlag(object, false);
          break;
        case PropertyKind::Enumeration:
          property.setOrdinal(object, 0);
          break;
        case PropertyKind::DateTime:
          property.setDateTime(object, 0);
          break;
        case PropertyKind::Object:
          if (auto* sub = const_cast<TPersistent*>(property.getObject(object))) Reset(*sub);
          break;
        case PropertyKind::Collection:
          Reset(*const_cast<TCollection*>(property.getCollection(object)));
          break;
      }
    }
  }

  TPropsFormat format_;
};

}  // namespace

void ReadXmlDocument(std::string_view xml, TXmlSerializable& object) {
  pugi::xml_document document;
  ParseDocument(xml, document);
  const pugi::xml_node root = DataRoot(document);
  const std::string className(object.ClassName());
  const pugi::xml_node body = root.child(className.c_str());
  if (!body) throw XmlError("Die XML-Daten enthalten kein Element " + className + ".");
  const TPropsFormat format = std::strcmp(root.attribute("PropFormat").value(), "attr") == 0
                                  ? TPropsFormat::pfAttributes
                                  : TPropsFormat::pfNodes;
  const Reader reader(format);
  reader.Read(body, object, false);
  reader.Read(body, object, true);
}

std::string XmlDocumentClassName(std::string_view xml) {
  pugi::xml_document document;
  ParseDocument(xml, document);
  pugi::xml_node body;
  for (const pugi::xml_node child : DataRoot(document).children()) {
    if (child.type() == pugi::node_element) {
      body = child;
      break;
    }
  }
  if (!body) {
    throw XmlError("Die XML-Daten enthalten kein Objekt unter dem Wurzelelement.");
  }
  return base::Utf8ToCp1252(body.name());
}

// The reading members of the persistent classes live here, with the parser, so that the writing side
// of the library builds without pugixml.
void TXmlSerializable::LoadFromXml(std::string_view xml) {
  ReadXmlDocument(xml, *this);
}

void TXmlSerializable::LoadFromFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  if (file) contents << file.rdbuf();
  if (!file) throw XmlError("Die Datei " + path.string() + " kann nicht gelesen werden.");
  LoadFromXml(contents.str());
}

std::unique_ptr<TXmlSerializable> CreateObjectFromXml(std::string_view xml) {
  const std::string className = XmlDocumentClassName(xml);
  std::unique_ptr<TXmlSerializable> object = CreateXmlObject(className);
  if (object == nullptr) {
    throw XmlError("Die Klasse " + className + " ist nicht registriert.");
  }
  object->LoadFromXml(xml);
  return object;
}

}  // namespace results
