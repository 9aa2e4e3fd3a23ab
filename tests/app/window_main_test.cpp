// The main window on the demo show: the delayed start, the login against the velkaro simulator, a
// competition on automatic whose job animates its row and whose service state recolours it, the view
// menu, the close; screenshots for a person to look at.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/class_grid.h"
#include "app/event_combo.h"
#include "app/text_convert.h"
#include "base/os/settings_store.h"
#include "shell/settings.h"
#include "window_test_env.h"

namespace apptest {
namespace {

using app::FromCp1252;

int RowOf(const Twindow_main& window, const std::string& key) {
  const auto& rows = window.Grid().rows;
  const auto found =
      std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.Key() == key; });
  return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
}

void ClickCellButton(app::ClassGrid& grid, int row, int column) {
  const QRect button = grid.ButtonRect(row, column);
  ASSERT_FALSE(button.isEmpty());
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, button.center());
}

TEST(WindowMain, StartsOnTheShowAndLogsInUploadsAndRecoloursARunningCompetition) {
#ifdef _WIN32
  GTEST_SKIP() << "the simulator is started the POSIX way";
#endif
  WindowFixture fixture;
  ASSERT_EQ(fixture.StartSimulator(), "");
  Twindow_main& window = fixture.OpenWindow();

  // The delayed start: the event selector, the grid and the caption of the competition group.
  auto* events = fixture.Find<app::EventCombo>("Combo_TorisVA");
  ASSERT_GT(events->count(), 0);
  EXPECT_EQ(events->currentText().toStdString(), kVnr);
  EXPECT_FALSE(events->SecondColumn(events->currentIndex()).isEmpty());
  EXPECT_EQ(fixture.Find<QGroupBox>("GroupBox_Competitions")->title(),
            FromCp1252(" Aktuelle Veranstaltung: " + window.State().CurrentEventName + " "));
  EXPECT_EQ(window.windowTitle(), FromCp1252("Brantel System f\xFCr Toris (V " BRANTEL_VERSION ")"));
  EXPECT_EQ(window.size(), QSize(802, 477));

  // Logged out, the row buttons do not react.
  auto* grid = fixture.Find<app::ClassGrid>("ClassGrid");
  const int row = RowOf(window, "7");
  ASSERT_GE(row, 0);
  ClickCellButton(*grid, row, 2);
  EXPECT_EQ(window.Grid().rows[static_cast<std::size_t>(row)].cells[2], "Automatik");

  // The user comes from the settings; typing the password enables "Verbinden".
  auto* user = fixture.Find<QLineEdit>("Edit_User");
  auto* password = fixture.Find<QLineEdit>("Edit_Passwd");
  auto* connectButton = fixture.Find<QPushButton>("Btn_Connect");
  EXPECT_EQ(user->text(), "demo");
  EXPECT_FALSE(connectButton->isEnabled());
  user->clear();
  QTest::keyClicks(password, "velkaro");
  EXPECT_FALSE(connectButton->isEnabled());  // no user
  QTest::keyClicks(user, "demo");
  EXPECT_EQ(window.State().UserName, "demo");
  EXPECT_EQ(window.State().Password, "velkaro");
  ASSERT_TRUE(connectButton->isEnabled());
  QTest::mouseClick(connectButton, Qt::LeftButton);

  // One project: bound at once, the window in its logged-in layout.
  auto* projects = fixture.Find<QComboBox>("ComboBox1");
  EXPECT_EQ(window.State().ProjectId, "DEMO1");
  EXPECT_TRUE(projects->isVisibleTo(&window));
  EXPECT_FALSE(user->isVisibleTo(&window));
  EXPECT_TRUE(fixture.Find<QLabel>("Label2")->isVisibleTo(&window));
  EXPECT_EQ(connectButton->text(), "Trennen");
  EXPECT_TRUE(fixture.Find<QPushButton>("ButtonStartStop")->isEnabled());
  EXPECT_TRUE(fixture.Find<QPushButton>("Button2")->isEnabled());
  EXPECT_FALSE(fixture.Find<QCheckBox>("CheckBox_TorisActive")->isEnabled());
  EXPECT_TRUE(fixture.messages.empty());

  // The upload is held back for a moment so that its row can be seen waiting.
  ASSERT_EQ(fixture.SimPost("script", R"({"script":"set_update.php","delay_ms":1500})"), "ok");
  ClickCellButton(*grid, row, 2);
  const auto& gridRow = window.Grid().rows[static_cast<std::size_t>(row)];
  EXPECT_EQ(gridRow.cells[2], "Stop");
  EXPECT_TRUE(fixture.Find<QTimer>("Timer1")->isActive());
  EXPECT_TRUE(fixture.Find<QPushButton>("Button_Stop")->isEnabled());

  // Interval 30: the first upload goes at once; the watcher animates the row and counts the job.
  std::vector<int> framesSeen;
  bool counterSeen = false;
  ASSERT_TRUE(WindowFixture::WaitUntil([&] {
    const int frame = grid->Picture(row);
    if (frame >= 0 && std::find(framesSeen.begin(), framesSeen.end(), frame) == framesSeen.end())
      framesSeen.push_back(frame);
    if (!counterSeen && fixture.Find<QLabel>("Label6")->isVisibleTo(&window)) {
      counterSeen = true;
      WindowFixture::SaveScreenshot(window, "window_main_uploading");
    }
    return framesSeen.size() >= 3;
  }));
  EXPECT_TRUE(counterSeen);

  // Sent: the row rests again and takes the colour of the service's state.
  ASSERT_TRUE(WindowFixture::WaitUntil([&] {
    return grid->Picture(row) < 0 && !window.WorkerActive() && gridRow.background != "#FFFFFF" &&
           gridRow.background != "#FFFAEE";
  }));
  const nlohmann::json states = nlohmann::json::parse(fixture.SimGet("/ajax/get_state.php?project=DEMO1"));
  ASSERT_TRUE(states.contains("7")) << states.dump();
  const std::string letter = states["7"];
  const auto& lists = window.State();
  const std::vector<std::string>& list = letter == "R"   ? lists.StateListR
                                         : letter == "L" ? lists.StateListL
                                         : letter == "V" ? lists.StateListV
                                                         : lists.StateListS;
  EXPECT_EQ(list, std::vector<std::string>{"7"});
  EXPECT_FALSE(fixture.Find<QLabel>("Label6")->isVisibleTo(&window));
  EXPECT_NE(fixture.Find<QLabel>("Label_SentBytes")->text(), "Daten gesendet: 0 kByte");
  EXPECT_TRUE(fixture.messages.empty());
  ASSERT_TRUE(WindowFixture::WaitUntil(
      [&] { return fixture.Find<QGroupBox>("GroupBox3")->title().startsWith(" Status (Update in"); }));
  WindowFixture::SaveScreenshot(window, "window_main_running");

  // "Alle Übertragungen stoppen": every row off, the cycle idle.
  QTest::mouseClick(fixture.Find<QPushButton>("Button_Stop"), Qt::LeftButton);
  EXPECT_EQ(gridRow.cells[2], "Automatik");
  EXPECT_FALSE(fixture.Find<QTimer>("Timer1")->isActive());
  EXPECT_FALSE(fixture.Find<QPushButton>("Button_Stop")->isEnabled());

  // Logging out gives the login fields back; the project stays bound.
  QTest::mouseClick(connectButton, Qt::LeftButton);
  EXPECT_TRUE(user->isVisibleTo(&window));
  EXPECT_FALSE(projects->isVisibleTo(&window));
  EXPECT_EQ(connectButton->text(), "Verbinden");
  EXPECT_EQ(window.State().ProjectId, "DEMO1");
}

