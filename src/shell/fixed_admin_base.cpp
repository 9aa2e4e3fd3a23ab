#include "shell/fixed_admin_base.h"

#include <exception>
#include <memory>

#include "shell/process_start.h"
#include "shell/settings.h"

namespace shell {

std::string LoadFixedAdminBase(base::os::SettingsStore& store) {
  try {
    const std::unique_ptr<base::os::SettingsKey> key =
        store.OpenKey(base::os::Hive::CurrentUser, kSettingsKey, base::os::Access::Read);
    if (key != nullptr && key->TypeOf(kFixedAdminBaseValue) == base::os::ValueType::Text) {
      std::string value = key->ReadText(kFixedAdminBaseValue);
      if (!value.empty()) return value;
    }
  } catch (const std::exception&) {
    // the production address stands in
  }
  return kProductionAdminBase;
}

}  // namespace shell
