// A host for benchmarks: logs and boxes go nowhere, posted work runs at once.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/host.h"

namespace bench {

class QuietHost : public base::Host {
 public:
  void AppendLog(const std::string&) override {}
  void AddLogDirect(const std::string&) override {}
  void ShowMessage(const std::string&) override {}
  bool AskYesNo(const std::string&) override { return false; }
  std::optional<std::string> ChooseFolder(const base::FolderChoice&) override { return std::nullopt; }
  void ProcessMessages() override {}
  void Post(std::function<void()> work) override { work(); }
  void PostAndWait(std::function<void()> work) override { work(); }
};

}  // namespace bench
