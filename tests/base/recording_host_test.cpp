#include "support/recording_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace testsupport {
namespace {

TEST(RecordingHostTest, AppendLogKeepsTheNewestHundredLines) {
  RecordingHost host;
  for (int i = 0; i < 105; ++i) host.AppendLog("line " + std::to_string(i));
  auto log = host.Log();
  ASSERT_EQ(log.size(), 100u);
  EXPECT_EQ(log.front(), "line 5");
  EXPECT_EQ(host.LastLogLine(), "line 104");
  host.AddLogDirect("direct");
  EXPECT_EQ(host.Log().size(), 101u);  // the direct add does not trim
  host.AppendLog("again");
  log = host.Log();
  EXPECT_EQ(log.size(), 100u);
  EXPECT_EQ(log.front(), "line 7");
}

TEST(RecordingHostTest, ScriptedAnswers) {
  RecordingHost host;
  host.QueueAnswer(true);
  host.QueueAnswer(false);
  EXPECT_TRUE(host.AskYesNo("a?"));
  EXPECT_FALSE(host.AskYesNo("b?"));
  EXPECT_FALSE(host.AskYesNo("c?"));
  host.SetDefaultAnswer(true);
  EXPECT_TRUE(host.AskYesNo("d?"));
  EXPECT_EQ(host.Questions(), (std::vector<std::string>{"a?", "b?", "c?", "d?"}));

  host.QueueFolder(std::string("C:\\FN20"));
  host.QueueFolder(std::nullopt);
  EXPECT_EQ(host.ChooseFolder({"Ordner", "Bitte w\xE4hlen", "C:\\"}), "C:\\FN20");
  EXPECT_EQ(host.ChooseFolder({}), std::nullopt);
  EXPECT_EQ(host.ChooseFolder({}), std::nullopt);
  ASSERT_EQ(host.FolderRequests().size(), 3u);
  EXPECT_EQ(host.FolderRequests()[0].title, "Bitte w\xE4hlen");

  host.ShowMessage("Hallo");
  host.ProcessMessages();
  EXPECT_EQ(host.Messages(), std::vector<std::string>{"Hallo"});
  EXPECT_EQ(host.ProcessMessagesCount(), 1);
}

TEST(RecordingHostTest, PostedWorkRunsInOrderWhenTheLoopRuns) {
  RecordingHost host;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) host.Post([&host, i] { host.AppendLog("posted " + std::to_string(i)); });
  });
  worker.join();
  EXPECT_TRUE(host.Log().empty());
  EXPECT_EQ(host.PendingPosts(), 3u);
  EXPECT_EQ(host.RunPosted(), 3u);
  EXPECT_EQ(host.Log(), (std::vector<std::string>{"posted 0", "posted 1", "posted 2"}));
}

TEST(RecordingHostTest, PostAndWaitRunsAtOnceOrWaitsForTheSimulatedLoop) {
  RecordingHost host;
  bool ran = false;
  host.PostAndWait([&] { ran = true; });
  EXPECT_TRUE(ran);

  host.SimulateUiLoop(true);
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    host.Post([&] { host.AppendLog("first"); });
    host.PostAndWait([&] { host.AppendLog("second"); });
    returned = true;
  });
  while (host.PendingPosts() < 2) std::this_thread::yield();
  EXPECT_FALSE(returned);
  host.RunPosted();
  worker.join();
  EXPECT_TRUE(returned);
  EXPECT_EQ(host.Log(), (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace testsupport
