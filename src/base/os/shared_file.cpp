#include "base/os/shared_file.h"

#include <system_error>
#include <utility>

namespace base::os {

namespace {
WriteProbe& Probe() {
  static WriteProbe probe;
  return probe;
}

bool EqualsIgnoreAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}
}  // namespace

void SetWriteProbe(WriteProbe probe) {
  Probe() = std::move(probe);
}

namespace detail {
void RunWriteProbe(const std::filesystem::path& path, uint64_t offset, std::span<const uint8_t> bytes) {
  const WriteProbe& probe = Probe();
  if (probe) probe(path, offset, bytes);
}
}  // namespace detail

std::optional<std::filesystem::path> FindFileIgnoreCase(const std::filesystem::path& folder,
                                                        const std::string& name) {
  std::error_code ec;
  const std::filesystem::path exact = folder / name;
  if (std::filesystem::exists(exact, ec)) return exact;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (EqualsIgnoreAsciiCase(it->path().filename().string(), name)) return it->path();
  }
  return std::nullopt;
}

}  // namespace base::os
