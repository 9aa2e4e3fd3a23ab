#pragma once
// Conversion between Toris's OEM code page and Windows-1252, byte for byte (length unchanged).
// The OEM code page is CP850 by default; a setting may switch it to CP437.

#include <cstdint>
#include <string>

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
