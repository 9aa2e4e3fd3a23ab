#pragma once
// Memo files beside a table: FoxPro .FPT and dBASE III/IV .DBT, read whole into memory. Only text is
// read; every block reference is checked against the file's bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace toris::dbf {

enum class MemoFormat { Fpt, Dbt };

class MemoFile {
 public:
  MemoFile() = default;
  MemoFile(std::vector<uint8_t> bytes, MemoFormat format, std::string fileName);

  bool IsLoaded() const { return loaded_; }
  const std::string& FileName() const { return fileName_; }

  // The text stored at `block` (block 0 means "no memo": empty text). Throws DbfError naming the memo
  // file when the block lies outside the file or its length runs past the end.
  std::string Read(uint32_t block) const;
  // The same text as a view of the file's bytes held in memory.
  std::string_view View(uint32_t block) const;

 private:
  std::vector<uint8_t> bytes_;
  MemoFormat format_ = MemoFormat::Fpt;
  std::string fileName_;
  uint32_t blockSize_ = 512;
  bool loaded_ = false;
};

// The block number a memo field holds: ten ASCII digits (dBASE, FoxPro 2) or a 4-byte little-endian
// number (Visual FoxPro). Nothing for an empty reference; 0 when the digits are not a number.
std::optional<uint32_t> MemoBlockOf(std::span<const uint8_t> fieldBytes);

}  // namespace toris::dbf
