#pragma once
// The Toris side of the main window's state: locating the database, refreshing the cache, the event
// selector and the competition grid, each applied to MainState. The window calls these from its
// handlers and draws the selector and the grid model they fill.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "base/host.h"
#include "base/os/settings_store.h"
#include "shell/main_state.h"
#include "toris/competition_grid.h"
#include "toris/event_list.h"
#include "toris/table_cache.h"
#include "toris/toris_location.h"

namespace shell {

toris::DataSourceMode ToTorisMode(DataSourceMode mode);

// The whole database search at window creation: uninstall entries and TORISWIN.INI (or the folder of
// mode Folder), the running settings (LoadSettings), the export folder check, the warning and the
// folder dialog. startCandidate: what the start-up settings gave (toris_data in mode Folder, else the
// default configuration file). Stores and returns TorisDataFolder.
std::string LocateTorisDatabase(MainState& state, const std::string& startCandidate,
                                base::os::SettingsStore& store, base::Host& host,
                                const std::string& defaultConfigFile = toris::kDefaultTorisConfigFile);

// What the Toris handlers share besides the state.
struct TorisContext {
  std::filesystem::path cacheFolder;
  bool forceCopy = false;  // "/copy"
  base::Host* host = nullptr;
  std::function<base::DateTime()> now = base::Now;
  toris::CopyHooks copyHooks;  // tests: no waiting
};

// The event selector's entries and the selected one (-1: none).
struct EventSelector {
  std::vector<toris::EventEntry> entries;
  int selected = -1;
};

// Everything the grid and the selector show.
struct TorisView {
  EventSelector selector;
  toris::CompetitionGrid grid;
};

toris::CacheConfig CacheConfigFor(const MainState& state, const TorisContext& context);
bool RefreshCache(const MainState& state, const TorisContext& context);

// Caption of the competition group box.
std::string EventGroupCaption(const std::string& eventName);

// Fills the selector from the cached VA.DBF and sets LastEventName when the last used event is listed.
void LoadEventList(MainState& state, EventSelector& selector, const TorisContext& context);
// The current event at the delayed start (Toris's active event, else the last used one), selected in
// the selector with UpdatingControls set.
void DetermineCurrentEvent(MainState& state, EventSelector& selector, const TorisContext& context);

// Rebuilds the grid and Schedule for CurrentVnr. A table that cannot be read is logged in red and
// leaves the grid with its "no competitions" message. False then.
bool FillCompetitionGrid(MainState& state, toris::CompetitionGrid& grid, const TorisContext& context);
// Recolours the grid from the four state lists.
void ColourGridRows(const MainState& state, toris::CompetitionGrid& grid);

// The delayed start's event part: event list, current event, selection, grid. Returns the group caption.
std::string LoadEventsAndGrid(MainState& state, TorisView& view, const TorisContext& context);

// Handlers. Each returns false when it did nothing (UpdatingControls, or a link it does not know).
// Combo_TorisVAChange: the operator picked the selector entry `index`; the group caption is returned
// through `caption`.
bool Combo_TorisVAChange(MainState& state, TorisView& view, int index, const TorisContext& context,
                         std::string& caption);
// CheckBox_TorisActiveClick: the box now reads `checked`. The selector is enabled exactly when it is off.
bool CheckBox_TorisActiveClick(MainState& state, TorisView& view, bool checked, const TorisContext& context,
                               std::string& caption);
// ClassGridAnchorClick: "showall" shows the competitions hidden for TorisOnline.
bool ClassGridAnchorClick(MainState& state, toris::CompetitionGrid& grid, const std::string& anchor,
                          const TorisContext& context);
// The view menu.
void MenuSortNrClick(MainState& state, toris::CompetitionGrid& grid, const TorisContext& context);
void MenuSortDateClick(MainState& state, toris::CompetitionGrid& grid, const TorisContext& context);
void MenuTorisOnlineClick(MainState& state, toris::CompetitionGrid& grid, const TorisContext& context);
void MenuPreliminaryClick(MainState& state, toris::CompetitionGrid& grid, const TorisContext& context);

}  // namespace shell
