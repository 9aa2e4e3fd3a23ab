#include "base/un_CopyFile.h"

#include <stdexcept>
#include <system_error>

#include "base/os/file_access.h"

namespace base {

bool CopyTableFile(const std::filesystem::path& source, const std::filesystem::path& destination) {
  constexpr std::size_t kBlockSize = 8192;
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

  char block[kBlockSize];
  for (;;) {
    const std::optional<std::size_t> count = input->Read(block, kBlockSize);
    if (!count) {
      // A read refused part-way (Toris holding a lock on a range): a failed try, retried by the caller.
      discard();
      return false;
    }
    if (*count > 0 && !output->Write(block, *count)) {
      discard();
      throw std::runtime_error("Error: Can't write file!");
    }
    if (*count < kBlockSize) break;
  }
  if (!output->Close()) {
    std::error_code ignored;
    std::filesystem::remove(destination, ignored);
    throw std::runtime_error("Error: Can't write file!");
  }
  return true;
}

}  // namespace base
