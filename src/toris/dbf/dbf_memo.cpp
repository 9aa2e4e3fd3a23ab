#include "toris/dbf/dbf_memo.h"

#include "toris/dbf/dbf_types.h"

namespace toris::dbf {

namespace {

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | static_cast<uint32_t>(b[at + 3]);
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

constexpr uint8_t kEndOfText = 0x1A;

}  // namespace

MemoFile::MemoFile(std::vector<uint8_t> bytes, MemoFormat format, std::string fileName)
    : bytes_(std::move(bytes)), format_(format), fileName_(std::move(fileName)), loaded_(true) {
  if (bytes_.size() < 512) throw DbfError(fileName_ + ": der Kopf der Memodatei ist unvollst\xE4ndig");
  if (format_ == MemoFormat::Fpt) {
    blockSize_ = static_cast<uint32_t>(bytes_[6]) << 8 | bytes_[7];
  } else {
    // dBASE IV keeps its block size at offset 20; dBASE III always uses 512 and leaves zeros there.
    const uint32_t size = static_cast<uint32_t>(bytes_[20]) | static_cast<uint32_t>(bytes_[21]) << 8;
    blockSize_ = size >= 64 ? size : 512;
  }
  if (blockSize_ == 0)
    throw DbfError(fileName_ +
                   ": Blockgr\xF6\xDF"
                   "e 0 in der Memodatei");
}

std::string MemoFile::Read(uint32_t block) const {
  return std::string(View(block));
}

std::string_view MemoFile::View(uint32_t block) const {
  if (block == 0) return {};
  const uint64_t start = static_cast<uint64_t>(block) * blockSize_;
  auto outside = [this, block]() {
    return DbfError(fileName_ + ": Memoblock " + std::to_string(block) +
                    " liegt au\xDF"
                    "erhalb der Datei");
  };
  if (start >= bytes_.size()) throw outside();
  const size_t at = static_cast<size_t>(start);
  if (format_ == MemoFormat::Fpt) {
    if (at + 8 > bytes_.size()) throw outside();
    const uint32_t type = Be32(bytes_, at);
    const uint32_t length = Be32(bytes_, at + 4);
    if (length > bytes_.size() - at - 8) throw outside();
    // Type 1 is text; pictures and objects (type 0, 2) are not text and read as empty.
    if (type != 1) return {};
    return {reinterpret_cast<const char*>(&bytes_[at + 8]), length};
  }
  // dBASE IV blocks start with FF FF 08 00 and their length (header included).
  if (at + 8 <= bytes_.size() && bytes_[at] == 0xFF && bytes_[at + 1] == 0xFF && bytes_[at + 2] == 0x08 &&
      bytes_[at + 3] == 0x00) {
    const uint32_t length = Le32(bytes_, at + 4);
    if (length < 8 || length - 8 > bytes_.size() - at - 8) throw outside();
    return {reinterpret_cast<const char*>(&bytes_[at + 8]), length - 8};
  }
  // dBASE III: the text runs to the first end-of-text byte.
  size_t end = at;
  while (end < bytes_.size() && bytes_[end] != kEndOfText) ++end;
  return {reinterpret_cast<const char*>(&bytes_[at]), end - at};
}

std::optional<uint32_t> MemoBlockOf(std::span<const uint8_t> fieldBytes) {
  if (fieldBytes.size() == 4) {
    const uint32_t block = static_cast<uint32_t>(fieldBytes[0]) | static_cast<uint32_t>(fieldBytes[1]) << 8 |
                           static_cast<uint32_t>(fieldBytes[2]) << 16 |
                           static_cast<uint32_t>(fieldBytes[3]) << 24;
    if (block == 0) return std::nullopt;
    return block;
  }
  uint64_t block = 0;
  bool any = false;
  for (uint8_t c : fieldBytes) {
    if (c == ' ' || c == 0) continue;
    if (c < '0' || c > '9') return 0u;
    block = block * 10 + static_cast<uint64_t>(c - '0');
    if (block > 0xFFFFFFFFu) return 0u;
    any = true;
  }
  if (!any || block == 0) return std::nullopt;
  return static_cast<uint32_t>(block);
}

}  // namespace toris::dbf
