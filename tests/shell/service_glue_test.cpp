#include "shell/service_glue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/fake_http_client.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace shell {
namespace {

using Lines = std::vector<std::string>;

toris::GridRow Row(const std::string& key) {
  toris::GridRow row;
  row.cells[toris::kKeyColumn] = key;
  return row;
}

constexpr char kOneProject[] = "\"17\",\"Reitturnier Sommer 2026\",\"\"\r\n";
constexpr char kTwoProjects[] = "17,\"Reitturnier Sommer 2026\",1\r\n18,\"Hallenturnier\",1\r\n";
constexpr char kOnlyFlags[] = "<DoKestrin>\r\n<DoStarterOnline>\r\n";

struct GlueTest : ::testing::Test {
  testsupport::FakeHttpService service;
  testsupport::RecordingHost host;
  testsupport::TempDir folder;
  MainState state;
  LoginView view;
  toris::CompetitionGrid grid;
  ServiceContext context;
  int syncs = 0, pollers = 0, hidden = 0;

  GlueTest() {
    state.UserName = "hans";
    state.Password = "geheim";
    state.CurrentVnr = "4711";
    grid.rows = {Row("12/1"), Row("13")};
    context.access = {"sim/ajax", "1.0.0.4", service.Factory(), {}};
    context.host = &host;
    context.programFolder = folder.Path();
    context.now = [] { return 46024.5; };
    context.syncEntriesDatabase = [this] { ++syncs; };
    context.startEntriesPoller = [this] { ++pollers; };
    context.hideEntriesWindow = [this] { ++hidden; };
    service.Reply("get_build.php", "1");
    service.Reply("get_state.php", R"({"12_1":"R","13":"V"})");
  }

  void Connect(const std::string& projects) {
    service.Reply("get_projects2.php", projects);
    Btn_ConnectClick(state, view, grid, context);
  }

