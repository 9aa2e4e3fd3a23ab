// Secrets are encrypted for the current Windows user (DPAPI): only this user on this machine can read
// them back, and nothing is shown to ask for it.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// wincrypt.h needs windows.h first.
#include <wincrypt.h>

#include <climits>

#include "base/os/secret_protection.h"

#ifdef _MSC_VER
#pragma comment(lib, "crypt32.lib")
#endif

namespace base::os {
namespace {

// Frees the buffer DPAPI hands back, whatever happens while it is copied.
struct LocalBlob {
  DATA_BLOB blob{0, nullptr};
  ~LocalBlob() {
    if (blob.pbData != nullptr) {
      ::SecureZeroMemory(blob.pbData, blob.cbData);
      ::LocalFree(blob.pbData);
    }
  }
};

}  // namespace

std::vector<std::uint8_t> ProtectSecret(const std::string& secret) {
  if (secret.size() > static_cast<size_t>(ULONG_MAX)) throw SettingsError("Das Kennwort ist zu lang.");
  DATA_BLOB input{static_cast<DWORD>(secret.size()),
                  reinterpret_cast<BYTE*>(const_cast<char*>(secret.data()))};
  LocalBlob output;
  if (!::CryptProtectData(&input, L"Brantel", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &output.blob)) {
    throw SettingsError("Das Kennwort kann nicht gesch\xFCtzt gespeichert werden.");
  }
  return std::vector<std::uint8_t>(output.blob.pbData, output.blob.pbData + output.blob.cbData);
}

std::string UnprotectSecret(const std::vector<std::uint8_t>& stored) {
  if (stored.size() > static_cast<size_t>(ULONG_MAX))
    throw SettingsError("Das gespeicherte Kennwort ist ung\xFCltig.");
  DATA_BLOB input{static_cast<DWORD>(stored.size()), const_cast<BYTE*>(stored.data())};
  LocalBlob output;
  if (!::CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &output.blob)) {
    throw SettingsError("Das gespeicherte Kennwort kann nicht entschl\xFCsselt werden.");
  }
  return std::string(reinterpret_cast<const char*>(output.blob.pbData), output.blob.cbData);
}

void WriteSecret(SettingsKey& key, const std::string& name, const std::string& secret) {
  key.WriteBinary(name, ProtectSecret(secret));
}

}  // namespace base::os
