#include "base/os/secret_protection.h"

namespace base::os {

std::string ReadSecret(const SettingsKey& key, const std::string& name) {
  if (key.TypeOf(name) == ValueType::Binary) return UnprotectSecret(key.ReadBinary(name));
  return key.ReadText(name);  // throws for a missing value or any other type
}

}  // namespace base::os
