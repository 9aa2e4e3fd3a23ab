// The settings file store: one INI-style text file per hive that keeps the key tree and the value types
// of the registry. It is the settings store off Windows; on Windows the registry is, and this store
// serves tests and tools that need settings of their own.
//
//   [HKCU\Software\DRELLIX\Fennilo]
//   user=sz:M\xFCller            text, escapes \\ \n \r \t \xHH for control characters
//   Sorting=dword:00000001       32-bit number, eight hex digits
//   password=hex:0a,ff           bytes
//
// The file is UTF-8; texts in memory are Windows-1252. Key paths and value names escape '%', '=',
// '[', ']', ';', '#' and control characters as %HH. Lines this code does not understand are kept as
// they are and rewritten unchanged; a value that cannot be parsed reads as an error.
// The file may hold the service password, so it is always replaced by rename, never rewritten in place,
// and kept for its owner only (settings_store_posix.cpp, settings_file_io_win.cpp).

#include <array>
#include <cstring>
#include <functional>

#include "base/os/settings_file_io.h"
#include "base/os/settings_store.h"

namespace base::os {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- Windows-1252 <-> UTF-8

// Code points of 0x80..0x9F; the five bytes Windows-1252 leaves free map to the C1 controls.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string Cp1252ToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    char32_t cp = c;
    if (c >= 0x80 && c < 0xA0) cp = kCp1252High[c - 0x80];
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

char CodePointToCp1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (size_t i = 0; i < kCp1252High.size(); ++i) {
    if (kCp1252High[i] == cp) return static_cast<char>(0x80 + i);
  }
  return '?';
}

// A byte that does not start a valid sequence is taken as a Windows-1252 byte, so a file saved by
// hand in that code page still reads.
std::string Utf8ToCp1252(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t len = 0;
    char32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    }
    bool valid = len > 0 && i + len <= text.size();
    for (size_t k = 1; valid && k < len; ++k) {
      const auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Reject overlong forms and surrogates.
    if (valid && ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                  (cp >= 0xD800 && cp <= 0xDFFF))) {
      valid = false;
    }
    if (valid) {
      out += CodePointToCp1252(cp);
      i += len;
    } else {
      out += static_cast<char>(c);
      ++i;
    }
  }
  return out;
}

// ---------------------------------------------------------------- escaping

constexpr char kHex[] = "0123456789abcdef";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

