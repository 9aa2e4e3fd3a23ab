#include "base/un_CopyFile.h"

#include <stdexcept>
#include <system_error>

#include "base/os/file_access.h"

namespace base {

bool CopyBlocks(os::SharedReadFile& input, os::ExclusiveWriteFile& output) {
  constexpr std::size_t kBlockSize = 8192;
  char block[kBlockSize];
  for (;;) {
    const std::optional<std::size_t> count = input.Read(block, kBlockSize);
    // A read refused part-way (Toris holding a lock on a range) is a failed try the caller retries.
    if (!count) return false;
    if (*count > 0 && !output.Write(block, *count)) throw std::runtime_error("Error: Can't write file!");
    if (*count < kBlockSize) return true;
  }
}

bool CopyTableFile(const std::filesystem::path& source, const std::filesystem::path& destination) {
  const auto input = os::OpenSharedRead(source);
  if (!input) return false;
  auto output = os::CreateExclusive(destination);
  if (!output) throw std::runtime_error("Error: Can't create file!");

  // A half-written copy must never stay in the cache looking like a good one.
  const auto discard = [&] {
    output->Close();
    std::error_code ignored;
    std::filesystem::remove(destination, ignored);
  };
  bool copied = false;
  try {
    copied = CopyBlocks(*input, *output);
  } catch (...) {
    discard();
    throw;
  }
  if (!copied) {
    discard();
    return false;
  }
  if (!output->Close()) {
    discard();
    throw std::runtime_error("Error: Can't write file!");
  }
  return true;
}

}  // namespace base
