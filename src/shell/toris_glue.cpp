#include "shell/toris_glue.h"

#include <exception>

#include "shell/settings.h"

namespace shell {
namespace {

toris::StateLists StateListsOf(const MainState& state) {
  return toris::StateLists{state.StateListR, state.StateListL, state.StateListV, state.StateListS};
}

void SelectCurrent(MainState& state, EventSelector& selector) {
  const bool updating = state.UpdatingControls;
  state.UpdatingControls = true;
  selector.selected = toris::FindEventEntry(selector.entries, state.CurrentVnr);
  state.UpdatingControls = updating;
}

}  // namespace

toris::DataSourceMode ToTorisMode(DataSourceMode mode) {
  switch (mode) {
    case DataSourceMode::Folder:
      return toris::DataSourceMode::Folder;
    case DataSourceMode::ExportFolder:
      return toris::DataSourceMode::ExportFolder;
    case DataSourceMode::Automatic:
      break;
  }
  return toris::DataSourceMode::Automatic;
}

std::string LocateTorisDatabase(MainState& state, const std::string& startCandidate,
                                base::os::SettingsStore& store, base::Host& host,
                                const std::string& defaultConfigFile) {
  const toris::DataSourceMode startMode = ToTorisMode(state.DataSourceMode);
  std::optional<std::string> folderSetting;
  if (startMode == toris::DataSourceMode::Folder) folderSetting = startCandidate;
  const toris::TorisSearch search =
      toris::SearchTorisDatabase(startMode, folderSetting, store, defaultConfigFile);
  try {
    LoadSettings(state, store);
  } catch (...) {
    // Values read before a failure stay; the rest keep their contents.
  }
  state.TorisDataFolder =
      toris::FinishTorisSearch(search, ToTorisMode(state.DataSourceMode), state.ExportFolderPath, host);
  return state.TorisDataFolder;
}

toris::CacheConfig CacheConfigFor(const MainState& state, const TorisContext& context) {
  toris::CacheConfig config;
  config.cacheFolder = context.cacheFolder;
  config.forceCopy = context.forceCopy;
  config.vnr = state.CurrentVnr;
  config.mode = ToTorisMode(state.DataSourceMode);
  config.torisDataFolder = state.TorisDataFolder;
  config.exportFolderPath = state.ExportFolderPath;
  return config;
}

bool RefreshCache(const MainState& state, const TorisContext& context) {
  return toris::RefreshCache(CacheConfigFor(state, context), *context.host, context.copyHooks);
}

std::string EventGroupCaption(const std::string& eventName) {
  return " Aktuelle Veranstaltung: " + eventName + " ";
}

void LoadEventList(MainState& state, EventSelector& selector, const TorisContext& context) {
  toris::EventList list = toris::LoadEventList(context.cacheFolder, state.LastVnr);
  selector.entries = std::move(list.entries);
  selector.selected = -1;
  if (list.lastEventName) state.LastEventName = *list.lastEventName;
}

void DetermineCurrentEvent(MainState& state, EventSelector& selector, const TorisContext& context) {
  toris::CurrentEvent current{state.CurrentVnr, state.CurrentYear, state.CurrentEventName};
  toris::DetermineCurrentEvent(current, state.TorisActive, state.LastVnr, state.LastEventName,
                               context.cacheFolder);
  state.CurrentVnr = current.vnr;
  state.CurrentYear = current.year;
  state.CurrentEventName = current.name;
  SelectCurrent(state, selector);
}

bool FillCompetitionGrid(MainState& state, toris::CompetitionGrid& grid, const TorisContext& context) {
  state.Schedule.clear();
  toris::GridOptions options;
  options.cacheFolder = context.cacheFolder;
  options.vnr = state.CurrentVnr;
  options.sortOrder = state.SortOrder;
  options.hookTorisOnline = state.HookTorisOnline;
  options.now = context.now();
  try {
    toris::GridFill fill = toris::FillCompetitionGrid(options, StateListsOf(state));
    grid = std::move(fill.grid);
    state.Schedule = std::move(fill.schedule);
    return true;
  } catch (const std::exception& error) {
    context.host->AppendLog(std::string("<FONT COLOR=\"#FF0000\">") + error.what() + "</FONT>");
  }
  grid = toris::CompetitionGrid{};
  toris::GridRow message;
  message.kind = toris::GridRowKind::Message;
  message.cells[toris::kTitleColumn] = toris::kNoCompetitionsMessage;
  grid.rows.push_back(std::move(message));
  grid.markup = true;
  return false;
}

void ColourGridRows(const MainState& state, toris::CompetitionGrid& grid) {
  toris::ColourGridRows(grid, StateListsOf(state));
}

std::string LoadEventsAndGrid(MainState& state, TorisView& view, const TorisContext& context) {
  LoadEventList(state, view.selector, context);
  DetermineCurrentEvent(state, view.selector, context);
  FillCompetitionGrid(state, view.grid, context);
  return EventGroupCaption(state.CurrentEventName);
}

bool Combo_TorisVAChange(MainState& state, TorisView& view, int index, const TorisContext& context,
                         std::string& caption) {
  if (state.UpdatingControls) return false;
  if (index < 0 || index >= static_cast<int>(view.selector.entries.size())) return false;
  view.selector.selected = index;
  const toris::CurrentEvent picked =
      toris::EventFromEntry(view.selector.entries[static_cast<std::size_t>(index)]);
  state.CurrentVnr = picked.vnr;
  state.CurrentEventName = picked.name;
  state.CurrentYear = picked.year;
  state.LastVnr = state.CurrentVnr;
  FillCompetitionGrid(state, view.grid, context);
  caption = EventGroupCaption(state.CurrentEventName);
  return true;
}

bool CheckBox_TorisActiveClick(MainState& state, TorisView& view, bool checked, const TorisContext& context,
                               std::string& caption) {
  if (state.UpdatingControls) return false;
  state.TorisActive = checked;
  if (!checked) return true;
  RefreshCache(state, context);
  if (const auto active = toris::ReadActiveEvent(context.cacheFolder)) {
    // The year goes with the event: a year left from the event picked before would bind the wrong show.
    state.CurrentVnr = active->vnr;
    state.CurrentYear = active->year;
    state.CurrentEventName = active->name;
  }
  SelectCurrent(state, view.selector);
  FillCompetitionGrid(state, view.grid, context);
  caption = EventGroupCaption(state.CurrentEventName);
  return true;
}

bool ClassGridAnchorClick(MainState& state, toris::CompetitionGrid& grid, const std::string& anchor,
                          const TorisContext& context) {
  if (anchor != toris::kShowAllAnchor) return false;
  state.HookTorisOnline = false;
  FillCompetitionGrid(state, grid, context);
  return true;
}

void MenuSortNrClick(MainState& state, toris::CompetitionGrid& grid, const TorisContext& context) {
  state.SortOrder = 0;
  RefreshCache(state, context);
  FillCompetitionGrid(state, grid, context);
}

void MenuSortDateClick(MainState& state, toris::CompetitionGrid& grid, const TorisContext& context) {
  state.SortOrder = 1;
  RefreshCache(state, context);
  FillCompetitionGrid(state, grid, context);
}

void MenuTorisOnlineClick(MainState& state, toris::CompetitionGrid& grid, const TorisContext& context) {
  state.HookTorisOnline = !state.HookTorisOnline;
  FillCompetitionGrid(state, grid, context);
}

void MenuPreliminaryClick(MainState& state, toris::CompetitionGrid& grid, const TorisContext& context) {
  state.PreliminaryStartlists = !state.PreliminaryStartlists;
  FillCompetitionGrid(state, grid, context);
}

}  // namespace shell
