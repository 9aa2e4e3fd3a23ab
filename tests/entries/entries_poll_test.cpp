// The waiting-entries poll and the entries window's fetch on their worker threads, against a scripted
// service; the test thread plays the user-interface thread.

#include "entries/entries_poll.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/fake_http_client.h"
#include "support/recording_host.h"

namespace entries {
namespace {

using namespace std::chrono_literals;

// Tests the waiting-entries poll, the entries window's fetch and the detached worker runs against
// a scripted HTTP service, with the test thread acting as the user-interface thread. The worker
// runs the poll or fetch through DetachedRuns, and anything meant for the user interface is only
// posted to the host, which is why the tests call RunPosted on the test thread before checking the
// recorded events. The fetch tests also check that a press started with BeginApply holds back the
// list replacement until EndApply, and that ending the worker releases a fetch that is still
// waiting.
const EntriesService kService{"api.example", "791841011", "Show 1&x=2"};

TEST(EntriesUrls, EventAndProjectAreEncodedAndTheCounterRidesAsHash) {
  // Here a blank is encoded as %20, while "&" and "=" become %26 and %3D.
  EXPECT_EQ(WaitingCountUrl(kService),
            "http://api.example/get_smo_waiting.php?vnr=791841011&db=Show%201%26x%3D2");
  // The hash parameter carries the counter passed in, here 4.
  EXPECT_EQ(DetailsUrl(kService, 4),
            "http://api.example/get_smo_details.php?vnr=791841011&db=Show%201%26x%3D2&hash=4");
  EXPECT_EQ(ClassesUrl(kService), "http://api.example/get_smo_classes.php?vnr=791841011&db=Show%201%26x%3D2");
}

class PollTest : public ::testing::Test {
 protected:
  PollContext Context() {
    PollContext context;
    context.host = &host_;
    context.service = kService;
    context.newClient = service_.Factory();
    // Each callback appends to events_ instead of acting, so the order of user-interface work can
    // be compared as a list.
    context.countSentBytes = [this](std::int64_t bytes) {
      events_.push_back("bytes " + std::to_string(bytes));
    };
    context.showTrayCount = [this](const std::string& name) { events_.push_back("badge " + name); };
    context.finished = [this] { events_.push_back("finished"); };
    return context;
  }
  // One run on its own thread, then the posted work on this one.
  std::vector<std::string> RunOnce() {
    events_.clear();
    {
      DetachedRuns runs;
      runs.Start([this](const std::atomic<bool>& cancel) { PollWaitingEntries(Context(), &cancel); });
      // WaitAll returns only when the worker has finished, so the check below sees everything the
      // worker did directly.
      runs.WaitAll();
    }
    // Everything meant for the user interface has to be posted to the host; none of it may run on
    // the worker thread.
    EXPECT_TRUE(events_.empty());  // nothing touched the user-interface side from the worker
    host_.RunPosted();
    return events_;
  }

  testsupport::RecordingHost host_;
  testsupport::FakeHttpService service_;
  std::vector<std::string> events_;
};

TEST_F(PollTest, NumericReplyHandsBadgeAndUrlLengthToTheUserInterface) {
  const std::string urlBytes = "bytes " + std::to_string(WaitingCountUrl(kService).size());
  service_.Reply("get_smo_waiting.php", "51");
  // A reply of "51" shows as the badge "50". The byte count reported is the length of the poll
  // URL, and "finished" always comes last.
  EXPECT_EQ(RunOnce(), (std::vector<std::string>{"badge 50", urlBytes, "finished"}));
  service_.Reply("get_smo_waiting.php", "Fehler");
  // A reply that is not a number gives no badge, but the sent bytes are still counted.
  EXPECT_EQ(RunOnce(), (std::vector<std::string>{urlBytes, "finished"}));
  service_.Reply("get_smo_waiting.php", std::nullopt);
  // With no reply at all, only "finished" is posted.
  EXPECT_EQ(RunOnce(), (std::vector<std::string>{"finished"}));
  const service::HttpRequest request = service_.Requests().front();
  EXPECT_FALSE(request.useProxy);
  EXPECT_EQ(request.agent, service::UserAgent::Program);
  // The poll goes without a proxy and with a timeout of 0.
  EXPECT_EQ(request.timeoutMs, 0);
}

TEST(DetachedRuns, NewRunDoesNotWaitForARunStillGoing) {
  std::atomic<bool> release{false};
  std::atomic<int> secondRan{0};
  DetachedRuns runs;
  runs.Start([&](const std::atomic<bool>&) {
    while (!release) std::this_thread::sleep_for(1ms);
  });
  EXPECT_TRUE(runs.Running());
  runs.Start([&](const std::atomic<bool>&) { secondRan = 1; });
  while (runs.Running()) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(secondRan, 1);  // the first still blocks
  release = true;
  // WaitAll still waits for the earlier run, which ends once release is set.
  runs.WaitAll();
  EXPECT_FALSE(runs.Running());
}

class FetchTest : public ::testing::Test {
 protected:
  FetchContext Context() {
    FetchContext context;
    context.host = &host_;
    context.service = kService;
    context.newClient = service_.Factory();
    context.lists = &lists_;
    context.finished = [this] { ++finished_; };
    return context;
  }

