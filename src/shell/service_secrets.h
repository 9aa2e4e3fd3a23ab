#pragma once
// The two fixed secrets the velkaro service expects from every installation. They are settings with
// a default, read in this one place, and never written to the log, a debug file or a URL that is
// logged.
//
// Stored under the current user's key Software\DRELLIX\Fennilo (text, or binary where the platform
// protects secrets):
//   "upload_password" -> UploadPassword, sent with every upload and the master list (six lower-case
//                        letters); default kDefaultUploadPassword.
//   "access_token"    -> AccessToken, sent with entry declines, confirmations and the entries sync
//                        (40 lower-case hexadecimal digits); default kDefaultAccessToken.
// A value that is missing, empty or unreadable gives the default.

#include <string>

#include "base/os/settings_store.h"

namespace shell {

inline constexpr char kUploadPasswordValue[] = "upload_password";
inline constexpr char kAccessTokenValue[] = "access_token";

// Placeholders until the service operator hands out the real values.
inline constexpr char kDefaultUploadPassword[] = "upload";
inline constexpr char kDefaultAccessToken[] = "0123456789abcdef0123456789abcdef01234567";

struct ServiceSecrets {
  std::string UploadPassword;
  std::string AccessToken;
};

ServiceSecrets LoadServiceSecrets(base::os::SettingsStore& store);

}  // namespace shell
