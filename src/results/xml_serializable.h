#pragma once
// Persistent objects with an ordered list of published properties, their collections, and the
// serializable base of the documents that travel as XML. The property list of a class is the single
// description that the XML writer and reader both walk, so element order and reading cannot drift
// apart; reordering an entry changes the file format.

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/date_time.h"

namespace results {

class TPersistent;
class TCollection;

// A document that cannot be written or read; the message is German and names the cause.
class XmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class PropertyKind { Text, Integer, Flag, DateTime, Enumeration, Object, Collection };

// One published property. Only the accessors of its kind are set. Setters are those of the class, so
// a property with a setter rule (a result line's time, an official's full name) applies it on reading.
struct PropertyInfo {
  std::string_view name;
  PropertyKind kind = PropertyKind::Text;
  std::string_view (*getText)(const TPersistent&) = nullptr;
  void (*setText)(TPersistent&, std::string_view) = nullptr;
  std::int32_t (*getInteger)(const TPersistent&) = nullptr;
  void (*setInteger)(TPersistent&, std::int32_t) = nullptr;
  bool (*getFlag)(const TPersistent&) = nullptr;
  void (*setFlag)(TPersistent&, bool) = nullptr;
  base::DateTime (*getDateTime)(const TPersistent&) = nullptr;
  void (*setDateTime)(TPersistent&, base::DateTime) = nullptr;
  // Enumerations: the ordinal, and the value names in ordinal order (what the XML holds).
  int (*getOrdinal)(const TPersistent&) = nullptr;
  void (*setOrdinal)(TPersistent&, int) = nullptr;
  std::span<const std::string_view> enumNames;
  // Objects: the sub-object or nullptr when none is attached. Collections: the owned collection.
  const TPersistent* (*getObject)(const TPersistent&) = nullptr;
  const TCollection* (*getCollection)(const TPersistent&) = nullptr;
};

using PropertyList = std::span<const PropertyInfo>;

// Base of everything that has published properties.
class TPersistent {
 public:
  TPersistent() = default;
  TPersistent(const TPersistent&) = delete;
  TPersistent& operator=(const TPersistent&) = delete;
  virtual ~TPersistent() = default;

  virtual std::string_view ClassName() const = 0;
  // The published properties in their declared order; none by default.
  virtual PropertyList Properties() const { return {}; }
};

// The property of that name, or nullptr.
const PropertyInfo* FindProperty(const TPersistent& object, std::string_view name);
// Text properties by name, through the class's getter and setter; an unknown name or a property of
// another kind throws std::invalid_argument.
std::string GetTextProperty(const TPersistent& object, std::string_view name);
void SetTextProperty(TPersistent& object, std::string_view name, std::string_view value);

class TCollectionItem : public TPersistent {
 public:
  // The collection that owns the item (nullptr for an item not yet added).
  TCollection* Collection() const { return collection_; }
  // Position in the owning collection, 0-based; -1 without one.
  int Index() const;

 private:
  friend class TCollection;
  TCollection* collection_ = nullptr;
};

// An owned, ordered list of items of one class; releases its items with itself.
class TCollection : public TPersistent {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // Item at index (0-based); out of range throws std::out_of_range.
  TCollectionItem& Item(int index);
  const TCollectionItem& Item(int index) const;
  // Appends a new item of the item class and returns it.
  TCollectionItem& AddItem();
  void Delete(int index);
  void Clear() { items_.clear(); }
  // A new item of the item class, not yet in any collection (owned sub-objects already made).
  virtual std::unique_ptr<TCollectionItem> CreateItem() const = 0;

 private:
  friend class TCollectionItem;
  std::vector<std::unique_ptr<TCollectionItem>> items_;
};

// A collection typed to its item class: Add, Items, Count and range-for over the items.
template <class ItemClass>
class TCollectionOf : public TCollection {
 public:
  ItemClass& Add() { return static_cast<ItemClass&>(AddItem()); }
  ItemClass& Items(int index) { return static_cast<ItemClass&>(Item(index)); }
  const ItemClass& Items(int index) const { return static_cast<const ItemClass&>(Item(index)); }
  std::unique_ptr<TCollectionItem> CreateItem() const override { return std::make_unique<ItemClass>(); }

