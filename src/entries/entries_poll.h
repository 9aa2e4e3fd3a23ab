#pragma once
// The two requests that run on worker threads for online entries: the waiting-entries poll behind the
// tray badge (ThreadStarterOnline) and the entries window's fetch of the waiting requests and the
// competitions. Each performs only its HTTP requests; what it shows goes to the user-interface thread
// through base::Host::Post, in order.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/host.h"
#include "entries/entries_model.h"
#include "entries/entries_replies.h"
#include "service/http_client.h"

namespace entries {

inline constexpr char kWaitingScript[] = "get_smo_waiting.php";
inline constexpr char kDetailsScript[] = "get_smo_details.php";
inline constexpr char kClassesScript[] = "get_smo_classes.php";

// Where the online-entries requests go and for which show; read once when a run starts. The event
// number and the project id are URL-encoded: the project id is the service's own word.
struct EntriesService {
  std::string apiHost;  // without scheme
  std::string vnr;
  std::string projectId;
};

std::string WaitingCountUrl(const EntriesService& service);
std::string DetailsUrl(const EntriesService& service, std::int32_t requestCount);
std::string ClassesUrl(const EntriesService& service);

struct PollContext {
  base::Host* host = nullptr;
  EntriesService service;
  service::HttpClientFactory newClient;  // the poll never uses the proxy
  // Adds to SentBytes and refreshes the counter; runs on the user-interface thread; may be empty.
  std::function<void(std::int64_t)> countSentBytes;
  // ShowTrayCount with the badge name of a numeric reply; runs on the user-interface thread.
  std::function<void(const std::string&)> showTrayCount;
  // ThreadStarterOnlineFinished; runs on the user-interface thread after every run; may be empty.
  std::function<void()> finished;
};

// ThreadStarterOnlineExecute, one poll run: GET the waiting count; a numeric reply's badge and the URL's
// length are handed to the user-interface thread; a failed request or another reply hands over nothing
// but the end of the run. Never throws.
void PollWaitingEntries(const PollContext& context, const std::atomic<bool>* cancel = nullptr);

// Runs bodies on threads of their own. A new run never waits for an earlier one, which finishes on its
// own (a request without time-out may take long); Running tells about the newest run only. The owner's
// thread starts runs; destroying the owner cancels what still runs and waits for it.
class DetachedRuns {
 public:
  using Body = std::function<void(const std::atomic<bool>& cancel)>;
  DetachedRuns() = default;
  ~DetachedRuns();
  DetachedRuns(const DetachedRuns&) = delete;
  DetachedRuns& operator=(const DetachedRuns&) = delete;

  // Throws std::system_error when no thread can be made.
  void Start(Body body);
  bool Running() const;
  // Waits until every run has ended (tests, shutdown).
  void WaitAll();

 private:
  struct Run {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void ReapFinished();

  std::atomic<bool> cancel_{false};
  std::vector<Run> runs_;
};

// The lists of the entries window, shared by its fetch (worker) and the window (user-interface thread).
// Every access takes the lock; while an accept or decline runs (ApplyBusy) a fetch waits before it
// replaces the requests, so a button press and its removal never interleave with a new list.
class EntriesWindowLists {
 public:
  EntryList Entries() const;
  ClassList Classes() const;
  std::int32_t RequestCount() const { return requestCount_.load(); }

  // The GUI thread at a button press: ApplyBusy := true, then the request at `index`, if there is one.
  bool BeginApply(std::size_t index, Tentry_record& request);
  // Removes the request at `index` (whatever the outcome of the press).
  void RemoveEntry(std::size_t index);
  // ApplyBusy := false; a waiting fetch goes on.
  void EndApply();
  bool ApplyBusy() const;

  // Fetch steps, worker thread.
  std::int32_t NextRequestCount() { return ++requestCount_; }
  // Waits while ApplyBusy; gives up without replacing when `cancel` is set meanwhile.
  void ReplaceEntries(EntryList entries, const std::atomic<bool>* cancel = nullptr);
  void ReplaceClasses(ClassList classes);

 private:
  mutable std::mutex mutex_;
  std::condition_variable applyDone_;
  bool applyBusy_ = false;
  EntryList entries_;
  ClassList classes_;
  std::atomic<std::int32_t> requestCount_{0};
};

// The waiting requests as the fetch asks for them (details, with the request counter as hash); nothing
// when the request fails. A reply that is no JSON gives an empty list.
std::optional<EntryList> RequestEntryList(const service::HttpClientFactory& newClient,
                                          const EntriesService& service, std::int32_t requestCount,
                                          const std::atomic<bool>* cancel = nullptr);

struct FetchContext {
  base::Host* host = nullptr;
  EntriesService service;
  service::HttpClientFactory newClient;  // no proxy
  EntriesWindowLists* lists = nullptr;
  // ThreadFinished (fill the grids, start ThreadTimer, set Label1); user-interface thread; may be empty.
  std::function<void()> finished;
};

// ThreadExecute, one fetch: RequestCount += 1, the waiting requests (details) and the competitions
// (classes), each replacing its list when its request succeeds. Never throws.
void FetchEntries(const FetchContext& context, const std::atomic<bool>* cancel = nullptr);

}  // namespace entries
