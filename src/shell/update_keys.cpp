#include "shell/update_keys.h"

#include <exception>
#include <memory>
#include <optional>

#include "shell/settings.h"

namespace shell {

bool UpdateTestKeyRouteBuilt() {
#ifdef BRANTEL_UPDATE_TEST_KEY_ROUTE
  return true;
#else
  return false;
#endif
}

std::vector<service::UpdatePublicKey> TrustedUpdateKeys([[maybe_unused]] base::os::SettingsStore& store) {
  std::vector<service::UpdatePublicKey> keys;
  if (const std::optional<service::UpdatePublicKey> release =
          service::ParseUpdatePublicKey(kReleaseUpdateKey))
    keys.push_back(*release);
#ifdef BRANTEL_UPDATE_TEST_KEY_ROUTE
  try {
    const std::unique_ptr<base::os::SettingsKey> key =
        store.OpenKey(base::os::Hive::CurrentUser, kSettingsKey, base::os::Access::Read);
    if (key != nullptr && key->TypeOf(kUpdateTestKeyValue) == base::os::ValueType::Text)
      if (const std::optional<service::UpdatePublicKey> test =
              service::ParseUpdatePublicKey(key->ReadText(kUpdateTestKeyValue)))
        keys.push_back(*test);
  } catch (const std::exception&) {
    // an unreadable store leaves the release key alone
  }
#endif
  return keys;
}

}  // namespace shell