  template <class Owner, class Value>
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = ItemClass;
    using difference_type = std::ptrdiff_t;
    using pointer = Value*;
    using reference = Value&;
    Iterator() = default;
    Iterator(Owner* owner, int index) : owner_(owner), index_(index) {}
    reference operator*() const { return owner_->Items(index_); }
    pointer operator->() const { return &owner_->Items(index_); }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++index_;
      return old;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    Owner* owner_ = nullptr;
    int index_ = 0;
  };
  using iterator = Iterator<TCollectionOf, ItemClass>;
  using const_iterator = Iterator<const TCollectionOf, const ItemClass>;
  iterator begin() { return {this, 0}; }
  iterator end() { return {this, Count()}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, Count()}; }
};

// How properties are put into XML: each one a child element (node, the form of every file the
// program writes) or an attribute of the object's element.
enum class TPropsFormat { pfAttributes, pfNodes };

// Base of documents that are written to and read from XML.
class TXmlSerializable : public TPersistent {
 public:
  // Sets the node format.
  TXmlSerializable() = default;

  TPropsFormat PropFormat = TPropsFormat::pfNodes;

  // The XML text of the object in PropFormat: the document of a file without its byte-order mark
  // (UTF-8, CR LF, indented).
  virtual std::string AsXml() const;
  // The class name; documents may add what tells them apart.
  virtual std::string ObjectName() const { return std::string(ClassName()); }

  // Writes the object as an XML file (node format, indented), replacing any file of that name. The
  // document is built completely before the file is opened. Throws XmlError when the file cannot be
  // written.
  void SaveToFile(const std::filesystem::path& path) const;
  // Reading (this, LoadFromFile, CreateFromXml and CreateObjectFromXml) is defined with the parser in
  // xml_reader.cpp, the library brantel_results_reader, which only what reads back links.
  // Fills the object from XML text of the form SaveToFile writes (UTF-8, with or without byte-order
  // mark), in the format the root's PropFormat attribute names (node when missing). What the text does
  // not hold becomes empty, 0 or false; collections are refilled. The whole text is checked before
  // the object is touched, so malformed or ill-typed text throws XmlError and leaves it unchanged.
  void LoadFromXml(std::string_view xml);
  // LoadFromXml with the contents of a file; a file that cannot be read throws XmlError.
  void LoadFromFile(const std::filesystem::path& path);
};

// Creates an object of the class and fills it from XML text (the constructor taking XML text).
template <class T>
std::unique_ptr<T> CreateFromXml(std::string_view xml) {
  auto object = std::make_unique<T>();
  object->LoadFromXml(xml);
  return object;
}

// A notification carried as XML; registered by name, not created by the program itself.
class TXMLNotifyEvent : public TXmlSerializable {
 public:
  std::string EventName;
  std::string Data;

  std::string_view ClassName() const override { return "TXMLNotifyEvent"; }
  PropertyList Properties() const override;
};

// Registry of serializable classes by class name, so that a reader can create an object from the
// name the XML carries. TXMLNotifyEvent and TResultsProvider are in it from the start. Thread-safe.
using XmlClassFactory = std::unique_ptr<TXmlSerializable> (*)();
void RegisterXmlClass(std::string_view className, XmlClassFactory factory);
// The factory registered under the name (exact spelling), or nullptr.
XmlClassFactory FindXmlClass(std::string_view className);
// A new object of the registered class, or nullptr for an unknown name.
std::unique_ptr<TXmlSerializable> CreateXmlObject(std::string_view className);
// A new object of the class named by the document's element below the root, filled from it. Throws
// XmlError for malformed text or a class that is not registered.
std::unique_ptr<TXmlSerializable> CreateObjectFromXml(std::string_view xml);

}  // namespace results
