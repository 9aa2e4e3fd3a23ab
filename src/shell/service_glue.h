#pragma once
// The web-service side of the main window: the connect button, the project list and the server
// state, applied to MainState and to a plain model of the controls that the window draws.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/host.h"
#include "base/os/settings_store.h"
#include "service/login.h"
#include "service/server_state.h"
#include "shell/main_state.h"
#include "toris/competition_grid.h"

namespace shell {

inline constexpr char kConnectCaption[] = "Verbinden";
inline constexpr char kDisconnectCaption[] = "Trennen";
inline constexpr char kProjectLabel[] = "Veranstaltung:";

std::string
ConnectHint();  // "Stellt die Verbindung zum ... Server mit dem angegebenen Benutzer/Passwort her"
std::string DisconnectHint();  // "Trennt die Verbindung zum ... Server"

// The controls that login, logout and the project choice change.
struct LoginView {
  std::vector<service::ProjectEntry> projects;  // ComboBox1
  int selected = -1;                            // -1: none
  bool projectListVisible = false;
  bool projectListEnabled = true;
  bool projectLabelVisible = false;  // Label2
  bool loginFieldsVisible = true;    // Edit_User, Edit_Passwd
  bool torisSelectorEnabled = true;  // Combo_TorisVA, CheckBox_TorisActive
  int connectTag = 0;                // Btn_Connect: 0 logged out, 1 logged in
  std::string connectCaption = kConnectCaption;
  std::string connectHint = ConnectHint();
  bool connectPicture = true;               // the two-state picture; removed while logged in
  bool updateBannerVisible = false;         // Panel_Update
  bool onlineEntriesPanelVisible = false;   // Panel3
  bool onlineEntriesButtonVisible = false;  // BitBtn2, by the event's start_online setting
  bool onlineEntriesButtonEnabled = false;
  bool scheduleBannerVisible = false;  // PanelUploadSchedule
  bool dataReconcileEnabled = false;   // Button2
  bool liveAutomaticEnabled = false;   // ButtonStartStop
  bool trayIconVisible = false;        // with the picture "?"
  bool openEntriesAtStart = false;     // the open-at-start flag of the entries poller
};

// What the handlers need besides state and view.
struct ServiceContext {
  service::ServiceAccess access;
  base::Host* host = nullptr;
  std::filesystem::path programFolder;          // debug.txt
  base::os::SettingsStore* settings = nullptr;  // LoadSettings before connecting; may be null
  std::function<double()> now;                  // local date-time; empty: the clock
  // Online entries, started after a login with StartOnline on; each may be empty.
  std::function<void()> syncEntriesDatabase;
  std::function<void()> startEntriesPoller;
  std::function<void()> hideEntriesWindow;
  // The grid's repaint after a project change; may be empty.
  std::function<void()> repaintGrid;
};

// Btn_ConnectClick: logs in (tag 0) or out (tag 1). LoadSettings runs first.
void Btn_ConnectClick(MainState& state, LoginView& view, toris::CompetitionGrid& grid,
                      ServiceContext& context);

// ComboBox1Change: the project `view.selected` becomes ProjectId; nothing happens without a selection.
void ComboBox1Change(MainState& state, LoginView& view, toris::CompetitionGrid& grid,
                     ServiceContext& context);

// RefreshServerState on the user-interface thread: request, state lists, grid colours.
void RefreshServerState(MainState& state, toris::CompetitionGrid& grid, const ServiceContext& context);

// The same for the upload worker: ProjectId is read on the user-interface thread (a blocking post),
// the request runs on the calling thread, lists and colours are posted back. `state` and `grid` must
// outlive the posted work.
std::function<void()> WorkerServerStateRefresh(MainState& state, toris::CompetitionGrid& grid,
                                               const ServiceContext& context);

}  // namespace shell
