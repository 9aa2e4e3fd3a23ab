#include "base/os/system_proxy.h"

namespace base::os {

std::optional<ProxyHostPort> SplitProxyString(const std::string& proxy) {
  const std::size_t colon = proxy.find(':');
  if (colon == std::string::npos) return std::nullopt;
  return ProxyHostPort{proxy.substr(0, colon), proxy.substr(colon + 1, 10)};
}

}  // namespace base::os
