#pragma once
// The velkaro simulator as a child process on a free port, for tests that talk to it over HTTP.

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class SimProcess {
 public:
  SimProcess() = default;
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;
  ~SimProcess();

  // Starts `executable --port 0 --port-file ... --data dataFolder extra...`; its output goes to
  // workFolder/sim.out. Returns an empty text on success, otherwise why it did not start.
  std::string Start(const std::filesystem::path& executable, const std::filesystem::path& dataFolder,
                    const std::filesystem::path& workFolder, const std::vector<std::string>& extra = {});
  // Asks it to end (SIGTERM) and waits; true when it ended on its own with exit code 0.
  bool Stop();

  bool Running() const { return pid_ > 0; }
  int Port() const { return port_; }

 private:
  int pid_ = -1;
  int port_ = 0;
};

}  // namespace testsupport