TEST(WindowMain, ScheduleBannerUploadsEveryCompetitionHeaderAndHides) {
#ifdef _WIN32
  GTEST_SKIP() << "the simulator is started the POSIX way";
#endif
  WindowFixture fixture;
  ASSERT_EQ(fixture.StartSimulator(), "");
  Twindow_main& window = fixture.OpenWindow();
  QTest::keyClicks(fixture.Find<QLineEdit>("Edit_Passwd"), "velkaro");
  QTest::mouseClick(fixture.Find<QPushButton>("Btn_Connect"), Qt::LeftButton);
  auto* banner = fixture.Find<QFrame>("PanelUploadSchedule");
  ASSERT_TRUE(banner->isVisibleTo(&window));  // the demo project holds no schedule yet

  QTest::mouseClick(fixture.Find<QLabel>("Label8"), Qt::LeftButton);
  EXPECT_FALSE(banner->isVisibleTo(&window));
  // Every competition and eventing part, no head row: each comes back in state S (schedule only).
  std::vector<std::string> keys;
  for (const auto& row : window.Grid().rows)
    if (row.HasButtons()) keys.push_back(row.Key());
  ASSERT_FALSE(keys.empty());
  ASSERT_TRUE(WindowFixture::WaitUntil([&] {
    return !window.WorkerActive() && window.State().StateListS.size() >= keys.size();
  })) << window.State().StateListS.size()
      << " of " << keys.size();
  const nlohmann::json log = nlohmann::json::parse(fixture.SimGet("/_sim/log"));
  const auto uploads = std::count_if(log.begin(), log.end(), [](const nlohmann::json& entry) {
    return entry["path"] == "/ajax/set_update.php";
  });
  EXPECT_EQ(static_cast<std::size_t>(uploads), keys.size());
  EXPECT_TRUE(fixture.messages.empty());
}

