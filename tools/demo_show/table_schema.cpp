#include "demo_show/table_schema.h"

#include <map>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace demo_show {

// Generated at build time from toris-schema-extended.json.
extern const unsigned char kSchemaJsonBytes[];
extern const size_t kSchemaJsonSize;

namespace {

struct Schema {
  std::map<std::string, std::vector<toris::dbf::FieldSpec>> tables;
  std::vector<std::string> shared;
  std::vector<std::string> event;
};

const Schema& Loaded() {
  static const Schema schema = [] {
    Schema s;
    // ordered_json keeps the file's table order, which is the order the tables are written in.
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(SchemaJson());
    const std::string prefix = kSchemaEventPrefix;
    for (const auto& [key, fields] : json.items()) {
      std::vector<toris::dbf::FieldSpec> specs;
      for (const auto& field : fields) {
        toris::dbf::FieldSpec column;
        column.name = field.at("name").get<std::string>();
        column.type = field.at("type").get<std::string>().at(0);
        column.length = field.at("len").get<uint16_t>();
        column.decimals = field.at("dec").get<uint8_t>();
        specs.push_back(column);
      }
      bool isEvent = key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0;
      std::string name = isEvent ? key.substr(prefix.size()) : key;
      (isEvent ? s.event : s.shared).push_back(name);
      s.tables[name] = std::move(specs);
    }
    return s;
  }();
  return schema;
}

}  // namespace

std::string SchemaJson() {
  return std::string(reinterpret_cast<const char*>(kSchemaJsonBytes), kSchemaJsonSize);
}

const std::vector<toris::dbf::FieldSpec>& TableLayout(const std::string& table) {
  const Schema& schema = Loaded();
  auto found = schema.tables.find(table);
  if (found == schema.tables.end()) throw std::runtime_error("Tabelle " + table + " fehlt im Schema");
  return found->second;
}

const std::vector<std::string>& SharedTables() {
  return Loaded().shared;
}
const std::vector<std::string>& EventTables() {
  return Loaded().event;
}

}  // namespace demo_show
