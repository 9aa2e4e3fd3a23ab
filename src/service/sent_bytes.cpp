/*
 * Formats the sent-bytes count for its label, in kilobytes up to 1,000,000 bytes and in megabytes
 * above that.
 */
#include "service/sent_bytes.h"

#include "base/number_format.h"

namespace service {

std::string ShowSentBytes(std::int32_t value) {
  const bool kilo = value <= 1000000;
  std::string number = base::FormatFloatFixed(value / (kilo ? 1000.0 : 1000000.0), 1);
  for (char& c : number)
    if (c == base::kDecimalSeparator) c = '.';
  return "Daten gesendet: " + number + (kilo ? " kByte" : " MByte");
}

}  // namespace service
