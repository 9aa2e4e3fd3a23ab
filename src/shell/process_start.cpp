#include "shell/process_start.h"

namespace shell {

namespace {

std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

ProcessOptions ParseSwitches(const std::vector<std::string>& args) {
  ProcessOptions options;
  options.AdminBase = kProductionAdminBase;
  options.ApiHost = kProductionApiHost;
  for (const std::string& arg : args) {
    const std::string lowered = AsciiLower(arg);
    if (lowered == "/m") {
      options.MultiInstance = true;
    } else if (lowered == "/copy") {
      options.ForceCopy = true;
    } else if (lowered == "/debug") {
      options.DebugMode = true;
      options.AdminBase = kDebugAdminBase;
      options.ApiHost = kDebugApiHost;
    }
  }
  return options;
}

bool ShouldExitAsSecondInstance(const ProcessOptions& options, bool alreadyExisted) {
  return alreadyExisted && !options.MultiInstance;
}

}  // namespace shell
