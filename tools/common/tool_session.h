#pragma once
// Session pieces the command-line tools share: a host that writes the log and message boxes to stderr,
// a private folder removed at the end, the show's tables copied into it, and the service secrets of
// this machine's settings.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/host.h"

namespace tools {

// The activity log and the message boxes go to stderr, without their markup. A question is printed and
// answered with `answerYes` (followed by " Ja" when yes).
class StderrHost : public base::Host {
 public:
  explicit StderrHost(bool answerYes) : answerYes_(answerYes) {}
  void AppendLog(const std::string& line) override;
  void AddLogDirect(const std::string& line) override { AppendLog(line); }
  void ShowMessage(const std::string& text) override { AppendLog(text); }
  bool AskYesNo(const std::string& text) override;
  std::optional<std::string> ChooseFolder(const base::FolderChoice&) override { return std::nullopt; }
  void ProcessMessages() override {}
  void Post(std::function<void()> work) override { work(); }
  void PostAndWait(std::function<void()> work) override { work(); }

 private:
  bool answerYes_;
};

// A folder of its own in the temporary folder, named prefix + a random number; removed with everything
// in it at the end.
class PrivateFolder {
 public:
  explicit PrivateFolder(const std::string& prefix);
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Copies every table of event `vnr` from the Toris data folder into `cacheFolder`.
bool CopyShowTables(const std::string& torisFolder, const std::string& vnr,
                    const std::filesystem::path& cacheFolder, base::Host& host);

// The access token and the fixed upload password are settings of this machine, with the program's
// defaults.
std::string StoredAccessToken();
std::string StoredUploadPassword();

}  // namespace tools
