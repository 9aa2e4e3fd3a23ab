#pragma once
// The main window's working state. Window creation gives every field the value below; the settings
// are then loaded over these defaults.

#include <string>
#include <vector>

#include "toris/fn20_class.h"

namespace shell {

// Where the Toris tables come from. The numbers are the stored "source" values.
enum class DataSourceMode { Automatic = 1, Folder = 2, ExportFolder = 3 };

struct MainState {
  // Qualified: the field carries the name of its type.
  ::shell::DataSourceMode DataSourceMode = ::shell::DataSourceMode::Automatic;
  std::string TorisDataFolder;   // folder of the live Toris tables
  std::string ExportFolderPath;  // Toris export folder (mode ExportFolder)
  std::string KestrinShowFolder;
  std::string KestrinStaFolder;
  std::string FerrovexFolder;  // watched while RefreshInterval is 99999
  int RefreshInterval = 0;     // seconds; 0 = only on change; 99999 = watch the Ferrovex folder

  // Additional XML storage channels of the current event, paired by position.
  std::vector<std::string> ChannelCompetitions;
  std::vector<std::string> ChannelFolders;

  std::string CurrentVnr;
  std::string CurrentYear;
  std::string CurrentEventName;
  std::string LastEventName;
  std::string LastVnr;  // number of the event stored as last used ("LastVANR")

  std::string UserName;
  std::string Password;
  std::string ProjectId;  // empty while not connected

  std::string ProxyHost;
  int ProxyPort = 0;

  double LastNotifyAge = 0;  // last seen modification stamp of NOTIFY.DBF
  int SortOrder = 0;         // 0 = by number, 1 = by date

  bool AutoStart = false;  // LIVE Automatik: start competitions at their scheduled time
  bool TorisActive = true;
  bool HookTorisOnline = true;
  bool PreliminaryStartlists = false;
  bool StartOnline = false;
  bool StartSetToris = false;
  bool StartStartup = false;

  // Received at login.
  bool FeatureBackup = false;
  bool FeatureKestrin = false;
  bool FeatureInfoScreen = false;
  bool FeatureOnlineEntries = false;

  bool UpdatingControls = false;  // change handlers of the event combo, login fields and "aktive VA" box idle

  std::vector<toris::TFN20Class> Schedule;

  // Competition keys per service state.
  std::vector<std::string> StateListR;
  std::vector<std::string> StateListL;
  std::vector<std::string> StateListV;
  std::vector<std::string> StateListS;
};

}  // namespace shell
