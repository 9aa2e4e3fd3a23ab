#include "shell/export_packaging.h"

#include <zip.h>

#include <algorithm>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "base/windows_path.h"
#include "base/xc_core.h"
#include "service/comma_text.h"
#include "service/login.h"
#include "shell/toris_glue.h"
#include "showsystem/show_files.h"

namespace shell {

namespace fs = std::filesystem;

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& key) {
  return std::find(list.begin(), list.end(), key) != list.end();
}

std::string RedError(const std::string& text) {
  return "<FONT COLOR=\"#ff0000\">Fehler: " + text + "</FONT>";
}

// The project id comes from the service and names a file in the program folder: it must stay there.
bool IsPlainFileName(const std::string& name) {
  if (name == "." || name == "..") return false;
  return name.find_first_of("/\\:*?\"<>|") == std::string::npos &&
         std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

void WriteChannels(const results::ExportRun& run, const PackagingContext& context) {
  MainState& state = *context.state;
  const std::string key = ChannelKey(run.state);
  for (std::size_t i = 0; i < state.ChannelCompetitions.size(); ++i) {
    try {
      if (!Contains(service::SplitCommaText(state.ChannelCompetitions[i]), key)) continue;
      std::string& folder = state.ChannelFolders.at(i);
      if (!folder.empty() && folder.back() == '\\') folder.pop_back();
      const fs::path tmp = base::JoinPath(folder, "velkaro.tmp");
      const fs::path xml = base::JoinPath(folder, "velkaro.xml");
      try {
        // An empty folder would mean the root of the drive: never a channel.
        if (folder.empty()) throw std::runtime_error("kein Ordner");
        if (fs::exists(tmp)) fs::remove(tmp);
        run.document->SaveToFile(tmp);
      } catch (const std::exception&) {
        context.host->AppendLog(kChannelTmpErrorLine);
        continue;
      }
      std::error_code ignored;
      fs::remove(xml, ignored);
      fs::rename(tmp, xml, ignored);
      context.host->AppendLog("XML #" + std::to_string(i + 1) + ": " + folder);
    } catch (const std::exception&) {
      // a channel that cannot be served is passed over
    }
  }
}

std::vector<std::string> ReadChannelFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Kanaldatei nicht lesbar");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("Kanaldatei nicht lesbar");
  return service::SplitReplyLines(text);
}

void WriteChannelFileFolders(const results::ExportRun& run, const PackagingContext& context) {
  const fs::path channelFile = context.programFolder / kChannelFileName;
  std::error_code ignored;
  if (!fs::exists(channelFile, ignored)) return;
  try {
    for (const std::string& line : ReadChannelFile(channelFile)) {
      const std::string trimmed = base::Trim(line);
      // A blank line names no folder (it would be the root of the drive).
      if (trimmed.empty()) continue;
      const std::string folder = base::UndoubleBackslashes(trimmed + "\\");
      run.document->SaveToFile(base::NativePath(folder + "velkaro.xml"));
      context.host->AppendLog("Speichere XML Daten  (" + folder + ") ...");
    }
  } catch (const std::exception&) {
    context.host->AppendLog(kChannelFileErrorLine);
  }
}

// One entry, stored under its plain name, at the highest compression level.
void WriteArchive(const fs::path& archive, const fs::path& xml) {
  std::error_code ignored;
  fs::remove(archive, ignored);
  int error = 0;
  zip_t* zip = zip_open(archive.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) return;
  zip_source_t* source = zip_source_file(zip, xml.string().c_str(), 0, -1);
  if (!source) {
    zip_discard(zip);
    return;
  }
  const zip_int64_t index = zip_file_add(zip, xml.filename().string().c_str(), source, ZIP_FL_ENC_GUESS);
  if (index < 0 || zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9) < 0) {
    if (index < 0) zip_source_free(source);
    zip_discard(zip);
    fs::remove(archive, ignored);
    return;
  }
  if (zip_close(zip) < 0) {
    zip_discard(zip);
    fs::remove(archive, ignored);
  }
}

}  // namespace

std::string CompetitionCode(const results::ExportState& state) {
  std::string code = state.Number + state.PhaseLetter;
  if (!state.Section.empty()) code += "_" + state.Section;
  return code;
}

std::string ChannelKey(const results::ExportState& state) {
  std::string key = state.Number + state.PhaseLetter;
  if (!state.Section.empty()) key += "/" + state.Section;
  return key;
}

std::string StateKey(const results::ExportState& state) {
  return state.Section.empty() ? state.Number : state.Number + "/" + state.Section;
}

std::string PreliminaryQuestionText(const std::string& stateKey) {
  return "Soll die Startliste der Pr\xFC"
         "fung " +
         stateKey + " als \"vorl\xE4ufig\" gekennzeichnet werden?";
}

void AskPreliminary(results::ExportRun& run, const PackagingContext& context) {
  const MainState& state = *context.state;
  if (run.headerOnly || !state.PreliminaryStartlists || !run.document) return;
  const results::TResultsProvider& doc = *run.document;
  const int starters = doc.Competitors.Count();
  if (starters == 0 || doc.remains != starters) return;
  const std::string key = StateKey(run.state);
  if (!toris::IsRowAutomatic(*context.grid, run.state.Number, run.state.Section)) {
    if (Contains(state.StateListV, key) || Contains(state.StateListR, key) ||
        Contains(state.StateListL, key)) {
      run.document->Preliminary = false;
    } else {
      run.document->Preliminary = context.host->AskYesNo(PreliminaryQuestionText(key));
    }
  } else {
    run.document->Preliminary = !Contains(state.StateListV, key);
  }
}

void PackageExport(results::ExportRun& run, const PackagingContext& context) {
  MainState& state = *context.state;
  base::Host& host = *context.host;
  if (!IsPlainFileName(state.ProjectId)) {
    host.AppendLog(RedError("Die Projektkennung \"" + state.ProjectId + "\" taugt nicht als Dateiname."));
    return;
  }
  const fs::path xml = context.programFolder / (state.ProjectId + ".xml");
  const fs::path archive = context.programFolder / kTemporaryArchiveName;
  run.document->SaveToFile(xml);
  showsystem::WriteExportShowFiles(run, state.KestrinStaFolder, state.KestrinShowFolder, host);
  WriteChannels(run, context);
  WriteChannelFileFolders(run, context);
  WriteArchive(archive, xml);
  std::error_code ignored;
  fs::remove(xml, ignored);
  try {
    service::UploadJobData job;
    job.archive = archive;
    job.code = CompetitionCode(run.state);
    job.database = state.ProjectId;
    job.rv = run.state.ScoringKind;
    if (!run.headerOnly) {
      job.remain = run.document->remains;
      job.total = run.document->total;
    }
    service::WriteUploadJob(job, context.jobPlace, host, context.jobHooks,
                            context.now ? context.now() : base::Now());
  } catch (const std::exception& e) {
    host.AppendLog(RedError(e.what()));
    fs::remove(archive, ignored);  // the next export packs afresh
  }
  for (auto& keys : run.state.KeyLists) keys.clear();
  if (context.refreshGrid) context.refreshGrid();
  ColourGridRows(state, *context.grid);
  if (context.jobHooks.switchWatcherOn) context.jobHooks.switchWatcherOn();
}

void WireExportPackaging(results::ExportContext& exportContext, const PackagingContext& context) {
  exportContext.preliminaryQuestion = [context](results::ExportRun& run, const results::ExportContext&) {
    AskPreliminary(run, context);
  };
  exportContext.finishRun = [context](results::ExportRun& run, const results::ExportContext&) {
    PackageExport(run, context);
  };
}

}  // namespace shell
