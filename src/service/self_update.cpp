/*
 * Downloads, checks and installs a new build of the running program. DownloadUpdate fetches the
 * archive into the program folder and then its signature. It refuses, without touching the
 * program, when the file size in progress units differs from the announced one, when the signature
 * does not verify against the trusted keys, or when any entry name is rejected. Only after these
 * checks does it move the program file aside, unpack, start the new program and end the running
 * one. Discard removes a refused archive, MoveProgramAside and PutProgramBack bracket the
 * replacement, and ShowProgress has the host process pending messages after each report.
 */
#include "service/self_update.h"

#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/os/files.h"
#include "service/login.h"
#include "service/update_archive.h"

namespace service {

namespace fs = std::filesystem;

namespace {

// Stripped from the end of the administration address to leave the host.
constexpr char kAdminPath[] = "/ajax";

// A failure of moving, unpacking or starting; what() is shown to the operator.
class UpdateStepError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws UpdateArchiveError so that the message reaches the operator through the refusal path in
// DownloadUpdate, with "nothing changed" appended.
std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UpdateArchiveError("Die Datei " + path.string() + " kann nicht gelesen werden.");
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw UpdateArchiveError("Die Datei " + path.string() + " kann nicht gelesen werden.");
  return data;
}

// Does nothing when no wait function is given, as in tests.
void Pause(const UpdateEnvironment& environment, int milliseconds) {
  if (environment.wait) environment.wait(std::chrono::milliseconds(milliseconds));
}

void ShowProgress(const UpdateEnvironment& environment, base::Host& host, std::int64_t maximum,
                  std::int64_t position) {
  if (environment.showProgress) environment.showProgress(maximum, position);
  host.ProcessMessages();
}

// An unchecked archive must not lie in the program folder where someone might unpack it by hand.
void Discard(const fs::path& archive) {
  std::error_code ignored;
  fs::remove(archive, ignored);
}

// The leftover is removed first because the program file is renamed onto that name and the rename
// must not overwrite it; failure throws, and the caller then tries to put the file back.
void MoveProgramAside(const fs::path& programFile, const fs::path& leftover) {
  // An old leftover that the last start could not delete is the build before the running one.
  std::error_code ignored;
  fs::remove(leftover, ignored);
  if (!base::os::RenameNoReplace(programFile, leftover))
    throw UpdateStepError("Die Programmdatei " + programFile.string() + " kann nicht umbenannt werden.");
}

// Renames back only when the leftover exists and the program file is gone. An unpacked new program
// file is left in place, and a failure before the move changes nothing. Errors of the checks make
// them false.
void PutProgramBack(const fs::path& programFile, const fs::path& leftover) {
  std::error_code error;
  if (fs::exists(leftover, error) && !fs::exists(programFile, error))
    base::os::RenameNoReplace(leftover, programFile);
}

}  // namespace

std::string UpdateDownloadUrl(const std::string& fixedAdminBase) {
  std::string host = fixedAdminBase;
  while (!host.empty() && host.back() == '/') host.pop_back();
  // sizeof counts the terminating NUL, hence the minus one.
  const std::size_t pathLength = sizeof(kAdminPath) - 1;
  if (host.size() >= pathLength && host.compare(host.size() - pathLength, pathLength, kAdminPath) == 0)
    host.erase(host.size() - pathLength);
  return "http://" + host + kUpdateDownloadPath;
}

std::string DownloadSizeMessage() {
  return std::string(
             "Beim Herunterladen der aktuellen Version ist ein Fehler aufgetreten. Bitte wiederholen Sie den "
             "Vorgang bzw. laden Sie die aktuellste Version direkt aus dem Downloadbereich von ") +
         kServiceDomainName + " herunter.";
}

std::string SignatureRefusedMessage() {
  return std::string(
             "Die heruntergeladene Version tr\xE4gt keine g\xFCltige Signatur des Herstellers und wird nicht "
             "installiert. Es wurde nichts ver\xE4ndert. Bitte wiederholen Sie den Vorgang bzw. laden Sie "
             "die "
             "aktuellste Version direkt aus dem Downloadbereich von ") +
         kServiceDomainName + " herunter.";
}

