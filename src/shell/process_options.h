#pragma once
// Process-wide values set from the command line before any window exists.

#include <string>

namespace shell {

struct ProcessOptions {
  bool MultiInstance = false;  // "/m": allow a second instance
  bool ForceCopy = false;      // "/copy": the cache copies every table whatever its date and size
  bool DebugMode = false;      // "/debug": both endpoints point at the development server
  std::string AdminBase;       // administration host + "/ajax", without scheme
  std::string ApiHost;         // API host, without scheme
};

}  // namespace shell