TEST(WindowMain, ViewMenuSortsByDateWithTicksAndAnAutomaticToggle) {
  WindowFixture fixture;
  Twindow_main& window = fixture.OpenWindow();
  auto* byNumber = fixture.Find<QAction>("MenuSortNr");
  auto* byDate = fixture.Find<QAction>("MenuSortDate");
  EXPECT_TRUE(byNumber->isChecked());
  EXPECT_FALSE(byDate->isChecked());

  byDate->trigger();
  EXPECT_EQ(window.State().SortOrder, 1);
  EXPECT_TRUE(byDate->isChecked());
  EXPECT_FALSE(byNumber->isChecked());
  const auto& rows = window.Grid().rows;
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front().kind, toris::GridRowKind::DateRow);
  EXPECT_EQ(fixture.Find<app::ClassGrid>("ClassGrid")->rowHeight(0), 20);
  WindowFixture::SaveScreenshot(window, "window_main_date_order");

  // LIVE Automatik from the menu: the button, the tick and the schedule timer follow the switch.
  fixture.Find<QAction>("MenuStartStop")->trigger();
  EXPECT_TRUE(window.State().AutoStart);
  EXPECT_TRUE(fixture.Find<QPushButton>("ButtonStartStop")->isChecked());
  EXPECT_TRUE(fixture.Find<QTimer>("TimerStartStop")->isActive());
  fixture.Find<QAction>("MenuStartStop")->trigger();
  EXPECT_FALSE(fixture.Find<QTimer>("TimerStartStop")->isActive());
  EXPECT_FALSE(fixture.Find<QPushButton>("ButtonStartStop")->isChecked());
}

TEST(WindowMain, EventSelectorFollowsTheActiveEventBoxAndPicksAnotherEvent) {
  WindowFixture fixture;
  Twindow_main& window = fixture.OpenWindow();
  auto* events = fixture.Find<app::EventCombo>("Combo_TorisVA");
  auto* active = fixture.Find<QCheckBox>("CheckBox_TorisActive");
  ASSERT_TRUE(active->isChecked());
  EXPECT_FALSE(events->isEnabled());
  ASSERT_GE(events->count(), 2);
  for (int i = 0; i < events->count(); ++i) EXPECT_FALSE(events->itemText(i).startsWith("V"));

  QTest::mouseClick(active, Qt::LeftButton);
  EXPECT_FALSE(window.State().TorisActive);
  ASSERT_TRUE(events->isEnabled());
  const int other = events->currentIndex() == 0 ? 1 : 0;
  events->setCurrentIndex(other);
  const std::string picked = app::ToCp1252(events->itemText(other));
  EXPECT_EQ(window.State().CurrentVnr, picked);
  EXPECT_EQ(window.State().LastVnr, picked);
  EXPECT_EQ(fixture.Find<QGroupBox>("GroupBox_Competitions")->title(),
            FromCp1252(" Aktuelle Veranstaltung: " + window.State().CurrentEventName + " "));
  EXPECT_EQ(window.State().CurrentEventName, app::ToCp1252(events->SecondColumn(other).trimmed()));

  // Ticked again: Toris's active event is current once more and the selector is locked.
  QTest::mouseClick(active, Qt::LeftButton);
  EXPECT_EQ(window.State().CurrentVnr, kVnr);
  EXPECT_EQ(events->currentText().toStdString(), kVnr);
  EXPECT_FALSE(events->isEnabled());

  // The small button left of the bottom bar opens the view menu.
  QTest::mouseClick(fixture.Find<QToolButton>("Btn_View"), Qt::LeftButton);
  auto* menu = window.findChild<QMenu*>("PopupMenu1");
  EXPECT_TRUE(WindowFixture::WaitUntil([&] { return menu->isVisible(); }));
  menu->hide();
}

