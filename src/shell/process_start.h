#pragma once
// Process start: the command-line switches and the service endpoints, worked out before any window exists.

#include <string>
#include <vector>

#include "shell/process_options.h"

namespace shell {

// The name of the machine-wide instance lock.
inline constexpr char kInstanceLockName[] = "Strelio";

// Service endpoints, without scheme; requests are "http://" + endpoint + "/" + script.
inline constexpr char kProductionAdminBase[] = "admin.velkaro.de/ajax";
inline constexpr char kProductionApiHost[] = "api.velkaro.de";
// The local development server (the service simulator) that "/debug" points both endpoints at.
inline constexpr char kDebugAdminBase[] = "127.0.0.1:8085/ajax";
inline constexpr char kDebugApiHost[] = "127.0.0.1:8085";

// Reads the switches "/m", "/copy" and "/debug" from the arguments (without the program name). An
// argument counts only when its whole lower-cased text is the switch; every other argument is ignored.
ProcessOptions ParseSwitches(const std::vector<std::string>& args);

// A second instance ends at once, silently, unless "/m" allows it.
bool ShouldExitAsSecondInstance(const ProcessOptions& options, bool alreadyExisted);

}  // namespace shell
