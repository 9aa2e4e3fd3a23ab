// Writing an upload job: the stamped archive, the job file byte for byte, the hand-over by rename, and
// what happens when something cannot be written.

#include "service/upload_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace service {
namespace {

namespace fs = std::filesystem;

// Tests WriteUploadJob and UploadArchiveName against a temporary folder. The fixture writes a
// source archive into prog, points an UploadJobPlace at velkaro/upload and records both hooks in
// calls_. Each test then checks the upload folder's files, the host log and the hook order. A job
// moves the archive under a time-stamped name, writes a CR LF key file named after the code with
// .job, then starts the worker and switches the watcher on. The failures shown throw before any
// log line or hook call. ReadFile returns a file's bytes.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  // Sorted, since directory order is not fixed.
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(UploadArchiveNameTest, DayNumberWithoutItsDecimalComma) {
  const struct {
    double now;
    const char* name;
  } cases[] = {
      {46003.8765432176, "12_1-460038765432176.zip"},
      {46003.0, "12_1-46003.zip"},
      {46003.5, "12_1-460035.zip"},
      // Fifteen significant digits, the rest rounded away.
      {46003.12345678906, "12_1-460031234567891.zip"},
  };
  // The name is the code, a dash and the day number's digits with the decimal point dropped.
  // 46003.5 gives 460035, and 46003.12345678906 keeps fifteen significant digits, 460031234567891.
  for (const auto& c : cases) EXPECT_EQ(UploadArchiveName("12_1", c.now), c.name) << c.now;
}

class UploadJobTest : public ::testing::Test {
 protected:
  UploadJobTest() {
    place_.cacheFolder = dir_ / "velkaro";
    place_.uploadFolder = dir_ / "velkaro" / "upload";
    place_.adminBase = "127.0.0.1:8085/ajax";
    fs::create_directories(dir_ / "prog");
    // The hooks only record their calls, so the order of worker start and watcher can be checked.
    hooks_.startWorker = [this] { calls_.push_back("start"); };
    hooks_.switchWatcherOn = [this] { calls_.push_back("watcher"); };
  }

  UploadJobData Job(const std::string& archiveBytes) {
    WriteFile(archive_, archiveBytes);
    UploadJobData job;
    job.archive = archive_;
    job.code = "12_1";
    job.database = "4711";
    job.rv = "A";
    job.remain = 3;
    job.total = 10;
    return job;
  }

