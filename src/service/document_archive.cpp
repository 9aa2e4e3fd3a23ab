/*
 * Helpers for the documents this service sends. One turns text into lines ended by CR LF, one
 * accepts only names that can stand alone as a file name, one writes bytes to a file, and one
 * packs a single file into a zip archive with libzip. These four functions share no state and can
 * be called in any order.
 */
#include "service/document_archive.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace service {

namespace fs = std::filesystem;

// "a\r\nb\nc" gives "a\r\nb\r\nc\r\n", and an empty text gives an empty string. LF followed by CR
// is two breaks: "a\n\rb" gives "a\r\n\r\nb\r\n".
std::string WithCrlfLines(std::string_view text) {
  // One pass: each line break (CR, LF or CR LF) becomes CR LF, and a last line without one gets it.
  // The next CR and the next LF are each looked for once, with memchr, not byte by byte.
  const char* at = text.data();
  const char* const end = at + text.size();
  const auto next = [end](const char* from, char c) {
    const void* found = std::memchr(from, c, static_cast<std::size_t>(end - from));
    return found ? static_cast<const char*>(found) : end;
  };
  std::string out;
  out.reserve(text.size() + 2);
  const char* cr = next(at, '\r');
  const char* lf = next(at, '\n');
  while (at < end) {
    const char* lineEnd = std::min(cr, lf);
    out.append(at, lineEnd);
    out += "\r\n";
    at = lineEnd;
    // A CR is consumed first and then an LF, so CR LF counts as one break.
    if (at < end && *at == '\r') ++at;
    if (at < end && *at == '\n') ++at;
    // Only a position that `at` has passed is searched again. A match still ahead stays valid, so
    // each byte is looked at about once.
    if (cr < at) cr = next(at, '\r');
    if (lf < at) lf = next(at, '\n');
  }
  return out;
}

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\:*?\"<>|") == std::string::npos &&
         std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool SaveBytes(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // The state is checked after close so that a failed final flush also returns false.
  return static_cast<bool>(out);
}

bool WriteSingleFileArchive(const fs::path& archive, const fs::path& file) {
  std::error_code ignored;
  fs::remove(archive, ignored);
  int error = 0;
  zip_t* zip = zip_open(archive.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) return false;
  zip_source_t* source = zip_source_file(zip, file.string().c_str(), 0, -1);
  if (!source) {
    zip_discard(zip);
    return false;
  }
  const zip_int64_t index = zip_file_add(zip, file.filename().string().c_str(), source, ZIP_FL_ENC_GUESS);
  if (index < 0 || zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9) < 0) {
    // Once zip_file_add succeeds, the archive owns the source, so the source is freed by hand only
    // when adding failed.
    if (index < 0) zip_source_free(source);
    zip_discard(zip);
    fs::remove(archive, ignored);
    return false;
  }
  // zip_close is the step that reads the file and writes the archive, so most file errors appear
  // here.
  if (zip_close(zip) < 0) {
    zip_discard(zip);
    fs::remove(archive, ignored);
    return false;
  }
  return fs::is_regular_file(archive, ignored);
}

}  // namespace service
