#pragma once
// Text between the terminal (UTF-8) and the tables (single-byte Windows-1252 or OEM code page 850).

#include <optional>
#include <string>
#include <string_view>

namespace toris_dbf {

// Windows-1252 bytes as UTF-8 for the terminal. Control bytes, the five bytes Windows-1252 leaves
// undefined and the backslash are shown as escapes ("\x11", "\x81", "\\"), so that every stored byte
// stays visible and distinguishable.
std::string ShowAnsi(std::string_view ansi);

// Windows-1252 bytes as UTF-8 without escapes, for the tool's own messages and the engine's errors.
std::string AnsiToUtf8(std::string_view ansi);

// UTF-8 from the command line as Windows-1252; nothing when the text is not valid UTF-8 or holds a
// character Windows-1252 lacks.
std::optional<std::string> Utf8ToAnsi(std::string_view utf8);

}  // namespace toris_dbf
