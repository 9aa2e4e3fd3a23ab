#include "toris/toris_location.h"

#include <filesystem>
#include <system_error>

#include "base/ini_file.h"
#include "base/windows_path.h"

namespace toris {
namespace {

bool IsExistingFile(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(base::NativePath(path), ec);
}

bool IsExistingFolder(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  return std::filesystem::is_directory(base::NativePath(path), ec);
}

// The uninstall string of one registry view, if the entry has one.
std::optional<std::string> ReadUninstallString(base::os::SettingsStore& store, base::os::View view) {
  const auto key =
      store.OpenKey(base::os::Hive::LocalMachine, kTorisUninstallKey, base::os::Access::Read, view);
  if (!key || !key->HasValue(kUninstallStringValue)) return std::nullopt;
  return key->ReadText(kUninstallStringValue);
}

}  // namespace

std::string ConfigFileFromUninstallString(const std::string& uninstallString) {
  static constexpr std::string_view kProgramFolder = "winprg32";
  // Installers write the uninstaller's path in quotes when it may hold blanks; the quote is no part
  // of the folder.
  const std::string command = !uninstallString.empty() && uninstallString.front() == '"'
                                  ? uninstallString.substr(1)
                                  : uninstallString;
  const std::size_t at = command.find(kProgramFolder);
  const std::size_t keep = at == std::string::npos ? 7 : at + kProgramFolder.size();
  return base::NativePathText(command.substr(0, keep) + "\\TORISWIN.INI");
}

TorisSearch SearchTorisDatabase(DataSourceMode mode, const std::optional<std::string>& folderSetting,
                                base::os::SettingsStore& machineStore, const std::string& defaultConfigFile) {
  TorisSearch search;
  search.candidate = defaultConfigFile;

  if (mode == DataSourceMode::Folder && folderSetting) search.candidate = *folderSetting;

  if (mode == DataSourceMode::Automatic) {
    try {
      // Each later source overrides the earlier: 64-bit entry, 32-bit entry, the default file.
      for (const base::os::View view : {base::os::View::Native64, base::os::View::Wow32}) {
        if (auto uninstall = ReadUninstallString(machineStore, view)) {
          search.candidate = ConfigFileFromUninstallString(*uninstall);
        }
      }
      if (IsExistingFile(defaultConfigFile)) search.candidate = defaultConfigFile;
    } catch (...) {
      search.candidate = defaultConfigFile;
    }
  }

  if (IsExistingFile(search.candidate)) {
    std::string active;
    if (const auto ini = base::IniFile::Load(base::NativePath(search.candidate))) {
      active = base::NativePathText(ini->ReadString("Datei", "VA_AKTIVDB", ""));
    }
    search.candidate = active;
    if (IsExistingFile(active)) {
      search.candidate = base::ExtractFilePath(active);
      search.found = true;
    }
  }

  if (mode == DataSourceMode::Folder && IsExistingFolder(search.candidate)) search.found = true;
  return search;
}

std::string FinishTorisSearch(TorisSearch search, DataSourceMode mode, const std::string& exportFolderPath,
                              base::Host& host) {
  if (mode == DataSourceMode::ExportFolder) {
    host.AppendLog("Import-Config:");
    host.AppendLog(exportFolderPath);
    if (IsExistingFolder(exportFolderPath)) {
      search.found = true;
    } else {
      host.ShowMessage(kImportFolderMissingMessage);
    }
  }
  if (!search.found) {
    host.ShowMessage(kTorisNotFoundMessage);
    const base::FolderChoice choice{kTorisFolderDialogCaption, kTorisFolderDialogTitle, search.candidate};
    if (auto chosen = host.ChooseFolder(choice); chosen && !chosen->empty()) search.candidate = *chosen;
  }
  return search.candidate;
}

}  // namespace toris
