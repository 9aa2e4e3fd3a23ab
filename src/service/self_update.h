#pragma once
// The self-update: the new build is downloaded as "update.zip" into the program folder, checked
// (announced size, Ed25519 signature, entry names), the running program file is moved aside as
// program file + "_updated", the archive is unpacked over the program folder, the new program is
// started and the running one ends. A failure after the move puts the old program file back.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/host.h"
#include "service/http_client.h"
#include "service/update_signature.h"

namespace service {

inline constexpr char kUpdateArchiveFileName[] = "update.zip";
inline constexpr char kUpdateLeftoverSuffix[] = "_updated";
inline constexpr char kUpdateDownloadPath[] = "/download/Strelio.zip";
inline constexpr char kUpdateSignatureSuffix[] = ".sig";
// The progress bar counts in steps of this many bytes.
inline constexpr std::int64_t kUpdateProgressUnit = 10000;

// "http://" + the administration host (the address without its "/ajax" path) + "/download/Strelio.zip".
std::string UpdateDownloadUrl(const std::string& fixedAdminBase);

// The message when the downloaded size is not the announced one.
std::string DownloadSizeMessage();
// The message when the archive's signature is missing or does not verify.
std::string SignatureRefusedMessage();

struct UpdateEnvironment {
  std::filesystem::path programFile;  // the running program file; its folder is the program folder
  std::string downloadUrl;            // the archive; its signature lies at the same URL + ".sig"
  std::vector<UpdatePublicKey> trustedKeys;
  HttpClientFactory newClient;  // the dialog's client, without proxy
  // The progress bar: its maximum and position in steps of kUpdateProgressUnit bytes.
  std::function<void(std::int64_t maximum, std::int64_t position)> showProgress;
  // Pauses that give the file system time after the move and the unpacking; tests pass none.
  std::function<void(std::chrono::milliseconds)> wait;
  // Starts the new program file; throws std::exception with the reason when it cannot.
  std::function<void(const std::filesystem::path&)> startProgram;
  // Ends the running program at once, without the usual closing steps.
  std::function<void()> endProgram;
};

enum class UpdateOutcome {
  TransportFailed,  // the download failed: ended without a message
  Refused,          // size, signature or archive refused with a message; nothing replaced
  Failed,   // moving, unpacking or starting failed: old program put back where possible, message shown
  Started,  // the new program was started and endProgram called
};

// The download handler. Messages go through host; never throws.
UpdateOutcome DownloadUpdate(const UpdateEnvironment& environment, base::Host& host);

}  // namespace service
