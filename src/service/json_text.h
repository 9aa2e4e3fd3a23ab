#pragma once
// The JSON documents the program sends (master list, entries database) are built as text, because the
// service reads their exact bytes: "{ " and the first member, every further member after a bare ",",
// then "}"; a run of objects has a "," before every object but the first and CR LF after each.

#include <string>
#include <string_view>

namespace service {

class JsonObjectText {
 public:
  // "name" : value, the value written as it stands (a number, or text the caller quoted).
  void AddBare(std::string_view name, std::string_view value);
  // "name" : "value"; the caller escapes the value where the document wants it escaped.
  void AddQuoted(std::string_view name, std::string_view value);
  bool Empty() const { return members_.empty(); }
  // The object with its braces.
  std::string Text() const;

 private:
  std::string members_;
};

class JsonRunText {
 public:
  void Add(const JsonObjectText& object);
  // The objects without the surrounding brackets.
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace service
