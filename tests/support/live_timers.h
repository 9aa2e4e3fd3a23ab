#pragma once
// The main window's live timers on a fake clock, so that a test runs hours of a show in a second:
// Timer1 fires at its interval while enabled, TimerStartStop every 250 ms while enabled. A call into
// the cycle takes no time unless the test blocks the window (Block), as a slow export does; a timer
// that fell due meanwhile fires once afterwards. Like the window, the driver re-times a timer only when
// it was switched on or its interval changed.

#include <cstdint>
#include <limits>

#include "base/date_time.h"
#include "shell/live_cycle.h"

namespace testsupport {

// Milliseconds since a start date-time.
class FakeClock {
 public:
  explicit FakeClock(base::DateTime start) : start_(start) {}
  base::DateTime Now() const { return start_ + static_cast<double>(ms_) / (base::kSecondsPerDay * 1000.0); }
  std::int64_t Ms() const { return ms_; }
  void Add(std::int64_t ms) { ms_ += ms; }
  void SetMs(std::int64_t ms) { ms_ = ms; }

 private:
  base::DateTime start_;
  std::int64_t ms_ = 0;
};

class LiveTimers {
 public:
  static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

  LiveTimers(shell::LiveCycle& cycle, FakeClock& clock) : cycle_(cycle), clock_(clock) { Sync(); }

  // Runs the timers for `ms` of simulated time.
  void Advance(std::int64_t ms) {
    const std::int64_t target = clock_.Ms() + ms;
    for (;;) {
      const bool cycleFirst = nextCycle_ <= nextSchedule_;
      const std::int64_t due = cycleFirst ? nextCycle_ : nextSchedule_;
      if (due > target) break;
      if (due > clock_.Ms()) clock_.SetMs(due);
      if (cycleFirst) {
        ++cycleTicks_;
        cycle_.Timer1Timer();
        // Each tick restarts the count; a pass that disabled and enabled the timer starts it anew.
        nextCycle_ = clock_.Ms() + cycle_.View().timer1.intervalMs;
        cycleInterval_ = cycle_.View().timer1.intervalMs;
      } else {
        cycle_.TimerStartStopTimer();
        nextSchedule_ = clock_.Ms() + shell::kScheduleTickMs;
      }
      Sync();
    }
    clock_.SetMs(target);
  }

  // A click or another handler on the user-interface thread; the timers follow the view it leaves.
  template <class Handler>
  void Do(Handler&& handler) {
    handler();
    Sync();
  }

  // The window is blocked: the clock moves on, no timer fires meanwhile.
  void Block(std::int64_t ms) { clock_.Add(ms); }

  int CycleTicks() const { return cycleTicks_; }

 private:
  void Sync() {
    const shell::TimerModel& timer = cycle_.View().timer1;
    if (!timer.enabled) {
      nextCycle_ = kNever;
    } else if (nextCycle_ == kNever || timer.intervalMs != cycleInterval_) {
      nextCycle_ = clock_.Ms() + timer.intervalMs;
    }
    cycleInterval_ = timer.intervalMs;
    if (!cycle_.View().timerStartStopEnabled) {
      nextSchedule_ = kNever;
    } else if (nextSchedule_ == kNever) {
      nextSchedule_ = clock_.Ms() + shell::kScheduleTickMs;
    }
  }

  shell::LiveCycle& cycle_;
  FakeClock& clock_;
  std::int64_t nextCycle_ = kNever;
  std::int64_t nextSchedule_ = kNever;
  int cycleInterval_ = shell::kCycleTickMs;
  int cycleTicks_ = 0;
};

}  // namespace testsupport
