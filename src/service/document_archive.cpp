#include "service/document_archive.h"

#include <zip.h>

#include <algorithm>
#include <fstream>

#include "service/login.h"

namespace service {

namespace fs = std::filesystem;

std::string WithCrlfLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (const std::string& line : SplitReplyLines(std::string(text))) {
    out += line;
    out += "\r\n";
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
    if (index < 0) zip_source_free(source);
    zip_discard(zip);
    fs::remove(archive, ignored);
    return false;
  }
  if (zip_close(zip) < 0) {
    zip_discard(zip);
    fs::remove(archive, ignored);
    return false;
  }
  return fs::is_regular_file(archive, ignored);
}

}  // namespace service
