/*
 * Splits a comma list into its items in text order: blanks and commas separate items, a quoted
 * item runs to its closing quote, and a doubled quote inside it gives one quote.
 */
#include "service/comma_text.h"

namespace service {

namespace {

bool IsBlank(char c) {
  return c != '\0' && static_cast<unsigned char>(c) <= ' ';
}

}  // namespace

std::vector<std::string> SplitCommaText(std::string_view text) {
  // The lists were C strings: a NUL byte ends the text.
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> items;
  std::size_t p = 0;
  const std::size_t n = text.size();
  // Reads past the end as NUL, which IsBlank rejects, so the blank-skipping loops stop there.
  auto at = [&](std::size_t i) { return i < n ? text[i] : '\0'; };
  while (IsBlank(at(p))) ++p;
  while (p < n) {
    std::string item;
    if (text[p] == '"') {
      ++p;
      while (p < n) {
        if (text[p] == '"') {
          // For example "x""y" gives the item x"y.
          if (at(p + 1) == '"') {
            item += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += text[p++];
      }
    } else {
      // An unquoted item stops at the first blank, control character or comma.
      const std::size_t start = p;
      while (p<n&& static_cast<unsigned char>(text[p])> ' ' && text[p] != ',') ++p;
      item.assign(text.substr(start, p - start));
    }
    items.push_back(std::move(item));
    while (IsBlank(at(p))) ++p;
    if (at(p) == ',') {
      // For example "a,,b" gives a, "", b (the empty middle item comes from the unquoted branch),
      // and "a,b," gives a, b, "".
      if (p + 1 >= n) items.emplace_back();
      do {
        ++p;
      } while (IsBlank(at(p)));
    }
  }
  return items;
}

}  // namespace service
