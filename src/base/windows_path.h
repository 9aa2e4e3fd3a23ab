#pragma once
// Paths that come from Windows-made files (TORISWIN.INI, expfold.tor, the uninstall string) are
// written with backslashes. Off Windows a backslash in such a path separates folders too, so the
// same files work on both systems.

#include <filesystem>
#include <string>
#include <string_view>

namespace base {

// The path as text the system's file functions take: unchanged on Windows; elsewhere every
// backslash becomes "/".
std::string NativePathText(std::string_view windowsPath);
// As NativePathText, as a path.
std::filesystem::path NativePath(std::string_view windowsPath);

// Every doubled backslash becomes a single one (files that escape their backslashes).
std::string UndoubleBackslashes(std::string_view text);

// The folder part of a path, up to and including the last "\", "/" or ":"; empty when there is none.
std::string ExtractFilePath(std::string_view path);

// Joins a folder given as text with a file name, with exactly one separator between them.
std::filesystem::path JoinPath(std::string_view folder, std::string_view name);

}  // namespace base
