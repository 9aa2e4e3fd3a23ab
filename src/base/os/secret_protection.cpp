#include "base/os/secret_protection.h"

namespace base::os {

std::optional<std::string> ReadSecret(const SettingsKey& key, const std::string& name) {
  if (key.TypeOf(name) != ValueType::Binary) return key.ReadText(name);  // throws for missing or other types
  const std::vector<std::uint8_t> stored = key.ReadBinary(name);
  try {
    return UnprotectSecret(stored);
  } catch (const SettingsError&) {
    return std::nullopt;
  }
}

}  // namespace base::os
