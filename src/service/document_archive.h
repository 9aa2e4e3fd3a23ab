#pragma once
// The file and archive a hand-built document travels in: saved as lines ended by CR LF, packed as the
// only entry of a zip archive at the highest compression level.

#include <filesystem>
#include <string>
#include <string_view>

namespace service {

// The text as the Windows string list saves it: split into lines at CR, LF or CR LF, and CR LF after
// every line, the last included (a final line break gives no empty line).
std::string WithCrlfLines(std::string_view text);

// The project id comes from the service and names files in the program's folders: it must stay a plain
// file name there (no folder part, nothing Windows refuses in a name).
bool IsPlainFileName(const std::string& name);

// Writes the bytes, replacing the file; false when that fails.
bool SaveBytes(const std::filesystem::path& file, std::string_view bytes);

// Creates `archive` (an old one is replaced) holding `file` under its bare name, deflated at level 9.
// False when that fails; no half-written archive is left then.
bool WriteSingleFileArchive(const std::filesystem::path& archive, const std::filesystem::path& file);

}  // namespace service
