#include "shell/startup.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>
#include <vector>

#include "base/number_format.h"
#include "base/os/files.h"
#include "base/xc_core.h"
#include "shell/settings.h"
#include "shell/toris_glue.h"
#include "toris/toris_location.h"

namespace shell {

namespace {

// Lines end with CR LF, LF or CR.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(current);
      current.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

bool ReadWholeFile(const std::filesystem::path& path, std::string& content) {
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
  } catch (const std::exception&) {
    return false;  // e.g. a folder of that name: the stream library reports it only when reading
  }
}

}  // namespace

ProgramPaths ProgramPathsFor(const std::filesystem::path& executablePath,
                             const std::filesystem::path& tempFolder) {
  ProgramPaths paths;
  paths.ExecutablePath = executablePath;
  paths.ProgramFolder = executablePath.parent_path();
  paths.CacheFolder = tempFolder / "velkaro";
  paths.UploadFolder = paths.CacheFolder / "upload";
  return paths;
}

ProgramPaths SystemProgramPaths() {
  return ProgramPathsFor(base::os::ExecutablePath(), base::os::TempFolder());
}

std::string MainWindowCaption(const std::string& designCaption, const std::string& version, bool debugMode) {
  std::string caption = designCaption + " (V " + version + ")";
  if (debugMode) caption = "DEBUG - " + caption;
  return caption;
}

bool DeleteLeftoverUpdate(const std::filesystem::path& executablePath, int tries,
                          std::chrono::milliseconds pause) {
  std::filesystem::path leftover = executablePath;
  leftover += "_updated";
  for (int attempt = 0; attempt < tries; ++attempt) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(leftover, ec))) return true;
    if (std::filesystem::remove(leftover, ec)) return true;
    if (attempt + 1 < tries) std::this_thread::sleep_for(pause);
  }
  std::error_code ec;
  return !std::filesystem::exists(std::filesystem::symlink_status(leftover, ec));
}

bool ApplySystemProxy(MainState& state, const std::optional<base::os::ProxyHostPort>& proxy) {
  if (!proxy) return false;
  std::int32_t port = 0;
  if (!base::TryStrToInt(proxy->portText, port)) return false;
  state.ProxyHost = proxy->host;
  state.ProxyPort = port;
  return true;
}

void PrepareCacheFolders(const ProgramPaths& paths) {
  std::error_code ec;
  std::filesystem::create_directories(paths.CacheFolder, ec);
  std::filesystem::create_directories(paths.UploadFolder, ec);
  base::os::DeleteFilesWithExtension(paths.CacheFolder, ".dbf");
  base::os::DeleteFilesWithExtension(paths.CacheFolder, ".zip");
}

void ReadProxyFile(MainState& state, const std::filesystem::path& programFolder) {
  const std::filesystem::path file = programFolder / "proxy.txt";
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return;
  std::string content;
  std::vector<std::string> lines;
  if (ReadWholeFile(file, content)) {
    if (content.rfind("\xEF\xBB\xBF", 0) == 0) content.erase(0, 3);  // a UTF-8 mark from an editor
    lines = SplitLines(content);
  }
  if (lines.size() < 2) {
    state.ProxyHost.clear();
    state.ProxyPort = 0;
    return;
  }
  state.ProxyHost = base::Trim(lines[0]);
  state.ProxyPort = base::ToIntTolerant(base::Trim(lines[1]));
}

void LogProxy(const MainState& state, base::Host& host) {
  if (state.ProxyHost.empty()) return;
  host.AddLogDirect("<FONT COLOR=\"#009900\">Proxy-Server gefunden!</FONT>");
  host.AddLogDirect("Server: \"" + state.ProxyHost + ":" + base::IntToStr(state.ProxyPort) + "\"");
  host.AddLogDirect("");
}

void SeedRandomGenerator() {
  std::srand(static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count()));
}

std::string ReadStartupSettingsGuarded(MainState& state, base::os::SettingsStore& store) {
  try {
    const StartupSettingsResult read = ReadStartupSettings(state, store);
    if (!read.readFailed && read.torisDataCandidate) return *read.torisDataCandidate;
  } catch (...) {
    // An unreadable store counts as a failed read.
  }
  return toris::kDefaultTorisConfigFile;
}

FormCreateResult RunFormCreateSteps(MainState& state, const ProgramPaths& paths, base::Host& host,
                                    base::os::SettingsStore& store) {
  DeleteLeftoverUpdate(paths.ExecutablePath);
  state = MainState{};
  try {
    ApplySystemProxy(state, base::os::QuerySystemProxy());
  } catch (...) {
    // The proxy stays as it is.
  }
  PrepareCacheFolders(paths);
  try {
    ReadProxyFile(state, paths.ProgramFolder);
  } catch (...) {
    state.ProxyHost.clear();
    state.ProxyPort = 0;
  }
  LogProxy(state, host);
  SeedRandomGenerator();
  FormCreateResult result;
  result.torisCandidate = ReadStartupSettingsGuarded(state, store);
  return result;
}

std::string FinishLocatingTorisDatabase(MainState& state, const std::string& candidate,
                                        base::os::SettingsStore& store, base::Host& host) {
  try {
    return LocateTorisDatabase(state, candidate, store, host);
  } catch (...) {
    return candidate;  // the first show then decides whether the program can go on
  }
}

void ClearUploadFolder(const ProgramPaths& paths) {
  base::os::DeleteAllFiles(paths.UploadFolder);
}

bool TorisFolderMissing(const MainState& state) {
  if (state.DataSourceMode == DataSourceMode::ExportFolder) return false;
  if (state.TorisDataFolder.empty()) return false;
  std::error_code ec;
  return !std::filesystem::is_directory(std::filesystem::path(state.TorisDataFolder), ec);
}

void WriteGuardFile(const ProgramPaths& paths) {
  std::error_code ec;
  std::filesystem::create_directories(paths.UploadFolder, ec);
  std::ofstream out(paths.UploadFolder / "dont_delete.dat", std::ios::binary | std::ios::trunc);
  out << "do not delete\r\n";
}

void RestartWorkingState(MainState& state, const ProgramPaths& paths, base::os::SettingsStore& store) {
  try {
    LoadSettings(state, store);
  } catch (...) {
    // As at creation: what was read stays.
  }
  WriteGuardFile(paths);
}

bool TerminateOwnProgram(const ProgramPaths& paths) {
  return base::TerminateProcessesByName(paths.ExecutablePath.filename().string());
}

bool RunFormCloseSteps(MainState& state, base::os::SettingsStore& store,
                       const std::function<bool()>& terminate) {
  try {
    StoreCloseSettings(state, store);
    state.StateListR.clear();
    state.StateListL.clear();
    state.StateListV.clear();
    state.StateListS.clear();
    if (terminate) terminate();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace shell
