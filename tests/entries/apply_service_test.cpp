// "JA" and "NEIN" end to end: a generated demo show, the velkaro simulator over real HTTP, the grid read
// from the show's own PR tables. Toris is written before the service hears of it, and a request that
// cannot be written is never reported.

#include <httplib.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apply_fixture.h"
#include "base/ansi_utf8.h"
#include "base/os/shared_file.h"
#include "demo_show/demo_show.h"
#include "entries/apply_riding.h"
#include "entries/entry_answer.h"
#include "support/sim_process.h"

namespace entries::testing {
namespace {

using nlohmann::json;

// Tests accepting and declining requests end to end: a demo show is generated, a simulator process
// answers over HTTP, and the grid is read from the show's own tables. The fixture lists free
// riding places straight from the VAPR and PF tables, posts the waiting requests to the simulator,
// and reads back its log of execute calls. The tests check that the table is written before the
// confirmation goes out, and that a refused or locked write leaves the files byte for byte
// unchanged and no execute call in the log.
constexpr char kDemoVnr[] = "312405017";

struct Place {
  uint32_t recno = 0;
  std::string prnum;
  std::string division;
  std::string rpnr;
};

class ApplyServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    // The whole fixture is skipped on Windows, so no show is generated and no simulator is started
    // there.
    GTEST_SKIP() << "the simulator is started the POSIX way";
#else
    demo_show::Options options;
    options.outDir = temp_ / "show";
    options.vnr = kDemoVnr;
    data_ = demo_show::Generate(options).dataFolder;
    // Start returns an empty string on success; anything else is the reason it failed.
    ASSERT_EQ(sim_.Start(fs::path(BRANTEL_BIN_DIR) / "velkaro-sim", temp_ / "sim", temp_.Path()), "");
    toris::GridOptions gridOptions;
    gridOptions.cacheFolder = data_;
    gridOptions.vnr = kDemoVnr;
    // The grid is built from the generated show itself, so start letters match the tables under
    // test.
    grid_ = toris::FillCompetitionGrid(gridOptions).grid;
#endif
  }
  void TearDown() override {
    sim_.Stop();
  }

  EntriesApplyContext Context() {
    EntriesApplyContext context;
    context.host = &host_;
    // Each call creates a new client, with no proxy host and no port.
    context.newClient = [] { return service::NewHttpClient({"1.0.0.4", "", 0}); };
    context.apiHost = "127.0.0.1:" + std::to_string(sim_.Port());
    context.accessToken = "0123456789abcdef0123456789abcdef01234567";
    context.vnr = kDemoVnr;
    context.projectId = "DEMO1";
    context.torisDataFolder = data_;
    context.grid = &grid_;
    // Locks are waited for briefly, so the locked-place test fails fast instead of stalling.
    context.lockWaitMilliseconds = 200;
    return context;
  }

  toris::dbf::DbfTable Table(const std::string& name) {
    toris::dbf::DbfTable table;
    // The file name is the event number followed by the table name and ".DBF".
    table.Open(data_, std::string(kDemoVnr) + name + ".DBF");
    return table;
  }

  // Living records of a table in physical order, for `visit`.
  void EachRecord(const std::string& name, const std::function<void(const toris::dbf::DbfTable&)>& visit) {
    toris::dbf::DbfTable table = Table(name);
    for (uint32_t recno = 1; recno <= table.RecordCount(); ++recno) {
      table.GoTo(recno);
      // Deleted records are skipped, so callers only see living rows.
      if (!table.IsDeleted()) visit(table);
    }
  }

  // A riding horse of the rider (riding start places have no carriage number).
  std::string HorseOf(const std::string& rpnr) {
    std::string head;
    EachRecord("PF", [&](const auto& t) {
      // Only the first PF record of the rider is kept. A rider without one yields an empty string,
      // which FreeRidingPlaces uses to drop the place.
      if (head.empty() && t.TrimmedStoredText("RPNR") == rpnr) head = t.TrimmedStoredText("KOPFNR");
    });
    return head;
  }

  // Free riding places ("XXXX" or blank, no carriage) whose rider has a horse.
  std::vector<Place> FreeRidingPlaces() {
    std::vector<Place> places;
    EachRecord("VAPR", [&](const auto& t) {
      const std::string head = t.TrimmedStoredText("KOPFNR");
      // A free place has a head number of "XXXX" or a blank one, and an empty RUENUM, so places
      // for carriages are left out.
      if ((head == "XXXX" || head.empty()) && t.TrimmedStoredText("RUENUM").empty()) {
        places.push_back({t.RecNo(), t.TrimmedStoredText("PRNUM"), t.TrimmedStoredText("ABTEILUNG"),
                          t.TrimmedStoredText("RPNR")});
      }
    });
    // HorseOf reads the whole PF table once for each place, which costs time but keeps the
    // selection simple.
    std::erase_if(places, [&](const Place& p) { return HorseOf(p.rpnr).empty(); });
    return places;
  }

