/*
 * Checks and unpacks an update archive held in memory, using libzip. OpenFromMemory opens the
 * bytes read-only with consistency checks. CheckedEntries runs every entry name through
 * SafeEntryPath and refuses the whole archive at the first bad one; only then does
 * UnpackUpdateArchive create folders and call WriteEntry for each file. WriteEntry streams an
 * entry into a temporary file beside its target, sets execute bits where the archive marks them,
 * and renames the file over the target. Each failure throws UpdateArchiveError with operator text;
 * files already written before a failure stay.
 */
#include "service/update_archive.h"

#include <zip.h>

#include <fstream>
#include <memory>
#include <optional>
#include <system_error>

#include "base/ansi_utf8.h"

namespace service {

namespace fs = std::filesystem;

namespace {

constexpr char kNoArchiveMessage[] = "Die heruntergeladene Datei ist kein g\xFCltiges ZIP-Archiv.";

// Entry names arrive as UTF-8 (libzip converts the archive's own code page).
fs::path Utf8Path(const std::string& text) {
  // Building the path from a u8string makes the bytes count as UTF-8 whatever the locale.
  return fs::path(std::u8string(text.begin(), text.end()));
}

// Quoted and converted to Windows-1252 for the German messages.
std::string ShownName(const std::string& utf8Name) {
  return "\"" + base::Utf8ToCp1252(utf8Name) + "\"";
}

struct ArchiveCloser {
  // Closes the archive without writing anything back.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using OpenArchive = std::unique_ptr<zip_t, ArchiveCloser>;

OpenArchive OpenFromMemory(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // With freep 0 libzip does not own the bytes. The caller's archive data must outlive the open
  // archive, which both public functions ensure by keeping it for their whole call.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) {
    zip_error_fini(&error);
    throw UpdateArchiveError(kNoArchiveMessage);
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  zip_error_fini(&error);
  if (archive == nullptr) {
    // A failed open leaves the source with the caller. On success the archive owns it, and
    // zip_discard frees both.
    zip_source_free(source);
    throw UpdateArchiveError(kNoArchiveMessage);
  }
  return OpenArchive(archive);
}

// The index reopens the entry in WriteEntry; the raw name is what messages show.
struct IndexedEntry {
  UpdateArchiveEntry entry;
  zip_uint64_t index = 0;
  std::string name;
};

std::vector<IndexedEntry> CheckedEntries(zip_t* archive) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  std::vector<IndexedEntry> entries;
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* rawName = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
    if (rawName == nullptr) throw UpdateArchiveError(kNoArchiveMessage);
    const std::string name = rawName;
    const std::optional<fs::path> path = SafeEntryPath(name);
    if (!path)
      throw UpdateArchiveError("Das Archiv enth\xE4lt einen unzul\xE4ssigen Dateinamen: " + ShownName(name) +
                               ". Dateien d\xFC"
                               "rfen nur in den Programmordner entpackt werden.");
    // `name` cannot be empty here because SafeEntryPath refuses empty names.
    const bool folder = name.back() == '/' || name.back() == '\\';
    // "./" names the program folder itself: nothing to make.
    if (path->empty()) continue;
    entries.push_back({{*path, folder}, index, name});
  }
  return entries;
}

void WriteEntry(zip_t* archive, const IndexedEntry& item, const fs::path& target) {
  const std::unique_ptr<zip_file_t, EntryCloser> file(zip_fopen_index(archive, item.index, 0));
  const std::string readError = "Die Datei " + ShownName(item.name) + " im Archiv kann nicht gelesen werden.";
  if (!file) throw UpdateArchiveError(readError);
  fs::path temporary = target;
  // The temporary file lies beside the target, so the final rename stays within one folder.
  temporary += ".~upd";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    const std::string writeError = "Die Datei " + ShownName(item.name) + " kann nicht geschrieben werden.";
    if (!out) throw UpdateArchiveError(writeError);
    char buffer[65536];
    for (;;) {
      const zip_int64_t got = zip_fread(file.get(), buffer, sizeof buffer);
      // A negative count is a read error; the partial temporary file is removed.
      if (got < 0) {
        out.close();
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw UpdateArchiveError(readError);
      }
      if (got == 0) break;
      out.write(buffer, static_cast<std::streamsize>(got));
    }
    out.close();
    // Checking after close also catches write errors that surface only when the stream is flushed.
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw UpdateArchiveError(writeError);
    }
  }
  std::error_code error;
