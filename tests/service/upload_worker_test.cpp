// The upload worker against a local service: what is sent, what the operator sees for each kind of
// reply or failure, that every job is sent once, and that the user-interface thread stays free.

#include "service/upload_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "local_http_server.h"
#include "service/upload_job.h"
#include "service/upload_queue.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace service {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The upload password handed to the worker: it must reach the service as the form's password
// field, yet ThePasswordNeverReachesTheLog checks that no log line or message box contains it.
constexpr char kPassword[] = "geheim";

// The ofstream is a temporary, so it is flushed and closed at the end of the statement, before
// anything reads the file; binary mode keeps the bytes, such as CRLF line ends, unchanged.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Stands in for the window: it keeps the status caption as a plain string, records every
// sent-bytes caption in order and counts repaints, so tests can check what the worker showed and
// what it left behind.
class FakeView : public UploadView {
 public:
  std::string StatusCaption() const override { return caption; }
  void SetStatusCaption(const std::string& text) override { caption = text; }
  void SetSentBytesCaption(const std::string& text) override { sentBytes.push_back(text); }
  void RepaintLog() override { ++repaints; }

  // Starts as the busy caption, so a test that ends with kStatusCaption proves the worker set the
  // caption back itself.
  std::string caption = kStatusBusyCaption;
  std::vector<std::string> sentBytes;
  int repaints = 0;
};

// How the local service answers set_update.php, one entry per request ("ok" when none is left).
struct Reply {
  // The defaults are a plain success; the handler also uses a default Reply when the test queued
  // none.
  int status = 200;
  std::string body = "ok";
  bool drop = false;   // the connection breaks off mid-reply
  bool stall = false;  // waits until the test releases it
};

// Wires one local service, one temporary folder and one worker context together; every request the
// worker makes lands in the handler registered here.
class UploadWorkerTest : public ::testing::Test {
 protected:
  UploadWorkerTest() {
    // The handler takes a ContentReader so Record can read the multipart body; each request
    // consumes the next queued Reply in order.
    server_.Server().Post("/ajax/set_update.php", [this](const httplib::Request& req, httplib::Response& res,
                                                         const httplib::ContentReader& reader) {
      // Recording comes first, so a request that is later stalled or broken off still shows in
      // Requests().
      server_.Record(req, &reader);
      Reply reply;
      {
        // The handler runs on the server's thread while Answer runs on the test thread, so the
        // queue is only touched under the mutex.
        std::lock_guard lock(mutex_);
        if (!replies_.empty()) {
          reply = replies_.front();
          replies_.pop_front();
        }
      }
      // The stall happens after the lock is released, so Answer and other requests are not blocked
      // while this one waits.
      if (reply.stall) server_.Stall(10s);
      res.status = reply.status;
      if (reply.drop) {
        // Announces 100 bytes but writes one and then returns false, so the reply ends mid-body
        // and the client sees a broken transfer rather than an error status.
        res.set_content_provider(100, "text/html", [](std::size_t, std::size_t, httplib::DataSink& sink) {
          sink.write("o", 1);
          return false;
        });
      } else {
        res.set_content(reply.body, "text/html");
      }
    });
    place_.cacheFolder = dir_ / "velkaro";
    place_.uploadFolder = dir_ / "velkaro" / "upload";
    place_.adminBase = server_.HostPort() + "/ajax";
    context_.host = &host_;
    context_.view = &view_;
    context_.uploadFolder = place_.uploadFolder;
    context_.uploadPassword = kPassword;
    // Each call builds a fresh client, so the worker can take a new one whenever it needs one.
    context_.newClient = [] { return NewHttpClient(ClientSettings{"1.0.0.7", "", 0}); };
    context_.sentBytes = &sentBytes_;
    // Counts refreshes of the server state; tests expect one per job that reached or tried to
    // reach the service, success or failure, and none for a job that was never sent.
    context_.refreshServerState = [this] { ++refreshes_; };
  }

