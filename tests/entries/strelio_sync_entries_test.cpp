// strelio-sync --entries-full / --entries-short end to end: the built tool on a demo show, writing the
// document's bytes and sending it to the velkaro simulator.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/xc_core.h"
#include "demo_show/demo_show.h"
#include "entries/computer_name.h"
#include "entries/entries_sync.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace entries {
namespace {

namespace fs = std::filesystem;

constexpr char kVnr[] = "312405017";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class StrelioSyncEntries : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "the tool is run through the POSIX shell";
#else
    demo_show::Options options;
    options.outDir = temp_ / "show";
    options.vnr = kVnr;
    data_ = demo_show::Generate(options).dataFolder;
#endif
  }
  void TearDown() override {
    sim_.Stop();
  }

  int Tool(const std::string& document, const std::string& extra = {}) {
    const std::string command = std::string(BRANTEL_BIN_DIR) + "/strelio-sync --toris '" + data_.string() +
                                "' --vnr " + kVnr + " --project DEMO1 " + document + " --out '" +
                                Out().string() + "'" + extra + " 2>'" + Errors().string() + "'";
    const int status = std::system(command.c_str());
#ifdef _WIN32
    return status;
#else
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  }
  fs::path Out() const {
    return temp_ / "entries.json";
  }
  fs::path Errors() const {
    return temp_ / "errors.txt";
  }

  // The document as the program builds it from the live tables.
  std::string Expected(bool full) {
    EntriesDocumentInput input;
    input.tablesFolder = data_;
    input.vnr = kVnr;
    input.projectId = "DEMO1";
    input.fileAge = FileAgeText(base::FileDate(data_ / (std::string(kVnr) + "RT.DBF")));
    input.user = ComputerName();
    input.currentYear = base::DecodeDateTime(base::Now()).year;
    input.full = full;
    return EntriesDocumentFileBytes(BuildEntriesDocument(input).text);
  }

  testsupport::TempDir temp_;
  testsupport::SimProcess sim_;
  fs::path data_;
};

TEST_F(StrelioSyncEntries, WritesTheDocumentsBytes) {
  ASSERT_EQ(Tool("--entries-full"), 0) << ReadFile(Errors());
  EXPECT_EQ(ReadFile(Out()), Expected(true));
  ASSERT_EQ(Tool("--entries-short"), 0) << ReadFile(Errors());
  EXPECT_EQ(ReadFile(Out()), Expected(false));
}

TEST_F(StrelioSyncEntries, UploadSendsWhatItWrote) {
  ASSERT_EQ(sim_.Start(fs::path(BRANTEL_BIN_DIR) / "velkaro-sim", temp_ / "sim", temp_.Path()), "");
  const std::string upload = " --upload http://127.0.0.1:" + std::to_string(sim_.Port()) + "/ajax";
  ASSERT_EQ(Tool("--entries-full", upload), 0) << ReadFile(Errors());
  EXPECT_EQ(ReadFile(temp_ / "sim" / "projects" / "DEMO1" / "entries_database.json"), ReadFile(Out()));
  EXPECT_NE(ReadFile(Errors()).find("Syncronisierung abgeschlossen ... OK!"), std::string::npos)
      << ReadFile(Errors());
  sim_.Stop();
  EXPECT_EQ(Tool("--entries-short", upload), 1);
  EXPECT_NE(ReadFile(Errors()).find("Der Upload der Startmeldungsdaten ist fehlgeschlagen."),
            std::string::npos);
}

TEST_F(StrelioSyncEntries, UnreadableTablesFailWithAMessage) {
  fs::remove(data_ / (std::string(kVnr) + "PF.DBF"));
  EXPECT_EQ(Tool("--entries-full"), 1);
  EXPECT_NE(ReadFile(Errors()).find("Fehler beim Caching der Torisdaten!"), std::string::npos)
      << ReadFile(Errors());
  EXPECT_EQ(Tool("--entries-full --entries-short"), 2);
}

}  // namespace
}  // namespace entries