  testsupport::RecordingHost host_;
  testsupport::FakeHttpService service_;
  EntriesWindowLists lists_;
  int finished_ = 0;
};

TEST_F(FetchTest, EachFetchCountsAndReplacesWhatItReceived) {
  service_.Reply("get_smo_details.php", R"([{"id":1,"rider":"A"},{"id":2,"rider":"B"}])");
  service_.Reply("get_smo_classes.php", R"([{"id":1,"class":"3","starttime":"2011-05-03 14:30:00"}])");
  // Each fetch asks for the details, with the hash set to its own count (1, then 2), and then for
  // the classes. After two fetches that is four URLs.
  FetchEntries(Context());
  FetchEntries(Context());
  host_.RunPosted();
  EXPECT_EQ(finished_, 2);
  EXPECT_EQ(lists_.RequestCount(), 2);
  // The second fetch replaces the lists rather than adding to them, so the sizes stay 2 and 1.
  EXPECT_EQ(lists_.Entries().size(), 2u);
  EXPECT_EQ(lists_.Classes().size(), 1u);
  const auto urls = service_.Urls();
  ASSERT_EQ(urls.size(), 4u);
  EXPECT_EQ(urls[0], DetailsUrl(kService, 1));
  EXPECT_EQ(urls[1], ClassesUrl(kService));
  EXPECT_EQ(urls[2], DetailsUrl(kService, 2));
  EXPECT_FALSE(service_.Requests()[0].useProxy);

  // A failed request keeps its list; a reply that is no JSON empties it.
  service_.Reply("get_smo_details.php", std::nullopt);
  service_.Reply("get_smo_classes.php", "<html>500</html>");
  FetchEntries(Context());
  // A details request that fails leaves the earlier entries in place. A classes reply that is not
  // JSON empties the classes list, and the attempt is still counted.
  EXPECT_EQ(lists_.Entries().size(), 2u);
  EXPECT_TRUE(lists_.Classes().empty());
  EXPECT_EQ(lists_.RequestCount(), 3);
}

TEST_F(FetchTest, FetchWaitsWhileARequestIsAppliedAndThenReplacesTheList) {
  service_.Reply("get_smo_details.php", R"([{"id":1,"rider":"A"},{"id":2,"rider":"B"}])");
  service_.Reply("get_smo_classes.php", "[]");
  FetchEntries(Context());
  ASSERT_EQ(lists_.Entries().size(), 2u);

  service_.Reply("get_smo_details.php", R"([{"id":5,"rider":"C"}])");
  Tentry_record pressed;
  // Starting a press copies row 1 ("B") and holds back list replacements until EndApply.
  ASSERT_TRUE(lists_.BeginApply(1, pressed));
  EXPECT_EQ(pressed.rider, "B");
  DetachedRuns runs;
  runs.Start([this](const std::atomic<bool>& cancel) { FetchEntries(Context(), &cancel); });
  while (service_.Requests().size() < 3) std::this_thread::sleep_for(1ms);
  // The extra wait gives the worker time to replace the list if it wrongly did so before the press
  // has ended.
  std::this_thread::sleep_for(30ms);
  // The details have arrived, but the list stays until the press has ended.
  EXPECT_EQ(service_.Requests().size(), 3u);
  // While the press holds, the window removes the pressed row itself.
  lists_.RemoveEntry(1);
  EXPECT_EQ(lists_.Entries().size(), 1u);
  EXPECT_EQ(lists_.Entries()[0].rider, "A");
  lists_.EndApply();
  runs.WaitAll();
  // After EndApply, the waiting fetch goes ahead and puts the new list, with only "C", in place of
  // the old one.
  ASSERT_EQ(lists_.Entries().size(), 1u);
  EXPECT_EQ(lists_.Entries()[0].rider, "C");
  EXPECT_FALSE(lists_.ApplyBusy());
  // Row 7 does not exist, so no press begins. EndApply is still called after it.
  EXPECT_FALSE(lists_.BeginApply(7, pressed));  // a row that no longer exists
  lists_.EndApply();
}

TEST_F(FetchTest, EndingTheWorkerReleasesAFetchWaitingForAPress) {
  service_.Reply("get_smo_details.php", R"([{"id":5,"rider":"C"}])");
  Tentry_record pressed;
  // A press begun on an empty list still blocks list replacements; its return value is not checked
  // here.
  lists_.BeginApply(0, pressed);
  {
    DetachedRuns runs;
    runs.Start([this](const std::atomic<bool>& cancel) { FetchEntries(Context(), &cancel); });
    while (service_.Requests().empty()) std::this_thread::sleep_for(1ms);
  }  // ends the run: it must not wait for the press any longer
  EXPECT_TRUE(lists_.Entries().empty());
  lists_.EndApply();
  host_.RunPosted();
  // The cancelled fetch posts no "finished", and its list was never replaced.
  EXPECT_EQ(finished_, 0);
}

}  // namespace
}  // namespace entries