std::string EscapeName(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (IsControl(c) || c == '%' || c == '=' || c == '[' || c == ']' || c == ';' || c == '#') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A '%' without two hex digits after it stays as it is.
std::string UnescapeName(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = HexDigit(text[i + 1]);
      const int lo = HexDigit(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string EscapeText(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (IsControl(c)) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 0x0F];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::optional<std::string> UnescapeText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i >= text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'x': {
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = HexDigit(text[i + 1]);
        const int lo = HexDigit(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

// ---------------------------------------------------------------- names

char FoldCase(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
  // Windows-1252 letters with accents, as the registry folds them (not the multiplication and
  // division signs, not the sharp s / y diaeresis).
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char>(c - 32);
  if (c == 0x9A || c == 0x9C || c == 0x9E) return static_cast<char>(c - 16);
  if (c == 0xFF) return static_cast<char>(0x9F);
  return ch;
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

bool StartsWithName(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && SameName(text.substr(0, prefix.size()), prefix);
}

// "\Software\\DRELLIX\" -> "Software\DRELLIX"
std::string NormalizePath(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

// The 32-bit view of a local-machine path lies under SOFTWARE\Wow6432Node.
std::string ApplyView(Hive hive, const std::string& path, View view) {
  if (hive != Hive::LocalMachine || view != View::Wow32) return path;
  const std::string software = "SOFTWARE";
  const std::string wow = "Wow6432Node";
  if (!SameName(path, software) && !StartsWithName(path, software + "\\")) return path;
  const std::string rest = path.size() > software.size() ? path.substr(software.size() + 1) : "";
  if (SameName(rest, wow) || StartsWithName(rest, wow + "\\")) return path;
  return path.substr(0, software.size()) + "\\" + wow + (rest.empty() ? "" : "\\" + rest);
}

// ---------------------------------------------------------------- the file's model

struct Value {
  ValueType type = ValueType::Other;
  std::string text;                  // Text
  std::int32_t integer = 0;          // Integer
  std::vector<std::uint8_t> binary;  // Binary
  std::string raw;                   // Other: the text after '=' as it stood in the file
};

struct Item {
  bool verbatim = false;  // a line kept as it stood (comment, or no '=')
  std::string line;
  std::string name;
  Value value;
};

struct Section {
  std::string path;  // "HKCU\Software\DRELLIX\Fennilo"
  std::vector<Item> items;

  Item* Find(const std::string& name) {
    for (auto& item : items) {
      if (!item.verbatim && SameName(item.name, name)) return &item;
    }
    return nullptr;
  }
  const Item* Find(const std::string& name) const { return const_cast<Section*>(this)->Find(name); }
};

struct Document {
  std::vector<std::string> preamble;
  std::vector<Section> sections;

  Section* Find(const std::string& path) {
    for (auto& section : sections) {
      if (SameName(section.path, path)) return &section;
    }
    return nullptr;
  }
  const Section* Find(const std::string& path) const { return const_cast<Document*>(this)->Find(path); }

  bool KeyExists(const std::string& path) const {
    for (const auto& section : sections) {
      if (SameName(section.path, path) || StartsWithName(section.path, path + "\\")) return true;
    }
    return false;
  }
};

Value ParseValue(const std::string& rest) {
  Value value;
  value.raw = rest;
  if (rest.rfind("sz:", 0) == 0) {
    if (auto text = UnescapeText(rest.substr(3))) {
      value.type = ValueType::Text;
      value.text = std::move(*text);
    }
  } else if (rest.rfind("dword:", 0) == 0) {
    const std::string digits = rest.substr(6);
    if (!digits.empty() && digits.size() <= 8) {
      std::uint32_t number = 0;
      bool ok = true;
      for (char c : digits) {
        const int d = HexDigit(c);
        if (d < 0) ok = false;
        number = number * 16 + static_cast<std::uint32_t>(d < 0 ? 0 : d);
      }
      if (ok) {
        value.type = ValueType::Integer;
        value.integer = static_cast<std::int32_t>(number);
      }
    }
  } else if (rest.rfind("hex:", 0) == 0) {
    const std::string bytes = rest.substr(4);
    std::vector<std::uint8_t> data;
    bool ok = true;
    size_t i = 0;
    while (ok && i < bytes.size()) {
      if (i + 1 >= bytes.size()) {
        ok = false;
        break;
      }
      const int hi = HexDigit(bytes[i]);
      const int lo = HexDigit(bytes[i + 1]);
      if (hi < 0 || lo < 0) ok = false;
      data.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
      i += 2;
      if (i < bytes.size()) {
        if (bytes[i] != ',' || i + 1 == bytes.size()) ok = false;
        ++i;
      }
    }
    if (ok) {
      value.type = ValueType::Binary;
      value.binary = std::move(data);
    }
  }
  return value;
}

std::string FormatValue(const Value& value) {
  switch (value.type) {
    case ValueType::Text:
      return "sz:" + EscapeText(value.text);
    case ValueType::Integer: {
      const auto number = static_cast<std::uint32_t>(value.integer);
      std::string out = "dword:";
      for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(number >> shift) & 0x0F];
      return out;
    }
    case ValueType::Binary: {
      std::string out = "hex:";
      for (size_t i = 0; i < value.binary.size(); ++i) {
        if (i > 0) out += ',';
        out += kHex[value.binary[i] >> 4];
        out += kHex[value.binary[i] & 0x0F];
      }
      return out;
    }
    case ValueType::Other:
      break;
  }
  return value.raw;
}

Document ParseDocument(const std::string& bytes) {
  Document doc;
  Section* current = nullptr;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = Utf8ToCp1252(line);
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']') {
      const std::string path = NormalizePath(UnescapeName(line.substr(1, line.size() - 2)));
      current = doc.Find(path);
      if (current == nullptr) {
        doc.sections.push_back(Section{path, {}});
        current = &doc.sections.back();
      }
      continue;
    }
    if (current == nullptr) {
      doc.preamble.push_back(line);
      continue;
    }
    const size_t eq = line.find('=');
    if (line.front() == ';' || line.front() == '#' || eq == std::string::npos) {
      current->items.push_back(Item{true, line, {}, {}});
      continue;
    }
    const std::string name = UnescapeName(line.substr(0, eq));
    Value value = ParseValue(line.substr(eq + 1));
    if (Item* existing = current->Find(name)) {
      existing->value = std::move(value);  // the later line wins, as a second write would
    } else {
      current->items.push_back(Item{false, {}, name, std::move(value)});
    }
  }
  return doc;
}

std::string FormatDocument(const Document& doc) {
  std::string out;
  for (const auto& line : doc.preamble) out += Cp1252ToUtf8(line) + "\n";
  bool first = true;
  for (const auto& section : doc.sections) {
    if (!first) out += "\n";
    first = false;
    out += "[" + Cp1252ToUtf8(EscapeName(section.path)) + "]\n";
    for (const auto& item : section.items) {
      if (item.verbatim) {
        out += Cp1252ToUtf8(item.line) + "\n";
      } else {
        out += Cp1252ToUtf8(EscapeName(item.name) + "=" + FormatValue(item.value)) + "\n";
      }
    }
  }
  return out;
}

Document LoadDocument(const fs::path& file) {
  auto bytes = ReadSettingsFile(file);
  return bytes ? ParseDocument(*bytes) : Document{};
}

void SaveDocument(const fs::path& file, const Document& doc) {
  EnsureSettingsFolder(file.parent_path());
  ReplaceSettingsFile(file, FormatDocument(doc));
}

// ---------------------------------------------------------------- store and key

class FileKey : public SettingsKey {
 public:
  FileKey(fs::path file, std::string path, bool writable, Section snapshot)
      : file_(std::move(file)), path_(std::move(path)), writable_(writable), snapshot_(std::move(snapshot)) {}

  std::optional<ValueType> TypeOf(const std::string& name) const override {
    const Item* item = snapshot_.Find(name);
    if (item == nullptr) return std::nullopt;
    return item->value.type;
  }

  std::vector<std::string> ValueNames() const override {
    std::vector<std::string> names;
    for (const auto& item : snapshot_.items) {
      if (!item.verbatim) names.push_back(item.name);
    }
    return names;
  }

  std::string ReadText(const std::string& name) const override { return Get(name, ValueType::Text).text; }
  std::int32_t ReadInteger(const std::string& name) const override {
    return Get(name, ValueType::Integer).integer;
  }
  std::vector<std::uint8_t> ReadBinary(const std::string& name) const override {
    return Get(name, ValueType::Binary).binary;
  }

  void WriteText(const std::string& name, const std::string& value) override {
    Value v;
    v.type = ValueType::Text;
    v.text = value;
    Put(name, std::move(v));
  }
  void WriteInteger(const std::string& name, std::int32_t value) override {
    Value v;
    v.type = ValueType::Integer;
    v.integer = value;
    Put(name, std::move(v));
  }
  void WriteBinary(const std::string& name, const std::vector<std::uint8_t>& value) override {
    Value v;
    v.type = ValueType::Binary;
    v.binary = value;
    Put(name, std::move(v));
  }

  void DeleteValue(const std::string& name) override {
    Modify([&](Section& section) {
      std::erase_if(section.items,
                    [&](const Item& item) { return !item.verbatim && SameName(item.name, name); });
    });
  }

 private:
  const Value& Get(const std::string& name, ValueType type) const {
    const Item* item = snapshot_.Find(name);
    if (item == nullptr) {
      throw SettingsError("Der Wert \"" + name + "\" fehlt unter \"" + path_ + "\".");
    }
    if (item->value.type != type) {
      throw SettingsError("Der Wert \"" + name + "\" unter \"" + path_ + "\" hat nicht den erwarteten Typ.");
    }
    return item->value;
  }

  void Put(const std::string& name, Value value) {
    Modify([&](Section& section) {
      if (Item* item = section.Find(name)) {
        item->value = value;
      } else {
        section.items.push_back(Item{false, {}, name, value});
      }
    });
  }

  // Re-reads the file under the lock so that values written meanwhile by another key or instance
  // are kept, changes the one section and writes the file anew.
  template <typename Change>
  void Modify(Change change) {
    if (!writable_) {
      throw SettingsError("Der Schl\xFCssel \"" + path_ +
                          "\" ist nur zum Lesen ge\xF6"
                          "ffnet.");
    }
    SettingsFileLock lock(file_);
    Document doc = LoadDocument(file_);
    Section* section = doc.Find(path_);
    if (section == nullptr) {
      doc.sections.push_back(Section{path_, {}});
      section = &doc.sections.back();
    }
    change(*section);
    SaveDocument(file_, doc);
    snapshot_ = *section;
  }

  fs::path file_;
  std::string path_;
  bool writable_;
  Section snapshot_;
};

class FileStore : public SettingsStore {
 public:
  // The folder is looked up at each opening, so that a home folder that cannot be determined fails a
  // read or write, not the program start.
  FileStore(std::function<fs::path()> folder, bool machineWritable)
      : folder_(std::move(folder)), machineWritable_(machineWritable) {}

  std::unique_ptr<SettingsKey> OpenKey(Hive hive, const std::string& path, Access access,
                                       View view) override {
    const bool machine = hive == Hive::LocalMachine;
    const fs::path folder = folder_();
    const fs::path file = folder / (machine ? "machine-registry.ini" : "registry.ini");
    const std::string keyPath = NormalizePath(ApplyView(hive, NormalizePath(path), view));
    const std::string fullPath =
        std::string(machine ? "HKLM" : "HKCU") + (keyPath.empty() ? "" : "\\" + keyPath);

    if (access == Access::Read) {
      Document doc = LoadDocument(file);
      if (!doc.KeyExists(fullPath)) return nullptr;
      const Section* section = doc.Find(fullPath);
      return std::make_unique<FileKey>(file, fullPath, false, section ? *section : Section{fullPath, {}});
    }

    if (machine && !machineWritable_) {
      throw SettingsError("Der Schl\xFCssel \"" + fullPath + "\" kann nicht geschrieben werden.");
    }
    SettingsFileLock lock(file);
    Document doc = LoadDocument(file);
    if (Section* section = doc.Find(fullPath)) {
      return std::make_unique<FileKey>(file, fullPath, true, *section);
    }
    doc.sections.push_back(Section{fullPath, {}});
    SaveDocument(file, doc);
    return std::make_unique<FileKey>(file, fullPath, true, Section{fullPath, {}});
  }

 private:
  std::function<fs::path()> folder_;
  bool machineWritable_;
};

}  // namespace

std::unique_ptr<SettingsStore> OpenFileSettingsStore(const fs::path& folder, bool machineWritable) {
  return std::make_unique<FileStore>([folder] { return folder; }, machineWritable);
}

std::unique_ptr<SettingsStore> OpenSettingsFileStore(std::function<fs::path()> folder) {
  return std::make_unique<FileStore>(std::move(folder), false);
}

}  // namespace base::os
