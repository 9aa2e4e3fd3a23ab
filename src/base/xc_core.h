#pragma once
// Shared text routines: Toris's OEM-coded texts, German number notation, query strings, hand-built
// JSON and CSV, markup in log lines, Unix time stamps and a few file and process utilities.
// Texts are Windows-1252 bytes. The parsers are tolerant (unparsable input gives 0) and never
// consult the C/C++ locale. Every routine is re-entrant and may run on any thread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/date_time.h"

namespace base {

// Trimming as the Windows runtime's Trim did: every byte up to and including the blank (control
// characters too) goes from the ends.
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// OEM code page (CP850 unless chosen otherwise, see code_page.h) -> Windows-1252, byte for byte.
void OemToAnsiInPlace(std::string& text);
// Windows-1252 -> OEM code page, before text goes into Toris tables or partner files.
void AnsiToOemInPlace(std::string& text);
// Replaces exactly five OEM bytes by their Windows-1252 letters: 0x81 ü, 0xE1 ß, 0x94 ö, 0x84 ä,
// 0x99 Ö. "Ä" (0x8E) and "Ü" (0x9A) stay as they are.
std::string FixOemUmlauts(std::string_view text);

// Trimmed text "-", "" or "0,00" gives 0; otherwise the trimmed text as a 32-bit decimal integer
// (optional sign); anything else, overflow included, gives 0.
int ToIntTolerant(std::string_view text);
// True when the text reads as a 32-bit decimal integer (leading blanks allowed, nothing after).
bool IsInteger(std::string_view text);
// Trimmed "-" or "" gives 0; "." and "," both work as decimal separator; unparsable gives 0.
double ToFloatTolerant(std::string_view text);
// Sort-key text: "%<width>.<decimals>f", comma turned into ".", ".00" appended when there is no
// ".", trimmed, then zero-padded on the left until the "." stands at position width (1-based).
std::string FormatFixed(int width, int decimals, double value);
// "1" or "0".
std::string BoolTo01(bool value);
// Keeps A-Z, a-z, 0-9; a blank becomes "+" (plusForSpace) or "%20"; every other byte "%XX".
std::string UrlEncode(std::string_view text, bool plusForSpace);
// Drops every double quote, then turns every ";" into "," (partner files).
std::string CsvClean(std::string_view text);
// Escapes a text for a JSON string literal: '"' -> \", '\' -> \\, control bytes -> \n \r \t \b \f
// or \u00XX. Bytes from 0x80 on stay as they are (the documents are Windows-1252 text).
std::string JsonEscape(std::string_view text);
// The same, appended to `out`: documents of many values are built without a string per value.
void AppendJsonEscaped(std::string& out, std::string_view text);
// False when the trimmed text is empty, or the untrimmed text starts with "#" or with "XXX".
bool IsUsableId(std::string_view text);
// Drops everything from a "<" up to and including the next ">"; an unclosed "<" drops the rest.
std::string StripTags(std::string_view text);

// seconds / 86400 added to 1970-01-01 00:00, no time-zone shift.
DateTime UnixToDateTime(std::uint32_t seconds);
// Whole days since 1970-01-01 * 86400 + time of day in whole seconds; no time-zone shift;
// a negative result gives 0. The result is a 32-bit signed number: from 2038-01-19 03:14:08 on
// the true value is out of range and wraps (as the Windows program's Integer did).
std::int32_t DateTimeToUnix(DateTime value);

// Last-write time (local time, rounded down to even seconds) read through a handle opened with
// full sharing; the current date and time when the file cannot be opened.
DateTime FileDate(const std::filesystem::path& path);
// The date FileDate gives for a last-write time in seconds since 1970 UTC.
DateTime FileDateFromUnixUtc(double utcSeconds);
// Size in bytes; 0 when the file does not exist or cannot be examined.
std::int64_t FileSize(const std::filesystem::path& path);

// Ends, with exit code 0, every running process whose executable file name or full executable
// path equals the argument ignoring case; the own process, when it matches, is ended last.
// Returns the result of the last termination attempt (false when nothing matched).
bool TerminateProcessesByName(std::string_view exeName);

}  // namespace base
