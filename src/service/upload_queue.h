#pragma once
// The upload watcher (Timer2, every 40 ms on the user-interface thread): counts the queued and the
// running jobs, keeps the queue counter Label6, animates the grid rows whose jobs wait or are sent,
// and starts the worker while jobs wait. The window paints what a tick returns.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toris/competition_grid.h"

namespace service {

inline constexpr int kWatcherIntervalMs = 40;
inline constexpr int kAnimationFrames = 19;  // pictures 0 to 18 of the grid's image list
inline constexpr char kStatusCaption[] = " Status ";
inline constexpr char kStatusBusyCaption[] = " Status (Upload l\xE4uft) ";

struct QueueListing {
  int jobs = 0;       // "*.job": waiting
  int executing = 0;  // "*.exec": being sent
  // Both kinds, as grid keys: the name without extension, its first "_" turned into "/".
  std::vector<std::string> keys;
};

// Reads the upload folder (extensions compared without regard to case); a missing folder is empty.
QueueListing ListUploadQueue(const std::filesystem::path& uploadFolder);

// "(" + jobs + "/" + executing + ")", a count of 0 written "-"; empty when both are 0.
std::string QueueCounterText(int jobs, int executing);

struct WatcherTick {
  bool counterVisible = false;  // Label6
  std::string counterText;
  bool animate = false;  // false: the grid is left as it is
  // One entry per grid row when animate: the picture shown in the title cell, or -1 for none.
  std::vector<int> pictures;
  std::optional<std::string> statusCaption;  // the new caption of GroupBox3, when it changes
  bool startFailed = false;                  // the window then switches Timer1 on
};

class UploadWatcher {
 public:
  // One tick. startWorker starts the worker unless it is active and may throw; it is called while
  // jobs wait. The grid's title cells are rewritten for the animation.
  WatcherTick Tick(const std::filesystem::path& uploadFolder, toris::CompetitionGrid& grid,
                   const std::string& statusCaption, const std::function<void()>& startWorker);

  bool QueueBusy() const { return queueBusy_; }
  int Frame() const { return frame_; }  // the tag of Timer2

 private:
  bool queueBusy_ = false;
  int frame_ = 0;
};

}  // namespace service
