#pragma once
// Generator of a complete, realistic Toris installation for tests, the demo and benchmarks:
//
//   OUTDIR/AppsLocal/TORISWIN.INI    [Datei] VA_AKTIVDB = OUTDIR/Daten/VA.DBF
//   OUTDIR/Daten/                    VA, VAA, PR, PR1, NOTIFY and the event's tables
//                                    <VNR>RT, PF, VAPR (+CDX), VI, FO, MS, VAFA (+CDX), VAMS, VIFA, FOFA
// and with exportFolder also Toris's two export folder forms:
//   OUTDIR/Export/import1/           VA1, PR, PR1, NOTIFY, <VNR>RT, PF, VAPR1, VI1, FO1, MS1, VAFA1, ...
//   OUTDIR/Export2/expfold.tor       naming OUTDIR/Export2/Uebergabe, which holds the same tables
//
// The same options and seed always give the same bytes.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "demo_show/show_model.h"

namespace demo_show {

enum class Scale { Normal, Big };

struct Options {
  std::filesystem::path outDir;
  std::string vnr = "312405017";
  Scale scale = Scale::Normal;
  bool exportFolder = false;
  uint64_t seed = 20240614;
  Date firstDay{2024, 6, 14};  // the show runs from this day over three days
};

// A wrong option or an output folder that cannot be written; the message is German.
class GeneratorError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct GeneratedShow {
  std::filesystem::path iniFile;
  std::filesystem::path dataFolder;
  std::filesystem::path exportFolder;        // holds import1; empty without the export variant
  std::filesystem::path exportFolderByFile;  // holds expfold.tor; empty without the export variant
  std::filesystem::path exportTarget;        // the folder expfold.tor names
  std::vector<std::filesystem::path> files;  // every file written, in writing order
};

// The content model alone (no files).
Show BuildShow(const Options& options);

// Writes the installation into options.outDir, which must not exist or be empty (nothing is ever
// overwritten). Throws GeneratorError, or toris::dbf::DbfError from the table engine.
GeneratedShow Generate(const Options& options);

// Reads the command line "OUTDIR [--vnr N] [--scale big] [--export-folder] [--seed S] [--date
// YYYY-MM-DD]" (without the program name). Throws GeneratorError with a German message.
Options ParseArguments(const std::vector<std::string>& args);
extern const char* const kUsage;

}  // namespace demo_show
