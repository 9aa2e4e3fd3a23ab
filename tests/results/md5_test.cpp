#include "results/md5.h"

#include <gtest/gtest.h>

namespace results {
namespace {

TEST(Md5, DigestsAsLowerCaseHex) {
  // RFC 1321's test suite, and a date of birth as the rider hash takes it (Windows-1252 bytes).
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Md5Hex("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
            "57edf4a22be3c955ac49da2e2107b67a");
  EXPECT_EQ(Md5Hex("17.05.1980"), "ad7b82a439a2c197e39cc58722205176");
  EXPECT_EQ(Md5Hex("M\xFCller"), "52295df07df43961283f2f6dbf08d62c");
}

}  // namespace
}  // namespace results