  // Replies are used first in, first out, one per request; once the queue is empty every request
  // gets the default success.
  void Answer(const Reply& reply) {
    std::lock_guard lock(mutex_);
    replies_.push_back(reply);
  }

  // An export's job as the export leaves it.
  void Export(const std::string& code, const std::string& xml, std::optional<int> remain = 3,
              std::optional<int> total = 10, double now = 46003.5) {
    // Each export writes the same temporary archive and hands it to WriteUploadJob; the queued
    // archive's name comes from the code and the time, so 12_1 at 46003.5 becomes 12_1-460035.zip
    // and at 46003.25 becomes 12_1-4600325.zip.
    const fs::path archive = dir_ / "~MARBECK_UPDATE_0.zip";
    WriteFile(archive, xml);
    // Project P 17 and default A&B hold a blank and an ampersand so the test can see both
    // percent-encoded in the form.
    UploadJobData job{archive, code, "P 17", "A&B", remain, total};
    WriteUploadJob(job, place_, host_, {}, now);
  }

  // Sorted so comparisons do not depend on the order the directory yields its entries.
  std::vector<std::string> UploadFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(place_.uploadFolder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The worker on the test thread, then what it handed to the user-interface thread.
  void RunWorker() {
    // Clearing first means Log and Messages hold only this run's output, while server requests
    // keep adding up across runs.
    host_.ClearRecords();
    // Runs synchronously on the test thread; log lines and message boxes it posts for the
    // user-interface thread only appear once RunPosted executes them.
    ProcessUploadJobs(context_);
    host_.RunPosted();
  }

  testsupport::LocalHttpServer server_;
  std::mutex mutex_;
  std::deque<Reply> replies_;
  testsupport::TempDir dir_;
  UploadJobPlace place_;
  testsupport::RecordingHost host_;
  FakeView view_;
  SentBytes sentBytes_;
  int refreshes_ = 0;
  UploadWorkerContext context_;
};

TEST_F(UploadWorkerTest, SendsTheJobLogsSuccessAndCleansUp) {
  Export("12_1", "<xml/>");
  RunWorker();

  // Exactly one request with four multipart parts in fixed order: project, password, default, then
  // the archive as xml.
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& parts = requests[0].parts;
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[0].name, "project");
  // Text fields are percent-encoded: the blank in P 17 becomes %20 and the ampersand in A&B
  // becomes %26.
  EXPECT_EQ(parts[0].content, "P%2017");
  EXPECT_EQ(parts[1].name, "password");
  EXPECT_EQ(parts[1].content, kPassword);
  EXPECT_EQ(parts[2].name, "default");
  EXPECT_EQ(parts[2].content, "A%26B");
  EXPECT_EQ(parts[3].name, "xml");
  // The file part names the archive by its full path in the upload folder and carries its bytes
  // unchanged.
  EXPECT_EQ(parts[3].fileName, (place_.uploadFolder / "12_1-460035.zip").string());
  EXPECT_EQ(parts[3].contentType, "application/zip");
  EXPECT_EQ(parts[3].content, "<xml/>");
  EXPECT_EQ(requests[0].Header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");

  // The announcing line shows the key with the underscore turned into a slash, 12_1 as 12/1; the
  // success line adds remain and total as (3/10).
  EXPECT_EQ(host_.Log(),
            (std::vector<std::string>{
                "Starte Upload von Pr\xFC"
                "fung <FONT COLOR=\"#0000ff\"><B>12/1</B></FONT>",
                "Prf. <B>12/1</B> (3/10) hochgeladen ... <FONT COLOR=\"#009900\"><B>OK!</B></FONT>",
            }));
  // Success shows no message box, empties the folder of job and archive, refreshes once and
  // returns the caption to idle.
  EXPECT_TRUE(host_.Messages().empty());
  EXPECT_TRUE(UploadFolder().empty());
  EXPECT_EQ(refreshes_, 1);
  EXPECT_EQ(view_.caption, kStatusCaption);
  // The body and the address count as sent, before the request goes out.
  const std::string url = "http://" + place_.adminBase + "/set_update.php";
  ASSERT_EQ(view_.sentBytes.size(), 1u);
  EXPECT_EQ(view_.sentBytes[0], ShowSentBytes(sentBytes_.Value()));
  EXPECT_GT(sentBytes_.Value(), static_cast<std::int32_t>(url.size() + 6));
}

// Missing counts and zero counts both give the short success line without (remain/total); an empty
// default drops the default field, leaving three parts.
TEST_F(UploadWorkerTest, ShortSuccessLineWithoutCountsAndNoDefaultFieldWithoutScoring) {
  const struct {
    std::optional<int> remain;
    std::optional<int> total;
  } cases[] = {{std::nullopt, std::nullopt}, {0, 0}};
  for (const auto& c : cases) {
    Export("13", "x", c.remain, c.total);
    RunWorker();
    EXPECT_EQ(host_.LastLogLine(),
              "Prf. <B>13</B> hochgeladen ... <FONT COLOR=\"#009900\"><B>OK!</B></FONT>");
  }
  // Written directly rather than through Export so the default can be empty and the project a bare
  // number.
  const fs::path archive = dir_ / "~MARBECK_UPDATE_0.zip";
  WriteFile(archive, "x");
  WriteUploadJob({archive, "14", "7", "", 1, 2}, place_, host_, {}, 46003.5);
  RunWorker();
  const auto requests = server_.Requests();
  // Requests accumulate over the whole test: two from the loop, then this third one.
  ASSERT_EQ(requests.size(), 3u);
  ASSERT_EQ(requests[2].parts.size(), 3u);
  EXPECT_EQ(requests[2].parts[2].name, "xml");
}

TEST_F(UploadWorkerTest, ARefusalOrFailureIsShownOnceAndTheJobIsDropped) {
  // A port that a server listened on a moment ago and no longer does, giving the case where no
  // connection can be made.
  int closedPort = 0;
  {
    testsupport::LocalHttpServer gone;
    closedPort = gone.Port();
  }
  // Each case is one failed upload: the log line carries the reply trimmed of blanks and line
  // ends, the message box carries it unchanged, and even OK followed by CRLF counts as a failure.
  const struct {
    const char* what;
    Reply reply;
    bool serviceDown;
    std::string logged;   // after "Fehler:"
    std::string message;  // in the message box
  } cases[] = {
      {"ok with a line break", {200, "OK\r\n"}, false, "OK", "OK\r\n"},
      {"service error text",
       {200, " Projekt 17 gesperrt \r\n"},
       false,
       "Projekt 17 gesperrt",
       " Projekt 17 gesperrt \r\n"},
      {"HTTP 500", {500, "Internal Server Error"}, false, "Internal Server Error", "Internal Server Error"},
      {"empty reply", {200, ""}, false, "", ""},
      {"dropped connection",
       {200, "", true},
       false,
       "Die Verbindung zum Server wurde w\xE4hrend der \xDC"
       "bertragung unterbrochen",
       ""},
      {"service down", {}, true, "Keine Verbindung zum Server m\xF6glich", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The service-down case is last, so switching adminBase here leaves the earlier cases on the
    // live server; it must happen before Export because the job file stores the URL when it is
    // written.
    if (c.serviceDown)
      place_.adminBase = "127.0.0.1:" + std::to_string(closedPort) + "/ajax";
    else
      Answer(c.reply);
    Export("12_1", "x");
    RunWorker();

    const auto log = host_.Log();
    // Two lines per case, since RunWorker clears records: the announcement and the red error line.
    ASSERT_EQ(log.size(), 2u);
    const std::string errorStart = "<FONT COLOR=\"#ff0000\"><B>Fehler:</B> " + c.logged;
    // rfind with position 0 can only match at the start, so this is a starts-with check.
    EXPECT_EQ(log[1].rfind(errorStart, 0), 0u) << log[1];
    const auto messages = host_.Messages();
    ASSERT_EQ(messages.size(), 1u);
    // Transport failures show their own text; the service's reply is shown as it came.
    if (c.message.empty() && !c.logged.empty())
      EXPECT_EQ(messages[0].rfind(c.logged, 0), 0u) << messages[0];
    else
      EXPECT_EQ(messages[0], c.message);
    // A refused or failed job is not kept for another try: the folder is emptied just as after a
    // success.
    EXPECT_TRUE(UploadFolder().empty());
  }
  // One refresh per case, so the state is refreshed after every kind of failure, including when
  // the service cannot be reached.
  EXPECT_EQ(refreshes_, 6);
}

// Two exports of 12_1 differ only in time; the later one at 46003.5 replaces the earlier, so only
// newer and the unrelated 13 are sent, in that order.
TEST_F(UploadWorkerTest, OnlyTheNewerOfTwoExportsIsSent) {
  Export("12_1", "older", 5, 10, 46003.25);
  Export("12_1", "newer", 4, 10, 46003.5);
  Export("13", "other", 1, 1, 46003.5);
  RunWorker();
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].parts[3].content, "newer");
  EXPECT_EQ(requests[1].parts[3].content, "other");
  // The replaced job's archive waits for the next start to empty the folder.
  EXPECT_EQ(UploadFolder(), (std::vector<std::string>{"12_1-4600325.zip"}));
}

