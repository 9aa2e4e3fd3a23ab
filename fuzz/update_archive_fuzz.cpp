// Unpacks arbitrary bytes as an update archive into a scratch program folder: a damaged or hostile
// archive may be refused with UpdateArchiveError, but must never crash, and nothing may ever be
// written beside the program folder.

#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "service/update_archive.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Root() {
  static const fs::path root = [] {
    fs::path made = fs::temp_directory_path() / ("update_archive_fuzz." + std::to_string(getpid()));
    fs::create_directories(made / "prog");
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(Root(), ignored);
    });
    return made;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path& root = Root();
  const fs::path program = root / "prog";
  try {
    service::UnpackUpdateArchive(std::string_view(reinterpret_cast<const char*>(data), size), program);
  } catch (const service::UpdateArchiveError&) {
  }
  // The program folder is the only thing in the root.
  for (const auto& entry : fs::directory_iterator(root))
    if (entry.path() != program) std::abort();
  std::error_code ignored;
  fs::remove_all(program, ignored);
  fs::create_directories(program, ignored);
  return 0;
}
