// toris-dbf: looks into Toris tables and their structural indexes and changes single fields the way the
// program does (locked, index maintained). For support engineers at the show; texts are German.
//
// Output is UTF-8. Stored text is read as Windows-1252 unless --oem says the table holds OEM text (code
// page 850, as Toris writes it); control bytes and bytes without a character are shown as "\xNN".
// Exit codes: 0 done, 1 error or (check) a difference, 2 wrong call.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/code_page.h"
#include "terminal_text.h"
#include "toris/dbf/cdx_index.h"
#include "toris/dbf/dbf_table.h"
#include "toris/dbf/dbf_types.h"
#include "toris/dbf/xbase_expression.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace toris_dbf {
namespace {

namespace fs = std::filesystem;
using toris::dbf::CdxIndex;
using toris::dbf::CdxTagInfo;
using toris::dbf::DbfError;
using toris::dbf::DbfOpenOptions;
using toris::dbf::DbfTable;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Tool texts are written as Windows-1252 like every text of the system and converted on output.
std::string U(std::string_view ansi) {
  return AnsiToUtf8(ansi);
}

const char* const kUsage =
    "Aufruf:\n"
    "  toris-dbf info  TABELLE.DBF\n"
    "      Kopf der Tabelle, Felder und die Tags ihres Strukturindex (.CDX).\n"
    "  toris-dbf dump  TABELLE.DBF [--oem]\n"
    "      Alle Datens\xE4tze in Dateireihenfolge, gel\xF6schte mit Markierung.\n"
    "  toris-dbf walk  TABELLE.DBF TAG [--oem]\n"
    "      Satznummern und Schl\xFCssel in der Reihenfolge des Tags.\n"
    "  toris-dbf set   TABELLE.DBF SATZNR FELD=WERT ... [--oem]\n"
    "      \xC4ndert Felder eines Satzes: gesperrt geschrieben, Index nachgef\xFChrt.\n"
    "  toris-dbf check TABELLE.DBF\n"
    "      Vergleicht jeden Tag mit einem Neuaufbau aus den Datens\xE4tzen.\n"
    "\n"
    "  --oem  Die Tabelle enth\xE4lt OEM-Text (Codepage 850, wie Toris ihn schreibt): Anzeige nach\n"
    "         Windows-1252 \xFC"
    "bersetzt, bei set wird der Wert nach OEM \xFC"
    "bersetzt. Ohne --oem werden\n"
    "         die gespeicherten Bytes als Windows-1252 gelesen und geschrieben.\n"
    "\n"
    "Ausgabe in UTF-8; Steuerzeichen und Bytes ohne Zeichen erscheinen als \\xNN.\n"
    "Exit-Code: 0 erledigt, 1 Fehler oder Abweichung (check), 2 falscher Aufruf.\n";

struct UsageError {
  std::string message;  // Windows-1252
};

struct Arguments {
  std::vector<std::string> positional;
  bool oem = false;
  bool help = false;
};

Arguments ParseArguments(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg(argv[i]);
    if (arg == "--oem") {
      args.oem = true;
    } else if (arg == "--help" || arg == "-h" || arg == "/?" || arg == "hilfe") {
      args.help = true;
    } else if (arg.size() > 1 && arg[0] == '-' && arg.find('=') == std::string_view::npos &&
               !(arg.size() > 1 && arg[1] >= '0' && arg[1] <= '9')) {
      throw UsageError{"Unbekannte Option \"" + std::string(arg) + "\"."};
    } else {
      args.positional.emplace_back(arg);
    }
  }
  return args;
}

// The command line as Windows-1252: Windows hands the ANSI code page to main(), elsewhere it is UTF-8.
std::string ArgumentToAnsi(const std::string& arg) {
#ifdef _WIN32
  return arg;
#else
  std::optional<std::string> ansi = Utf8ToAnsi(arg);
  if (!ansi) throw UsageError{"\"" + arg + "\" enth\xE4lt Zeichen, die Windows-1252 nicht kennt."};
  return *ansi;
#endif
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
           return up(x) == up(y);
         });
}

