#include "toris/table_cache.h"

#include <cmath>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <thread>
#include <typeinfo>

#if defined(__GNUC__) || defined(__clang__)
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#endif

#include "base/os/file_access.h"
#include "base/un_CopyFile.h"
#include "base/windows_path.h"
#include "base/xc_core.h"

namespace toris {
namespace {

constexpr char kNotifyTable[] = "NOTIFY.DBF";

std::string_view TrimText(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

#ifndef _WIN32  // Windows' file system ignores case itself (see LocateSource)
char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}
#endif

// Paths of the refresh are joined as native text: the refresh runs every second, and building
// std::filesystem::path objects (each splits its text into parts) cost more than looking at the files.
using NativeText = std::filesystem::path::string_type;

bool EndsWithSeparator(const NativeText& text) {
#ifdef _WIN32
  return text.back() == L'\\' || text.back() == L'/' || (text.size() == 2 && text.back() == L':');
#else
  return text.back() == '/';
#endif
}

// The folder's text ready for a file name to follow, as `folder / name` joins them.
NativeText FolderPrefix(const std::filesystem::path& folder) {
  NativeText text = folder.native();
  if (!text.empty() && !EndsWithSeparator(text)) text += std::filesystem::path::preferred_separator;
  return text;
}

NativeText NativeName(const std::string& name) {
#ifdef _WIN32
  return std::filesystem::path(name).native();
#else
  return name;
#endif
}

// A file of the refresh and what one look at it found; the look serves every question asked of it.
struct LookedFile {
  NativeText path;
  std::string name;  // as a failure names it
  base::os::FileLook look;
};

LookedFile Look(NativeText path, std::string name) {
  LookedFile file{std::move(path), std::move(name), {}};
  file.look = base::os::LookAtFile(file.path.c_str());
  return file;
}

// Toris names its files in capitals but Windows does not care; a folder copied to a system that does
// may hold them in any case.
LookedFile LocateSource(const std::filesystem::path& folder, const NativeText& folderPrefix,
                        const std::string& name) {
  LookedFile exact = Look(folderPrefix + NativeName(name), name);
#ifndef _WIN32
  if (exact.look.exists) return exact;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string found = it->path().filename().string();
    if (SameNameIgnoringCase(found, name)) return Look(it->path().native(), found);
  }
#else
  (void)folder;
#endif
  return exact;
}

// As base::FileDate and base::FileSize compare them: a file whose time cannot be read gets the current
// time from FileDate, so it always counts as changed.
bool StampOrSizeDiffer(const base::os::FileLook& a, const base::os::FileLook& b) {
  if (!a.timeRead || !b.timeRead) return true;
  if (a.size.value_or(0) != b.size.value_or(0)) return true;
  // The same stamp gives the same date; only different ones need the (costly) local time.
  return std::floor(a.lastWriteUnixUtc) != std::floor(b.lastWriteUnixUtc) &&
         base::FileDateFromUnixUtc(a.lastWriteUnixUtc) != base::FileDateFromUnixUtc(b.lastWriteUnixUtc);
}

std::string ExceptionClassName(const std::exception& error) {
  const char* name = typeid(error).name();
#if defined(__GNUC__) || defined(__clang__)
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                   std::free);
  if (status == 0 && demangled) return demangled.get();
#endif
  return name;
}

void DefaultSleep(std::chrono::milliseconds pause) {
  std::this_thread::sleep_for(pause);
}

std::filesystem::path FolderPath(const std::string& folderText) {
  return base::NativePath(folderText);
}

}  // namespace

std::filesystem::path CacheFolder(const std::filesystem::path& tempFolder) {
  return tempFolder / "velkaro";
}

std::filesystem::path UploadFolder(const std::filesystem::path& cacheFolder) {
  return cacheFolder / "upload";
}

std::filesystem::path ImportFolder(const std::string& exportFolderPath) {
  const std::filesystem::path exportFolder = FolderPath(exportFolderPath);
  const LookedFile pointer = LocateSource(exportFolder, FolderPrefix(exportFolder), "expfold.tor");
  if (pointer.look.exists) {
    std::ifstream in(std::filesystem::path(pointer.path), std::ios::binary);
    if (in) {
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!in.bad()) return base::NativePath(base::UndoubleBackslashes(TrimText(text)));
    }
  }
  return exportFolder / "import1";
}

std::vector<CacheTable> FileRefreshTables(const std::string& vnr) {
  std::vector<CacheTable> tables = {
      {"VA.DBF", "VA.DBF"},
      {"VAA.DBF", "VAA.DBF"},
      {"PR.DBF", "PR.DBF"},
      {"PR1.DBF", "PR1.DBF"},
      {kNotifyTable, kNotifyTable, true},
  };
  if (vnr.empty()) return tables;
  for (const char* table : {"RT", "PF", "VAPR", "VI", "FO", "MS", "VAFA", "VAMS", "VIFA", "FOFA"}) {
    const std::string name = vnr + table + ".DBF";
    tables.push_back({name, name});
  }
  return tables;
}

