// The partner files as every competition export leaves them, for the program and the command-line tool.

#include <exception>
#include <filesystem>
#include <system_error>

#include "base/windows_path.h"
#include "showsystem/show_files.h"

namespace showsystem {
namespace {

bool IsExistingFolder(std::string_view folder) {
  if (folder.empty()) return false;
  std::error_code ignored;
  return std::filesystem::is_directory(base::NativePath(folder), ignored);
}

}  // namespace

void WriteExportShowFiles(const results::ExportRun& run, std::string_view staFolder,
                          std::string_view showFolder, base::Host& host) {
  if (!run.document) return;
  const results::TResultsProvider& doc = *run.document;
  try {
    if (IsExistingFolder(showFolder)) WriteDisplayFile(doc, showFolder);
  } catch (const std::exception&) {
  }
  try {
    if (IsExistingFolder(staFolder) && WriteStaFile(doc, staFolder, host)) {
      WritePfxFile(doc, run.state.MaxPoints, run.state.ScoringKind, staFolder, host);
    }
  } catch (const std::exception&) {
  }
}

}  // namespace showsystem
