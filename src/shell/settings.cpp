#include "shell/settings.h"

#include <exception>

#include "base/os/secret_protection.h"

namespace shell {
namespace {

using base::os::Access;
using base::os::Hive;
using base::os::SettingsKey;
using base::os::SettingsStore;

std::string Decimal(std::int64_t value) {
  const bool negative = value < 0;
  auto rest =
      negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + rest % 10));
    rest /= 10;
  } while (rest != 0);
  return negative ? "-" + digits : digits;
}

bool IsBlank(const std::string& text) {
  for (unsigned char c : text) {
    if (c > ' ') return false;
  }
  return true;
}

void ReadText(const SettingsKey& key, const char* name, std::string& target) {
  if (key.HasValue(name)) target = key.ReadText(name);
}

void ReadBool(const SettingsKey& key, const char* name, bool& target) {
  if (key.HasValue(name)) target = key.ReadBool(name);
}

void ReadInteger(const SettingsKey& key, const char* name, int& target) {
  if (key.HasValue(name)) target = key.ReadInteger(name);
}

void ReadSource(const SettingsKey& key, DataSourceMode& target) {
  if (!key.HasValue("source")) return;
  if (auto mode = DataSourceModeFromStored(key.ReadInteger("source"))) target = *mode;
}

// One past the highest channel number that has a class_N or path_N value. Values of a number at or
// above count are never read, so this only bounds the walk: a corrupt count of millions must not
// keep the live cycle busy.
std::int64_t ChannelBound(const SettingsKey& key) {
  std::int64_t bound = 0;
  for (const std::string& name : key.ValueNames()) {
    size_t prefix = 0;
    for (const char* candidate : {"class_", "path_"}) {
      const std::string p = candidate;
      if (name.size() > p.size()) {
        bool same = true;
        for (size_t i = 0; i < p.size() && same; ++i) {
          const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] + 32) : name[i];
          same = c == p[i];
        }
        if (same) prefix = p.size();
      }
    }
    if (prefix == 0) continue;
    const std::string digits = name.substr(prefix);
    if (digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) continue;  // never written that way
    std::int64_t number = 0;
    bool ok = true;
    for (char c : digits) {
      if (c < '0' || c > '9') ok = false;
      number = number * 10 + (c - '0');
    }
    if (ok && number + 1 > bound) bound = number + 1;
  }
  return bound;
}

std::int64_t ChannelRows(const SettingsKey& key) {
  if (!key.HasValue("count")) return 0;
  const std::int64_t count = key.ReadInteger("count");
  if (count <= 0) return 0;
  const std::int64_t bound = ChannelBound(key);
  return count < bound ? count : bound;
}

}  // namespace

std::string EventSettingsKey(const std::string& vnr) {
  return std::string(kSettingsKey) + "\\" + vnr;
}

std::optional<DataSourceMode> DataSourceModeFromStored(std::int32_t stored) {
  switch (stored) {
    case 1:
      return DataSourceMode::Automatic;
    case 2:
      return DataSourceMode::Folder;
    case 3:
      return DataSourceMode::ExportFolder;
    default:
      return std::nullopt;
  }
}

StartupSettingsResult ReadStartupSettings(MainState& state, SettingsStore& store) {
  StartupSettingsResult result;
  try {
    const auto key = store.OpenKey(Hive::CurrentUser, kSettingsKey, Access::Read);
    if (!key) return result;
    ReadText(*key, "user", state.UserName);
    if (key->HasValue("password")) {
      if (auto password = base::os::ReadSecret(*key, "password")) state.Password = *password;
    }
    ReadBool(*key, "TorisActive", state.TorisActive);
    ReadInteger(*key, "Sorting", state.SortOrder);
    ReadBool(*key, "StartStop", state.AutoStart);
    ReadBool(*key, "start_startup", state.StartStartup);
    ReadBool(*key, "HookTorisOnline", state.HookTorisOnline);
    ReadBool(*key, "PreliminaryStartlists", state.PreliminaryStartlists);
    ReadSource(*key, state.DataSourceMode);
    if (state.DataSourceMode == DataSourceMode::Folder && key->HasValue("toris_data")) {
      result.torisDataCandidate = key->ReadText("toris_data");
    }
    ReadText(*key, "LastVANR", state.LastVnr);
  } catch (const std::exception&) {
    result.readFailed = true;
    result.torisDataCandidate.reset();
  }
  return result;
}

LoadSettingsResult LoadSettings(MainState& state, SettingsStore& store) {
  LoadSettingsResult result;
  try {
    if (const auto key = store.OpenKey(Hive::CurrentUser, kSettingsKey, Access::Read)) {
      ReadSource(*key, state.DataSourceMode);
      if (state.DataSourceMode == DataSourceMode::Folder) ReadText(*key, "toris_data", state.TorisDataFolder);
      if (state.DataSourceMode == DataSourceMode::ExportFolder) {
        ReadText(*key, "toris_export", state.ExportFolderPath);
      }
      ReadText(*key, "toris_kestrin_show", state.KestrinShowFolder);
      ReadText(*key, "toris_kestrin_sta", state.KestrinStaFolder);
      ReadInteger(*key, "toris_refresh", state.RefreshInterval);
      ReadText(*key, "toris_ferrovex", state.FerrovexFolder);
      ReadBool(*key, "start_set_toris", state.StartSetToris);
    }
    if (state.CurrentVnr.empty()) return result;
    // Emptied even when the event has no key: channels of another event must not carry over.
    state.ChannelCompetitions.clear();
    state.ChannelFolders.clear();
    const auto eventKey = store.OpenKey(Hive::CurrentUser, EventSettingsKey(state.CurrentVnr), Access::Read);
    if (!eventKey) return result;
    const std::int64_t rows = ChannelRows(*eventKey);
    for (std::int64_t n = 0; n < rows; ++n) {
      const std::string number = Decimal(n);
      if (eventKey->HasValue("class_" + number)) {
        state.ChannelCompetitions.push_back(eventKey->ReadText("class_" + number));
      }
      if (eventKey->HasValue("path_" + number))
        state.ChannelFolders.push_back(eventKey->ReadText("path_" + number));
    }
    if (eventKey->HasValue("start_online")) {
      state.StartOnline = eventKey->ReadBool("start_online");
      result.startOnline = state.StartOnline;
    }
  } catch (const std::exception&) {
    result.readFailed = true;
  }
  return result;
}

