#pragma once
// A base::Host for tests: records what the core shows and asks, answers questions and folder
// choices from a script, and holds posted work until the test runs it.
//
// Posting: Post() queues work (from any thread); RunPosted() runs the queue in order on the
// calling thread, standing in for the user-interface loop. PostAndWait() runs the work at once
// on the calling thread, unless SimulateUiLoop(true) was set: then it queues the work like Post()
// and blocks until a RunPosted() call (on another thread) has run it.
//
// Every method is thread-safe; the accessors return copies.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/host.h"

namespace testsupport {

class RecordingHost : public base::Host {
 public:
  static constexpr std::size_t kLogLimit = 100;

  // Keeps the newest 100 lines, like the activity log.
  void AppendLog(const std::string& line) override;
  // Appends without trimming.
  void AddLogDirect(const std::string& line) override;
  void ShowMessage(const std::string& text) override;
  // Answers from the scripted queue, then with the default answer.
  bool AskYesNo(const std::string& text) override;
  // Answers from the scripted queue, then with "cancelled" (nullopt).
  std::optional<std::string> ChooseFolder(const base::FolderChoice& choice) override;
  // Only counts; runs nothing.
  void ProcessMessages() override;
  void Post(std::function<void()> work) override;
  void PostAndWait(std::function<void()> work) override;

  // Script.
  void QueueAnswer(bool yes);
  void SetDefaultAnswer(bool yes);
  void QueueFolder(std::optional<std::string> folder);
  void SimulateUiLoop(bool on);

  // Runs queued work in order, including work posted meanwhile; returns how many ran.
  std::size_t RunPosted();
  std::size_t PendingPosts() const;

  // Records.
  std::vector<std::string> Log() const;
  std::string LastLogLine() const;  // empty when the log is empty
  std::vector<std::string> Messages() const;
  std::vector<std::string> Questions() const;
  std::vector<base::FolderChoice> FolderRequests() const;
  int ProcessMessagesCount() const;
  void ClearRecords();

 private:
  mutable std::mutex mutex_;
  std::condition_variable ran_;
  std::vector<std::string> log_;
  std::vector<std::string> messages_;
  std::vector<std::string> questions_;
  std::vector<base::FolderChoice> folderRequests_;
  std::deque<bool> answers_;
  bool defaultAnswer_ = false;
  std::deque<std::optional<std::string>> folders_;
  int processMessagesCount_ = 0;
  bool simulateUiLoop_ = false;
  std::deque<std::function<void()>> posted_;
  unsigned long long postedCount_ = 0;  // work items queued so far
  unsigned long long ranCount_ = 0;     // work items run so far
};

}  // namespace testsupport
