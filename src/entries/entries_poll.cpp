/*
 * Builds the service's script URLs and runs the two worker-side jobs: the waiting-count poll and
 * the fetch of waiting requests and competitions. Their results reach the user-interface thread
 * only through base::Host::Post. DetachedRuns owns the worker threads, all of which watch one
 * shared cancel flag. EntriesWindowLists keeps both lists behind one mutex, and an accept or
 * decline brackets its work with BeginApply and EndApply. While that bracket is open, a fetch's
 * ReplaceEntries waits on the condition variable, so the index the window took stays valid until
 * RemoveEntry.
 */
#include "entries/entries_poll.h"

#include <chrono>
#include <exception>
#include <optional>
#include <utility>

#include "base/number_format.h"
#include "base/xc_core.h"

namespace entries {

namespace {

std::string ScriptUrl(const EntriesService& service, const char* script) {
  return "http://" + service.apiHost + "/" + script + "?vnr=" + base::UrlEncode(service.vnr, false) +
         "&db=" + base::UrlEncode(service.projectId, false);
}

// One GET as the online-entries requests make it: program user agent, never the proxy, no time-out.
std::optional<std::string> GetText(const service::HttpClientFactory& newClient, const std::string& url,
                                   const std::atomic<bool>* cancel) {
  // Any std::exception from making the client or from Get becomes nullopt, so callers only ever
  // see a reply text or nothing.
  try {
    service::HttpRequest request;
    request.url = url;
    request.agent = service::UserAgent::Program;
    request.useProxy = false;
    request.cancel = cancel;
    // Each request gets a fresh client from the factory.
    std::unique_ptr<service::HttpClient> client = newClient();
    return client->Get(request);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A null cancel pointer means the run can never be cancelled.
bool Cancelled(const std::atomic<bool>* cancel) {
  return cancel != nullptr && cancel->load();
}

}  // namespace

std::string WaitingCountUrl(const EntriesService& service) {
  return ScriptUrl(service, kWaitingScript);
}

std::string DetailsUrl(const EntriesService& service, std::int32_t requestCount) {
  // The hash parameter carries the request counter.
  return ScriptUrl(service, kDetailsScript) + "&hash=" + base::IntToStr(requestCount);
}

std::string ClassesUrl(const EntriesService& service) {
  return ScriptUrl(service, kClassesScript);
}

void PollWaitingEntries(const PollContext& context, const std::atomic<bool>* cancel) {
  // Without a host nothing can be handed over, so the run does nothing and does not even post
  // finished.
  if (context.host == nullptr) return;
  base::Host& host = *context.host;
  const std::string url = WaitingCountUrl(context.service);
  // An empty factory is handled like a failed request: no badge and no count are posted, but
  // finished still is.
  const std::optional<std::string> reply =
      context.newClient ? GetText(context.newClient, url, cancel) : std::nullopt;
  // A cancelled run posts nothing at all, finished included.
  if (Cancelled(cancel)) return;
  if (reply) {
    // The callback and the name are captured by value, because the posted lambda runs later on the
    // user-interface thread, after this context may be gone.
    if (std::optional<std::string> badge = BadgeNameOfReply(*reply); badge && context.showTrayCount)
      host.Post([show = context.showTrayCount, name = *badge] { show(name); });
    // Only the URL's length is counted, not the reply's, and only when a reply came.
    if (context.countSentBytes)
      host.Post(
          [count = context.countSentBytes, bytes = static_cast<std::int64_t>(url.size())] { count(bytes); });
  }
  // Posts keep their order, so the badge and the byte count are handled before finished.
  if (context.finished) host.Post(context.finished);
}

// Sets the flag every body receives, then joins all threads; a body that never looks at the flag
// holds up the destructor.
DetachedRuns::~DetachedRuns() {
  cancel_ = true;
  WaitAll();
}

// Finished runs are joined and dropped first, so runs_ does not grow with every start.
void DetachedRuns::Start(Body body) {
  ReapFinished();
  auto done = std::make_shared<std::atomic<bool>>(false);
  // The body sees cancel_ through this, and the done flag is shared so the Run entry can read it
  // after the thread has ended. An exception escaping a thread function would call std::terminate,
  // which is why everything is caught.
  std::thread thread([this, body = std::move(body), done] {
    try {
      body(cancel_);
    } catch (...) {
      // nothing escapes a worker
    }
    // Set even when the body threw, so ReapFinished can join this thread.
    done->store(true);
  });
  // The entry is added only after std::thread was made; if thread creation throws, runs_ is
  // unchanged.
  runs_.push_back(Run{std::move(thread), std::move(done)});
}

// Looks only at the newest run, so older runs may still be working when this returns false; with
// no runs it is false.
bool DetachedRuns::Running() const {
  return !runs_.empty() && !runs_.back().done->load();
}

// Joins in start order and then empties the list; cancel_ is left as it is.
void DetachedRuns::WaitAll() {
  for (Run& run : runs_)
    if (run.thread.joinable()) run.thread.join();
  runs_.clear();
}

// Only runs whose done flag is set are joined, so the join just waits for the thread to leave its
// lambda.
void DetachedRuns::ReapFinished() {
  for (auto it = runs_.begin(); it != runs_.end();) {
    if (it->done->load()) {
      if (it->thread.joinable()) it->thread.join();
      it = runs_.erase(it);
    } else {
      ++it;
    }
  }
}

// Hands back a copy made under the lock, so the caller can use it without holding the mutex.
EntryList EntriesWindowLists::Entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

ClassList EntriesWindowLists::Classes() const {
  std::lock_guard lock(mutex_);
  return classes_;
}

// applyBusy_ is set before the range check, so even on a false return the caller must call
// EndApply, or a fetch waits until it is cancelled.
bool EntriesWindowLists::BeginApply(std::size_t index, Tentry_record& request) {
  std::lock_guard lock(mutex_);
  applyBusy_ = true;
  if (index >= entries_.size()) return false;
  request = entries_[index];
  return true;
}

// An index out of range is ignored. Because a fetch cannot replace the list between BeginApply and
// EndApply, the index from BeginApply still names the same request here.
void EntriesWindowLists::RemoveEntry(std::size_t index) {
  std::lock_guard lock(mutex_);
  if (index < entries_.size()) entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

// The flag is cleared under the lock and the notify follows after the lock is released, so the
// waiting fetch can take the mutex at once.
void EntriesWindowLists::EndApply() {
  {
    std::lock_guard lock(mutex_);
    applyBusy_ = false;
  }
  applyDone_.notify_all();
}

bool EntriesWindowLists::ApplyBusy() const {
  std::lock_guard lock(mutex_);
  return applyBusy_;
}

// A unique_lock is needed because wait_for unlocks and relocks it.
void EntriesWindowLists::ReplaceEntries(EntryList entries, const std::atomic<bool>* cancel) {
  std::unique_lock lock(mutex_);
  // A plain wait (the worker must not run window messages), looking now and then whether the program
  // is ending the worker.
  while (applyBusy_) {
    if (Cancelled(cancel)) return;
    // wait_for releases the mutex while waiting, so the window can call EndApply. The 50 ms bound
    // means cancel is noticed within about 50 ms even without a notify.
    applyDone_.wait_for(lock, std::chrono::milliseconds(50));
  }
  // The list is replaced only once no apply runs.
  entries_ = std::move(entries);
}

void EntriesWindowLists::ReplaceClasses(ClassList classes) {
  std::lock_guard lock(mutex_);
  classes_ = std::move(classes);
}

// nullopt means only that the request failed; a reply that is no JSON still gives an empty list.
std::optional<EntryList> RequestEntryList(const service::HttpClientFactory& newClient,
                                          const EntriesService& service, std::int32_t requestCount,
                                          const std::atomic<bool>* cancel) {
  std::optional<std::string> reply = GetText(newClient, DetailsUrl(service, requestCount), cancel);
  if (!reply) return std::nullopt;
  return ParseEntriesReply(*reply);
}

// With no host, lists or factory the fetch returns at once and posts no finished.
void FetchEntries(const FetchContext& context, const std::atomic<bool>* cancel) {
  if (context.host == nullptr || context.lists == nullptr || !context.newClient) return;
  EntriesWindowLists& lists = *context.lists;
  // The counter rises before the request and also when the request fails. The first fetch sends
  // hash=1, the second hash=2.
  const std::int32_t count = lists.NextRequestCount();
  if (std::optional<EntryList> requests =
          RequestEntryList(context.newClient, context.service, count, cancel)) {
    // A cancel during the request leaves both lists untouched.
    if (Cancelled(cancel)) return;
    // This call may block while an accept or decline is running.
    lists.ReplaceEntries(std::move(*requests), cancel);
  }
  if (Cancelled(cancel)) return;
  // Competitions are fetched even when the details failed; each list is replaced on its own.
  if (std::optional<std::string> reply = GetText(context.newClient, ClassesUrl(context.service), cancel))
    lists.ReplaceClasses(ParseClassesReply(*reply));
  if (Cancelled(cancel)) return;
  // finished is posted only when the fetch was not cancelled at any step.
  if (context.finished) context.host->Post(context.finished);
}

}  // namespace entries
