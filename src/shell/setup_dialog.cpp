#include "shell/setup_dialog.h"

#include <algorithm>

#include "base/xc_core.h"
#include "toris/toris_location.h"

namespace shell {
namespace {

// The stored interval of a list entry; nothing when no entry is selected.
std::optional<std::int32_t> RefreshOfEntry(const std::optional<int>& index) {
  if (!index || *index < 0 || *index >= static_cast<int>(kRefreshChoices.size())) return std::nullopt;
  return kRefreshChoices[static_cast<size_t>(*index)];
}

}  // namespace

SetupDialogResult ReadSetupDialog(base::os::SettingsStore& store, const std::string& currentVnr,
                                  const std::string& programFolder) {
  // ReadSetupValues guards the reading itself; a failure leaves the rest at the dialog's defaults.
  const SetupValues stored = ReadSetupValues(store, currentVnr);
  SetupDialogResult shown;
  shown.source = stored.source;
  shown.torisData = stored.torisData;
  shown.torisExport = stored.torisExport;
  shown.kestrinShow = stored.kestrinShow;
  shown.kestrinSta = stored.kestrinSta;
  shown.ferrovex = stored.ferrovex;
  shown.startSetToris = stored.startSetToris;
  shown.startStayOnTop = stored.startStayOnTop;
  shown.startAlignRight = stored.startAlignRight;
  shown.startStartup = stored.startStartup;
  shown.refreshIndex = RefreshChoiceIndex(stored.refresh.value_or(30));
  if (currentVnr.empty()) return shown;
  for (const SetupChannel& channel : stored.channels) {
    shown.channels.push_back({channel.competitions, channel.folder.value_or(programFolder)});
  }
  shown.startOnline = stored.startOnline;
  return shown;
}

base::FolderChoice BrowseFolderChoice(const std::string& fieldText) {
  return {kSetupFolderDialogCaption, toris::kTorisFolderDialogTitle, fieldText};
}

SetupChannelRow NewChannelRow(const std::string& programFolder) {
  return {std::string(), programFolder};
}

std::string ChannelRowLabel(int row) {
  const int number = row + 1;
  std::string digits = std::to_string(number);
  if (digits.size() < 2) digits.insert(digits.begin(), '0');
  return digits + ":";
}

void ChooseExportFolder(SetupDialogResult& shown) {
  shown.startOnline = false;
}

std::vector<std::string> SplitChannelKeys(const std::string& text) {
  std::vector<std::string> keys;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::string key = base::Trim(std::string_view(text).substr(start, end - start));
    if (!key.empty()) keys.push_back(std::move(key));
    start = end + 1;
  }
  return keys;
}

std::string ChannelTextAfterToggle(const std::string& text, const std::vector<std::string>& listKeys,
                                   const std::string& key, bool ticked) {
  const std::vector<std::string> old = SplitChannelKeys(text);
  const auto contains = [](const std::vector<std::string>& keys, const std::string& wanted) {
    return std::find(keys.begin(), keys.end(), wanted) != keys.end();
  };
  std::vector<std::string> result;
  for (const std::string& listKey : listKeys) {
    const bool isTicked = listKey == key ? ticked : contains(old, listKey);
    if (isTicked && !contains(result, listKey)) result.push_back(listKey);
  }
  for (const std::string& oldKey : old) {
    if (!contains(listKeys, oldKey) && !contains(result, oldKey)) result.push_back(oldKey);
  }
  std::string joined;
  for (const std::string& part : result) {
    if (!joined.empty()) joined += ',';
    joined += part;
  }
  return joined;
}

SetupLayout ComputeSetupLayout(bool featureKestrin, bool featureOnlineEntries, int channelRows) {
  SetupLayout layout;
  layout.onlineVisible = featureOnlineEntries;
  layout.kestrinVisible = featureKestrin;
  int top = kSetupFirstGroupTop;
  layout.sourceTop = top;
  top += kSetupSourceGroupHeight + kSetupGroupGap;
  layout.onlineTop = top;
  if (featureOnlineEntries) top += kSetupOnlineGroupHeight + kSetupGroupGap;
  layout.refreshTop = top;
  top += kSetupRefreshGroupHeight + kSetupGroupGap;
  layout.kestrinTop = top;
  if (featureKestrin) top += kSetupKestrinGroupHeight + kSetupGroupGap;
  layout.channelTop = top;
  const int rows = std::max(channelRows, 0);
  layout.channelHeight = 40 + kChannelRowPitch * rows;
  layout.buttonsTop = layout.channelTop + layout.channelHeight + 5;
  layout.clientHeight = layout.channelTop + kChannelRowPitch * rows + 78;
  return layout;
}

SetupValues SetupValuesFromDialog(const SetupDialogResult& shown) {
  SetupValues values;
  values.source = shown.source;
  values.torisData = shown.torisData;
  values.torisExport = shown.torisExport;
  values.kestrinShow = shown.kestrinShow;
  values.kestrinSta = shown.kestrinSta;
  values.ferrovex = shown.ferrovex;
  values.startSetToris = shown.startSetToris;
  values.startStayOnTop = shown.startStayOnTop;
  values.startAlignRight = shown.startAlignRight;
  values.startStartup = shown.startStartup;
  values.refresh = RefreshOfEntry(shown.refreshIndex);
  // WriteSetupValues skips the rows with nothing ticked and numbers the rest densely.
  for (const SetupChannelRow& row : shown.channels) values.channels.push_back({row.competitions, row.folder});
  values.startOnline = shown.startOnline;
  return values;
}

bool ConfirmSetupDialog(const SetupDialogResult& shown, base::os::SettingsStore& store,
                        const std::string& currentVnr, const std::function<void()>& restartMain) {
  if (!WriteSetupValues(SetupValuesFromDialog(shown), store, currentVnr)) return false;
  if (restartMain) restartMain();
  return true;
}

void ApplySetupDialogResult(MainState& state, const SetupDialogResult& result) {
  state.DataSourceMode = result.source;
  if (result.source == DataSourceMode::Folder) state.TorisDataFolder = result.torisData;
  if (result.source == DataSourceMode::ExportFolder) state.ExportFolderPath = result.torisExport;
  state.KestrinShowFolder = result.kestrinShow;
  state.KestrinStaFolder = result.kestrinSta;
  state.ChannelCompetitions.clear();
  state.ChannelFolders.clear();
  for (const SetupChannelRow& row : result.channels) {
    if (base::Trim(row.competitions).empty()) continue;
    state.ChannelCompetitions.push_back(row.competitions);
    state.ChannelFolders.push_back(row.folder);
  }
  state.StartOnline = result.startOnline;
  state.StartSetToris = result.startSetToris;
  if (const auto refresh = RefreshOfEntry(result.refreshIndex)) state.RefreshInterval = *refresh;
}

}  // namespace shell