  bool RiderHasPlaceIn(const std::string& rpnr, const std::string& prnum) {
    bool found = false;
    EachRecord("VAPR", [&](const auto& t) {
      // Once found is true, the short-circuit skips the comparison for all later records.
      found = found || (t.TrimmedStoredText("RPNR") == rpnr && t.TrimmedStoredText("PRNUM") == prnum);
    });
    return found;
  }

  Tentry_record Request(int id, const Place& place, const std::string& classNumber,
                        const std::string& state) {
    Tentry_record entry;
    entry.id = id;
    entry.classNumber = classNumber;
    entry.division = place.division;
    entry.rider = "Demo Reiter";
    entry.horse = "Demo Pferd";
    entry.idRider = place.rpnr;
    // The head number comes from the rider's first PF record, so the request names a horse the
    // rider really has.
    entry.cnr = HorseOf(place.rpnr);
    entry.state = state;
    entry.info = "5";
    return entry;
  }

  void SetWaiting(const std::vector<Tentry_record>& entries) {
    json list = json::array();
    for (const Tentry_record& e : entries) {
      // Names are held in CP1252 and converted to UTF-8 for the JSON, which has to be valid UTF-8.
      list.push_back({{"id", e.id},
                      {"class", e.classNumber},
                      {"division", e.division},
                      {"rider", base::Cp1252ToUtf8(e.rider)},
                      {"horse", base::Cp1252ToUtf8(e.horse)},
                      {"id_rider", e.idRider},
                      {"carriage", e.carriage},
                      {"cnr", e.cnr},
                      {"state", e.state},
                      {"info", e.info},
                      {"time", "09:00"}});
    }
    httplib::Client client("127.0.0.1", sim_.Port());
    // The classes list is sent empty; only the waiting entries matter to these tests.
    const json body = {{"project", "DEMO1"}, {"entries", list}, {"classes", json::array()}};
    auto res = client.Post("/_sim/smo", body.dump(), "application/json");
    ASSERT_TRUE(res && res->status == 200);
  }

  json ExecuteLog() {
    httplib::Client client("127.0.0.1", sim_.Port());
    auto res = client.Get("/_sim/log");
    json found = json::array();
    // If the simulator does not answer, the result is an empty log, which the tests treat as
    // "nothing reported".
    if (!res) return found;
    for (const json& entry : json::parse(res->body)) {
      // Only calls to the execute script are kept, so reads of the waiting list do not count.
      if (entry["path"] == "/set_smo_execute.php") found.push_back(entry);
    }
    return found;
  }

  static std::string QueryValue(const json& logEntry, const std::string& name) {
    for (const json& pair : logEntry["query"]) {
      if (pair["name"] == name) return pair["value"];
    }
    // A parameter that is missing comes back as an empty string.
    return {};
  }