std::vector<CacheTable> ImportRefreshTables(const std::string& vnr) {
  std::vector<CacheTable> tables = {
      {"VA1.DBF", "VA.DBF"},
      {"VA1.DBF", "VAA.DBF"},
      {"PR.DBF", "PR.DBF"},
      {"PR1.DBF", "PR1.DBF"},
      {kNotifyTable, kNotifyTable, true},
  };
  tables.push_back({vnr + "RT.DBF", vnr + "RT.DBF"});
  tables.push_back({vnr + "PF.DBF", vnr + "PF.DBF"});
  for (const char* table : {"VAPR", "VI", "FO", "MS", "VAFA", "VAMS", "VIFA", "FOFA"}) {
    tables.push_back({vnr + table + "1.DBF", vnr + table + ".DBF"});
  }
  return tables;
}

namespace {

std::string CopyLookedIfChanged(const LookedFile& looked, const NativeText& destinationText, bool forceCopy,
                                const CopyHooks& hooks) {
  const std::string& sourceName = looked.name;
  if (!looked.look.exists) return sourceName;

  if (!forceCopy) {
    const base::os::FileLook copy = base::os::LookAtFile(destinationText.c_str());
    if (copy.exists && !StampOrSizeDiffer(looked.look, copy)) return {};
  }
  const std::filesystem::path source(looked.path);
  const std::filesystem::path destination(destinationText);

  // The copy takes the source's stamp, read before copying: a change made while copying leaves the
  // source newer, so the next refresh copies again. Without it every copy would look changed.
  std::error_code stampError;
  const auto stamp = std::filesystem::last_write_time(source, stampError);

  const std::function<bool(const std::filesystem::path&, const std::filesystem::path&)> copy =
      hooks.copy ? hooks.copy : base::CopyTableFile;
  const std::function<void(std::chrono::milliseconds)> sleep = hooks.sleep ? hooks.sleep : DefaultSleep;
  for (int attempt = 0; attempt < kCopyTries; ++attempt) {
    if (copy(source, destination)) {
      if (!stampError) {
        std::error_code ignored;
        std::filesystem::last_write_time(destination, stamp, ignored);
      }
      return {};
    }
    sleep(kCopyRetryPause);
  }
  return sourceName;
}

}  // namespace

std::string CopyIfChanged(const std::filesystem::path& source, const std::filesystem::path& destination,
                          bool forceCopy, const CopyHooks& hooks) {
  return CopyLookedIfChanged(Look(source.native(), source.filename().string()), destination.native(),
                             forceCopy, hooks);
}

bool RefreshCache(const CacheConfig& config, base::Host& host, const CopyHooks& hooks) {
  const bool import = config.mode == DataSourceMode::ExportFolder;
  host.AppendLog(import ? "<I><FONT COLOR=\"#999999\">Aktualisiere Import-Cache </FONT></I>"
                        : "<I><FONT COLOR=\"#999999\">Aktualisiere Datei-Cache </FONT></I>");
  try {
    std::filesystem::create_directories(config.cacheFolder);
    const std::filesystem::path sourceFolder =
        import ? ImportFolder(config.exportFolderPath) : FolderPath(config.torisDataFolder);
    const std::vector<CacheTable> tables =
        import ? ImportRefreshTables(config.vnr) : FileRefreshTables(config.vnr);

    const NativeText sourcePrefix = FolderPrefix(sourceFolder);
    const NativeText cachePrefix = FolderPrefix(config.cacheFolder);

    std::vector<std::string> failed;
    for (const CacheTable& table : tables) {
      const LookedFile source = LocateSource(sourceFolder, sourcePrefix, table.source);
      const NativeText destination = cachePrefix + NativeName(table.destination);
      if (!table.guarded) {
        failed.push_back(CopyLookedIfChanged(source, destination, config.forceCopy, hooks));
        continue;
      }
      // The change log comes and goes with Toris; only a failed copy of an existing one counts.
      try {
        if (source.look.exists)
          failed.push_back(CopyLookedIfChanged(source, destination, config.forceCopy, hooks));
      } catch (...) {
        failed.push_back(std::string(kNotifyTable) + " not cached!");
      }
    }

    bool result = true;
    for (const std::string& name : failed) {
      if (name.empty()) continue;
      host.AppendLog("<FONT COLOR=\"#FF0000\">" + name + " not found </FONT>");
      result = false;
    }
    return result;
  } catch (const std::exception& error) {
    if (!import) {
      host.ShowMessage("Exception class name = " + ExceptionClassName(error));
      host.ShowMessage(std::string("Exception message = ") + error.what());
    }
    return false;
  } catch (...) {
    if (!import) {
      host.ShowMessage("Exception class name = unknown");
      host.ShowMessage("Exception message = unknown error");
    }
    return false;
  }
}

}  // namespace toris
