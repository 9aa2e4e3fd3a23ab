#include "base/windows_path.h"

namespace base {

std::string NativePathText(std::string_view windowsPath) {
  std::string text(windowsPath);
#ifndef _WIN32
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
#endif
  return text;
}

std::filesystem::path NativePath(std::string_view windowsPath) {
  return std::filesystem::path(NativePathText(windowsPath));
}

std::string UndoubleBackslashes(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    result.push_back(text[i]);
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') ++i;
  }
  return result;
}

std::string ExtractFilePath(std::string_view path) {
  const std::size_t last = path.find_last_of("\\/:");
  if (last == std::string_view::npos) return {};
  return std::string(path.substr(0, last + 1));
}

std::filesystem::path JoinPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) return NativePath(name);
  // A folder given with its trailing separator must not gain a second one.
  return NativePath(folder) / NativePath(name);
}

}  // namespace base
