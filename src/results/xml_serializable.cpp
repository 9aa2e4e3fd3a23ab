/*
 * Implements property lookup by name, collections that own their items, and the writing side of
 * TXmlSerializable. Text properties are reached through the PropertyInfo that a scan of
 * Properties() finds. Collections hold their items through unique_ptr and give each item a back
 * pointer in AddItem, which Index then uses to find the item's position. AsXml and SaveToFile both
 * build their text with WriteXmlDocument; SaveToFile always uses node format and writes a
 * byte-order mark first.
 */
#include "results/xml_serializable.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "results/property_builders.h"
#include "results/xml_writer.h"

namespace results {

// Scans the list in declared order, so of two entries with one name the first wins; nullptr when
// no name matches.
const PropertyInfo* FindProperty(const TPersistent& object, std::string_view name) {
  for (const PropertyInfo& property : object.Properties()) {
    if (property.name == name) return &property;
  }
  return nullptr;
}

namespace {

// A property that exists but is not Text is refused like an unknown one, so only Text properties
// reach getText and setText.
const PropertyInfo& TextPropertyOf(const TPersistent& object, std::string_view name) {
  const PropertyInfo* property = FindProperty(object, name);
  if (property == nullptr || property->kind != PropertyKind::Text) {
    throw std::invalid_argument(std::string(object.ClassName()) + " hat keine Texteigenschaft " +
                                std::string(name) + ".");
  }
  return *property;
}

}  // namespace

std::string GetTextProperty(const TPersistent& object, std::string_view name) {
  return std::string(TextPropertyOf(object, name).getText(object));
}

void SetTextProperty(TPersistent& object, std::string_view name, std::string_view value) {
  TextPropertyOf(object, name).setText(object, value);
}

// Compares identities against the owner's list, one pass per call; -1 when there is no owner or no
// entry is this item.
int TCollectionItem::Index() const {
  if (collection_ == nullptr) return -1;
  const auto& items = collection_->items_;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].get() == this) return static_cast<int>(i);
  }
  return -1;
}

TCollectionItem& TCollection::Item(int index) {
  if (index < 0 || index >= Count()) {
    throw std::out_of_range("Listenindex " + std::to_string(index) +
                            " au\xDF"
                            "erhalb des Bereichs (" +
                            std::to_string(Count()) + " Eintr\xE4ge).");
  }
  return *items_[static_cast<std::size_t>(index)];
}

const TCollectionItem& TCollection::Item(int index) const {
  // The const overload calls the non-const one, so both share the same range check and message.
  return const_cast<TCollection*>(this)->Item(index);
}

TCollectionItem& TCollection::AddItem() {
  std::unique_ptr<TCollectionItem> item = CreateItem();
  // The back pointer is set before the item is stored, so Collection and Index work on the
  // returned item at once.
  item->collection_ = this;
  items_.push_back(std::move(item));
  return *items_.back();
}

void TCollection::Delete(int index) {
  // Throws std::out_of_range for a bad index before erase is reached; erasing destroys the item.
  Item(index);  // range check
  items_.erase(items_.begin() + index);
}

std::string TXmlSerializable::AsXml() const {
  return WriteXmlDocument(*this, PropFormat);
}

void TXmlSerializable::SaveToFile(const std::filesystem::path& path) const {
  const std::string document = WriteXmlDocument(*this, TPropsFormat::pfNodes);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  // The three bytes are not part of the text AsXml returns, and each later step runs only while
  // the stream is still good.
  if (file) file.write("\xEF\xBB\xBF", 3);  // byte-order mark
  if (file) file.write(document.data(), static_cast<std::streamsize>(document.size()));
  if (file) file.close();
  // This one check after close covers a failed open, a failed write and a failed close.
  if (!file) throw XmlError("Die Datei " + path.string() + " kann nicht geschrieben werden.");
}

PropertyList TXMLNotifyEvent::Properties() const {
  using C = TXMLNotifyEvent;
  // The array order is the element order in the XML.
  static constexpr PropertyInfo list[] = {
      props::Text<&C::EventName>("EventName"),
      props::Text<&C::Data>("Data"),
  };
  return list;
}

}  // namespace results
