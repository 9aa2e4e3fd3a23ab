#pragma once
// Windows-1252 <-> UTF-8 for documents that leave the program as UTF-8 (the results XML) and come
// back from it. The conversion is ours on every system, like Windows' own for code page 1252: the
// five bytes that code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control
// characters of the same number, so every byte survives the way there and back.

#include <string>
#include <string_view>

namespace base {

// Every byte becomes its character's UTF-8 sequence (ASCII stays as it is).
std::string Cp1252ToUtf8(std::string_view text);
// Characters Windows-1252 has become their byte; any other character, and every byte of a malformed
// UTF-8 sequence, becomes "?" (the system's default character).
std::string Utf8ToCp1252(std::string_view text);

}  // namespace base