// A job file written by hand with an empty file entry: its class 15_2 is announced as 15/2,
// nothing is sent, the job stays renamed to 15.exec, and no refresh follows.
TEST_F(UploadWorkerTest, AJobWithoutDataIsAnnouncedButNotSent) {
  fs::create_directories(place_.uploadFolder);
  WriteFile(place_.uploadFolder / "15.job",
            "[data]\r\nclass=15_2\r\nurl=http://" + place_.adminBase + "/set_update.php\r\nfile=\r\n");
  RunWorker();
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_EQ(host_.Log(), (std::vector<std::string>{"Starte Upload von Pr\xFC"
                                                   "fung <FONT COLOR=\"#0000ff\"><B>15/2</B></FONT>"}));
  EXPECT_EQ(UploadFolder(), (std::vector<std::string>{"15.exec"}));
  EXPECT_EQ(refreshes_, 0);
}

// The service refuses the upload; every log line and message box produced is searched for the
// password text.
TEST_F(UploadWorkerTest, ThePasswordNeverReachesTheLog) {
  Answer({200, "falsches Passwort"});
  Export("12_1", "x");
  RunWorker();
  for (const auto& line : host_.Log()) EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
  for (const auto& text : host_.Messages()) EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
}

// The worker on its own thread, the test thread standing in for the user-interface loop.
class UploadWorkerThreadTest : public UploadWorkerTest {
 protected:
  // Each start copies context_ and points its terminate flag at the one the thread supplies, so
  // the worker can be asked to stop mid-run.
  UploadWorkerThreadTest()
      : thread_([this](const std::atomic<bool>& terminate) {
          UploadWorkerContext context = context_;
          context.terminate = &terminate;
          ProcessUploadJobs(context);
        }) {
    host_.SimulateUiLoop(true);
  }

