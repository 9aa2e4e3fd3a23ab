#pragma once
// The public keys an update archive's signature is checked against.
//
// The release key is built into the program. Its private half belongs to whoever builds and signs the
// releases (scripts/sign-update.sh) and never lies in the repository.
//
// Tests and the demo sign their archives with a key pair made on the spot. Its public half reaches the
// program through the text value "update_test_key" (64 hex digits) under the current user's key
// Software\DRELLIX\Fennilo, which is read only by Debug builds (BRANTEL_UPDATE_TEST_KEY_ROUTE, set by
// CMake for the Debug configuration alone): a release build has no code that reads it, so no setting
// can make a release build trust another key.

#include <vector>

#include "base/os/settings_store.h"
#include "service/update_signature.h"

namespace shell {

// Public half of the release-signing key, 64 hex digits.
inline constexpr char kReleaseUpdateKey[] =
    "36dac777ac43794629b167ee50e0c27ec82ec55ba8015dc91d6411c7bf9a26cd";
inline constexpr char kUpdateTestKeyValue[] = "update_test_key";

// True when this build reads kUpdateTestKeyValue.
bool UpdateTestKeyRouteBuilt();

// The release key, and in Debug builds the test key of the settings when one is stored and well-formed.
std::vector<service::UpdatePublicKey> TrustedUpdateKeys(base::os::SettingsStore& store);

}  // namespace shell
