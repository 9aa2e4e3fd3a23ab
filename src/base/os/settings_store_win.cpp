// The settings store on Windows: the registry itself. Texts are Windows-1252 in the program and
// UTF-16 in the registry.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/os/settings_store.h"

namespace base::os {
namespace {

constexpr UINT kCodePage = 1252;

std::string Decimal(long value) {
  const bool negative = value < 0;
  unsigned long rest = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + rest % 10));
    rest /= 10;
  } while (rest != 0);
  return negative ? "-" + digits : digits;
}

std::wstring ToWide(const std::string& text) {
  if (text.empty()) return {};
  if (text.size() > static_cast<size_t>(INT_MAX))
    throw SettingsError("Der Text ist zu lang f\xFCr die Registrierung.");
  const int size = static_cast<int>(text.size());
  const int needed = ::MultiByteToWideChar(kCodePage, 0, text.data(), size, nullptr, 0);
  if (needed <= 0) throw SettingsError("Der Text kann nicht umgewandelt werden.");
  std::wstring out(static_cast<size_t>(needed), L'\0');
  ::MultiByteToWideChar(kCodePage, 0, text.data(), size, out.data(), needed);
  return out;
}

// Characters outside Windows-1252 become '?'.
std::string FromWide(const wchar_t* text, size_t length) {
  if (length == 0) return {};
  if (length > static_cast<size_t>(INT_MAX)) throw SettingsError("Der Text ist zu lang.");
  const int size = static_cast<int>(length);
  const int needed = ::WideCharToMultiByte(kCodePage, 0, text, size, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) throw SettingsError("Der Text kann nicht umgewandelt werden.");
  std::string out(static_cast<size_t>(needed), '\0');
  ::WideCharToMultiByte(kCodePage, 0, text, size, out.data(), needed, nullptr, nullptr);
  return out;
}

