#pragma once
// The computer's network name, as the service sees which show-office PC sent a document.

#include <string>

namespace entries {

// Empty when the system does not tell.
std::string ComputerName();

}  // namespace entries