UpdateOutcome DownloadUpdate(const UpdateEnvironment& environment, base::Host& host) {
  const fs::path programFolder = environment.programFile.parent_path();
  const fs::path archiveFile = programFolder / kUpdateArchiveFileName;

  // The bar starts empty before the download.
  ShowProgress(environment, host, 0, 0);
  std::int64_t announced = 0;
  std::string signature;
  try {
    std::error_code ignored;
    // An archive left by an earlier attempt is removed so the download starts from a fresh file.
    fs::remove(archiveFile, ignored);
    const std::unique_ptr<HttpClient> client = environment.newClient();
    HttpRequest request;
    request.url = environment.downloadUrl;
    request.agent = UserAgent::Default;
    request.useProxy = false;
    // Only a positive total is remembered, so `announced` keeps the last announced size. With
    // 1,234,567 bytes announced and 500,000 received, the bar shows position 50 of 123.
    request.progress = [&](std::int64_t total, std::int64_t received) {
      if (total > 0) announced = total;
      ShowProgress(environment, host, announced / kUpdateProgressUnit, received / kUpdateProgressUnit);
    };
    client->GetToFile(request, archiveFile);

    // The signature is fetched before the archive is looked at: without it nothing is installed.
    HttpRequest signatureRequest;
    signatureRequest.url = environment.downloadUrl + kUpdateSignatureSuffix;
    signatureRequest.agent = UserAgent::Default;
    signatureRequest.useProxy = false;
    try {
      // Only an HttpError counts as a missing signature; any other exception falls to the outer
      // handler as a transport failure.
      signature = client->Get(signatureRequest);
    } catch (const HttpError&) {
      signature.clear();  // refused below with the signature message
    }
  } catch (const std::exception&) {
    // Ends without any message, as the outcome states.
    return UpdateOutcome::TransportFailed;
  }

  // The expected size in whole progress units, compared below.
  const std::int64_t maximum = announced / kUpdateProgressUnit;
  // The bar is shown full whatever the announced size was.
  ShowProgress(environment, host, 100, 100);
  Pause(environment, 10);

  std::string archive;
  try {
    std::error_code error;
    const auto size = fs::file_size(archiveFile, error);
    // Sizes are compared in whole units of 10,000 bytes, so a file of 1,234,999 bytes matches an
    // announced 1,234,567 (both give 123). When no total was ever announced, maximum is 0, and
    // only a file below one unit passes.
    if (error || static_cast<std::int64_t>(size) / kUpdateProgressUnit != maximum) {
      Discard(archiveFile);
      host.ShowMessage(DownloadSizeMessage());
      return UpdateOutcome::Refused;
    }
    archive = ReadWholeFile(archiveFile);
    // The signature covers the whole archive bytes as read from disk.
    if (!VerifyUpdateSignature(archive, signature, environment.trustedKeys)) {
      Discard(archiveFile);
      host.ShowMessage(SignatureRefusedMessage());
      return UpdateOutcome::Refused;
    }
    // Every name is checked before the program file is touched.
    ReadUpdateArchiveEntries(archive);
  } catch (const std::exception& e) {
    Discard(archiveFile);
    host.ShowMessage(std::string(e.what()) + " Es wurde nichts ver\xE4ndert.");
    return UpdateOutcome::Refused;
  }

  // The running program file moves to program file + "_updated" so the archive's file of the same
  // name can take its place.
  fs::path leftover = environment.programFile;
  leftover += kUpdateLeftoverSuffix;
  try {
    MoveProgramAside(environment.programFile, leftover);
    Pause(environment, 500);
    UnpackUpdateArchive(archive, programFolder);
    Pause(environment, 500);
    // A missing start function counts as a failure, so the catch below puts the old program back
    // where it can.
    if (!environment.startProgram) throw UpdateStepError("Das Programm kann nicht gestartet werden.");
    environment.startProgram(environment.programFile);
  } catch (const std::exception& e) {
    PutProgramBack(environment.programFile, leftover);
    host.ShowMessage(std::string("Fehler: \"") + e.what() + "\"");
    return UpdateOutcome::Failed;
  }
  // Ends only after the new program was started.
  if (environment.endProgram) environment.endProgram();
  return UpdateOutcome::Started;
}

}  // namespace service
