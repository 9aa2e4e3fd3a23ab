#pragma once
// Unpacking a downloaded update archive over the program folder. Every entry name is checked before
// anything is written: an absolute path, a drive letter or a ".." step refuses the whole archive, so
// that nothing outside the program folder can be touched.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace service {

// Why an archive is refused or could not be unpacked; what() is the German text for the operator.
class UpdateArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct UpdateArchiveEntry {
  std::filesystem::path relativePath;  // inside the target folder, never empty
  bool folder = false;
};

// The entry name as a relative path, or empty when it must not be unpacked (absolute, drive letter, a
// ":" anywhere, a ".." step). "/" and "\" both separate folders; "." steps and doubled separators drop.
std::optional<std::filesystem::path> SafeEntryPath(const std::string& name);

// Opens the archive and checks every entry name; throws UpdateArchiveError.
std::vector<UpdateArchiveEntry> ReadUpdateArchiveEntries(std::string_view archive);

// Checks every entry, then writes each file into `folder`, replacing a file of the same name. Each file
// is written under a temporary name and renamed, so that a failure never leaves half a file. Throws
// UpdateArchiveError.
void UnpackUpdateArchive(std::string_view archive, const std::filesystem::path& folder);

}  // namespace service
