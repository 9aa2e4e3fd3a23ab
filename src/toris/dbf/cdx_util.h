#pragma once
// Small helpers shared by the CDX sources: the error naming the file, and decimal numbers for messages
// without the C locale.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "toris/dbf/dbf_types.h"

namespace toris::dbf::cdx {

[[noreturn]] inline void Fail(const std::string& fileName, const std::string& reason) {
  throw DbfError("Indexdatei " + fileName + ": " + reason);
}

inline std::string Dec(uint64_t value) {
  char buffer[24];
  int pos = 24;
  do {
    buffer[--pos] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return std::string(buffer + pos, buffer + 24);
}

// The whole file, opened shared (Toris keeps it open); DbfError naming the file when it cannot be read.
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path);

}  // namespace toris::dbf::cdx
