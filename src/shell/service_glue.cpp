#include "shell/service_glue.h"

#include <exception>

#include "base/date_time.h"
#include "shell/settings.h"
#include "shell/toris_glue.h"

namespace shell {

namespace {

toris::StateLists ListsOf(const MainState& state) {
  return toris::StateLists{state.StateListR, state.StateListL, state.StateListV, state.StateListS};
}

void StoreLists(MainState& state, toris::StateLists lists) {
  state.StateListR = std::move(lists.r);
  state.StateListL = std::move(lists.l);
  state.StateListV = std::move(lists.v);
  state.StateListS = std::move(lists.s);
}

// Lists and colours from a reply; user-interface thread.
void ApplyReply(MainState& state, toris::CompetitionGrid& grid, const std::optional<std::string>& reply) {
  toris::StateLists lists = ListsOf(state);
  service::ApplyServerState(reply, service::GridKeys(grid), lists);
  StoreLists(state, std::move(lists));
  ColourGridRows(state, grid);
}

void LogIn(MainState& state, LoginView& view, toris::CompetitionGrid& grid, ServiceContext& context) {
  const double now = context.now ? context.now() : base::Now();
  const service::LoginInput input{state.UserName, state.Password, state.CurrentVnr, state.CurrentYear,
                                  service::LocalUnixSeconds(now)};
  const service::LoginOutcome outcome =
      service::RequestLogin(context.access, input, *context.host, context.programFolder);
  if (outcome.updateBanner) view.updateBannerVisible = true;
  switch (outcome.status) {
    case service::LoginStatus::TransportFailed:
    case service::LoginStatus::NoLines:
      return;
    case service::LoginStatus::Refused:
    case service::LoginStatus::UnknownReply:
      view.projects.clear();
      view.selected = -1;
      return;
    case service::LoginStatus::Listed:
      break;
  }
  const service::ProjectsReply& reply = outcome.reply;
  // The features stay switched on for the rest of the run, whatever later logins say.
  if (reply.kestrin) state.FeatureKestrin = true;
  if (reply.onlineEntries) {
    state.FeatureOnlineEntries = true;
    view.onlineEntriesPanelVisible = true;
  }
  view.projects = reply.projects;
  view.selected = view.projects.size() == 1 ? 0 : -1;
  view.projectListEnabled = !view.projects.empty();
  try {
    ComboBox1Change(state, view, grid, context);
  } catch (const std::exception&) {
    // the project stays unselected; the operator can pick it again
  }
  view.projectListVisible = true;
  view.projectLabelVisible = true;
  view.loginFieldsVisible = false;
  view.torisSelectorEnabled = false;
  if (!view.projects.empty()) {
    view.connectPicture = false;
    view.connectCaption = kDisconnectCaption;
    view.connectHint = DisconnectHint();
    view.connectTag = 1;
    if (state.StartOnline) view.trayIconVisible = true;
  }
  if (state.StartOnline) {
    view.onlineEntriesButtonEnabled = true;
    if (context.syncEntriesDatabase) context.syncEntriesDatabase();
    if (context.startEntriesPoller) context.startEntriesPoller();
    if (state.StartStartup) view.openEntriesAtStart = true;
  } else {
    view.onlineEntriesButtonEnabled = false;
  }
}

void LogOut(LoginView& view, ServiceContext& context) {
  view.projectListVisible = false;
  view.projectListEnabled = true;
  view.projectLabelVisible = false;
  view.loginFieldsVisible = true;
  view.torisSelectorEnabled = true;
  view.connectPicture = true;
  view.connectCaption = kConnectCaption;
  view.connectHint = ConnectHint();
  view.connectTag = 0;
  view.trayIconVisible = false;
  if (context.hideEntriesWindow) context.hideEntriesWindow();
}

}  // namespace

std::string ConnectHint() {
  return std::string("Stellt die Verbindung zum ") + service::kServiceDomainName +
         " Server mit dem angegebenen Benutzer/Passwort her";
}

std::string DisconnectHint() {
  return std::string("Trennt die Verbindung zum ") + service::kServiceDomainName + " Server";
}

void Btn_ConnectClick(MainState& state, LoginView& view, toris::CompetitionGrid& grid,
                      ServiceContext& context) {
  if (context.settings) {
    const LoadSettingsResult loaded = LoadSettings(state, *context.settings);
    if (loaded.startOnline) view.onlineEntriesButtonVisible = *loaded.startOnline;
  }
  if (view.connectTag == 0) {
    LogIn(state, view, grid, context);
  } else {
    LogOut(view, context);
  }
}

void ComboBox1Change(MainState& state, LoginView& view, toris::CompetitionGrid& grid,
                     ServiceContext& context) {
  if (view.projects.empty() || view.selected < 0 || view.selected >= static_cast<int>(view.projects.size()))
    return;
  const service::ProjectEntry& entry = view.projects[static_cast<std::size_t>(view.selected)];
  state.ProjectId = entry.id;
  view.scheduleBannerVisible = entry.schedule && entry.schedule->empty();
  if (!state.ProjectId.empty()) {
    view.dataReconcileEnabled = true;
    view.liveAutomaticEnabled = true;
  }
  if (context.repaintGrid) context.repaintGrid();
  RefreshServerState(state, grid, context);
}

void RefreshServerState(MainState& state, toris::CompetitionGrid& grid, const ServiceContext& context) {
  ApplyReply(state, grid, service::FetchServerState(context.access, state.ProjectId));
}

std::function<void()> WorkerServerStateRefresh(MainState& state, toris::CompetitionGrid& grid,
                                               const ServiceContext& context) {
  return [&state, &grid, access = context.access, host = context.host]() {
    std::string projectId;
    host->PostAndWait([&] { projectId = state.ProjectId; });
    std::optional<std::string> reply = service::FetchServerState(access, projectId);
    host->Post([&state, &grid, reply = std::move(reply)] { ApplyReply(state, grid, reply); });
  };
}

}  // namespace shell
