// The sent-bytes counter and its caption.

#include "service/sent_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace service {
namespace {

// Checks the sent-bytes counter from two sides. ShowSentBytes shows a count as a German caption
// with one decimal, in kByte up to one million bytes and in MByte above that. SentBytes keeps a
// sum that several threads may add to and that wraps like a signed 32-bit number.
TEST(SentBytesTest, CaptionInKiloOrMegabytesWithOneDecimalPoint) {
  const struct {
    std::int32_t value;
    const char* caption;
  } cases[] = {
      {0, "Daten gesendet: 0.0 kByte"},        {1550, "Daten gesendet: 1.6 kByte"},
      {999949, "Daten gesendet: 999.9 kByte"}, {1000000, "Daten gesendet: 1000.0 kByte"},
      {1000001, "Daten gesendet: 1.0 MByte"},  {123456789, "Daten gesendet: 123.5 MByte"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShowSentBytes(c.value), c.caption) << c.value;
}

TEST(SentBytesTest, AddsFromSeveralThreadsAndWrapsLikeA32BitNumber) {
  SentBytes bytes;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) bytes.Add(3);
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(bytes.Value(), 120000);

  bytes.Add(std::numeric_limits<std::int32_t>::max());
  // 120000 plus the largest int32 passes the top by 120000, which wraps to the smallest int32 plus
  // 119999.
  EXPECT_EQ(bytes.Value(), std::numeric_limits<std::int32_t>::min() + 120000 - 1);
}

}  // namespace
}  // namespace service
