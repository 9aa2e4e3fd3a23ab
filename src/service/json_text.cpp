/*
 * Appends objects to the caller's string and remembers its length after the last ended object, so
 * that BeginObject and DropOpenObject can cut off an object that was never ended.
 */
#include "service/json_text.h"

#include "base/xc_core.h"

namespace service {

void JsonRunWriter::BeginObject() {
  out_.resize(complete_);
  // Counts only this writer's objects, so each new writer starts its run without a leading comma.
  if (objects_ > 0) out_ += ',';
  out_ += "{ ";
  firstMember_ = true;
}

std::string& JsonRunWriter::AddMember(std::string_view name) {
  if (!firstMember_) out_ += ',';
  firstMember_ = false;
  out_ += '"';
  out_ += name;
  out_ += "\" : ";
  return out_;
}

void JsonRunWriter::AddBare(std::string_view name, std::string_view value) {
  AddMember(name) += value;
}

void JsonRunWriter::AddEscaped(std::string_view name, std::string_view value) {
  std::string& out = AddMember(name);
  out += '"';
  base::AppendJsonEscaped(out, value);
  out += '"';
}

void JsonRunWriter::EndObject() {
  out_ += "}\r\n";
  complete_ = out_.size();
  ++objects_;
}

void JsonRunWriter::DropOpenObject() {
  out_.resize(complete_);
}

}  // namespace service
