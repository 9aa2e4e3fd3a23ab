#include <system_error>

#include "base/os/files.h"

namespace base::os {

namespace {

std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

template <typename Match>
int DeleteFilesWhere(const std::filesystem::path& folder, Match match) {
  int deleted = 0;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return 0;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    std::error_code entryError;
    if (!it->is_regular_file(entryError) || !match(it->path())) continue;
    if (std::filesystem::remove(it->path(), entryError)) ++deleted;
  }
  return deleted;
}

}  // namespace

std::filesystem::path ExecutableFolder() {
  std::filesystem::path folder = ExecutablePath().parent_path();
  return folder;
}

int DeleteFilesWithExtension(const std::filesystem::path& folder, const std::string& extension) {
  const std::string wanted = AsciiLower(extension);
  return DeleteFilesWhere(folder, [&](const std::filesystem::path& file) {
    return AsciiLower(file.extension().string()) == wanted;
  });
}

int DeleteAllFiles(const std::filesystem::path& folder) {
  return DeleteFilesWhere(folder, [](const std::filesystem::path&) { return true; });
}

}  // namespace base::os
