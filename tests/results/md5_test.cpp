#include "results/md5.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace results {
namespace {

// The same cases run against Windows' CNG in the Windows build and against OpenSSL here.
TEST(Md5, DigestsAsLowerCaseHex) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      // RFC 1321's test suite (A.5)
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      // Dates of birth as the rider hash takes them, and Windows-1252 bytes
      {"17.05.1980", "ad7b82a439a2c197e39cc58722205176"},
      {"17.05.1990", "ad7f830a6b1736d42ff5bbcaeaa3a1b0"},
      {"M\xFCller", "52295df07df43961283f2f6dbf08d62c"},
      // Many blocks, and a zero byte inside the text
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
      {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
  };
  for (const auto& [text, digest] : cases) {
    EXPECT_EQ(Md5Hex(text), digest) << text.substr(0, 40);
  }
}

}  // namespace
}  // namespace results
