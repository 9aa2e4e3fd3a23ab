// The online-entries scripts answering garbage (bytes that are no text, half JSON, a proxy's page, a
// megabyte, JSON of the wrong shape) or not at all: nothing throws, no count or request is made up,
// nothing counts as accepted, and the next ordinary reply is taken.

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "demo_show/demo_show.h"
#include "entries/entries_poll.h"
#include "entries/entries_sync.h"
#include "entries/entry_answer.h"
#include "support/recording_host.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace entries {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr char kVnr[] = "312405017";
constexpr char kToken[] = "0123456789abcdef0123456789abcdef01234567";

// As the simulator takes a scripted body: a JSON string (bytes above 0x7F as Latin-1 in UTF-8).
std::string Utf8(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      text += c;
    } else {
      text += static_cast<char>(0xC0 | (b >> 6));
      text += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return text;
}

const std::vector<std::string>& Garbage() {
  static const std::vector<std::string> replies = {
      std::string("\x00\xFF\xFE\x01garbage\x7F", 12),
      "[{\"id\": 1, \"class\": ",
      "<html><body><h1>502 Bad Gateway</h1></body></html>",
      std::string(1 << 20, '7'),
      "[{\"id\": \"x\", \"class\": [1], \"rider\": null}, 5, \"s\"]",
  };
  return replies;
}

class EntriesFaultRepliesTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "the simulator is started the POSIX way";
#else
    demo_show::Options options;
    options.outDir = temp_ / "show";
    options.vnr = kVnr;
    data_ = demo_show::Generate(options).dataFolder;
    fs::create_directories(temp_ / "cache");
    ASSERT_EQ(sim_.Start(fs::path(BRANTEL_BIN_DIR) / "velkaro-sim", temp_ / "sim", temp_.Path()), "");
#endif
  }

  std::string ApiHost() const {
    return "127.0.0.1:" + std::to_string(sim_.Port());
  }
  service::HttpClientFactory Client() const {
    return [] { return service::NewHttpClient({"1.0.0.4", "", 0}); };
  }
  void Script(const std::string& script, const std::string& body) {
    httplib::Client client("127.0.0.1", sim_.Port());
    const auto reply = client.Post("/_sim/script", json{{"script", script}, {"body", Utf8(body)}}.dump(),
                                   "application/json");
    ASSERT_TRUE(reply && reply->body == "ok");
  }

  std::vector<std::string> Poll() {
    std::vector<std::string> badges;
    PollContext poll;
    poll.host = &host_;
    poll.service = {ApiHost(), kVnr, "DEMO1"};
    poll.newClient = Client();
    poll.showTrayCount = [&](const std::string& name) { badges.push_back(name); };
    PollWaitingEntries(poll);
    host_.RunPosted();
    return badges;
  }

  void Fetch(EntriesWindowLists& lists) {
    FetchContext fetch;
    fetch.host = &host_;
    fetch.service = {ApiHost(), kVnr, "DEMO1"};
    fetch.newClient = Client();
    fetch.lists = &lists;
    FetchEntries(fetch);
    host_.RunPosted();
  }

  EntriesApplyContext Apply() {
    EntriesApplyContext context;
    context.host = &host_;
    context.newClient = Client();
    context.apiHost = ApiHost();
    context.accessToken = kToken;
    context.vnr = kVnr;
    context.projectId = "DEMO1";
    context.startSetToris = false;
    return context;
  }

  EntriesSyncContext Sync() {
    EntriesSyncContext context;
    context.host = &host_;
    context.apiHost = ApiHost();
    context.accessToken = kToken;
    context.vnr = kVnr;
    context.projectId = "DEMO1";
    context.torisDataFolder = data_;
    context.cacheFolder = temp_ / "cache";
    context.user = "BUERO-PC";
    context.newClient = Client();
    context.now = [] { return base::EncodeDateTime({2024, 6, 14, 9, 0, 0}); };
    return context;
  }

  testsupport::TempDir temp_;
  testsupport::SimProcess sim_;
  testsupport::RecordingHost host_;
  fs::path data_;
};

TEST_F(EntriesFaultRepliesTest, GarbageIsNeitherCountNorRequestNorAcceptance) {
  Tentry_record request;
  request.classNumber = "7";
  request.idRider = "1";
  request.cnr = "0123";
  request.state = "Y";
  for (const std::string& garbage : Garbage()) {
    SCOPED_TRACE(garbage.substr(0, 40));
    host_.ClearRecords();
    Script("get_smo_waiting.php", garbage);
    std::vector<std::string> badges;
    ASSERT_NO_THROW(badges = Poll());
    EXPECT_TRUE(badges.empty());

    Script("get_smo_details.php", garbage);
    Script("get_smo_classes.php", garbage);
    EntriesWindowLists lists;
    ASSERT_NO_THROW(Fetch(lists));
    for (const Tentry_record& entry : lists.Entries()) EXPECT_GE(entry.id, 0);

    Script("set_smo_execute.php", garbage);
    ServiceReport report;
    ASSERT_NO_THROW(report = SendConfirmation(Apply(), request));
    EXPECT_FALSE(report.Accepted());

    Script("set_smo_database.php", garbage);
    bool synced = true;
    ASSERT_NO_THROW(synced = SyncEntriesDatabase(Sync(), false));
    EXPECT_FALSE(synced);
    EXPECT_EQ(host_.Messages().size(), 1u) << "the sync's refusal is shown once";
  }
  // The next ordinary replies are taken.
  host_.ClearRecords();
  EXPECT_EQ(Poll(), std::vector<std::string>{"2"});
  EntriesWindowLists lists;
  Fetch(lists);
  EXPECT_EQ(lists.Entries().size(), 2u);
  EXPECT_TRUE(SyncEntriesDatabase(Sync(), false));
  EXPECT_TRUE(host_.Messages().empty());
}

TEST_F(EntriesFaultRepliesTest, ServiceUnreachableMakesNothingUp) {
  sim_.Stop();
  host_.ClearRecords();
  EXPECT_TRUE(Poll().empty());
  EntriesWindowLists lists;
  ASSERT_NO_THROW(Fetch(lists));
  EXPECT_TRUE(lists.Entries().empty());
  Tentry_record request;
  request.classNumber = "7";
  request.state = "Y";
  const ServiceReport report = SendConfirmation(Apply(), request);
  EXPECT_FALSE(report.answered);
  EXPECT_FALSE(SyncEntriesDatabase(Sync(), false));
}

}  // namespace
}  // namespace entries
