#include "shell/live_cycle.h"

#include <exception>
#include <system_error>

#include "base/windows_path.h"
#include "base/xc_core.h"
#include "toris/table_cache.h"

namespace shell {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSectionMaxLength = 99;

bool ShowsStop(const toris::GridRow& row) {
  return row.HasButtons() && row.cells[toris::kStartColumn] == toris::kStopCaption;
}

bool ShowsAutomatic(const toris::GridRow& row) {
  return row.HasButtons() && row.cells[toris::kStartColumn] == toris::kAutomaticCaption;
}

std::string RedError(const std::string& text) {
  return "<FONT COLOR=\"#ff0000\">Fehler: " + text + "</FONT>";
}

// A marker's name comes from the Toris tables; one that would reach outside the watched folder is
// never looked for (and never deleted).
bool IsPlainMarkerName(const std::string& name) {
  return name.find_first_of("/\\:") == std::string::npos && name.find("..") == std::string::npos;
}

void Call(const std::function<void()>& f) {
  if (f) f();
}

}  // namespace

std::string CountdownCaption(int seconds) {
  return " Status (Update in " + std::to_string(seconds) + " Sek.) ";
}

KeyParts SplitKeyCycleForm(const std::string& key) {
  const std::size_t slash = key.find('/');
  if (slash == std::string::npos) return {key, ""};
  return {key.substr(0, slash), key.substr(slash + 1, kSectionMaxLength)};
}

KeyParts SplitKeyButtonForm(const std::string& key) {
  KeyParts parts = SplitKeyCycleForm(key);
  for (const char letter : {'D', 'G', 'S'}) {
    const std::size_t at = parts.section.find(letter);
    if (at == std::string::npos) continue;
    parts.number += letter;
    parts.section.erase(at, 1);
  }
  return parts;
}

fs::path NotifyFolder(const MainState& state) {
  if (state.DataSourceMode == DataSourceMode::ExportFolder)
    return toris::ImportFolder(state.ExportFolderPath);
  return base::NativePath(state.TorisDataFolder);
}

base::DateTime NotifyStamp(const fs::path& file) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) throw std::runtime_error("NOTIFY.DBF nicht gefunden");
  return base::FileDate(file);
}

LiveCycle::LiveCycle(LiveContext context) : context_(std::move(context)) {
  ApplyAutoStart();
}

void LiveCycle::ApplyAutoStart() {
  view_.timerStartStopEnabled = context_.state && context_.state->AutoStart;
}

bool LiveCycle::AnyRowAutomatic() const {
  for (const toris::GridRow& row : context_.grid->rows)
    if (ShowsStop(row)) return true;
  return false;
}

void LiveCycle::ViewChanged() {
  Call(context_.viewChanged);
}

void LiveCycle::Timer1Timer() {
  MainState& state = *context_.state;
  TimerModel& timer = view_.timer1;
  if (timer.tag > 0 && state.RefreshInterval > 0 && state.RefreshInterval < kFerrovexInterval) {
    --timer.tag;
    view_.statusCaption = CountdownCaption(timer.tag);
    ViewChanged();
    return;
  }
  try {
    timer.enabled = false;
    timer.intervalMs = kCycleTickMs;
    Call(context_.loadSettings);
    if (state.RefreshInterval == 0 && !NotifyChanged()) {
      timer.enabled = true;
      ViewChanged();
      return;
    }
    if (state.RefreshInterval == kFerrovexInterval && !TakeFerrovexMarkers()) {
      timer.enabled = true;
      ViewChanged();
      return;
    }
    view_.statusCaption = kStatusUpdatingCaption;
    ViewChanged();
    context_.host->AppendLog(kPassStartLine);
    Call(context_.refreshCache);
    const bool anyExported = ExportAutomaticRows();
    timer.tag = state.RefreshInterval;
    view_.statusCaption = kStatusIdleCaption;
    if (!anyExported && AnyRowAutomatic()) {
      // Every export failed while competitions still show "Stop": ending the cycle here would leave
      // them looking automatic with nothing uploaded. Try again in the slower steps of an error.
      BackOff();
    } else {
      timer.enabled = anyExported;
    }
    view_.stopAllEnabled = timer.enabled;
  } catch (...) {
    BackOff();
  }
  ViewChanged();
}

void LiveCycle::BackOff() {
  view_.timer1.tag = context_.state->RefreshInterval;
  view_.timer1.intervalMs = kCycleBackOffMs;
  view_.timer1.enabled = true;
}

bool LiveCycle::NotifyChanged() {
  MainState& state = *context_.state;
  try {
    const fs::path notify = NotifyFolder(state) / "NOTIFY.DBF";
    const base::DateTime stamp = context_.fileStamp ? context_.fileStamp(notify) : NotifyStamp(notify);
    if (stamp <= state.LastNotifyAge) return false;
    state.LastNotifyAge = stamp;
  } catch (...) {
    // An unreadable change log must not stop the uploads: the pass runs.
  }
  return true;
}

