// Online entries against the velkaro simulator on the demo show: the entries database as connect and
// the "Sync" button send it, the waiting-count poll and the entries window's fetch, all over real HTTP.

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/ansi_utf8.h"
#include "base/xc_core.h"
#include "demo_show/demo_show.h"
#include "entries/entries_poll.h"
#include "entries/entries_sync.h"
#include "support/recording_host.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "toris/dbf/dbf_table.h"

namespace entries {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr char kVnr[] = "312405017";
// The simulator accepts this token; the wrong-token test swaps it for another to get a refusal.
constexpr char kToken[] = "0123456789abcdef0123456789abcdef01234567";

// Reads in binary so the comparison sees CR LF pairs and code-page bytes exactly as stored.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Living records of a table, counted by its own walk (`keep` decides which).
template <typename Keep>
std::size_t CountRecords(const fs::path& folder, const std::string& file, Keep keep) {
  toris::dbf::DbfTable table;
  table.Open(folder, file);
  std::size_t count = 0;
  // Deleted records are skipped before keep is asked, so the count matches sections that hold only
  // living records.
  for (table.First(); !table.Eof(); table.Next())
    if (!table.IsDeleted() && keep(table)) ++count;
  return count;
}

// Each test gets a fresh temporary folder holding a generated demo show for kVnr, an empty cache
// folder and a running simulator. TearDown stops the simulator again.
class EntriesServiceTest : public ::testing::Test {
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
    // An empty result means the simulator started. Its stored projects land under temp/sim, where
    // StoredDatabase looks for them.
    ASSERT_EQ(sim_.Start(fs::path(BRANTEL_BIN_DIR) / "velkaro-sim", temp_ / "sim", temp_.Path()), "");
#endif
  }
  void TearDown() override {
    sim_.Stop();
  }

  std::string ApiHost() const {
    // The port is read from the running simulator; the host is given without a scheme.
    return "127.0.0.1:" + std::to_string(sim_.Port());
  }
  service::HttpClientFactory Client() const {
    return [] { return service::NewHttpClient({"1.0.0.4", "", 0}); };
  }
  // Asks the simulator for every request it recorded and keeps those for the given path. If the
  // log cannot be fetched, the result is an empty array, so the callers' size assertions fail
  // instead of indexing nothing.
  json SimLog(const std::string& path) {
    httplib::Client client("127.0.0.1", sim_.Port());
    auto res = client.Get("/_sim/log");
    json found = json::array();
    if (!res) return found;
    for (const json& entry : json::parse(res->body))
      if (entry["path"] == path) found.push_back(entry);
    return found;
  }

  // The user and project match Expected, so the uploaded document can be compared byte for byte.
  // Every byte count reported during the sync adds up in sentBytes_.
  EntriesSyncContext SyncContext() {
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
    context.countSentBytes = [this](std::int64_t bytes) { sentBytes_ += bytes; };
    context.now = [] { return base::EncodeDateTime({2024, 6, 14, 9, 0, 0}); };
    return context;
  }
  // Builds the document straight from the same tables, without any HTTP, as the reference that a
  // sync's stored file must equal.
  EntriesDocument Expected(bool full) {
    EntriesDocumentInput input;
    input.tablesFolder = data_;
    input.vnr = kVnr;
    input.projectId = "DEMO1";
    // The file age comes from the riders table's file date, as the sync itself must take it for
    // the bytes to match.
    input.fileAge = FileAgeText(base::FileDate(data_ / (std::string(kVnr) + "RT.DBF")));
    input.user = "BUERO-PC";
    input.currentYear = 2024;
    input.full = full;
    return BuildEntriesDocument(input);
  }
  fs::path StoredDatabase() const {
    return temp_ / "sim" / "projects" / "DEMO1" / "entries_database.json";
  }

  testsupport::TempDir temp_;
  testsupport::SimProcess sim_;
  testsupport::RecordingHost host_;
  fs::path data_;
  std::int64_t sentBytes_ = 0;
};

