#pragma once
// MD5 digest (RFC 1321) of a text's bytes, as the service compares it: 32 lower-case hex digits.

#include <string>
#include <string_view>

namespace results {

std::string Md5Hex(std::string_view text);

}  // namespace results
