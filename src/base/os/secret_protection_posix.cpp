// Off Windows the settings file itself is the protection (owner-only), so secrets stay text.

#include "base/os/secret_protection.h"

namespace base::os {

std::vector<std::uint8_t> ProtectSecret(const std::string& secret) {
  return std::vector<std::uint8_t>(secret.begin(), secret.end());
}

std::string UnprotectSecret(const std::vector<std::uint8_t>& stored) {
  return std::string(stored.begin(), stored.end());
}

void WriteSecret(SettingsKey& key, const std::string& name, const std::string& secret) {
  key.WriteText(name, secret);
}

}  // namespace base::os
