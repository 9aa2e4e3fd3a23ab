// Applies an arbitrary get_state.php reply to a few grid keys: a reply that is no JSON or of an
// unexpected shape changes nothing or refills the lists, but never crashes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/server_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::string> keys = {"1", "12/1", "3a", "", "7/", "21/2"};
  toris::StateLists lists;
  lists.r.push_back("old");
  service::ApplyServerState(std::string(reinterpret_cast<const char*>(data), size), keys, lists);
  return 0;
}