  void ExpectIndexIntact() {
    toris::dbf::DbfTable t = Table("VAPR");
    std::vector<std::string> records;
    for (uint32_t recno = 1; recno <= t.RecordCount(); ++recno) {
      t.GoTo(recno);
      // The record bytes are copied into strings first. The spans are built only after the records
      // vector has stopped growing, so its growth cannot move the data they point to.
      const auto bytes = t.CurrentRecord();
      records.emplace_back(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    std::vector<toris::dbf::RecordBytes> spans;
    for (const std::string& r : records)
      spans.emplace_back(reinterpret_cast<const uint8_t*>(r.data()), r.size());
    const auto report = toris::dbf::CheckCdx(data_ / (std::string(kDemoVnr) + "VAPR.CDX"), t.Layout(), spans);
    EXPECT_TRUE(report.ok) << (report.problems.empty() ? "" : report.problems.front());
  }

  testsupport::TempDir temp_;
  testsupport::SimProcess sim_;
  testsupport::RecordingHost host_;
  fs::path data_;
  toris::CompetitionGrid grid_;
};

TEST_F(ApplyServiceTest, AcceptWritesTorisThenConfirms) {
  const std::vector<Place> places = FreeRidingPlaces();
  ASSERT_FALSE(places.empty());
  const Place place = places.front();
  const Tentry_record entry = Request(1, place, place.prnum, "Y");
  SetWaiting({entry});

  const ServiceReport report = AnswerRequest(Context(), entry, true);

  EXPECT_TRUE(report.Accepted()) << report.reply;
  toris::dbf::DbfTable vapr = Table("VAPR");
  vapr.GoTo(place.recno);
  EXPECT_EQ(vapr.TrimmedStoredText("KOPFNR"), entry.cnr);
  EXPECT_EQ(vapr.StoredText("SBEREIT"), "\x11");
  EXPECT_EQ(vapr.TrimmedStoredText("RESERVE1"), "  5");
  ExpectIndexIntact();
  const json log = ExecuteLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(QueryValue(log[0], "applied"), "Y");
  EXPECT_EQ(QueryValue(log[0], "cnr"), entry.cnr);
  EXPECT_EQ(log[0]["reply"], "ok");
}

// In the demo show competitions 1 to 21 exist side by side: a request for competition 2 must not fill
// the rider's place in 20 (or 12, 21), and is then not reported.
TEST_F(ApplyServiceTest, CompetitionNumberComparedExactly) {
  const std::vector<Place> places = FreeRidingPlaces();
  const Place* place = nullptr;
  for (const Place& p : places) {
    // It looks for a two-digit competition, such as 12, whose rider has no place in its first
    // digit's competition. A request for that first digit, for example 1, can then only succeed by
    // wrongly matching the longer number.
    if (p.prnum.size() == 2 && !RiderHasPlaceIn(p.rpnr, p.prnum.substr(0, 1))) {
      place = &p;
      break;
    }
  }
  ASSERT_NE(place, nullptr);
  const Tentry_record entry = Request(1, *place, place->prnum.substr(0, 1), "Y");
  SetWaiting({entry});
  const std::vector<uint8_t> dbf = FileBytes(data_ / (std::string(kDemoVnr) + "VAPR.DBF"));
  const std::vector<uint8_t> cdx = FileBytes(data_ / (std::string(kDemoVnr) + "VAPR.CDX"));

  // The place is not found, so nothing is sent. The message is the last one the host recorded.
  EXPECT_FALSE(AnswerRequest(Context(), entry, true).sent);

  EXPECT_EQ(host_.Messages().back(), RidingEntryNotFoundMessage(entry));
  EXPECT_EQ(FileBytes(data_ / (std::string(kDemoVnr) + "VAPR.DBF")), dbf);
  EXPECT_EQ(FileBytes(data_ / (std::string(kDemoVnr) + "VAPR.CDX")), cdx);
  EXPECT_TRUE(ExecuteLog().empty());
}

TEST_F(ApplyServiceTest, LockedPlaceIsNotReportedAndDeclineIs) {
  const std::vector<Place> places = FreeRidingPlaces();
  ASSERT_FALSE(places.empty());
  const Place place = places.front();
  const Tentry_record entry = Request(1, place, place.prnum, "Y");
  SetWaiting({entry});
  const std::vector<uint8_t> dbf = FileBytes(data_ / (std::string(kDemoVnr) + "VAPR.DBF"));
  {
    base::os::SharedFile toris = base::os::SharedFile::Open(data_ / (std::string(kDemoVnr) + "VAPR.DBF"),
                                                            base::os::SharedFile::Access::ReadWrite);
    // The one-byte lock on a second handle makes the write fail. The lock is released when the
    // block ends.
    ASSERT_TRUE(toris.TryLock(0x7FFFFFFEu - place.recno, 1));
    EXPECT_FALSE(AnswerRequest(Context(), entry, true).sent);
  }
  EXPECT_EQ(FileBytes(data_ / (std::string(kDemoVnr) + "VAPR.DBF")), dbf);
  // A write that was refused is never reported to the service.
  EXPECT_TRUE(ExecuteLog().empty());

  // The request still waits; "NEIN" with yes declines it.
  host_.QueueAnswer(true);
  // Declining does not touch the tables, so the lock being gone does not matter. The decline is
  // the only execute call in the log.
  EXPECT_TRUE(AnswerRequest(Context(), entry, false).Accepted());
  const json log = ExecuteLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(QueryValue(log[0], "applied"), "N");
  EXPECT_EQ(log[0]["reply"], "ok");
}

// Event number and project travel encoded: a blank or "&" in either arrives as it stands.
TEST_F(ApplyServiceTest, EventNumberAndProjectArriveIntact) {
  const std::vector<Place> places = FreeRidingPlaces();
  ASSERT_FALSE(places.empty());
  const Tentry_record entry = Request(1, places.front(), places.front().prnum, "Y");
  EntriesApplyContext context = Context();
  // Both values contain a blank and an "&". If they were not encoded, the "&" would split them
  // into separate query parameters.
  context.vnr = "3124 05&x=1";
  context.projectId = "DEMO 1&applied=N";
  // SendConfirmation is called directly, so no table is written and no waiting request has to be
  // posted.
  SendConfirmation(context, entry);
  const json log = ExecuteLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(QueryValue(log[0], "vnr"), "3124 05&x=1");
  EXPECT_EQ(QueryValue(log[0], "db"), "DEMO 1&applied=N");
  // The injected "&applied=N" has not replaced the real applied value.
  EXPECT_EQ(QueryValue(log[0], "applied"), "Y");
  EXPECT_EQ(QueryValue(log[0], "class"), entry.classNumber);
}

}  // namespace
}  // namespace entries::testing