// The table's structural index: same name, extension .CDX, in the same folder (case ignored, as on the
// Windows show PCs).
std::optional<fs::path> FindStructuralIndex(const fs::path& table) {
  fs::path folder = table.has_parent_path() ? table.parent_path() : fs::path(".");
  std::string stem = table.stem().string();
  std::error_code ec;
  fs::path exact = folder / (stem + ".CDX");
  if (fs::is_regular_file(exact, ec)) return exact;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (EqualsIgnoreCase(p.stem().string(), stem) && EqualsIgnoreCase(p.extension().string(), ".cdx") &&
        it->is_regular_file(ec)) {
      return p;
    }
  }
  return std::nullopt;
}

DbfTable OpenTable(const fs::path& path, const DbfOpenOptions& options) {
  DbfTable table;
  fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  table.Open(folder, path.filename().string(), options);
  return table;
}

std::string Hex2(unsigned value) {
  static const char kHex[] = "0123456789ABCDEF";
  return std::string("0x") + kHex[(value >> 4) & 0xF] + kHex[value & 0xF];
}

std::string TwoDigits(unsigned value) {
  return (value < 10 ? "0" : "") + std::to_string(value);
}

std::string PadRight(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}
std::string PadLeft(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

const char* VersionName(uint8_t version) {
  switch (version) {
    case 0x03:
      return "dBASE III / FoxPro ohne Memo";
    case 0x83:
      return "dBASE III mit Memo (.DBT)";
    case 0x8B:
      return "dBASE IV mit Memo (.DBT)";
    case 0xF5:
      return "FoxPro mit Memo (.FPT)";
    case 0xFB:
      return "FoxBASE mit Memo";
    case 0x30:
      return "Visual FoxPro";
    case 0x31:
      return "Visual FoxPro mit Autoinkrement";
    case 0x32:
      return "Visual FoxPro mit Varchar/Varbinary";
    default:
      return "unbekannt";
  }
}

char KeyTypeOf(const CdxTagInfo& tag, const toris::dbf::RecordLayout& layout) {
  try {
    switch (toris::dbf::Expression::Parse(tag.keyExpression, layout).ResultType()) {
      case toris::dbf::ValueType::Character:
        return 'C';
      case toris::dbf::ValueType::Numeric:
        return 'N';
      case toris::dbf::ValueType::Date:
        return 'D';
      case toris::dbf::ValueType::Logical:
        return 'L';
    }
  } catch (const DbfError&) {
  }
  return '?';
}

// A stored key for the terminal: text keys without their padding, numeric and date keys decoded from
// the order-preserving 8-byte form.
std::string ShowKey(const std::string& key, char type, bool oem) {
  if ((type == 'N' || type == 'D') && key.size() == 8) {
    uint8_t b[8];
    std::memcpy(b, key.data(), 8);
    if (b[0] & 0x80) {
      b[0] ^= 0x80;
    } else {
      for (uint8_t& x : b) x = static_cast<uint8_t>(~x);
    }
    uint64_t bits = 0;
    for (uint8_t x : b) bits = (bits << 8) | x;
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    if (type == 'D') return value == 0 ? std::string("(leer)") : toris::dbf::JulianToDtos(value);
    std::string text = toris::dbf::XbaseStr(value, 20, 4);
    // Drop the padding and a zero fraction so that whole numbers read naturally.
    text.erase(0, text.find_first_not_of(' '));
    if (text.size() > 5 && text.compare(text.size() - 5, 5, ".0000") == 0) text.resize(text.size() - 5);
    return text;
  }
  std::string text(toris::dbf::TrimTrailingBlanks(key));
  if (oem) base::OemToAnsi(text, base::OemCodePage::Cp850);
  return "\"" + ShowAnsi(text) + "\"";
}

// --- info --------------------------------------------------------------------------------------------

int RunInfo(const fs::path& path) {
  DbfTable table = OpenTable(path, {});
  const toris::dbf::DbfHeader& h = table.Header();
  uint32_t deleted = 0;
  for (uint32_t recno = 1; recno <= table.RecordCount(); ++recno) {
    table.GoTo(recno);
    if (table.IsDeleted()) ++deleted;
  }
  std::string out;
  out += "Tabelle:          " + path.string() + "\n";
  out += U("Version:          " + Hex2(h.version) + " (" + VersionName(h.version) + ")\n");
  out += U("Letzte \xC4nderung:  " + TwoDigits(h.updateDay) + "." + TwoDigits(h.updateMonth) + "." +
           std::to_string(1900 + h.updateYear) + "\n");
  out += U("Datens\xE4tze:       " + std::to_string(h.recordCount) + " (davon " + std::to_string(deleted) +
           " gel\xF6scht)\n");
  out += U("Kopfl\xE4nge:        " + std::to_string(h.headerLength) + " Bytes\n");
  out += U("Satzl\xE4nge:        " + std::to_string(h.layout.recordLength) + " Bytes\n");
  out += U("Sprachbyte:       " + Hex2(h.languageByte) + "\n");
  out += U("Strukturindex:    ") + (h.HasStructuralIndex() ? "ja" : "nein") +
         " (Kopfbyte 28 = " + Hex2(h.tableFlags) + ")\n";
  out += "\nFelder (" + std::to_string(h.layout.fields.size()) + "):\n";
  out += U("   Nr  Name        Typ  L\xE4nge  Dez  Versatz\n");
  int number = 0;
  for (const toris::dbf::FieldDef& f : h.layout.fields) {
    ++number;
    out += "  " + PadLeft(std::to_string(number), 3) + "  " + PadRight(ShowAnsi(f.name), 10) + "  " +
           std::string(1, f.type) + "   " + PadLeft(std::to_string(f.length), 6) + "  " +
           PadLeft(std::to_string(f.decimals), 3) + "  " + PadLeft(std::to_string(f.offset), 7) + "\n";
  }
  std::cout << out;

  std::optional<fs::path> cdxPath = FindStructuralIndex(path);
  if (!cdxPath) {
    if (h.HasStructuralIndex()) {
      std::cout << U("\nFehler: Laut Kopf hat die Tabelle einen Strukturindex, aber die Datei " +
                     path.stem().string() + ".CDX fehlt.\n");
      return kExitFailed;
    }
    std::cout << U("\nKein Strukturindex (.CDX).\n");
    return kExitOk;
  }
  CdxIndex index = CdxIndex::Open(*cdxPath, &h.layout);
  out = "\nIndex " + cdxPath->filename().string() + " (" + std::to_string(index.Tags().size()) +
        U(" Tags in Anlegereihenfolge):\n");
  for (const CdxTagInfo& tag : index.Tags()) {
    out += "  " + PadLeft(std::to_string(tag.order), 2) + "  " + ShowAnsi(tag.name) + "\n";
    out += U("      Schl\xFCssel:  ") + ShowAnsi(tag.keyExpression) + "\n";
    out += U("      Typ " + std::string(1, KeyTypeOf(tag, h.layout)) + ", L\xE4nge " +
             std::to_string(tag.keyLength) + "\n");
    if (tag.hasFor) out += "      FOR:        " + ShowAnsi(tag.forExpression) + "\n";
    std::vector<std::string> flags;
    if (tag.hasFor) flags.emplace_back("FOR");
    if (tag.unique) flags.emplace_back("UNIQUE");
    if (tag.descending) flags.emplace_back("DESCENDING");
    std::string flagText;
    for (const std::string& f : flags) flagText += (flagText.empty() ? "" : ", ") + f;
    out += "      Merkmale:   " + (flagText.empty() ? std::string("-") : flagText) + " (Optionen " +
           Hex2(tag.options) + ")\n";
  }
  std::cout << out;
  return kExitOk;
}

// --- dump --------------------------------------------------------------------------------------------

int RunDump(const fs::path& path, bool oem) {
  DbfOpenOptions options;
  options.translateOem = oem;
  DbfTable table = OpenTable(path, options);
  const toris::dbf::RecordLayout& layout = table.Layout();
  size_t nameWidth = 0;
  for (const toris::dbf::FieldDef& f : layout.fields) nameWidth = std::max(nameWidth, f.name.size());
  for (uint32_t recno = 1; recno <= table.RecordCount(); ++recno) {
    table.GoTo(recno);
    std::string out = "Satz " + std::to_string(recno);
    out += table.IsDeleted() ? U(" * gel\xF6scht\n") : std::string("\n");
    for (const toris::dbf::FieldDef& f : layout.fields) {
      std::string value;
      try {
        value = "\"" + ShowAnsi(table.FieldText(f.name)) + "\"";
      } catch (const DbfError& e) {
        value = U(std::string("(nicht lesbar: ") + e.what() + ")");
      }
      out += "  " + PadRight(ShowAnsi(f.name), nameWidth) + " = " + value + "\n";
    }
    std::cout << out;
  }
  return kExitOk;
}

// --- walk --------------------------------------------------------------------------------------------

fs::path RequireIndex(const fs::path& path) {
  std::optional<fs::path> cdxPath = FindStructuralIndex(path);
  if (!cdxPath) {
    throw DbfError("Zur Tabelle " + path.filename().string() + " gibt es keinen Strukturindex (" +
                   path.stem().string() + ".CDX).");
  }
  return *cdxPath;
}

int RunWalk(const fs::path& path, const std::string& tagName, bool oem) {
  DbfTable table = OpenTable(path, {});
  fs::path cdxPath = RequireIndex(path);
  CdxIndex index = CdxIndex::Open(cdxPath, &table.Layout());
  const CdxTagInfo* tag = index.FindTag(tagName);
  if (tag == nullptr) {
    std::string names;
    for (const CdxTagInfo& t : index.Tags()) names += (names.empty() ? "" : ", ") + t.name;
    throw DbfError("Tag \"" + tagName + "\" gibt es in " + cdxPath.filename().string() +
                   " nicht. Vorhanden: " + names + ".");
  }
  char type = KeyTypeOf(*tag, table.Layout());
  std::string out;
  for (const toris::dbf::CdxEntry& entry : index.Walk(*tag)) {
    bool deleted = false;
    if (entry.recno >= 1 && entry.recno <= table.RecordCount()) {
      table.GoTo(entry.recno);
      deleted = table.IsDeleted();
    }
    out += PadLeft(std::to_string(entry.recno), 7) + (deleted ? " * " : "   ") +
           ShowKey(entry.key, type, oem) + "\n";
  }
  std::cout << out;
  return kExitOk;
}

// --- set ---------------------------------------------------------------------------------------------

int RunSet(const fs::path& path, const std::string& recnoText, const std::vector<std::string>& assignments,
           bool oem) {
  uint32_t recno = 0;
  bool valid = !recnoText.empty() && recnoText.size() <= 9;
  for (char c : recnoText) valid = valid && c >= '0' && c <= '9';
  if (valid) recno = static_cast<uint32_t>(std::stoul(recnoText));
  if (recno == 0) throw UsageError{"\"" + recnoText + "\" ist keine Satznummer (1, 2, 3, ...)."};
  std::vector<std::pair<std::string, std::string>> changes;
  for (const std::string& a : assignments) {
    size_t eq = a.find('=');
    if (eq == std::string::npos || eq == 0) {
      throw UsageError{"\"" + a + "\" hat nicht die Form FELD=WERT."};
    }
    changes.emplace_back(ArgumentToAnsi(a.substr(0, eq)), ArgumentToAnsi(a.substr(eq + 1)));
  }

  DbfOpenOptions options;
  options.translateOem = oem;
  std::optional<fs::path> cdxPath = FindStructuralIndex(path);
  {
    DbfTable probe = OpenTable(path, {});
    if (probe.Header().HasStructuralIndex() && !cdxPath) {
      throw DbfError("Laut Kopf hat " + path.filename().string() + " einen Strukturindex, aber " +
                     path.stem().string() + ".CDX fehlt. Ohne ihn wird nicht geschrieben.");
    }
  }
  if (cdxPath) options.indexFile = cdxPath->filename().string();
  DbfTable table = OpenTable(path, options);
  if (recno > table.RecordCount()) {
    throw DbfError("Satz " + std::to_string(recno) + " gibt es nicht; " + path.filename().string() + " hat " +
                   std::to_string(table.RecordCount()) + " S\xE4tze.");
  }
  for (const auto& change : changes) table.Field(change.first);  // unknown names stop before the edit
  table.GoTo(recno);
  table.Edit();
  try {
    for (const auto& change : changes) table.SetFieldText(change.first, change.second);
    table.Post();
  } catch (...) {
    if (table.IsEditing()) table.Cancel();
    throw;
  }
  table.Flush();
  std::string out = "Satz " + std::to_string(recno) + " geschrieben:\n";
  for (const auto& change : changes) {
    out += "  " + ShowAnsi(change.first) + " = \"" + ShowAnsi(table.FieldText(change.first)) + "\"\n";
  }
  if (cdxPath) out += U("Index " + cdxPath->filename().string() + " nachgef\xFChrt.\n");
  std::cout << out;
  return kExitOk;
}

// --- check -------------------------------------------------------------------------------------------

int RunCheck(const fs::path& path) {
  DbfTable table = OpenTable(path, {});
  std::optional<fs::path> cdxPath = FindStructuralIndex(path);
  if (!cdxPath) {
    if (table.Header().HasStructuralIndex()) {
      std::cout << U("Fehler: Laut Kopf hat die Tabelle einen Strukturindex, aber " + path.stem().string() +
                     ".CDX fehlt.\n");
      return kExitFailed;
    }
    std::cout << U(
        "Die Tabelle hat keinen Strukturindex; nichts zu pr\xFC"
        "fen.\n");
    return kExitOk;
  }
  std::vector<std::vector<uint8_t>> copies;
  copies.reserve(table.RecordCount());
  for (uint32_t recno = 1; recno <= table.RecordCount(); ++recno) {
    table.GoTo(recno);
    toris::dbf::RecordBytes bytes = table.CurrentRecord();
    copies.emplace_back(bytes.begin(), bytes.end());
  }
  std::vector<toris::dbf::RecordBytes> records(copies.begin(), copies.end());
  toris::dbf::CdxCheckReport report = toris::dbf::CheckCdx(*cdxPath, table.Layout(), records);
  std::string out;
  if (report.ok) {
    CdxIndex index = CdxIndex::Open(*cdxPath, &table.Layout());
    out = U("Index " + cdxPath->filename().string() + ": alle " + std::to_string(index.Tags().size()) +
            " Tags stimmen mit dem Neuaufbau \xFC"
            "berein.\n");
    std::cout << out;
    return kExitOk;
  }
  out = U("Index " + cdxPath->filename().string() + " weicht vom Neuaufbau ab:\n");
  for (const std::string& problem : report.problems) out += "  " + U(problem) + "\n";
  std::cout << out;
  return kExitFailed;
}

int Run(int argc, char** argv) {
  Arguments args = ParseArguments(argc, argv);
  if (args.help) {
    std::cout << U(kUsage);
    return kExitOk;
  }
  if (args.positional.empty()) throw UsageError{"Es fehlt der Befehl."};
  const std::string& command = args.positional[0];
  auto require = [&](size_t minCount, size_t maxCount) {
    size_t count = args.positional.size() - 1;
    if (count < minCount) throw UsageError{"Zu wenige Angaben f\xFCr \"" + command + "\"."};
    if (count > maxCount) throw UsageError{"Zu viele Angaben f\xFCr \"" + command + "\"."};
  };
  auto tablePath = [&]() { return fs::path(args.positional[1]); };
  auto noOem = [&]() {
    if (args.oem) throw UsageError{"--oem gilt nicht f\xFCr \"" + command + "\"."};
  };
  if (command == "info") {
    require(1, 1);
    noOem();
    return RunInfo(tablePath());
  }
  if (command == "dump") {
    require(1, 1);
    return RunDump(tablePath(), args.oem);
  }
  if (command == "walk") {
    require(2, 2);
    return RunWalk(tablePath(), args.positional[2], args.oem);
  }
  if (command == "set") {
    require(3, static_cast<size_t>(-1));
    std::vector<std::string> assignments(args.positional.begin() + 3, args.positional.end());
    return RunSet(tablePath(), args.positional[2], assignments, args.oem);
  }
  if (command == "check") {
    require(1, 1);
    noOem();
    return RunCheck(tablePath());
  }
  throw UsageError{"Unbekannter Befehl \"" + command + "\"."};
}

}  // namespace
}  // namespace toris_dbf

int main(int argc, char** argv) {
#ifdef _WIN32
  SetConsoleOutputCP(CP_UTF8);
#endif
  using toris_dbf::U;
  try {
    return toris_dbf::Run(argc, argv);
  } catch (const toris_dbf::UsageError& e) {
    std::cout.flush();
    std::cerr << U(e.message) << "\n\n" << U(toris_dbf::kUsage);
    return toris_dbf::kExitUsage;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << U(std::string("Fehler: ") + e.what()) << "\n";
    return toris_dbf::kExitFailed;
  }
}
