// strelio-entries end to end: the built tool against the velkaro simulator on a demo show.

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "demo_show/demo_show.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "toris/dbf/dbf_table.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr char kVnr[] = "312405017";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int RunCommand(const std::string& command) {
  const int status = std::system(command.c_str());
#ifdef _WIN32
  return status;
#else
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// A free start place of the demo show whose rider has a horse: what a real entry would fill.
struct FreePlace {
  std::string number, division, rider, horse;
};

FreePlace FindFreePlace(const fs::path& data) {
  toris::dbf::DbfTable places, horses;
  places.Open(data, std::string(kVnr) + "VAPR.DBF");
  horses.Open(data, std::string(kVnr) + "PF.DBF");
  for (places.First(); !places.Eof(); places.Next()) {
    if (places.IsDeleted() || places.FieldText("KOPFNR") != "XXXX") continue;
    for (horses.First(); !horses.Eof(); horses.Next())
      if (!horses.IsDeleted() && horses.FieldText("RPNR") == places.FieldText("RPNR") &&
          !horses.FieldText("KOPFNR").empty())
        return {places.FieldText("PRNUM"), places.FieldText("ABTEILUNG"), places.FieldText("RPNR"),
                horses.FieldText("KOPFNR")};
  }
  return {};
}

// Start places of the rider in the competition that hold the horse.
int PlacesHolding(const fs::path& data, const FreePlace& place) {
  toris::dbf::DbfTable places;
  places.Open(data, std::string(kVnr) + "VAPR.DBF");
  int count = 0;
  for (places.First(); !places.Eof(); places.Next())
    if (!places.IsDeleted() && places.FieldText("PRNUM") == place.number &&
        places.FieldText("ABTEILUNG") == place.division && places.FieldText("RPNR") == place.rider &&
        places.FieldText("KOPFNR") == place.horse)
      ++count;
  return count;
}

class StrelioEntriesTool : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "the tool and the simulator are run the POSIX way";
#else
    demo_show::Options options;
    options.outDir = temp_ / "show";
    options.vnr = kVnr;
    data_ = demo_show::Generate(options).dataFolder;
    ASSERT_EQ(sim_.Start(fs::path(BRANTEL_BIN_DIR) / "velkaro-sim", temp_ / "sim", temp_.Path()), "");
#endif
  }
  void TearDown() override {
    sim_.Stop();
  }

  std::string Service() const {
    return "http://127.0.0.1:" + std::to_string(sim_.Port());
  }
  // Runs the tool with the show, service and project, then `rest`; stdout and stderr are kept.
  int Tool(const std::string& rest, const std::string& project = "DEMO1") {
    return RunCommand(std::string(BRANTEL_BIN_DIR) + "/strelio-entries --toris '" + data_.string() +
                      "' --vnr " + kVnr + " --service " + Service() + " --project " + project + " " + rest +
                      " >'" + Out().string() + "' 2>'" + Errors().string() + "'");
  }
  fs::path Out() const {
    return temp_ / "out.txt";
  }
  fs::path Errors() const {
    return temp_ / "errors.txt";
  }

  void ScriptEntries(const json& entries) {
    httplib::Client client("127.0.0.1", sim_.Port());
    const json body = {{"project", "DEMO1"}, {"entries", entries}};
    auto res = client.Post("/_sim/smo", body.dump(), "application/json");
    ASSERT_TRUE(res);
  }
  std::vector<json> Executes() {
    httplib::Client client("127.0.0.1", sim_.Port());
    auto res = client.Get("/_sim/log");
    std::vector<json> found;
    if (res)
      for (const json& entry : json::parse(res->body))
        if (entry["path"] == "/set_smo_execute.php") found.push_back(entry);
    return found;
  }
  static std::string QueryValue(const json& entry, const std::string& name) {
    for (const json& pair : entry["query"])
      if (pair["name"] == name) return pair.value("value", std::string());
    return "<missing>";
  }

  testsupport::TempDir temp_;
  testsupport::SimProcess sim_;
  fs::path data_;
};

TEST_F(StrelioEntriesTool, ListPrintsTheWaitingRequestsInServiceOrder) {
  ASSERT_EQ(Tool("list"), 0) << ReadFile(Errors());
  EXPECT_EQ(ReadFile(Out()),
            "1\tStartmeldung\t3\tLena Hofmann\t0123\tFilou 12\t\t\t08:15\n"
            "2\tStreichung\t5/1\tJonas Berger\t0456\tCalimero\t\t\t08:40\n");
}

