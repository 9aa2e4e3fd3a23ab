#pragma once
// Reading the zip archives the client uploads, from memory, with limits so that a hostile archive
// cannot fill the disk or the memory.

#include <string>
#include <vector>

namespace service_sim {

struct ZipEntry {
  std::string Name;
  std::string Data;
};

// Every file entry of the archive (folders skipped). Throws std::runtime_error with a German text when
// the archive is broken, too large or names an entry with a folder part or "..".
std::vector<ZipEntry> UnpackZip(const std::string& archive);

}  // namespace service_sim