  // Runs the user-interface loop until the worker has ended.
  void RunUiUntilFinished() {
    // Pumping posted items while waiting matters because the worker can block until the
    // user-interface side has handled what it posted; the 30-second limit only ends the pumping,
    // and WaitFor still waits for the thread.
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (thread_.IsActive() && std::chrono::steady_clock::now() < limit) {
      host_.RunPosted();
      std::this_thread::sleep_for(1ms);
    }
    thread_.WaitFor();
    // A last pump runs whatever was posted between the final loop pass and the thread's end.
    host_.RunPosted();
  }

  WorkerThread thread_;
};

TEST_F(UploadWorkerThreadTest, AStalledServiceKeepsOnlyTheWorkerWaiting) {
  Answer({200, "ok", false, true});
  Export("12_1", "x");
  EXPECT_EQ(thread_.GetState(), WorkerThread::State::Waiting);
  thread_.Start();
  // Waiting for the stall proves the request reached the handler before anything below is checked.
  ASSERT_TRUE(server_.WaitForStalls(1, 10s));

  // The user-interface side goes on: the log line arrives, the watcher sees the job being sent and
  // does not start a second worker.
  host_.RunPosted();
  EXPECT_EQ(host_.LastLogLine(),
            "Starte Upload von Pr\xFC"
            "fung <FONT COLOR=\"#0000ff\"><B>12/1</B></FONT>");
  // A separate watcher on the same folder; its start callback counts a start only when no worker
  // is running.
  UploadWatcher watcher;
  toris::CompetitionGrid grid;
  int starts = 0;
  const WatcherTick tick = watcher.Tick(place_.uploadFolder, grid, kStatusBusyCaption, [&] {
    if (!thread_.IsActive()) ++starts;
  });
  // The job in flight counts as running and nothing as queued, hence (-/1), and the guard keeps
  // the running worker the only one.
  EXPECT_EQ(tick.counterText, "(-/1)");
  EXPECT_EQ(starts, 0);
  EXPECT_EQ(thread_.GetState(), WorkerThread::State::Active);

  // A job written meanwhile goes out in the same pass.
  Export("13", "y");
  server_.Release();
  RunUiUntilFinished();
  EXPECT_EQ(thread_.GetState(), WorkerThread::State::Finished);
  EXPECT_EQ(server_.Requests().size(), 2u);
  EXPECT_EQ(host_.LastLogLine(),
            "Prf. <B>13</B> (3/10) hochgeladen ... <FONT COLOR=\"#009900\"><B>OK!</B></FONT>");
}

