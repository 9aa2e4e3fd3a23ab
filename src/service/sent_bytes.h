#pragma once
// The running count of bytes sent to the service, added to from the user-interface thread and the
// workers, and the caption of Label_SentBytes that shows it.

#include <atomic>
#include <cstdint>
#include <string>

namespace service {

// Caption of Label_SentBytes before anything has been sent.
inline constexpr char kSentBytesStartCaption[] = "Daten gesendet: 0 kByte";

class SentBytes {
 public:
  // Adds atomically; the count is a 32-bit signed number that wraps as the Windows program's did.
  void Add(std::int64_t bytes) {
    value_.fetch_add(static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes)), std::memory_order_relaxed);
  }
  std::int32_t Value() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::int32_t> value_{0};
};

// "Daten gesendet: " + kilobytes (up to 1,000,000 bytes) or megabytes, one decimal with ".", + " kByte"
// or " MByte".
std::string ShowSentBytes(std::int32_t value);

}  // namespace service
