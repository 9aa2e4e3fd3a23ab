#pragma once
// The live automation: the one-second cycle that counts down the upload interval or watches Toris's
// change log NOTIFY.DBF or the Ferrovex markers, then refreshes the cache and exports every competition
// on automatic; the grid's row buttons; LIVE Automatik with its scheduled starts; "Alle Übertragungen
// stoppen". The timers are models here: the window runs a real timer for each and mirrors its state,
// tests drive them with a fake clock.

#include <filesystem>
#include <functional>
#include <string>

#include "base/date_time.h"
#include "base/host.h"
#include "shell/main_state.h"
#include "toris/competition_grid.h"

namespace shell {

inline constexpr int kCycleTickMs = 1000;         // Timer1
inline constexpr int kCycleBackOffMs = 5000;      // Timer1 after an error in a pass
inline constexpr int kScheduleTickMs = 250;       // TimerStartStop
inline constexpr int kEntriesPollTickMs = 15000;  // Timer3
inline constexpr int kCycleDesignTag = 30;        // Timer1's tag before the first switch-on
inline constexpr int kFerrovexInterval = 99999;   // RefreshInterval: watch the Ferrovex folder

inline constexpr char kStatusIdleCaption[] = " Status ";
inline constexpr char kStatusUpdatingCaption[] = " Status (Aktualisiere jetzt) ";
inline constexpr char kStatusUploadingCaption[] = " Status (Upload l\xE4uft) ";
inline constexpr char kPassStartLine[] = "<FONT COLOR=\"#00dc00\"><B>Starte Update-Prozess</B></FONT>";
// " Status (Update in " + seconds + " Sek.) "
std::string CountdownCaption(int seconds);

// A competition key split back into number and section.
struct KeyParts {
  std::string number;
  std::string section;
};
// Cycle form: text before the first "/" and up to 99 characters after it.
KeyParts SplitKeyCycleForm(const std::string& key);
// Button form: the cycle form, then each of "D", "G", "S" found in the section moves to the number
// (12/2D gives 12D and 2).
KeyParts SplitKeyButtonForm(const std::string& key);

// A timer of the main window as the core sees it; the window starts, stops and re-times its real
// timer to match after every call into the cycle.
struct TimerModel {
  bool enabled = false;
  int intervalMs = kCycleTickMs;
  int tag = kCycleDesignTag;
};

// What the live automation shows besides the grid.
struct LiveView {
  TimerModel timer1;                               // the cycle
  bool timerStartStopEnabled = false;              // runs exactly while AutoStart is on
  bool stopAllEnabled = false;                     // Button_Stop "Alle Übertragungen stoppen"
  std::string statusCaption = kStatusIdleCaption;  // GroupBox3 (the upload worker changes it too)
};

// What a pass and the buttons call out to. Every callable may be empty in tests that do not need it.
struct LiveContext {
  MainState* state = nullptr;
  toris::CompetitionGrid* grid = nullptr;
  base::Host* host = nullptr;
  std::function<void()> loadSettings;  // LoadSettings
  std::function<void()> refreshCache;  // RefreshCache
  // ExportCompetition(number, section, headerOnly, final): the export with its packaging and upload
  // job. Throws on failure.
  std::function<void(const std::string&, const std::string&, bool, bool)> exportCompetition;
  std::function<void()> colourGridRows;  // ColourGridRows
  // Column 5: the competition settings dialog, given number, section and the heading
  // "<B>" + key + "</B> " + title.
  std::function<void(const std::string&, const std::string&, const std::string&)> openWebSettings;
  // Last-write stamp of a file as a date-time; throws when the file cannot be read.
  std::function<base::DateTime(const std::filesystem::path&)> fileStamp;
  std::function<base::DateTime()> now;  // the clock; the schedule compares at one-second resolution
  std::function<void()> repaintGrid;    // after a row changed its caption or colour
  std::function<void()> viewChanged;    // after the LiveView changed (captions, timers, buttons)
};

// The folder whose NOTIFY.DBF the on-change interval watches: TorisDataFolder, or the import folder
// of the export folder in mode ExportFolder.
std::filesystem::path NotifyFolder(const MainState& state);
// The stamp the on-change interval compares (last write, two-second steps); throws when the file is
// missing. LiveContext::fileStamp when the window has nothing else.
base::DateTime NotifyStamp(const std::filesystem::path& file);

class LiveCycle {
 public:
  explicit LiveCycle(LiveContext context);

  LiveView& View() { return view_; }
  const LiveView& View() const { return view_; }
  LiveContext& Context() { return context_; }

  // Timer1, every timer1.intervalMs while timer1.enabled.
  void Timer1Timer();
  // The grid's row buttons (columns 2 to 5); `row` indexes grid->rows.
  void ClassGridButtonClick(int column, int row);
  // ButtonStartStop and the menu entry "LIVE-Automatik START / STOP".
  void MenuStartStopClick();
  // TimerStartStop, every 250 ms while AutoStart.
  void TimerStartStopTimer();
  // Button_Stop.
  void Button_StopClick();
  // Timer3, every 15 s: true when the entries poll thread is to be started.
  bool Timer3Timer(bool pollThreadRunning) const;

  // True when some row shows "Stop".
  bool AnyRowAutomatic() const;

  // TimerStartStop runs exactly while AutoStart is on: call after the settings were read at creation.
  void ApplyAutoStart();

 private:
  void ViewChanged();
  // Step 8 of a pass: the countdown goes on in 5-second steps.
  void BackOff();
  // Interval 0: true when NOTIFY.DBF's stamp grew (or could not be read).
  bool NotifyChanged();
  // Interval 99999: deletes the markers of the running competitions; true when one was found.
  bool TakeFerrovexMarkers();
  // Every row showing "Stop", top to bottom; true when at least one export came through.
  bool ExportAutomaticRows();
  void SwitchOff(toris::GridRow& row, bool updateStatus);
  void UploadNow(const KeyParts& parts, bool final);

  LiveContext context_;
  LiveView view_;
};

}  // namespace shell
