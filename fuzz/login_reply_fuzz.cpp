// Reads arbitrary text as the replies of the login: the build number and the project list with its
// flag and project lines. Any reply is sorted into one of the outcomes, never a crash.

#include <cstddef>
#include <cstdint>
#include <string>

#include "service/login.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace service;
  const std::string reply(reinterpret_cast<const char*>(data), size);
  (void)UpdateBannerWanted(reply, "1.0.0.17");
  (void)ReadProjectsReply(reply);
  return 0;
}
