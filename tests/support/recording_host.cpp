#include "support/recording_host.h"

#include <utility>

namespace testsupport {

void RecordingHost::AppendLog(const std::string& line) {
  std::lock_guard lock(mutex_);
  log_.push_back(line);
  if (log_.size() > kLogLimit)
    log_.erase(log_.begin(), log_.begin() + static_cast<long>(log_.size() - kLogLimit));
}

void RecordingHost::AddLogDirect(const std::string& line) {
  std::lock_guard lock(mutex_);
  log_.push_back(line);
}

void RecordingHost::ShowMessage(const std::string& text) {
  std::lock_guard lock(mutex_);
  messages_.push_back(text);
}

bool RecordingHost::AskYesNo(const std::string& text) {
  std::lock_guard lock(mutex_);
  questions_.push_back(text);
  if (answers_.empty()) return defaultAnswer_;
  const bool answer = answers_.front();
  answers_.pop_front();
  return answer;
}

std::optional<std::string> RecordingHost::ChooseFolder(const base::FolderChoice& choice) {
  std::lock_guard lock(mutex_);
  folderRequests_.push_back(choice);
  if (folders_.empty()) return std::nullopt;
  std::optional<std::string> folder = std::move(folders_.front());
  folders_.pop_front();
  return folder;
}

void RecordingHost::ProcessMessages() {
  std::lock_guard lock(mutex_);
  ++processMessagesCount_;
}

void RecordingHost::Post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  posted_.push_back(std::move(work));
  ++postedCount_;
}

void RecordingHost::PostAndWait(std::function<void()> work) {
  std::unique_lock lock(mutex_);
  if (!simulateUiLoop_) {
    lock.unlock();
    work();
    return;
  }
  posted_.push_back(std::move(work));
  const unsigned long long ticket = ++postedCount_;
  ran_.wait(lock, [&] { return ranCount_ >= ticket; });
}

void RecordingHost::QueueAnswer(bool yes) {
  std::lock_guard lock(mutex_);
  answers_.push_back(yes);
}

void RecordingHost::SetDefaultAnswer(bool yes) {
  std::lock_guard lock(mutex_);
  defaultAnswer_ = yes;
}

void RecordingHost::QueueFolder(std::optional<std::string> folder) {
  std::lock_guard lock(mutex_);
  folders_.push_back(std::move(folder));
}

void RecordingHost::SimulateUiLoop(bool on) {
  std::lock_guard lock(mutex_);
  simulateUiLoop_ = on;
}

std::size_t RecordingHost::RunPosted() {
  std::size_t count = 0;
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(mutex_);
      if (posted_.empty()) break;
      work = std::move(posted_.front());
      posted_.pop_front();
    }
    // Runs outside the lock: the work may log, ask or post again.
    work();
    ++count;
    {
      std::lock_guard lock(mutex_);
      ++ranCount_;
    }
    ran_.notify_all();
  }
  return count;
}

std::size_t RecordingHost::PendingPosts() const {
  std::lock_guard lock(mutex_);
  return posted_.size();
}

std::vector<std::string> RecordingHost::Log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::string RecordingHost::LastLogLine() const {
  std::lock_guard lock(mutex_);
  return log_.empty() ? std::string() : log_.back();
}

std::vector<std::string> RecordingHost::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<std::string> RecordingHost::Questions() const {
  std::lock_guard lock(mutex_);
  return questions_;
}

std::vector<base::FolderChoice> RecordingHost::FolderRequests() const {
  std::lock_guard lock(mutex_);
  return folderRequests_;
}

int RecordingHost::ProcessMessagesCount() const {
  std::lock_guard lock(mutex_);
  return processMessagesCount_;
}

void RecordingHost::ClearRecords() {
  std::lock_guard lock(mutex_);
  log_.clear();
  messages_.clear();
  questions_.clear();
  folderRequests_.clear();
  processMessagesCount_ = 0;
}

}  // namespace testsupport
