#pragma once
// The upload worker: sends every waiting job of the upload folder to the service, one after the other,
// logs the outcome and asks for the service's state after each job. It runs on its own thread; all it
// shows goes to the user-interface thread through base::Host, in order, and it waits while the
// operator reads an error message.

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "base/host.h"
#include "service/http_client.h"
#include "service/sent_bytes.h"

namespace service {

// The controls the worker changes besides the log. User-interface thread only.
class UploadView {
 public:
  virtual ~UploadView() = default;
  virtual std::string StatusCaption() const = 0;  // GroupBox3
  virtual void SetStatusCaption(const std::string& caption) = 0;
  virtual void SetSentBytesCaption(const std::string& caption) = 0;  // Label_SentBytes
  virtual void RepaintLog() = 0;
};

struct UploadWorkerContext {
  base::Host* host = nullptr;
  UploadView* view = nullptr;
  std::filesystem::path uploadFolder;
  std::string uploadPassword;   // sent with every job, never shown
  HttpClientFactory newClient;  // a fresh client per job, proxy as set at start-up
  SentBytes* sentBytes = nullptr;
  // Runs on the worker after each job; it hands its list and grid work to the user-interface thread.
  std::function<void()> refreshServerState;
  // Set when the program ends the worker: no further job starts, a running request stops.
  const std::atomic<bool>* terminate = nullptr;
};

// Sends the jobs until none waits. Never throws.
void ProcessUploadJobs(const UploadWorkerContext& context);

// A worker thread that runs its body once per start. "Start" discards the previous run and runs the
// body anew on a fresh thread; callers start it only when it is not active. Start, Terminate, WaitFor
// and the destructor belong to one controlling thread (the user-interface thread); the state may be
// read from anywhere. Destroying it asks the body to end and waits for it, so the owner must not do
// that while the body waits for the user-interface thread.
class WorkerThread {
 public:
  enum class State { Initializing, Waiting, Active, Terminating, Finished };
  using Body = std::function<void(const std::atomic<bool>& terminate)>;

  explicit WorkerThread(Body body);
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  State GetState() const { return state_.load(); }
  bool IsActive() const;
  // Throws std::system_error when no thread can be made.
  void Start();
  // Asks a running body to end.
  void Terminate();
  // Waits until the current run has ended.
  void WaitFor();

 private:
  Body body_;
  std::atomic<State> state_{State::Waiting};
  std::atomic<bool> terminate_{false};
  std::thread thread_;
};

}  // namespace service
