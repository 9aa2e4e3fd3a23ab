#include "service/json_text.h"

namespace service {

void JsonObjectText::AddBare(std::string_view name, std::string_view value) {
  if (!members_.empty()) members_ += ',';
  members_ += '"';
  members_ += name;
  members_ += "\" : ";
  members_ += value;
}

void JsonObjectText::AddQuoted(std::string_view name, std::string_view value) {
  std::string quoted;
  quoted.reserve(value.size() + 2);
  quoted += '"';
  quoted += value;
  quoted += '"';
  AddBare(name, quoted);
}

std::string JsonObjectText::Text() const {
  return "{ " + members_ + "}";
}

void JsonRunText::Add(const JsonObjectText& object) {
  if (!text_.empty()) text_ += ',';
  text_ += object.Text();
  text_ += "\r\n";
}

}  // namespace service
