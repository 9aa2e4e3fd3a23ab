// Reads arbitrary bytes as the release-notes reply: every line must land in exactly one group, and the
// group rows must count the note rows below them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "service/release_notes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);
  const std::vector<service::ReleaseNoteRow> rows = service::ReleaseNoteRows(reply);
  std::size_t r = 0;
  while (r < rows.size()) {
    if (!rows[r].group || rows[r].span < 1) std::abort();
    const std::size_t end = r + 1 + static_cast<std::size_t>(rows[r].span);
    if (end > rows.size()) std::abort();
    for (std::size_t n = r + 1; n < end; ++n)
      if (rows[n].group || rows[n].mark != "-") std::abort();
    r = end;
  }
  return 0;
}