  int StateRequests() const {
    int n = 0;
    for (const auto& url : service.Urls()) n += url.find("get_state.php") != std::string::npos;
    return n;
  }
};

TEST_F(GlueTest, OneProjectIsBoundAtOnceAndColoursTheGrid) {
  Connect(kOneProject);
  EXPECT_EQ(view.selected, 0);
  EXPECT_EQ(state.ProjectId, "17");
  EXPECT_EQ(view.projects[0].name, " Reitturnier Sommer 2026");
  EXPECT_TRUE(view.scheduleBannerVisible);  // the service holds no schedule
  EXPECT_TRUE(view.dataReconcileEnabled && view.liveAutomaticEnabled);
  EXPECT_EQ(service.Urls().back(), "http://sim/ajax/get_state.php?project=17");
  EXPECT_EQ(state.StateListR, Lines{"12/1"});
  EXPECT_EQ(state.StateListV, Lines{"13"});
  EXPECT_EQ(grid.rows[0].background, "#CCFFEE");
  EXPECT_EQ(grid.rows[1].background, "#F2E2C2");
  // The logged-in layout.
  EXPECT_EQ(view.connectTag, 1);
  EXPECT_EQ(view.connectCaption, "Trennen");
  EXPECT_EQ(view.connectHint, "Trennt die Verbindung zum velkaro.de Server");
  EXPECT_FALSE(view.connectPicture);
  EXPECT_TRUE(view.projectListVisible && view.projectListEnabled && view.projectLabelVisible);
  EXPECT_FALSE(view.loginFieldsVisible || view.torisSelectorEnabled);
  EXPECT_FALSE(view.trayIconVisible || view.onlineEntriesButtonEnabled);
  EXPECT_EQ(syncs + pollers, 0);
}

TEST_F(GlueTest, WithSeveralProjectsNothingIsBoundUntilOneIsPicked) {
  state.ProjectId = "9";
  Connect(kTwoProjects);
  EXPECT_EQ(view.selected, -1);
  EXPECT_EQ(state.ProjectId, "9");
  EXPECT_EQ(StateRequests(), 0);
  EXPECT_EQ(view.connectTag, 1);
  EXPECT_FALSE(view.scheduleBannerVisible);

  view.selected = 1;
  ComboBox1Change(state, view, grid, context);
  EXPECT_EQ(state.ProjectId, "18");
  EXPECT_EQ(StateRequests(), 1);
  EXPECT_FALSE(view.scheduleBannerVisible);  // marker "1": a schedule is there
}

TEST_F(GlueTest, EmptyStateReplyKeepsThePreviousProjectsMarks) {
  Connect(kTwoProjects);
  view.selected = 0;
  ComboBox1Change(state, view, grid, context);
  service.Reply("get_state.php", "[]");
  view.selected = 1;
  ComboBox1Change(state, view, grid, context);
  EXPECT_EQ(state.ProjectId, "18");
  EXPECT_EQ(state.StateListR, Lines{"12/1"});
  EXPECT_EQ(grid.rows[0].background, "#CCFFEE");
}

TEST_F(GlueTest, FlagsOnlyReplyShowsTheLayoutButStaysLoggedOut) {
  Connect(kOnlyFlags);
  EXPECT_TRUE(state.FeatureKestrin && state.FeatureOnlineEntries && view.onlineEntriesPanelVisible);
  EXPECT_TRUE(view.projects.empty());
  EXPECT_FALSE(view.projectListEnabled);
  EXPECT_TRUE(view.projectListVisible);
  EXPECT_FALSE(view.loginFieldsVisible);
  EXPECT_EQ(view.connectTag, 0);
  EXPECT_EQ(view.connectCaption, "Verbinden");
  // The next click logs in again.
  Connect(kOneProject);
  EXPECT_EQ(view.connectTag, 1);
}

TEST_F(GlueTest, LogoutKeepsProjectAndFeaturesForTheNextLogin) {
  Connect(std::string(kOnlyFlags) + kOneProject);
  Btn_ConnectClick(state, view, grid, context);
  EXPECT_EQ(view.connectTag, 0);
  EXPECT_EQ(view.connectCaption, "Verbinden");
  EXPECT_EQ(view.connectHint,
            "Stellt die Verbindung zum velkaro.de Server mit dem angegebenen Benutzer/Passwort her");
  EXPECT_TRUE(view.connectPicture && view.loginFieldsVisible && view.torisSelectorEnabled);
  EXPECT_FALSE(view.projectListVisible || view.projectLabelVisible || view.trayIconVisible);
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(state.ProjectId, "17");

  Connect(kTwoProjects);
  EXPECT_TRUE(state.FeatureKestrin && state.FeatureOnlineEntries);
}

TEST_F(GlueTest, FailedLoginsAndTheProjectList) {
  Connect(kTwoProjects);
  Btn_ConnectClick(state, view, grid, context);  // out
  service.Reply("get_projects2.php", std::nullopt);
  Btn_ConnectClick(state, view, grid, context);
  EXPECT_EQ(view.projects.size(), 2u);  // a transport failure leaves the window as it was
  EXPECT_TRUE(view.loginFieldsVisible);
  Connect("");
  EXPECT_EQ(view.projects.size(), 2u);
  Connect("<error>\r\n");
  EXPECT_TRUE(view.projects.empty());
  EXPECT_EQ(view.connectTag, 0);
  EXPECT_TRUE(view.loginFieldsVisible);
  EXPECT_EQ(host.Messages().size(), 2u);
}

TEST_F(GlueTest, UpdateBannerFromTheBuildOrTheVersionLine) {
  service.Reply("get_build.php", "5");
  Connect(kOneProject);
  EXPECT_TRUE(view.updateBannerVisible);
  LoginView fresh;
  view = fresh;
  service.Reply("get_build.php", "abc");
  Connect(std::string("<newversion>\r\n") + kOneProject);
  EXPECT_TRUE(view.updateBannerVisible);
}

TEST_F(GlueTest, OnlineEntriesStartAfterALoginWithTheSwitchOn) {
  state.StartOnline = true;
  state.StartStartup = true;
  Connect(kOneProject);
  EXPECT_TRUE(view.trayIconVisible && view.onlineEntriesButtonEnabled && view.openEntriesAtStart);
  EXPECT_EQ(syncs, 1);
  EXPECT_EQ(pollers, 1);
}

TEST_F(GlueTest, WorkerRefreshTouchesListsAndGridOnlyOnTheUserInterfaceThread) {
  state.ProjectId = "17";
  host.SimulateUiLoop(true);
  const std::function<void()> refresh = WorkerServerStateRefresh(state, grid, context);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    refresh();
    done = true;
  });
  while (!done) host.RunPosted();
  worker.join();
  host.RunPosted();
  EXPECT_EQ(state.StateListR, Lines{"12/1"});
  EXPECT_EQ(grid.rows[1].background, "#F2E2C2");
  EXPECT_EQ(service.Urls().back(), "http://sim/ajax/get_state.php?project=17");
}

}  // namespace
}  // namespace shell
