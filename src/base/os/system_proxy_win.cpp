#include <windows.h>
#include <winhttp.h>

#include <string>

#include "base/os/system_proxy.h"

#pragma comment(lib, "winhttp.lib")

namespace base::os {

namespace {

// Proxy strings are plain host names and ports; anything outside ASCII cannot name a proxy anyway.
std::string Narrow(const wchar_t* text) {
  std::string out;
  for (; text != nullptr && *text != L'\0'; ++text)
    out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
  return out;
}

}  // namespace

std::optional<ProxyHostPort> QuerySystemProxy() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!::WinHttpGetIEProxyConfigForCurrentUser(&config)) return std::nullopt;
  std::optional<ProxyHostPort> result;
  // A proxy server given by name counts; automatic detection and configuration scripts do not.
  if (config.lpszProxy != nullptr && config.lpszProxy[0] != L'\0')
    result = SplitProxyString(Narrow(config.lpszProxy));
  if (config.lpszProxy != nullptr) ::GlobalFree(config.lpszProxy);
  if (config.lpszProxyBypass != nullptr) ::GlobalFree(config.lpszProxyBypass);
  if (config.lpszAutoConfigUrl != nullptr) ::GlobalFree(config.lpszAutoConfigUrl);
  return result;
}

}  // namespace base::os
