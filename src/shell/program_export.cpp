#include "shell/program_export.h"

#include "shell/export_packaging.h"

namespace shell {

results::ExportRun ExportCompetition(const ProgramExportContext& context, const std::string& number,
                                     const std::string& section, bool headerOnly, bool final) {
  results::ExportContext exportContext;
  exportContext.cacheFolder = context.paths.CacheFolder;
  exportContext.currentVnr = context.state->CurrentVnr;
  exportContext.programVersion = context.programVersion;
  exportContext.host = context.host;
  exportContext.disableProjectList = context.disableProjectList;

  PackagingContext packaging;
  packaging.state = context.state;
  packaging.grid = context.grid;
  packaging.host = context.host;
  packaging.programFolder = context.paths.ProgramFolder;
  packaging.jobPlace = {context.paths.CacheFolder, context.paths.UploadFolder, context.adminBase};
  packaging.jobHooks = context.jobHooks;
  packaging.now = context.now;
  packaging.refreshGrid = context.refreshGrid;
  WireExportPackaging(exportContext, packaging);

  return results::ExportCompetition(exportContext, number, section, headerOnly, final);
}

}  // namespace shell
