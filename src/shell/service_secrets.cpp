#include "shell/service_secrets.h"

#include <exception>
#include <memory>
#include <optional>

#include "base/os/secret_protection.h"
#include "shell/settings.h"

namespace shell {
namespace {

// Each value on its own: a broken upload password must not cost the access token.
std::string ReadOrDefault(const base::os::SettingsKey* key, const char* name, const char* fallback) {
  if (key == nullptr) return fallback;
  try {
    if (key->HasValue(name)) {
      const std::optional<std::string> value = base::os::ReadSecret(*key, name);
      if (value && !value->empty()) return *value;
    }
  } catch (const std::exception&) {
    // the default stands in
  }
  return fallback;
}

}  // namespace

ServiceSecrets LoadServiceSecrets(base::os::SettingsStore& store) {
  std::unique_ptr<base::os::SettingsKey> key;
  try {
    key = store.OpenKey(base::os::Hive::CurrentUser, kSettingsKey, base::os::Access::Read);
  } catch (const std::exception&) {
    key.reset();
  }
  return ServiceSecrets{ReadOrDefault(key.get(), kUploadPasswordValue, kDefaultUploadPassword),
                        ReadOrDefault(key.get(), kAccessTokenValue, kDefaultAccessToken)};
}

}  // namespace shell
