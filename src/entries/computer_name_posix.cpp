/*
 * Returns the host name from gethostname, or empty text on failure.
 */
#include <unistd.h>

#include "entries/computer_name.h"

namespace entries {

std::string ComputerName() {
  char name[256] = {};
  if (gethostname(name, sizeof(name) - 1) != 0) return {};
  return name;
}

}  // namespace entries