  testsupport::TempDir dir_;
  // Initialised from dir_, which is declared above and so constructed first.
  fs::path archive_ = dir_ / "prog" / "~MARBECK_UPDATE_0.zip";
  UploadJobPlace place_;
  UploadJobHooks hooks_;
  std::vector<std::string> calls_;
  testsupport::RecordingHost host_;
};

TEST_F(UploadJobTest, MovesTheArchiveWritesTheJobAndHandsItOver) {
  // 46003.5 stamps the archive name, giving 12_1-460035.zip.
  const fs::path ready = WriteUploadJob(Job("zipbytes"), place_, host_, hooks_, 46003.5);

  const fs::path archive = place_.uploadFolder / "12_1-460035.zip";
  EXPECT_EQ(ready, place_.uploadFolder / "12_1.job");
  // The archive is moved, not copied.
  EXPECT_FALSE(fs::exists(archive_));
  EXPECT_EQ(ReadFile(archive), "zipbytes");
  EXPECT_EQ(Names(place_.uploadFolder), (std::vector<std::string>{"12_1-460035.zip", "12_1.job"}));
  // The keys come in fixed order under [data], each line ends in CR LF, and file holds the moved
  // archive's full path.
  EXPECT_EQ(ReadFile(ready),
            "[data]\r\n"
            "url=http://127.0.0.1:8085/ajax/set_update.php\r\n"
            "file=" +
                archive.string() +
                "\r\n"
                "class=12_1\r\n"
                "database=4711\r\n"
                "rv=A\r\n"
                "remain=3\r\n"
                "total=10\r\n");
  EXPECT_EQ(host_.Log(), (std::vector<std::string>{"Upload Daten erstellt ..."}));
  // The worker is started before the watcher is switched on.
  EXPECT_EQ(calls_, (std::vector<std::string>{"start", "watcher"}));
}

TEST_F(UploadJobTest, HeaderOnlyJobHasNoCountsAndAnEmptyScoringStays) {
  UploadJobData job = Job("z");
  job.remain.reset();
  job.total.reset();
  job.rv.clear();
  const fs::path ready = WriteUploadJob(job, place_, host_, hooks_, 46003.5);
  // Without counts, remain and total are left out, but an empty rv is still written.
  EXPECT_EQ(ReadFile(ready),
            "[data]\r\n"
            "url=http://127.0.0.1:8085/ajax/set_update.php\r\n"
            "file=" +
                (place_.uploadFolder / "12_1-460035.zip").string() +
                "\r\n"
                "class=12_1\r\n"
                "database=4711\r\n"
                "rv=\r\n");
}

TEST_F(UploadJobTest, ANewerJobReplacesTheWaitingOneOfTheSameCompetition) {
  WriteUploadJob(Job("old"), place_, host_, hooks_, 46003.5);
  // A broken-off earlier write must not lend its keys to the new job.
  WriteFile(place_.uploadFolder / "12_1.pre", "[data]\r\nurl=http://elsewhere/\r\n");
  UploadJobData job = Job("new");
  job.remain.reset();
  job.total.reset();
  const fs::path ready = WriteUploadJob(job, place_, host_, hooks_, 46003.75);

  // The older archive stays; only the job file is replaced, and the leftover .pre is gone.
  EXPECT_EQ(Names(place_.uploadFolder),
            (std::vector<std::string>{"12_1-460035.zip", "12_1-4600375.zip", "12_1.job"}));
  const std::string text = ReadFile(ready);
  EXPECT_NE(text.find("file=" + (place_.uploadFolder / "12_1-4600375.zip").string() + "\r\n"),
            std::string::npos);
  // The new job has no counts, so nothing of the old job's remain survives.
  EXPECT_EQ(text.find("remain"), std::string::npos);
  EXPECT_EQ(text.find("elsewhere"), std::string::npos);
}

TEST_F(UploadJobTest, AFailingWorkerStartIsLoggedAndTheWatcherStillGoesOn) {
  // A throwing worker start is caught, and WriteUploadJob returns normally.
  hooks_.startWorker = [] { throw std::runtime_error("kein Thread"); };
  WriteUploadJob(Job("z"), place_, host_, hooks_, 46003.5);
  EXPECT_EQ(host_.Log(), (std::vector<std::string>{"Upload Daten erstellt ...",
                                                   "<FONT COLOR=\"#ff0000\">Fehler: kein Thread</FONT>"}));
  EXPECT_EQ(calls_, (std::vector<std::string>{"watcher"}));
}

TEST_F(UploadJobTest, WhatCannotBeWrittenLeavesNoJobAndClaimsNoSuccess) {
  // No archive to move.
  UploadJobData job = Job("z");
  fs::remove(archive_);
  // Job wrote the archive when the job was made; removing it leaves nothing to move.
  EXPECT_THROW(WriteUploadJob(job, place_, host_, hooks_, 46003.5), std::runtime_error);

  // A value with a line break would smuggle a key of its own into the job; the archive stays put.
  job = Job("z");
  job.database = "4711\r\nurl=http://elsewhere/";
  // Refused before anything is moved, so the archive is still in prog.
  EXPECT_THROW(WriteUploadJob(job, place_, host_, hooks_, 46003.5), std::runtime_error);
  EXPECT_TRUE(fs::exists(archive_));

  // A code that would name a file outside the upload folder.
  job = Job("z");
  job.code = "..\\12";
  // A code holding a backslash path is refused as well.
  EXPECT_THROW(WriteUploadJob(job, place_, host_, hooks_, 46003.5), std::runtime_error);

  // An upload folder that cannot be made (a file stands in its way).
  fs::remove_all(place_.uploadFolder);
  // The removal also takes the earlier jobs; the file written in the folder's place makes creating
  // the folder fail.
  WriteFile(place_.uploadFolder, "not a folder");
  EXPECT_THROW(WriteUploadJob(Job("z"), place_, host_, hooks_, 46003.5), std::runtime_error);
  // Job rewrote the archive, and the failure left it where it was.
  EXPECT_TRUE(fs::exists(archive_));

  // None of the failures logged a success message or ran a hook.
  EXPECT_TRUE(host_.Log().empty());
  EXPECT_TRUE(calls_.empty());
}

}  // namespace
}  // namespace service
