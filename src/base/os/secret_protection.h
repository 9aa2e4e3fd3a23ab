#pragma once
// How a secret of the person at this computer (the service password) is kept in the settings store.
// On Windows it is encrypted for the current user (DPAPI) and stored as a binary value. Elsewhere the
// settings file is readable by its owner only, the usual form for stored credentials there, and the
// secret stays text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/os/settings_store.h"

namespace base::os {

// Windows: DPAPI for the current user. Elsewhere the bytes unchanged. Throws SettingsError.
std::vector<std::uint8_t> ProtectSecret(const std::string& secret);
std::string UnprotectSecret(const std::vector<std::uint8_t>& stored);

// Writes the secret in this platform's stored form, replacing whatever the value held before
// (a plain text from an older installation becomes protected this way).
void WriteSecret(SettingsKey& key, const std::string& name, const std::string& secret);

// Reads a secret in either form: a binary value is unprotected, a text value is taken as it is.
// Empty when the binary value cannot be unprotected here (protected by another user or on another
// machine): the person types the secret again, the other settings still read. A missing value or
// another type throws SettingsError.
std::optional<std::string> ReadSecret(const SettingsKey& key, const std::string& name);

}  // namespace base::os
