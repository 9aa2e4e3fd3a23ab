#pragma once
// Conversion between Toris's OEM code page and Windows-1252, byte for byte (length unchanged).
// The OEM code page is CP850 by default; a setting may switch it to CP437.
//
// The conversion is ours on every system, not the running Windows' own: the program's texts are
// Windows-1252 whatever the PC's ANSI code page is, and Toris's tables are CP850 whatever its console code
// page is. The tables equal Windows' conversion between those code pages (best fit included); the
// Windows tests compare them with the system's MultiByteToWideChar / WideCharToMultiByte.

#include <cstdint>
#include <string>

#ifdef _WIN32
// winuser.h defines OemToAnsi and AnsiToOem as macros for OemToCharA / CharToOemA, which would rename
// the functions below wherever windows.h comes first. Take it in here once and drop the two macros.
#include <windows.h>
#undef OemToAnsi
#undef AnsiToOem
#endif

namespace base {

enum class OemCodePage { Cp850, Cp437 };

// Process-wide choice used by OemToAnsiInPlace / AnsiToOemInPlace; safe to call from any thread.
void SetOemCodePage(OemCodePage codePage);
OemCodePage GetOemCodePage();

unsigned char OemToAnsiByte(unsigned char oem, OemCodePage codePage);
unsigned char AnsiToOemByte(unsigned char ansi, OemCodePage codePage);

void OemToAnsi(std::string& text, OemCodePage codePage);
void AnsiToOem(std::string& text, OemCodePage codePage);

}  // namespace base