bool StoreCloseSettings(const MainState& state, SettingsStore& store) {
  try {
    const auto key = store.OpenKey(Hive::CurrentUser, kSettingsKey, Access::Write);
    key->WriteText("user", state.UserName);
    base::os::WriteSecret(*key, "password", state.Password);
    key->WriteBool("TorisActive", state.TorisActive);
    key->WriteText("LastVANR", state.LastVnr);
    key->WriteInteger("Sorting", state.SortOrder);
    key->WriteBool("StartStop", state.AutoStart);
    key->WriteBool("HookTorisOnline", state.HookTorisOnline);
    key->WriteBool("PreliminaryStartlists", state.PreliminaryStartlists);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void ReadEntriesWindowSettings(SettingsStore& store, bool& stayOnTop, bool& alignRight) {
  try {
    if (const auto key = store.OpenKey(Hive::CurrentUser, kSettingsKey, Access::Read)) {
      ReadBool(*key, "start_stayontop", stayOnTop);
      ReadBool(*key, "start_alignright", alignRight);
    }
  } catch (const std::exception&) {
    // what was read stays; the rest keeps its value
  }
}

int RefreshChoiceIndex(std::int32_t stored) {
  for (size_t i = 0; i < kRefreshChoices.size(); ++i) {
    if (kRefreshChoices[i] == stored) return static_cast<int>(i);
  }
  return 0;
}

SetupValues ReadSetupValues(SettingsStore& store, const std::string& currentVnr) {
  SetupValues values;
  try {
    if (const auto key = store.OpenKey(Hive::CurrentUser, kSettingsKey, Access::Read)) {
      ReadSource(*key, values.source);
      ReadText(*key, "toris_data", values.torisData);
      ReadText(*key, "toris_export", values.torisExport);
      ReadText(*key, "toris_kestrin_show", values.kestrinShow);
      ReadText(*key, "toris_kestrin_sta", values.kestrinSta);
      ReadText(*key, "toris_ferrovex", values.ferrovex);
      ReadBool(*key, "start_set_toris", values.startSetToris);
      ReadBool(*key, "start_stayontop", values.startStayOnTop);
      ReadBool(*key, "start_alignright", values.startAlignRight);
      ReadBool(*key, "start_startup", values.startStartup);
      if (key->HasValue("toris_refresh")) values.refresh = key->ReadInteger("toris_refresh");
    }
    if (currentVnr.empty()) return values;
    const auto eventKey = store.OpenKey(Hive::CurrentUser, EventSettingsKey(currentVnr), Access::Read);
    if (!eventKey) return values;
    const std::int64_t rows = ChannelRows(*eventKey);
    for (std::int64_t n = 0; n < rows; ++n) {
      const std::string number = Decimal(n);
      SetupChannel& channel = values.channels.emplace_back();
      if (eventKey->HasValue("class_" + number)) channel.competitions = eventKey->ReadText("class_" + number);
      if (eventKey->HasValue("path_" + number)) channel.folder = eventKey->ReadText("path_" + number);
    }
    ReadBool(*eventKey, "start_online", values.startOnline);
  } catch (const std::exception&) {
    // the dialog shows what was read before the failure
  }
  return values;
}

bool WriteSetupValues(const SetupValues& values, SettingsStore& store, const std::string& currentVnr) {
  try {
    const auto key = store.OpenKey(Hive::CurrentUser, kSettingsKey, Access::Write);
    key->WriteInteger("source", static_cast<std::int32_t>(values.source));
    key->WriteText("toris_data", values.torisData);
    key->WriteText("toris_export", values.torisExport);
    key->WriteText("toris_kestrin_show", values.kestrinShow);
    key->WriteText("toris_kestrin_sta", values.kestrinSta);
    key->WriteText("toris_ferrovex", values.ferrovex);
    key->WriteBool("start_set_toris", values.startSetToris);
    key->WriteBool("start_stayontop", values.startStayOnTop);
    key->WriteBool("start_alignright", values.startAlignRight);
    key->WriteBool("start_startup", values.startStartup);
    if (values.refresh) key->WriteInteger("toris_refresh", *values.refresh);
    if (currentVnr.empty()) return true;
    const auto eventKey = store.OpenKey(Hive::CurrentUser, EventSettingsKey(currentVnr), Access::Write);
    std::int32_t n = 0;
    for (const SetupChannel& channel : values.channels) {
      if (IsBlank(channel.competitions)) continue;
      const std::string number = Decimal(n);
      eventKey->WriteText("class_" + number, channel.competitions);
      eventKey->WriteText("path_" + number, channel.folder.value_or(std::string()));
      ++n;
    }
    eventKey->WriteInteger("count", n);
    eventKey->WriteBool("start_online", values.startOnline);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace shell
