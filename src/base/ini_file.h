#pragma once
// Reading INI (profile) files the way Windows does: sections and keys compared without regard to
// case, blanks around names and values dropped, one pair of matching quotes around a value removed,
// lines starting with ";" ignored. Only the first section of a name counts. Texts are kept as the
// file's bytes (Windows-1252).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

class IniFile {
 public:
  // Nothing when the file cannot be read.
  static std::optional<IniFile> Load(const std::filesystem::path& path);
  static IniFile Parse(std::string_view text);

  // Nothing when the section or the key is missing.
  std::optional<std::string> Read(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const;

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  std::vector<Section> sections_;
};

}  // namespace base
