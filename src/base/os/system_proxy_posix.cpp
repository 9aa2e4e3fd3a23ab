#include <cstdlib>

#include "base/os/system_proxy.h"

namespace base::os {

namespace {

// "http://user:secret@host:port/path" -> "host:port": the scheme and path are not part of the proxy
// address, and credentials must never reach the log line that names the proxy.
std::string HostPortOf(std::string value) {
  const std::size_t scheme = value.find("://");
  if (scheme != std::string::npos) value.erase(0, scheme + 3);
  const std::size_t slash = value.find('/');
  if (slash != std::string::npos) value.erase(slash);
  const std::size_t at = value.rfind('@');
  if (at != std::string::npos) value.erase(0, at + 1);
  return value;
}

}  // namespace

std::optional<ProxyHostPort> QuerySystemProxy() {
  for (const char* name : {"http_proxy", "HTTP_PROXY"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] == '\0') continue;
    return SplitProxyString(HostPortOf(value));
  }
  return std::nullopt;
}

}  // namespace base::os
