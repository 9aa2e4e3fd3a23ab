#include "demo_show/demo_show.h"

#include <fstream>
#include <system_error>

#include "demo_show/table_output.h"

namespace demo_show {

const char* const kUsage =
    "Aufruf: demo-show ZIELORDNER [--vnr N] [--scale big] [--export-folder] [--seed S] [--date JJJJ-MM-TT]\n"
    "Schreibt eine vollst\xE4ndige Toris-Installation mit einer Demo-Veranstaltung in den (leeren) "
    "Zielordner.\n";

namespace {

namespace fs = std::filesystem;

// Names in Toris's export folder: VA1 holds the active event (VAA's content), some event tables carry a
// "1" before the extension; VA itself is not exported.
std::string ImportName(const BuiltTable& table, const std::string& vnr) {
  if (table.table == "VA") return "";
  if (table.table == "VAA") return "VA1.DBF";
  static const char* const kWithOne[] = {"VAPR", "VI", "FO", "MS", "VAFA", "VAMS", "VIFA", "FOFA"};
  for (const char* name : kWithOne) {
    if (table.table == name) return vnr + name + "1.DBF";
  }
  return table.fileName;
}

void WriteText(const fs::path& path, const std::string& text, std::vector<fs::path>& files) {
  std::error_code ec;
  if (fs::exists(path, ec)) throw GeneratorError("Die Datei " + path.string() + " existiert schon.");
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) throw GeneratorError("Die Datei " + path.string() + " konnte nicht geschrieben werden.");
  files.push_back(path);
}

void MakeFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec)
    throw GeneratorError("Der Ordner " + folder.string() + " konnte nicht angelegt werden: " + ec.message());
}

// The folder expfold.tor names, written as Toris writes paths there: with doubled backslashes.
std::string ExportFolderText(const fs::path& target) {
  std::string text;
#ifdef _WIN32
  for (char c : target.string()) text += c == '\\' ? std::string("\\\\") : std::string(1, c);
#else
  // Off Windows the folders above stay as they are; the last two steps are joined the Toris way, which
  // the program reads as folder separators too.
  text = target.parent_path().parent_path().string() + "\\\\" + target.parent_path().filename().string() +
         "\\\\" + target.filename().string();
#endif
  return text + "\r\n";
}

bool ParseDate(const std::string& text, Date& date) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  Date d{std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)), std::stoi(text.substr(8, 2))};
  if (d.year < 1990 || d.year > 2099 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) return false;
  // Reject days the month does not have.
  if (AddDays(d, 0).day != d.day) return false;
  date = d;
  return true;
}

}  // namespace

GeneratedShow Generate(const Options& options) {
  if (options.outDir.empty()) throw GeneratorError("Kein Zielordner angegeben.");
  std::error_code ec;
  const fs::path root = fs::absolute(options.outDir, ec);
  if (ec) throw GeneratorError("Der Zielordner " + options.outDir.string() + " ist ung\xFCltig.");
  if (fs::exists(root, ec)) {
    if (!fs::is_directory(root, ec)) throw GeneratorError("Das Ziel " + root.string() + " ist kein Ordner.");
    if (!fs::is_empty(root, ec)) {
      throw GeneratorError("Der Zielordner " + root.string() +
                           " ist nicht leer; es wird nichts \xFC"
                           "berschrieben.");
    }
  }

  const Show show = BuildShow(options);
  const std::vector<BuiltTable> tables = BuildTables(show);

  GeneratedShow result;
  result.dataFolder = root / "Daten";
  MakeFolder(result.dataFolder);
  MakeFolder(root / "AppsLocal");
  for (const BuiltTable& table : tables) {
    for (const fs::path& file : WriteTable(table, result.dataFolder, table.fileName, true)) {
      result.files.push_back(file);
    }
  }

  result.iniFile = root / "AppsLocal" / "TORISWIN.INI";
  const fs::path activeFile = result.dataFolder / "VA.DBF";
  std::string ini;
  ini += "[Allgemein]\r\nProgramm=TorisWin32\r\nSprache=DE\r\n\r\n";
  ini += "[Datei]\r\nVA_AKTIVDB=" + activeFile.string() + "\r\nVA_VNR=" + show.vnr + "\r\n\r\n";
  ini += "[Drucker]\r\nListen=Standard\r\n";
  WriteText(result.iniFile, ini, result.files);

  if (options.exportFolder) {
    // Toris's export for other programs: the tables of the event in "import1", VA1 holding the event.
    result.exportFolder = root / "Export";
    const fs::path import1 = result.exportFolder / "import1";
    result.exportFolderByFile = root / "Export2";
    result.exportTarget = result.exportFolderByFile / "Uebergabe";
    for (const fs::path& folder : {import1, result.exportTarget}) {
      MakeFolder(folder);
      for (const BuiltTable& table : tables) {
        const std::string name = ImportName(table, show.vnr);
        if (name.empty()) continue;
        for (const fs::path& file : WriteTable(table, folder, name, true)) result.files.push_back(file);
      }
    }
    WriteText(result.exportFolderByFile / "expfold.tor", ExportFolderText(result.exportTarget), result.files);
  }
  return result;
}

Options ParseArguments(const std::vector<std::string>& args) {
  Options options;
  bool haveDir = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw GeneratorError("Zur Option " + arg + " fehlt der Wert.");
      return args[++i];
    };
    if (arg == "--vnr") {
      const std::string& vnr = value();
      bool ok = !vnr.empty() && vnr.size() <= 9;
      for (char c : vnr) ok = ok && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'));
      if (!ok)
        throw GeneratorError("Die Veranstaltungsnummer \"" + vnr + "\" ist ung\xFCltig (1 bis 9 Ziffern).");
      options.vnr = vnr;
    } else if (arg == "--scale") {
      const std::string& scale = value();
      if (scale == "big")
        options.scale = Scale::Big;
      else if (scale == "normal")
        options.scale = Scale::Normal;
      else
        throw GeneratorError(
            "Unbekannte Gr\xF6\xDF"
            "e \"" +
            scale + "\" (normal oder big).");
    } else if (arg == "--export-folder") {
      options.exportFolder = true;
    } else if (arg == "--seed") {
      const std::string& seed = value();
      bool ok = !seed.empty() && seed.size() <= 19;
      for (char c : seed) ok = ok && c >= '0' && c <= '9';
      if (!ok) throw GeneratorError("Der Startwert \"" + seed + "\" ist keine ganze Zahl.");
      options.seed = std::stoull(seed);
    } else if (arg == "--date") {
      if (!ParseDate(value(), options.firstDay)) {
        throw GeneratorError("Das Datum \"" + args[i] + "\" ist ung\xFCltig (JJJJ-MM-TT).");
      }
    } else if (!arg.empty() && arg[0] == '-') {
      throw GeneratorError("Unbekannte Option " + arg + ".");
    } else if (haveDir) {
      throw GeneratorError("Mehr als ein Zielordner angegeben: " + arg + ".");
    } else {
      options.outDir = arg;
      haveDir = true;
    }
  }
  if (!haveDir) throw GeneratorError("Kein Zielordner angegeben.");
  return options;
}

}  // namespace demo_show
