#include <windows.h>
#include <wininet.h>

#include <string>
#include <vector>

#include "base/os/system_proxy.h"

#ifdef _MSC_VER
#pragma comment(lib, "wininet.lib")
#endif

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
  // The current user's internet settings; the structure comes back with its strings behind it.
  DWORD size = 0;
  ::InternetQueryOptionW(nullptr, INTERNET_OPTION_PROXY, nullptr, &size);
  if (size < sizeof(INTERNET_PROXY_INFO)) return std::nullopt;
  std::vector<unsigned char> buffer(size);
  if (!::InternetQueryOptionW(nullptr, INTERNET_OPTION_PROXY, buffer.data(), &size)) return std::nullopt;
  const auto* info = reinterpret_cast<const INTERNET_PROXY_INFO*>(buffer.data());
  // Only a proxy server given by name counts; direct access and configuration scripts do not.
  if (info->dwAccessType != INTERNET_OPEN_TYPE_PROXY) return std::nullopt;
  return SplitProxyString(Narrow(reinterpret_cast<const wchar_t*>(info->lpszProxy)));
}

}  // namespace base::os