// RegOpenKeyEx refuses a leading backslash; doubled and trailing ones are dropped as well.
std::string NormalizePath(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

std::string Failure(const std::string& what, LONG code) {
  return what + " (Fehler " + Decimal(code) + ")";
}

class RegistryKey : public SettingsKey {
 public:
  RegistryKey(HKEY key, std::string path, bool writable)
      : key_(key), path_(std::move(path)), writable_(writable) {}
  ~RegistryKey() override { ::RegCloseKey(key_); }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  std::optional<ValueType> TypeOf(const std::string& name) const override {
    const std::wstring wideName = ToWide(name);
    DWORD type = 0;
    const LONG rc = ::RegQueryValueExW(key_, wideName.c_str(), nullptr, &type, nullptr, nullptr);
    if (rc == ERROR_FILE_NOT_FOUND) return std::nullopt;
    if (rc != ERROR_SUCCESS)
      throw SettingsError(Failure("Der Wert \"" + name + "\" kann nicht gelesen werden", rc));
    switch (type) {
      case REG_SZ:
      case REG_EXPAND_SZ:
        return ValueType::Text;
      case REG_DWORD:
        return ValueType::Integer;
      case REG_BINARY:
        return ValueType::Binary;
      default:
        return ValueType::Other;
    }
  }

  std::vector<std::string> ValueNames() const override {
    DWORD count = 0;
    DWORD maxNameLength = 0;
    LONG rc = ::RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                                 &maxNameLength, nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS)
      throw SettingsError(Failure("Der Schl\xFCssel \"" + path_ + "\" kann nicht gelesen werden", rc));
    std::vector<std::string> names;
    std::vector<wchar_t> buffer(static_cast<size_t>(maxNameLength) + 1);
    for (DWORD index = 0;; ++index) {
      DWORD length = static_cast<DWORD>(buffer.size());
      rc = ::RegEnumValueW(key_, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
      if (rc == ERROR_NO_MORE_ITEMS) break;
      if (rc == ERROR_MORE_DATA) {  // a value added meanwhile with a longer name
        buffer.resize(buffer.size() * 2);
        --index;
        continue;
      }
      if (rc != ERROR_SUCCESS)
        throw SettingsError(Failure("Der Schl\xFCssel \"" + path_ + "\" kann nicht gelesen werden", rc));
      names.push_back(FromWide(buffer.data(), length));
    }
    return names;
  }

  std::string ReadText(const std::string& name) const override {
    DWORD type = 0;
    const std::vector<BYTE> data = Query(name, type);
    if (type != REG_SZ && type != REG_EXPAND_SZ) throw WrongType(name);
    size_t length = data.size() / sizeof(wchar_t);
    std::wstring text(length, L'\0');
    if (length > 0) std::memcpy(text.data(), data.data(), length * sizeof(wchar_t));
    // The stored size usually counts the terminating zero; a value written without one is fine too.
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return FromWide(text.data(), text.size());
  }

  std::int32_t ReadInteger(const std::string& name) const override {
    DWORD type = 0;
    const std::vector<BYTE> data = Query(name, type);
    if (type != REG_DWORD || data.size() != sizeof(std::int32_t)) throw WrongType(name);
    std::int32_t value = 0;
    std::memcpy(&value, data.data(), sizeof value);
    return value;
  }

  std::vector<std::uint8_t> ReadBinary(const std::string& name) const override {
    DWORD type = 0;
    std::vector<BYTE> data = Query(name, type);
    if (type != REG_BINARY) throw WrongType(name);
    return std::vector<std::uint8_t>(data.begin(), data.end());
  }

  void WriteText(const std::string& name, const std::string& value) override {
    const std::wstring wide = ToWide(value);
    const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    Set(name, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()), bytes);
  }

  void WriteInteger(const std::string& name, std::int32_t value) override {
    DWORD raw = 0;
    std::memcpy(&raw, &value, sizeof raw);
    Set(name, REG_DWORD, reinterpret_cast<const BYTE*>(&raw), sizeof raw);
  }

  void WriteBinary(const std::string& name, const std::vector<std::uint8_t>& value) override {
    Set(name, REG_BINARY, value.empty() ? nullptr : value.data(), value.size());
  }

  void DeleteValue(const std::string& name) override {
    RequireWritable();
    const std::wstring wideName = ToWide(name);
    const LONG rc = ::RegDeleteValueW(key_, wideName.c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) {
      throw SettingsError(Failure("Der Wert \"" + name + "\" kann nicht gel\xF6scht werden", rc));
    }
  }

 private:
  SettingsError WrongType(const std::string& name) const {
    return SettingsError("Der Wert \"" + name + "\" unter \"" + path_ + "\" hat nicht den erwarteten Typ.");
  }

  std::vector<BYTE> Query(const std::string& name, DWORD& type) const {
    const std::wstring wideName = ToWide(name);
    std::vector<BYTE> data(256);
    for (;;) {
      DWORD size = static_cast<DWORD>(data.size());
      const LONG rc = ::RegQueryValueExW(key_, wideName.c_str(), nullptr, &type, data.data(), &size);
      if (rc == ERROR_SUCCESS) {
        data.resize(size);
        return data;
      }
      if (rc == ERROR_MORE_DATA) {
        data.resize(std::max<size_t>(size, data.size() * 2));
        continue;
      }
      if (rc == ERROR_FILE_NOT_FOUND) {
        throw SettingsError("Der Wert \"" + name + "\" fehlt unter \"" + path_ + "\".");
      }
      throw SettingsError(Failure("Der Wert \"" + name + "\" kann nicht gelesen werden", rc));
    }
  }

  void Set(const std::string& name, DWORD type, const BYTE* data, size_t size) {
    RequireWritable();
    if (size > MAXDWORD) throw SettingsError("Der Wert \"" + name + "\" ist zu gro\xDF.");
    const std::wstring wideName = ToWide(name);
    const LONG rc = ::RegSetValueExW(key_, wideName.c_str(), 0, type, data, static_cast<DWORD>(size));
    if (rc != ERROR_SUCCESS)
      throw SettingsError(Failure("Der Wert \"" + name + "\" kann nicht geschrieben werden", rc));
  }

  void RequireWritable() const {
    if (!writable_)
      throw SettingsError("Der Schl\xFCssel \"" + path_ +
                          "\" ist nur zum Lesen ge\xF6"
                          "ffnet.");
  }

  HKEY key_;
  std::string path_;
  bool writable_;
};

class RegistryStore : public SettingsStore {
 public:
  std::unique_ptr<SettingsKey> OpenKey(Hive hive, const std::string& path, Access access,
                                       View view) override {
    const std::string keyPath = NormalizePath(path);
    const std::wstring widePath = ToWide(keyPath);
    const HKEY root = hive == Hive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    REGSAM sam = access == Access::Read ? KEY_READ : KEY_READ | KEY_WRITE;
    if (view == View::Native64) sam |= KEY_WOW64_64KEY;
    if (view == View::Wow32) sam |= KEY_WOW64_32KEY;
    HKEY key = nullptr;

    if (access == Access::Read) {
      const LONG rc = ::RegOpenKeyExW(root, widePath.c_str(), 0, sam, &key);
      if (rc == ERROR_FILE_NOT_FOUND) return nullptr;
      if (rc != ERROR_SUCCESS)
        throw SettingsError(Failure("Der Schl\xFCssel \"" + keyPath +
                                        "\" kann nicht ge\xF6"
                                        "ffnet werden",
                                    rc));
      return std::make_unique<RegistryKey>(key, keyPath, false);
    }

    if (hive == Hive::LocalMachine) {
      throw SettingsError("Der Schl\xFCssel \"" + keyPath + "\" kann nicht geschrieben werden.");
    }
    const LONG rc = ::RegCreateKeyExW(root, widePath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, sam,
                                      nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS)
      throw SettingsError(Failure("Der Schl\xFCssel \"" + keyPath + "\" kann nicht angelegt werden", rc));
    return std::make_unique<RegistryKey>(key, keyPath, true);
  }
};

}  // namespace

std::unique_ptr<SettingsStore> OpenSettingsStore() {
  return std::make_unique<RegistryStore>();
}

}  // namespace base::os
