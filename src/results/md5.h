#pragma once
// MD5 digest (RFC 1321) of a text's bytes, as the service compares it: 32 lower-case hex digits.
// Windows' own CNG on Windows (md5_win.cpp), OpenSSL's libcrypto elsewhere (md5_posix.cpp). Throws
// std::runtime_error when the system cannot make the digest.

#include <cstddef>
#include <string>
#include <string_view>

namespace results {

std::string Md5Hex(std::string_view text);

namespace detail {

inline std::string LowerHex(const unsigned char* bytes, std::size_t count) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    hex.push_back(kHex[bytes[i] >> 4]);
    hex.push_back(kHex[bytes[i] & 0x0F]);
  }
  return hex;
}

}  // namespace detail
}  // namespace results