TEST_F(UploadWorkerThreadTest, TheWorkerWaitsUntilTheOperatorHasReadTheError) {
  // Only the first job is refused; job 13 gets the default success once the worker goes on.
  Answer({200, "Fehler 1"});
  Export("12_1", "x");
  Export("13", "y");
  thread_.Start();
  // The message box is the last thing posted before the worker blocks; nothing of job 13 has gone out.
  const auto limit = std::chrono::steady_clock::now() + 10s;
  // Polls until five posts are pending, then waits another 50 ms so a worker that did not block
  // would have had time to send job 13.
  while (host_.PendingPosts() < 5 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(50ms);
  // Still one request and the thread still active show the worker is held by the unanswered
  // message box.
  EXPECT_EQ(server_.Requests().size(), 1u);
  EXPECT_TRUE(thread_.IsActive());

  RunUiUntilFinished();
  // Handling the posted box lets the worker continue, so job 13 goes out, the log is repainted and
  // the caption returns to idle.
  EXPECT_EQ(host_.Messages(), (std::vector<std::string>{"Fehler 1"}));
  EXPECT_EQ(server_.Requests().size(), 2u);
  EXPECT_GE(view_.repaints, 1);
  EXPECT_EQ(view_.caption, kStatusCaption);
}

TEST_F(UploadWorkerThreadTest, StartsAnewAfterEachRunAndEndsARunningRequestWhenTerminated) {
  Export("12_1", "x");
  thread_.Start();
  RunUiUntilFinished();
  Export("13", "y");
  // A finished WorkerThread can be started again; each run sends the job queued before it.
  thread_.Start();
  RunUiUntilFinished();
  EXPECT_EQ(server_.Requests().size(), 2u);

  Answer({200, "ok", false, true});
  Export("14", "z");
  thread_.Start();
  ASSERT_TRUE(server_.WaitForStalls(1, 10s));
  // Records are cleared so only what termination produces is checked.
  host_.ClearRecords();
  thread_.Terminate();
  // Right after Terminate, while the request still hangs in the stall, the state is Terminating;
  // WaitFor then returns without any operator action.
  EXPECT_EQ(thread_.GetState(), WorkerThread::State::Terminating);
  thread_.WaitFor();
  host_.RunPosted();
  EXPECT_EQ(thread_.GetState(), WorkerThread::State::Finished);
  // Ending with the program: no message waits for an operator.
  EXPECT_TRUE(host_.Messages().empty());
}

}  // namespace
}  // namespace service
