// Reads an arbitrary get_settings.php reply into the dialog's values, and offers what it read to the
// save's comparison: neither may crash, whatever the service sends.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "service/competition_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace service;
  const std::string reply(reinterpret_cast<const char*>(data), size);
  const std::optional<LoadedSettings> loaded = ReadSettingsReply(reply, SettingsValues{});
  if (!loaded) return 0;
  const SettingsTarget target{"user", "secret", "4711", "12", "1"};
  std::array<DocumentChoice, kDocumentSlotCount> documents;
  for (int i = 0; i < kDocumentSlotCount; ++i) documents[i].text = loaded->values.documents[i];
  (void)CollectSettingsChanges(target, loaded->snapshot, loaded->values, documents);
  return 0;
}