bool LiveCycle::TakeFerrovexMarkers() {
  const MainState& state = *context_.state;
  try {
    // An empty folder would mean the root of the drive: never a watched folder.
    if (state.FerrovexFolder.empty()) return false;
    const std::string folder = base::UndoubleBackslashes(state.FerrovexFolder);
    bool found = false;
    for (std::size_t i = 0; i < context_.grid->rows.size(); ++i) {
      const toris::GridRow& row = context_.grid->rows[i];
      if (!ShowsStop(row)) continue;
      const KeyParts parts = SplitKeyCycleForm(row.Key());
      const std::string name = parts.number + parts.section + ".tor";
      if (!IsPlainMarkerName(name)) continue;
      const fs::path marker = base::JoinPath(folder, name);
      if (fs::exists(marker)) {
        fs::remove(marker);
        found = true;
      }
    }
    return found;
  } catch (...) {
    // A folder that cannot be read must not stop the uploads: the pass runs.
    return true;
  }
}

bool LiveCycle::ExportAutomaticRows() {
  bool anyExported = false;
  // By index: an export may let window messages run, and the grid may change meanwhile.
  for (std::size_t i = 0; i < context_.grid->rows.size(); ++i) {
    if (!ShowsStop(context_.grid->rows[i])) continue;
    const KeyParts parts = SplitKeyCycleForm(context_.grid->rows[i].Key());
    try {
      if (context_.exportCompetition) context_.exportCompetition(parts.number, parts.section, false, false);
      anyExported = true;
    } catch (...) {
      // One competition's failure must not keep the others from the service.
    }
  }
  return anyExported;
}

void LiveCycle::SwitchOff(toris::GridRow& row, bool updateStatus) {
  toris::SetRowAutomatic(row, false);
  Call(context_.repaintGrid);
  if (AnyRowAutomatic()) return;
  view_.timer1.enabled = false;
  view_.stopAllEnabled = false;
  if (updateStatus && view_.statusCaption != kStatusUploadingCaption)
    view_.statusCaption = kStatusIdleCaption;
}

void LiveCycle::ClassGridButtonClick(int column, int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= context_.grid->rows.size()) return;
  if (!context_.grid->rows[static_cast<std::size_t>(row)].HasButtons()) return;
  try {
    Call(context_.loadSettings);
    toris::GridRow& gridRow = context_.grid->rows[static_cast<std::size_t>(row)];
    // Copied: the grid may be rebuilt while the export lets window messages run.
    const std::string key = gridRow.Key();
    const std::string title = base::Trim(gridRow.cells[toris::kTitleColumn]);
    const KeyParts parts = SplitKeyButtonForm(key);
    const int interval = context_.state->RefreshInterval;
    switch (column) {
      case toris::kStartColumn:
        if (ShowsAutomatic(gridRow)) {
          toris::SetRowAutomatic(gridRow, true);
          Call(context_.repaintGrid);
          view_.timer1.enabled = true;
          view_.timer1.tag = interval;
          view_.stopAllEnabled = true;
          ViewChanged();
          // 99999 is not below 9999: the Ferrovex interval waits for its marker.
          if (interval > 0 && interval < 9999) UploadNow(parts, false);
        } else if (ShowsStop(gridRow)) {
          SwitchOff(gridRow, true);
        }
        break;
      case toris::kSendColumn:
        UploadNow(parts, false);
        break;
      case toris::kFinalColumn:
        SwitchOff(gridRow, true);
        ViewChanged();
        UploadNow(parts, true);
        break;
      case toris::kSettingsColumn:
        Call(context_.refreshCache);
        if (context_.openWebSettings)
          context_.openWebSettings(parts.number, parts.section, "<B>" + key + "</B> " + title);
        break;
      default:
        break;
    }
  } catch (const std::exception& e) {
    context_.host->AppendLog(RedError(e.what()));
  } catch (...) {
    context_.host->AppendLog(RedError("unbekannter Fehler"));
  }
  ViewChanged();
}

void LiveCycle::UploadNow(const KeyParts& parts, bool final) {
  Call(context_.refreshCache);
  if (context_.exportCompetition) context_.exportCompetition(parts.number, parts.section, false, final);
  Call(context_.colourGridRows);
}

void LiveCycle::MenuStartStopClick() {
  context_.state->AutoStart = !context_.state->AutoStart;
  view_.timerStartStopEnabled = context_.state->AutoStart;
  ViewChanged();
}

void LiveCycle::TimerStartStopTimer() {
  const std::string now = base::DateTimeToStr(context_.now ? context_.now() : base::Now());
  std::vector<toris::TFN20Class>& schedule = context_.state->Schedule;
  for (std::size_t i = 0; i < schedule.size(); ++i) {
    try {
      if (schedule[i].handled || base::DateTimeToStr(schedule[i].scheduledStart) != now) continue;
      schedule[i].handled = true;
      const std::string number = schedule[i].number;
      const std::string key = schedule[i].section.empty() ? number : number + "/" + schedule[i].section;
      for (std::size_t r = 0; r < context_.grid->rows.size(); ++r) {
        const toris::GridRow& row = context_.grid->rows[r];
        if (row.Key() == key && ShowsAutomatic(row))
          ClassGridButtonClick(toris::kStartColumn, static_cast<int>(r));
      }
    } catch (...) {
      // One entry's failure leaves the others to start.
    }
  }
}

void LiveCycle::Button_StopClick() {
  for (toris::GridRow& row : context_.grid->rows)
    if (ShowsStop(row)) toris::SetRowAutomatic(row, false);
  Call(context_.repaintGrid);
  view_.timer1.enabled = false;
  view_.stopAllEnabled = false;
  ViewChanged();
}

bool LiveCycle::Timer3Timer(bool pollThreadRunning) const {
  return context_.state->StartOnline && !pollThreadRunning;
}

}  // namespace shell
