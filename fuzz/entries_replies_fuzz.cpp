// Reads arbitrary text as each of the online-entries replies: the waiting count, the details and the
// classes. A reply of any shape gives a value or an empty list, never a crash.

#include <cstddef>
#include <cstdint>
#include <string>

#include "entries/entries_replies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace entries;
  const std::string reply(reinterpret_cast<const char*>(data), size);
  if (const auto badge = BadgeNameOfReply(reply)) {
    TrayBadge tray;
    ShowTrayCount(tray, *badge);
  }
  (void)ParseEntriesReply(reply);
  (void)ParseClassesReply(reply);
  return 0;
}
