#pragma once
// The JSON documents the program sends (master list, entries database) are built as text, because the
// service reads their exact bytes: "{ " and the first member, every further member after a bare ",",
// then "}"; a run of objects has a "," before every object but the first and CR LF after each.
// The run is written straight into the document's text: a big table costs no string per value.

#include <cstddef>
#include <string>
#include <string_view>

namespace service {

class JsonRunWriter {
 public:
  // Appends the run to `out`, which must outlive the writer.
  explicit JsonRunWriter(std::string& out) : out_(out), complete_(out.size()) {}

  // Starts the next object of the run.
  void BeginObject();
  // "name" : value, the value written as it stands (a number, or text the caller quoted).
  void AddBare(std::string_view name, std::string_view value);
  // "name" : "value", the value JSON-escaped.
  void AddEscaped(std::string_view name, std::string_view value);
  // Starts a member and gives the text to append its value to, for values the caller writes itself.
  std::string& AddMember(std::string_view name);
  // Closes the object; from now on it belongs to the run.
  void EndObject();
  // Takes back an object begun but not ended (its record could not be read): the run is as it was
  // after the last ended object.
  void DropOpenObject();
  bool Empty() const { return objects_ == 0; }

 private:
  std::string& out_;
  std::size_t complete_;  // size of the text after the last ended object
  std::size_t objects_ = 0;
  bool firstMember_ = true;
};

}  // namespace service
