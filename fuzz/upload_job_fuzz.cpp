// Reads arbitrary bytes as an upload job file the way the upload worker does: the [data] keys as text
// and the counters as numbers. A damaged job gives empty or default values, never a crash.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/ini_file.h"
#include "base/number_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const base::IniFile ini = base::IniFile::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const char* key : {"url", "file", "class", "database", "rv"}) (void)ini.ReadString("data", key, "");
  for (const char* key : {"total", "remain"}) (void)base::StrToIntDef(ini.ReadString("data", key, "0"), 0);
  (void)ini.Read("DATA", "Url");
  return 0;
}
