// The registry of serializable classes by name. The program's own document classes are in it from
// the first use on, without depending on which object files the linker keeps.

#include <map>
#include <mutex>
#include <string>

#include "results/xml_results_provider.h"
#include "results/xml_serializable.h"

namespace results {
namespace {

template <class T>
std::unique_ptr<TXmlSerializable> Make() {
  return std::make_unique<T>();
}

struct Registry {
  Registry() {
    classes.emplace("TXMLNotifyEvent", &Make<TXMLNotifyEvent>);
    classes.emplace("TResultsProvider", &Make<TResultsProvider>);
  }
  std::mutex mutex;
  std::map<std::string, XmlClassFactory, std::less<>> classes;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

void RegisterXmlClass(std::string_view className, XmlClassFactory factory) {
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  registry.classes.insert_or_assign(std::string(className), factory);
}

XmlClassFactory FindXmlClass(std::string_view className) {
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  const auto found = registry.classes.find(className);
  return found == registry.classes.end() ? nullptr : found->second;
}

std::unique_ptr<TXmlSerializable> CreateXmlObject(std::string_view className) {
  const XmlClassFactory factory = FindXmlClass(className);
  return factory == nullptr ? nullptr : factory();
}

}  // namespace results