TEST_F(StrelioEntriesTool, AcceptWritesTheEntryIntoTorisAndConfirmsIt) {
  const FreePlace place = FindFreePlace(data_);
  ASSERT_FALSE(place.horse.empty());
  ScriptEntries(json::array({{{"id", 10},
                              {"class", place.number},
                              {"division", place.division},
                              {"rider", "Test Reiter"},
                              {"horse", "Test Pferd"},
                              {"id_rider", place.rider},
                              {"carriage", ""},
                              {"cnr", place.horse},
                              {"state", "Y"},
                              {"info", "5"},
                              {"time", "09:00"}}}));
  const int before = PlacesHolding(data_, place);
  ASSERT_EQ(Tool("accept 1"), 0) << ReadFile(Errors());
  EXPECT_EQ(PlacesHolding(data_, place), before + 1);
  const fs::path places = data_ / (std::string(kVnr) + "VAPR.DBF");
  EXPECT_EQ(
      RunCommand(std::string(BRANTEL_BIN_DIR) + "/toris-dbf check '" + places.string() + "' >/dev/null"), 0);
  const std::vector<json> executes = Executes();
  ASSERT_EQ(executes.size(), 1u);
  EXPECT_EQ(QueryValue(executes[0], "applied"), "Y");
  EXPECT_EQ(QueryValue(executes[0], "cnr"), place.horse);
  EXPECT_EQ(executes[0]["reply"], "ok");
  // The request has left the service's waiting list.
  ASSERT_EQ(Tool("list"), 0);
  EXPECT_EQ(ReadFile(Out()), "");
}

TEST_F(StrelioEntriesTool, AcceptWithoutTorisWritingOnlyConfirmsAndDeclineSendsApplied_N) {
  const fs::path places = data_ / (std::string(kVnr) + "VAPR.DBF");
  const std::string tableBefore = ReadFile(places);
  ASSERT_EQ(Tool("--no-toris-write accept 1"), 0) << ReadFile(Errors());
  EXPECT_EQ(ReadFile(places), tableBefore);
  ASSERT_EQ(Tool("decline 1"), 0) << ReadFile(Errors());
  const std::vector<json> executes = Executes();
  ASSERT_EQ(executes.size(), 2u);
  EXPECT_EQ(QueryValue(executes[0], "applied"), "Y");
  EXPECT_EQ(QueryValue(executes[0], "id_rider"), "10234567");
  EXPECT_EQ(QueryValue(executes[1], "applied"), "N");
  EXPECT_EQ(QueryValue(executes[1], "state"), "N");
  EXPECT_EQ(QueryValue(executes[1], "class"), "5");
  EXPECT_EQ(QueryValue(executes[1], "division"), "1");
}

TEST_F(StrelioEntriesTool, FailuresExitNonZeroWithAGermanMessage) {
  struct Case {
    std::string rest;
    std::string project;
    int exitCode;
    std::string message;
  };
  const Case cases[] = {
      // The demo request's rider is not in the show: nothing written, nothing confirmed.
      {"accept 1", "DEMO1", 1, "nicht"},
      {"accept 3", "DEMO1", 1, "Die Anfrage 3 gibt es nicht (2 Anfragen warten)."},
      {"accept 0", "DEMO1", 2, "Aufruf:"},
      {"decline", "DEMO1", 2, "Aufruf:"},
      {"list accept 1", "DEMO1", 2, "Aufruf:"},
      // An unknown project: the service refuses the decline.
      {"decline 1", "NOPE", 1, "Die Anfrage 1 gibt es nicht (0 Anfragen warten)."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tool(c.rest, c.project), c.exitCode) << c.rest;
    EXPECT_NE(ReadFile(Errors()).find(c.message), std::string::npos) << c.rest << ": " << ReadFile(Errors());
  }
  EXPECT_TRUE(Executes().empty());
  sim_.Stop();
  EXPECT_EQ(Tool("list"), 1);
  EXPECT_NE(ReadFile(Errors()).find("konnten nicht vom Service geholt werden"), std::string::npos);
}

}  // namespace
