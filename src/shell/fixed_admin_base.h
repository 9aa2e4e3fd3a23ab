#pragma once
// The administration address that "/debug" leaves alone: the web settings of a competition
// (get_settings.php, set_settings.php) and the update download always go to the production service.
// It is a setting with the production address as default, so that the demo and the tests can point it
// at the local simulator. "/debug" still moves only AdminBase and ApiHost (process_start.h).
//
// Stored under the current user's key Software\DRELLIX\Fennilo as text:
//   "fixed_admin_base" -> host (and port) + "/ajax", without scheme, e.g. "127.0.0.1:8085/ajax";
//                         requests are "http://" + value + "/" + script.
// A value that is missing, empty, of another type or unreadable gives kProductionAdminBase.

#include <string>

#include "base/os/settings_store.h"

namespace shell {

inline constexpr char kFixedAdminBaseValue[] = "fixed_admin_base";

std::string LoadFixedAdminBase(base::os::SettingsStore& store);

}  // namespace shell
