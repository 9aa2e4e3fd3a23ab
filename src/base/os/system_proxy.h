#pragma once
// The proxy the system is set to use for web access.

#include <optional>
#include <string>

namespace base::os {

struct ProxyHostPort {
  std::string host;      // text before the first ":" of the proxy string
  std::string portText;  // up to 10 characters after that ":", still to be read as an integer
};

// Splits a proxy string "host:port" the way the program always has: the host is the text before the first
// ":", the port text the (up to) 10 characters after it. Without a ":" there is no port to read.
std::optional<ProxyHostPort> SplitProxyString(const std::string& proxy);

// The system's proxy setting when it names a proxy server; empty when there is none or it cannot be read.
// Windows: the current user's internet settings (named-proxy access type only). Elsewhere: the
// environment value http_proxy or HTTP_PROXY ("http://host:port/"), reduced to host and port; credentials are
// dropped.
std::optional<ProxyHostPort> QuerySystemProxy();

}  // namespace base::os
