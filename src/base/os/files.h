#pragma once
// File-system services the program needs from the system: renaming without overwrite, the temporary
// folder, where the executable lies, and clearing files out of a folder.

#include <filesystem>
#include <string>

namespace base::os {

// Gives `from` the name `to` unless `to` already exists. False when `to` exists or the rename fails; the
// existing file is never replaced, so a reader that picks up `to` never sees it change under it.
bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// The system's temporary folder, with a trailing separator (Windows: as GetTempPath reports it;
// elsewhere $TMPDIR or /tmp).
std::filesystem::path TempFolder();

// Full path of the running program's executable file, and the folder that holds it.
std::filesystem::path ExecutablePath();
std::filesystem::path ExecutableFolder();

// Deletes every regular file in `folder` (not in sub-folders) whose extension equals `extension`
// (with its dot, e.g. ".dbf") ignoring case, as the system's "*.dbf" pattern does. Files that cannot be
// deleted are left; returns how many were deleted. A missing folder deletes nothing.
int DeleteFilesWithExtension(const std::filesystem::path& folder, const std::string& extension);

// Deletes every regular file in `folder` (not in sub-folders); returns how many were deleted.
int DeleteAllFiles(const std::filesystem::path& folder);

}  // namespace base::os