TEST(WindowMain, ConfirmedSetupDialogIsTakenOverAndRestartsTheWorkingState) {
  WindowFixture fixture;
  Twindow_main& window = fixture.OpenWindow();
  ASSERT_EQ(window.State().RefreshInterval, 30);
  window.Host().AppendLog("vor dem Dialog");
  // The dialog is modal: it is answered from the event loop once it is open.
  QTimer::singleShot(0, [&] {
    auto* dialog = window.findChild<QDialog*>("dialog_setup");
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QComboBox*>("Combo_Refresh")->setCurrentIndex(1);  // every 60 seconds
    QTest::mouseClick(dialog->findChild<QPushButton*>("Button1"), Qt::LeftButton);
  });
  QTest::mouseClick(fixture.Find<QPushButton>("BitBtn1"), Qt::LeftButton);
  EXPECT_EQ(window.State().RefreshInterval, 60);
  EXPECT_EQ(fixture.Find<QPushButton>("Button2")->width(), 150);
  // The log was emptied and the delayed start runs again.
  auto* log = fixture.Find<QListWidget>("Log");
  ASSERT_TRUE(WindowFixture::WaitUntil([&] {
    return log->count() > 0 && log->item(log->count() - 1)
                                   ->text()
                                   .startsWith("<I><FONT COLOR=\"#999999\">Veranstaltungen eingelesen!");
  }));
  for (int i = 0; i < log->count(); ++i) EXPECT_NE(log->item(i)->text(), "vor dem Dialog");
  auto store = base::os::OpenFileSettingsStore(fixture.SettingsFolder());
  auto key = store->OpenKey(base::os::Hive::CurrentUser, shell::kSettingsKey, base::os::Access::Read);
  EXPECT_EQ(key->ReadInteger("toris_refresh"), 60);
}

TEST(WindowMain, CloseStoresTheSettingsAndEndsThroughTheInjectedStep) {
  WindowFixture fixture;
  WindowOptions debug;
  debug.debugMode = true;
  Twindow_main& window = fixture.OpenWindow(debug);
  EXPECT_TRUE(window.windowTitle().startsWith("DEBUG - Brantel System"));
  fixture.Find<QAction>("MenuSortDate")->trigger();
  QTest::mouseClick(fixture.Find<QPushButton>("Btn_Close"), Qt::LeftButton);
  EXPECT_EQ(fixture.terminateCalls, 1);
  EXPECT_FALSE(window.isVisible());
  auto store = base::os::OpenFileSettingsStore(fixture.SettingsFolder());
  auto key = store->OpenKey(base::os::Hive::CurrentUser, shell::kSettingsKey, base::os::Access::Read);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->ReadInteger("Sorting"), 1);
  EXPECT_EQ(key->ReadText("user"), "demo");
}

TEST(WindowMain, MissingTorisFolderIsReportedAndTheProgramEnds) {
  WindowFixture fixture;
  WindowOptions missing;
  missing.torisData = (fixture.Folder() / "weg" / "Daten").string();
  missing.waitForGrid = false;
  Twindow_main& window = fixture.OpenWindow(missing);
  ASSERT_TRUE(WindowFixture::WaitUntil([&] { return fixture.terminateCalls > 0; }));
  ASSERT_FALSE(fixture.messages.empty());
  EXPECT_EQ(fixture.messages.back(), shell::kTorisFolderMissingMessage);
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(window.Grid().rows.empty());  // the delayed start never ran
}

}  // namespace
}  // namespace apptest
