#include "common/tool_args.h"

#include <iostream>

#include "base/ansi_utf8.h"

namespace tools {

namespace {

// The address without "http://" and closing "/"; nullopt for another scheme, an empty address or any
// character of `refused`.
std::optional<std::string> WithoutScheme(std::string url, std::string_view refused) {
  const std::string scheme = "http://";
  if (url.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
  url.erase(0, scheme.size());
  while (!url.empty() && url.back() == '/') url.pop_back();
  if (url.empty() || url.find_first_of(refused) != std::string::npos) return std::nullopt;
  return url;
}

}  // namespace

std::string ForTerminal(const std::string& text) {
#ifdef _WIN32
  return text;
#else
  return base::Cp1252ToUtf8(text);
#endif
}

void Say(const std::string& text, const std::string& asGiven, const std::string& after) {
  std::cerr << ForTerminal(text) << asGiven << ForTerminal(after) << "\n";
}

bool IsPlainEventNumber(const std::string& vnr) {
  if (vnr.empty()) return false;
  for (char c : vnr) {
    const bool letterOrDigit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letterOrDigit) return false;
  }
  return true;
}

std::optional<std::string> HttpBaseAddress(std::string url) {
  return WithoutScheme(std::move(url), " \t\r\n?#");
}

std::optional<std::string> HttpHostAddress(std::string url) {
  return WithoutScheme(std::move(url), " \t\r\n/?#@\\");
}

}  // namespace tools