#ifndef _WIN32
  // A program written without its execute bits could not be started after the update: an entry packed
  // on a Unix system as executable is written executable (for whoever may read it).
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  // The upper 16 bits hold the Unix mode, and 0111 tests any execute bit. Mode 0100755 gives
  // attributes 0x81ED0000, and shifting and masking leaves 0111, which is not zero.
  if (zip_file_get_external_attributes(archive, item.index, 0, &system, &attributes) == 0 &&
      system == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0111) != 0) {
    const fs::perms readable = fs::status(temporary, error).permissions();
    fs::perms execute = fs::perms::owner_exec;
    // The owner always gets execute; group and others only when they can already read.
    if ((readable & fs::perms::group_read) != fs::perms::none) execute |= fs::perms::group_exec;
    if ((readable & fs::perms::others_read) != fs::perms::none) execute |= fs::perms::others_exec;
    if (!error) fs::permissions(temporary, execute, fs::perm_options::add, error);
    if (error) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw UpdateArchiveError("Die Datei " + ShownName(item.name) +
                               " kann nicht ausf\xFChrbar gemacht werden (" + error.message() + ").");
    }
  }
#endif
  // The complete file replaces the target in one rename.
  fs::rename(temporary, target, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw UpdateArchiveError("Die Datei " + ShownName(item.name) + " kann nicht ersetzt werden (" +
                             error.message() + ").");
  }
}

}  // namespace

// Examples: "bin/./x.dll" gives bin/x.dll; "a//b\c" gives a/b/c; "./" gives an empty path;
// "a/../b", "/x", "\x" and "C:x" are refused.
std::optional<fs::path> SafeEntryPath(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return std::nullopt;
  // A colon is a drive letter ("C:x") or an alternate data stream on Windows.
  if (name.find(':') != std::string::npos) return std::nullopt;
  if (name.find('\0') != std::string::npos) return std::nullopt;
  fs::path path;
  std::size_t start = 0;
  // Running to start == size lets the last step be read; a trailing separator yields an empty step
  // that is dropped.
  while (start <= name.size()) {
    std::size_t cut = name.find_first_of("/\\", start);
    if (cut == std::string::npos) cut = name.size();
    const std::string step = name.substr(start, cut - start);
    if (step == "..") return std::nullopt;
    if (!step.empty() && step != ".") path /= Utf8Path(step);
    start = cut + 1;
  }
  return path;
}

std::vector<UpdateArchiveEntry> ReadUpdateArchiveEntries(std::string_view archive) {
  const OpenArchive open = OpenFromMemory(archive);
  std::vector<UpdateArchiveEntry> entries;
  for (IndexedEntry& item : CheckedEntries(open.get())) entries.push_back(std::move(item.entry));
  return entries;
}

void UnpackUpdateArchive(std::string_view archive, const fs::path& folder) {
  // All names are checked before the first file is written.
  const OpenArchive open = OpenFromMemory(archive);
  const std::vector<IndexedEntry> entries = CheckedEntries(open.get());
  for (const IndexedEntry& item : entries) {
    const fs::path target = folder / item.entry.relativePath;
    std::error_code error;
    // A folder entry creates its own folder, and a file entry creates its parent: "bin/x.dll"
    // creates folder/bin.
    fs::create_directories(item.entry.folder ? target : target.parent_path(), error);
    if (error)
      throw UpdateArchiveError("Der Ordner f\xFCr " + ShownName(item.name) + " kann nicht angelegt werden (" +
                               error.message() + ").");
    if (!item.entry.folder) WriteEntry(open.get(), item, target);
  }
}

}  // namespace service
