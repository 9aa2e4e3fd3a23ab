// The upload watcher: what it reads from the upload folder, the queue counter, the row animation and
// when it starts the worker.

#include "service/upload_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace service {
namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& path) {
  std::ofstream(path, std::ios::binary) << "x";
}

TEST(UploadQueueTest, CountsAndCounterText) {
  const struct {
    std::vector<const char*> files;
    const char* counter;
    std::vector<std::string> keys;
  } cases[] = {
      {{"12_1.job", "13.job", "12_1-460035.zip"}, "(2/-)", {"12/1", "13"}},
      {{"12.job", "14_2_3.EXEC"}, "(1/1)", {"12", "14/2_3"}},
      {{"15.exec"}, "(-/1)", {"15"}},
      // The marker file, a job still being written and archives are no jobs.
      {{"dont_delete.dat", "16.pre", "16-46003.zip"}, "", {}},
  };
  for (const auto& c : cases) {
    testsupport::TempDir dir;
    for (const char* file : c.files) Touch(dir / file);
    QueueListing listing = ListUploadQueue(dir.Path());
    std::sort(listing.keys.begin(), listing.keys.end());
    EXPECT_EQ(QueueCounterText(listing.jobs, listing.executing), c.counter) << c.counter;
    EXPECT_EQ(listing.keys, c.keys) << c.counter;
  }
  EXPECT_EQ(ListUploadQueue("/nonexistent/velkaro/upload").keys.size(), 0u);
}

class UploadWatcherTest : public ::testing::Test {
 protected:
  UploadWatcherTest() {
    for (const char* key : {"12/1", "13", "14"}) {
      toris::GridRow row;
      row.cells[toris::kKeyColumn] = key;
      row.cells[toris::kTitleColumn] = std::string(" Springen ") + key;
      grid_.rows.push_back(row);
    }
  }

  WatcherTick Tick(const std::string& caption = kStatusCaption) {
    return watcher_.Tick(dir_.Path(), grid_, caption, [this] {
      ++starts_;
      if (failStart_) throw std::runtime_error("no thread");
    });
  }

  std::string Title(int row) const { return grid_.rows[row].cells[toris::kTitleColumn]; }

  testsupport::TempDir dir_;
  toris::CompetitionGrid grid_;
  UploadWatcher watcher_;
  int starts_ = 0;
  bool failStart_ = false;
};

TEST_F(UploadWatcherTest, AnimatesQueuedRowsStartsTheWorkerAndRestsAfterTheQueueEmpties) {
  // Nothing queued: the grid is left alone.
  WatcherTick tick = Tick();
  EXPECT_FALSE(tick.counterVisible);
  EXPECT_FALSE(tick.animate);
  EXPECT_EQ(starts_, 0);
  EXPECT_FALSE(tick.statusCaption);
  EXPECT_EQ(Title(0), " Springen 12/1");

  Touch(dir_ / "12_1.job");
  Touch(dir_ / "14.exec");
  tick = Tick();
  EXPECT_TRUE(watcher_.QueueBusy());
  EXPECT_TRUE(tick.counterVisible);
  EXPECT_EQ(tick.counterText, "(1/1)");
  ASSERT_TRUE(tick.animate);
  EXPECT_EQ(tick.pictures, (std::vector<int>{2, -1, 2}));
  EXPECT_EQ(Title(0), "Springen 12/1");
  EXPECT_EQ(Title(1), " Springen 13");
  EXPECT_EQ(Title(2), "Springen 14");
  EXPECT_EQ(starts_, 1);
  EXPECT_EQ(tick.statusCaption, std::string(kStatusBusyCaption));
  // The caption already reads so: left as it is.
  EXPECT_FALSE(Tick(kStatusBusyCaption).statusCaption);

  // Only a running job: animated, but no worker start.
  fs::remove(dir_ / "12_1.job");
  tick = Tick(kStatusBusyCaption);
  EXPECT_EQ(tick.counterText, "(-/1)");
  EXPECT_EQ(tick.pictures, (std::vector<int>{-1, -1, 4}));
  EXPECT_EQ(starts_, 2);

  // The queue has emptied: one pass puts every row back, then the grid is left alone.
  fs::remove(dir_ / "14.exec");
  tick = Tick();
  EXPECT_FALSE(tick.counterVisible);
  EXPECT_EQ(tick.counterText, "");
  ASSERT_TRUE(tick.animate);
  EXPECT_EQ(tick.pictures, (std::vector<int>{-1, -1, -1}));
  EXPECT_EQ(Title(0), " Springen 12/1");
  EXPECT_EQ(Title(2), " Springen 14");
  EXPECT_FALSE(watcher_.QueueBusy());
  EXPECT_FALSE(Tick().animate);
}

TEST_F(UploadWatcherTest, NineteenFramesThenAgainFromZero) {
  std::vector<int> frames;
  for (int i = 0; i < 21; ++i) frames.push_back((Tick(), watcher_.Frame()));
  EXPECT_EQ(frames,
            (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 1, 2}));
}

TEST_F(UploadWatcherTest, AFailedStartIsReported) {
  Touch(dir_ / "13.job");
  failStart_ = true;
  EXPECT_TRUE(Tick().startFailed);
}

}  // namespace
}  // namespace service
