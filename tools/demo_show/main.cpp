// demo-show: writes a complete Toris installation with one demo show (see demo_show.h).

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "demo_show/demo_show.h"

namespace {

// Messages are Windows-1252 text; terminals off Windows expect UTF-8.
std::string ForConsole(const std::string& text) {
#ifdef _WIN32
  return text;
#else
  std::string out;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::cout << ForConsole(demo_show::kUsage);
    return args.empty() ? 2 : 0;
  }
  try {
    demo_show::Options options = demo_show::ParseArguments(args);
    demo_show::GeneratedShow show = demo_show::Generate(options);
    std::cout << "TORISWIN.INI: " << show.iniFile.string() << "\n"
              << "Datenbank:    " << show.dataFolder.string() << "\n";
    if (!show.exportFolder.empty()) {
      std::cout << "Export:       " << show.exportFolder.string() << "\n"
                << "Export (expfold.tor): " << show.exportFolderByFile.string() << "\n";
    }
    std::cout << show.files.size() << " Dateien geschrieben.\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "demo-show: " << ForConsole(e.what()) << "\n" << ForConsole(demo_show::kUsage);
    return 1;
  }
}
