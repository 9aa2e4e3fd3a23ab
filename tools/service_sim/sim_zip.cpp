/*
 * Unpacks an in-memory zip archive into name and data pairs, with caps on entry count, entry size
 * and total size checked before any entry is read. The bytes are wrapped in a libzip buffer
 * source, opened read-only with consistency checks, and walked by index. The RAII deleters close
 * each entry and discard the archive on every exit, including throws.
 */
#include "service_sim/sim_zip.h"

#include <zip.h>

#include <memory>
#include <stdexcept>

#include "service_sim/sim_text.h"

namespace service_sim {
namespace {

// Compared with the raw entry count, so folder entries count toward the 1000 too.
constexpr zip_int64_t kMaxEntries = 1000;
// 64u << 20 is 67,108,864 bytes per entry, and kMaxTotalSize, 268,435,456, caps the sum of all
// file entries' announced sizes.
constexpr zip_uint64_t kMaxEntrySize = 64u << 20;
constexpr zip_uint64_t kMaxTotalSize = 256u << 20;

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct FileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

[[noreturn]] void Broken() {
  throw std::runtime_error(
      "Das Archiv ist besch\xC3\xA4"
      "digt.");
}

}  // namespace

std::vector<ZipEntry> UnpackZip(const std::string& archive) {
  if (archive.empty()) Broken();
  zip_error_t error;
  zip_error_init(&error);
  // With freep 0, libzip does not free the bytes, so archive must stay alive while zip is open.
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  if (source == nullptr) {
    zip_error_fini(&error);
    Broken();
  }
  std::unique_ptr<zip_t, ZipCloser> zip(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  zip_error_fini(&error);
  if (!zip) {
    // A failed open leaves the source with the caller; once the open succeeds, the archive owns
    // it.
    zip_source_free(source);
    Broken();
  }
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  if (count < 0) Broken();
  if (count > kMaxEntries) throw std::runtime_error("Das Archiv enth\xC3\xA4lt zu viele Dateien.");

  std::vector<ZipEntry> entries;
  zip_uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
        (stat.valid & ZIP_STAT_NAME) == 0 || (stat.valid & ZIP_STAT_SIZE) == 0)
      Broken();
    const std::string name = stat.name;
    if (!name.empty() && name.back() == '/') continue;  // a folder entry
    // An entry is taken under its bare name only: a folder part or ".." could point anywhere.
    if (!IsSafeFileName(name)) throw std::runtime_error("Ung\xC3\xBCltiger Dateiname im Archiv.");
    // The left check keeps the sum from overflowing. For example, after four 60 MiB files total is
    // 240 MiB, and a fifth would reach 300 MiB, past the 256 MiB cap.
    if (stat.size > kMaxEntrySize || total + stat.size > kMaxTotalSize)
      throw std::runtime_error("Das Archiv ist zu gro\xC3\x9F.");
    total += stat.size;
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(i), 0));
    if (!file) Broken();
    ZipEntry entry{name, std::string(static_cast<size_t>(stat.size), '\0')};
    zip_int64_t done = 0;
    while (static_cast<zip_uint64_t>(done) < stat.size) {
      const zip_int64_t got =
          zip_fread(file.get(), entry.Data.data() + done, stat.size - static_cast<zip_uint64_t>(done));
      // Zero means the entry ended before its announced size; a negative value means a read error.
      if (got <= 0) Broken();
      done += got;
    }
    // More data than announced is as broken as less.
    char extra = 0;
    if (zip_fread(file.get(), &extra, 1) != 0) Broken();
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace service_sim