TEST_F(EntriesServiceTest, FullSyncSendsTheWholeShowAsTheServiceStoresIt) {
  ASSERT_TRUE(SyncEntriesDatabase(SyncContext(), true));
  EXPECT_EQ(host_.Log(), (std::vector<std::string>{kSyncStartLine, kSyncDoneLine}));
  // EntriesDocumentFileBytes adds the trailing CR LF that the stored file carries on top of the
  // document text.
  const std::string expected = EntriesDocumentFileBytes(Expected(true).text);
  EXPECT_EQ(ReadFile(StoredDatabase()), expected);

  // Exactly one post is expected, with four fields in this order: project, hash, vnr, and the
  // zipped document as the file field "json".
  const json posts = SimLog("/set_smo_database.php");
  ASSERT_EQ(posts.size(), 1u);
  const json& fields = posts[0]["fields"];
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0]["name"], "project");
  EXPECT_EQ(fields[0]["value"], "DEMO1");
  EXPECT_EQ(fields[1]["name"], "hash");
  // The hash is checked through the log's "secret" entry, not through a value field.
  EXPECT_EQ(fields[1]["secret"], "ok");
  EXPECT_EQ(fields[2]["name"], "vnr");
  EXPECT_EQ(fields[2]["value"], kVnr);
  EXPECT_EQ(fields[3]["name"], "json");
  EXPECT_EQ(fields[3]["content_type"], "application/zip");
  EXPECT_EQ(fields[3]["filename"], "~SMO_DATABASE.zip");
  // The upload uses a different user agent from the details fetch, which expects "Strelio.exe"
  // further down.
  EXPECT_EQ(posts[0]["user_agent"], "Mozilla/3.0 (compatible; Indy Library)");
  EXPECT_GT(sentBytes_, 1000);
  // The cache folder is empty again afterwards, so the archive built for the upload does not stay
  // behind.
  EXPECT_TRUE(fs::is_empty(temp_ / "cache"));

  // The document is JSON, and holds every living record its sections take.
  const json document = json::parse(base::Cp1252ToUtf8(expected));
  EXPECT_EQ(document["event"], kVnr);
  EXPECT_EQ(document["database"], "DEMO1");
  EXPECT_EQ(document["user"], "BUERO-PC");
  const auto any = [](const toris::dbf::DbfTable&) { return true; };
  // Each section is counted against its own table walk. Riders take every living record, horses
  // those with a head number, entries those with a PRNUM, and carriages those with a PRNUM whose
  // RPNR is not "------".
  EXPECT_EQ(document["riders"].size(), CountRecords(data_, std::string(kVnr) + "RT.DBF", any));
  EXPECT_EQ(document["horses"].size(), CountRecords(data_, std::string(kVnr) + "PF.DBF", [](const auto& t) {
              return !t.FieldText("KOPFNR").empty();
            }));
  EXPECT_EQ(document["entries"].size(),
            CountRecords(data_, std::string(kVnr) + "VAPR.DBF",
                         [](const auto& t) { return !t.Value("PRNUM").IsNull(); }));
  EXPECT_EQ(document["carriages"].size(),
            CountRecords(data_, std::string(kVnr) + "VAFA.DBF", [](const auto& t) {
              return !t.Value("PRNUM").IsNull() && t.FieldText("RPNR") != "------";
            }));
  EXPECT_GT(document["competitions"].size(), 0u);
  for (const json& competition : document["competitions"]) EXPECT_TRUE(competition.contains("caption"));
  // Rider ids are numbered from 1 in output order rather than read from the table.
  EXPECT_EQ(document["riders"][0]["id"], 1);
}

// The short sync leaves out riders, horses and competitions but still sends the entries.
TEST_F(EntriesServiceTest, ShortSyncSendsEntriesAndCarriagesOnly) {
  ASSERT_TRUE(SyncEntriesDatabase(SyncContext(), false));
  const std::string stored = ReadFile(StoredDatabase());
  EXPECT_EQ(stored, EntriesDocumentFileBytes(Expected(false).text));
  const json document = json::parse(base::Cp1252ToUtf8(stored));
  EXPECT_FALSE(document.contains("riders"));
  EXPECT_FALSE(document.contains("horses"));
  EXPECT_FALSE(document.contains("competitions"));
  EXPECT_GT(document["entries"].size(), 0u);
}

// A refused token makes the sync return false, shows exactly one message starting with "Fehler: "
// and stores nothing on the simulator.
TEST_F(EntriesServiceTest, WrongTokenIsRefusedAndShown) {
  EntriesSyncContext context = SyncContext();
  context.accessToken = "ffffffffffffffffffffffffffffffffffffffff";
  EXPECT_FALSE(SyncEntriesDatabase(context, false));
  ASSERT_EQ(host_.Messages().size(), 1u);
  EXPECT_EQ(host_.Messages()[0].rfind("Fehler: ", 0), 0u);
  EXPECT_FALSE(fs::exists(StoredDatabase()));
}

TEST_F(EntriesServiceTest, PollShowsTheWaitingCountAndFetchListsRequestsAndCompetitions) {
  const EntriesService service{ApiHost(), kVnr, "DEMO1"};
  std::vector<std::string> badges;
  PollContext poll;
  poll.host = &host_;
  poll.service = service;
  poll.newClient = Client();
  poll.showTrayCount = [&](const std::string& name) { badges.push_back(name); };
  EntriesWindowLists lists;
  FetchContext fetch;
  fetch.host = &host_;
  fetch.service = service;
  fetch.newClient = Client();
  fetch.lists = &lists;
  {
    // Poll and fetch run at the same time, each given a cancel flag. WaitAll returns only when
    // both have finished, before the block ends.
    DetachedRuns runs;
    runs.Start([&](const std::atomic<bool>& cancel) { PollWaitingEntries(poll, &cancel); });
    runs.Start([&](const std::atomic<bool>& cancel) { FetchEntries(fetch, &cancel); });
    runs.WaitAll();
  }
  // Work posted to the host is run here on the test thread after both runs are done; the badge
  // check follows it.
  host_.RunPosted();
  EXPECT_EQ(badges, std::vector<std::string>{"2"});

  const EntryList requests = lists.Entries();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].id, 1);
  EXPECT_EQ(requests[0].rider, "Lena Hofmann");
  EXPECT_EQ(requests[0].cnr, "0123");
  EXPECT_EQ(requests[1].state, "N");
  EXPECT_EQ(requests[1].division, "1");
  const ClassList classes = lists.Classes();
  ASSERT_EQ(classes.size(), 2u);
  EXPECT_EQ(classes[0].caption,
            "Springpferdepr\xFC"
            "fung Kl. A*");
  EXPECT_EQ(classes[0].ClosingTime, base::EncodeDateTime({2030, 5, 2, 18, 0, 0}));
  EXPECT_EQ(classes[1].closed, "Y");

  const json details = SimLog("/get_smo_details.php");
  ASSERT_EQ(details.size(), 1u);
  // The details query sends "1" as its hash parameter, not the access token.
  EXPECT_EQ(details[0]["query"][2], (json{{"name", "hash"}, {"value", "1"}}));
  EXPECT_EQ(details[0]["user_agent"], "Strelio.exe (V1.0.0.4)");
}

}  // namespace
}  // namespace entries
