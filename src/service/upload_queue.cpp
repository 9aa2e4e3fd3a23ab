/*
 * Lists the waiting (".job") and running (".exec") files of the upload folder, turns their counts
 * into the counter text and, on each timer tick, marks the grid rows whose keys are queued.
 * UploadWatcher keeps frame_ and queueBusy_ from one tick to the next. Each Tick reads the folder,
 * advances the frame, rewrites the title cells and calls startWorker while any ".job" waits.
 */
#include "service/upload_queue.h"

#include <algorithm>
#include <system_error>

#include "base/number_format.h"
#include "base/xc_core.h"

namespace service {

namespace fs = std::filesystem;

namespace {

// Folds only ASCII a to z to upper case; other bytes must match exactly, and texts of different
// lengths are never equal.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
           return upper(x) == upper(y);
         });
}

std::string CountText(int count) {
  return count == 0 ? "-" : base::IntToStr(count);
}

}  // namespace

QueueListing ListUploadQueue(const fs::path& uploadFolder) {
  QueueListing listing;
  std::error_code error;
  // An error opening or advancing the folder, such as a missing folder, ends the loop with the
  // counts found so far.
  for (fs::directory_iterator it(uploadFolder, error), end; !error && it != end; it.increment(error)) {
    const fs::path name = it->path().filename();
    const std::string extension = name.extension().string();
    const bool job = SameText(extension, ".job");
    const bool exec = SameText(extension, ".exec");
    if (!job && !exec) continue;
    (job ? listing.jobs : listing.executing) += 1;
    std::string key = name.stem().string();
    // Only the first underscore changes, so "12S_2.job" gives the key "12S/2".
    const auto underscore = key.find('_');
    if (underscore != std::string::npos) key[underscore] = '/';
    listing.keys.push_back(key);
  }
  return listing;
}

std::string QueueCounterText(int jobs, int executing) {
  // For example, 2 jobs and 0 running give "(2/-)".
  if (jobs == 0 && executing == 0) return {};
  return "(" + CountText(jobs) + "/" + CountText(executing) + ")";
}

WatcherTick UploadWatcher::Tick(const fs::path& uploadFolder, toris::CompetitionGrid& grid,
                                const std::string& statusCaption, const std::function<void()>& startWorker) {
  const QueueListing listing = ListUploadQueue(uploadFolder);
  WatcherTick tick;
  tick.counterText = QueueCounterText(listing.jobs, listing.executing);
  tick.counterVisible = !tick.counterText.empty();

  // Cycles through 0 to 18 and then starts again at 0.
  if (++frame_ >= kAnimationFrames) frame_ = 0;

  // One more pass after the queue has emptied puts every row back to rest.
  if (queueBusy_ || !listing.keys.empty()) {
    // Stays true while any key is listed, so the first tick that finds the list empty still runs
    // this pass, and the next tick skips it.
    queueBusy_ = !listing.keys.empty();
    tick.animate = true;
    tick.pictures.assign(grid.rows.size(), -1);
    for (std::size_t i = 0; i < grid.rows.size(); ++i) {
      toris::GridRow& row = grid.rows[i];
      std::string& title = row.cells[toris::kTitleColumn];
      const bool queued = std::any_of(listing.keys.begin(), listing.keys.end(),
                                      [&](const std::string& key) { return SameText(key, row.Key()); });
      if (queued) {
        title = base::Trim(title);
        tick.pictures[i] = frame_;
      } else {
        // Trimming first keeps the unqueued title at exactly one leading blank, however many ticks
        // pass.
        title = " " + base::Trim(title);
      }
    }
  }

  if (listing.jobs > 0) {
    // An exception from startWorker does not end the tick; it only sets startFailed.
    try {
      if (startWorker) startWorker();
    } catch (...) {
      tick.startFailed = true;
    }
    // The caption is returned only when it differs from the current one, so it stays empty while
    // the busy caption already shows.
    if (statusCaption != kStatusBusyCaption) tick.statusCaption = kStatusBusyCaption;
  }
  return tick;
}

}  // namespace service
