#pragma once
// A registry-like settings store: hives, keys named by backslash paths, typed values. On Windows it is
// the registry itself; elsewhere an owner-only text file that keeps the key tree and the value types.
// Names and texts are Windows-1252 bytes.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace base::os {

// Every failure of the store: a value of the wrong type or missing, an unreadable store, a refused
// or failed write. The message says which value or key.
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Hive { CurrentUser, LocalMachine };

// Write opens the key for reading and writing and creates it (with its parents) when missing.
enum class Access { Read, Write };

// The registry view of a local-machine key on 64-bit Windows: the native 64-bit view or the
// 32-bit view (SOFTWARE\Wow6432Node). Default is the view of the running program.
enum class View { Default, Native64, Wow32 };

// Text = REG_SZ (REG_EXPAND_SZ reads as text, unexpanded), Integer = REG_DWORD, Binary = REG_BINARY,
// Other = any type this program does not use (or an unreadable entry of the settings file).
enum class ValueType { Text, Integer, Binary, Other };

class SettingsKey {
 public:
  virtual ~SettingsKey() = default;

  // Empty when the value does not exist. Names compare without regard to case.
  virtual std::optional<ValueType> TypeOf(const std::string& name) const = 0;
  bool HasValue(const std::string& name) const { return TypeOf(name).has_value(); }
  virtual std::vector<std::string> ValueNames() const = 0;

  // A missing value or a value of another type throws SettingsError.
  virtual std::string ReadText(const std::string& name) const = 0;
  virtual std::int32_t ReadInteger(const std::string& name) const = 0;
  // Any non-zero number reads as true.
  bool ReadBool(const std::string& name) const { return ReadInteger(name) != 0; }
  virtual std::vector<std::uint8_t> ReadBinary(const std::string& name) const = 0;

  // Writing replaces a value of any type. A key opened for reading throws SettingsError.
  virtual void WriteText(const std::string& name, const std::string& value) = 0;
  virtual void WriteInteger(const std::string& name, std::int32_t value) = 0;
  void WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }
  virtual void WriteBinary(const std::string& name, const std::vector<std::uint8_t>& value) = 0;
  // Removing a value that does not exist is not an error.
  virtual void DeleteValue(const std::string& name) = 0;
};

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;

  // path: "Software\DRELLIX\Fennilo", sub-keys further down the same way.
  // Read: nullptr when the key does not exist; SettingsError when the store cannot be read.
  // Write: never nullptr; SettingsError when the key cannot be opened or created. The local-machine
  // hive is read-only for this program.
  virtual std::unique_ptr<SettingsKey> OpenKey(Hive hive, const std::string& path, Access access,
                                               View view = View::Default) = 0;
};

// The store of this machine: the registry on Windows; elsewhere the files "registry.ini" (current
// user) and "machine-registry.ini" (local machine) in DefaultSettingsFolder().
std::unique_ptr<SettingsStore> OpenSettingsStore();

// The file store in a given folder, on every system (on Windows for tests and tools). machineWritable lets
// tests and tools plant local-machine values.
std::unique_ptr<SettingsStore> OpenFileSettingsStore(const std::filesystem::path& folder,
                                                     bool machineWritable = false);

#ifndef _WIN32
// $XDG_CONFIG_HOME/brantel, or ~/.config/brantel when XDG_CONFIG_HOME is unset or not absolute.
std::filesystem::path DefaultSettingsFolder();
#endif

}  // namespace base::os
