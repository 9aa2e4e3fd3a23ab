// strelio-sync on a demo show: the file it writes holds the library's bytes, --upload reaches the
// simulator with the same bytes, and wrong calls fail with a message.

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "base/date_time.h"
#include "demo_show/demo_show.h"
#include "service/master_list.h"
#include "support/recording_host.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "toris/table_cache.h"

namespace {

namespace fs = std::filesystem;

// Runs the strelio-sync tool through the shell on a generated demo show and checks what it writes
// and sends. The fixture generates the show for the event number kVnr. Expected builds the
// library's master-list text over a fresh cache of the same show. RunTool starts the built tool
// with its error output redirected to a file and returns its exit code. One test compares the
// tool's file with Expected, one uploads to a started velkaro-sim, and one feeds wrong calls.
constexpr char kVnr[] = "312405017";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int RunTool(const std::string& arguments, const fs::path& errors) {
  // Paths are put in single quotes for the shell, so they must not contain a quote themselves.
  const std::string command =
      std::string(BRANTEL_BIN_DIR) + "/strelio-sync " + arguments + " 2>'" + errors.string() + "'";
  const int status = std::system(command.c_str());
#ifdef _WIN32
  return status;
#else
  // std::system returns a wait status; the exit code is taken from it, and -1 marks a tool that
  // did not exit normally.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

class StrelioSyncTool : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "the tool is run through the POSIX shell";
#else
    demo_show::Options options;
    options.outDir = temp_ / "show";
    options.vnr = kVnr;
    // data_ is the generated show's data folder, used as the Toris folder in every call.
    data_ = demo_show::Generate(options).dataFolder;
#endif
  }

  // The library's file text over a cache of the same show.
  std::string Expected() {
    testsupport::RecordingHost host;
    toris::CacheConfig cache;
    cache.cacheFolder = temp_ / "cache";
    // The cache is filled in folder mode from data_, the same folder the tool is given with
    // --toris.
    cache.forceCopy = true;
    cache.vnr = kVnr;
    cache.mode = toris::DataSourceMode::Folder;
    cache.torisDataFolder = data_.string();
    // EXPECT rather than ASSERT, since the method returns a string; a failed refresh also shows up
    // as a mismatch.
    EXPECT_TRUE(toris::RefreshCache(cache, host));
    int year = 0, month = 0, day = 0;
    // The master list is built for the current year.
    base::DecodeDate(base::Now(), year, month, day);
    return service::MasterListFileText(service::BuildMasterList({cache.cacheFolder, kVnr, "DEMO1", year}));
  }

  std::string Base() const {
    return "--toris '" + data_.string() + "' --vnr " + kVnr + " --project DEMO1";
  }
  fs::path Out() const {
    return temp_ / "masterlist.json";
  }
  fs::path Errors() const {
    return temp_ / "stderr.txt";
  }

  testsupport::TempDir temp_;
  fs::path data_;
};

TEST_F(StrelioSyncTool, WritesTheLibrarysBytes) {
  ASSERT_EQ(RunTool(Base() + " --master-list --out '" + Out().string() + "'", Errors()), 0)
      << ReadFile(Errors());
  const std::string written = ReadFile(Out());
  EXPECT_EQ(written, Expected());
  // The file ends with CR LF.
  EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
}

TEST_F(StrelioSyncTool, UploadReachesTheSimulator) {
  testsupport::SimProcess sim;
  // The simulator keeps its data in temp/sim, which is checked below for the stored copy.
  ASSERT_EQ(sim.Start(fs::path(BRANTEL_BIN_DIR) / "velkaro-sim", temp_ / "sim", temp_.Path()), "");
  const std::string upload = " --upload http://127.0.0.1:" + std::to_string(sim.Port()) + "/ajax";
  ASSERT_EQ(RunTool(Base() + " --master-list --out '" + Out().string() + "'" + upload, Errors()), 0)
      << ReadFile(Errors());
  // The uploaded bytes equal the file written by the same run.
  EXPECT_EQ(ReadFile(temp_ / "sim" / "projects" / "DEMO1" / "masterlist.json"), ReadFile(Out()));

  httplib::Client client("127.0.0.1", sim.Port());
  const auto log = client.Get("/_sim/log");
  ASSERT_TRUE(log);
  const nlohmann::json requests = nlohmann::json::parse(log->body);
  // The tool made exactly one request, the master-list upload.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["path"], "/ajax/upd_masterlist.php");

  // A project the service does not know: the service's refusal, and a failure.
  EXPECT_EQ(RunTool("--toris '" + data_.string() + "' --vnr " + kVnr +
                        " --project NOPE --master-list --out '" + Out().string() + "'" + upload,
                    Errors()),
            1);
  // Exit code 1 and the service's refusal text for an unknown project.
  EXPECT_NE(ReadFile(Errors()).find("Unbekanntes Projekt"), std::string::npos) << ReadFile(Errors());
}

TEST_F(StrelioSyncTool, WrongCallsFailWithAMessage) {
  const std::string out = " --out '" + Out().string() + "'";
  struct Case {
    std::string arguments;
    int exitCode;
    std::string message;
  };
  // Exit code 2 marks a malformed call, and 1 marks a failure while running, such as a missing
  // Toris folder or an event the cache cannot hold.
  const Case cases[] = {
      {Base() + out, 2, "Aufruf: strelio-sync"},                                   // no document
      {Base() + " --master-list --master-list" + out, 2, "Aufruf: strelio-sync"},  // two documents
      {Base() + " --master-list", 2, "Aufruf: strelio-sync"},                      // no --out
      {Base() + " --master-list --upload ftp://x" + out, 2, "Service-Adresse"},    // not HTTP
      {"--toris '" + data_.string() + "' --vnr ../1 --project DEMO1 --master-list" + out, 2,
       "Veranstaltungsnummer"},
      {"--toris '" + data_.string() + "' --vnr 1 --project ../P --master-list" + out, 2, "Projektkennung"},
      {"--toris '" + (temp_ / "none").string() + "' --vnr 1 --project P --master-list" + out, 1,
       "Toris-Ordner"},
      // An event without tables: the cache cannot be filled.
      {"--toris '" + data_.string() + "' --vnr 999 --project DEMO1 --master-list" + out, 1, "Caching"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunTool(c.arguments, Errors()), c.exitCode) << c.arguments;
    EXPECT_NE(ReadFile(Errors()).find(c.message), std::string::npos) << c.arguments << "\n"
                                                                     << ReadFile(Errors());
  }
  // No case, whether failed or refused, leaves an output file behind.
  EXPECT_FALSE(fs::exists(Out()));
}

}  // namespace
