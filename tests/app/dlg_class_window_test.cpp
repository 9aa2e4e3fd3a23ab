// The grid's settings button opens the web settings dialog of its competition at the fixed
// administration address, which the settings point at the simulator ("/debug" does not move it).
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <nlohmann/json.hpp>

#include "app/class_grid.h"
#include "app/dlg_class.h"
#include "shell/fixed_admin_base.h"
#include "shell/settings.h"
#include "toris/competition_grid.h"
#include "window_test_env.h"

namespace {

using apptest::WindowFixture;

TEST(WindowMainWebSettings, SettingsButtonOpensTheDialogForItsCompetition) {
#ifdef _WIN32
  GTEST_SKIP() << "the simulator is started the POSIX way";
#endif
  WindowFixture fixture;
  ASSERT_EQ(fixture.StartSimulator(), "");
  Twindow_main& window = fixture.OpenWindow();
  QTest::keyClicks(fixture.Find<QLineEdit>("Edit_Passwd"), "velkaro");
  QTest::mouseClick(fixture.Find<QPushButton>("Btn_Connect"), Qt::LeftButton);
  ASSERT_TRUE(WindowFixture::WaitUntil([&] { return window.State().ProjectId == "DEMO1"; }));
  {
    auto store = base::os::OpenFileSettingsStore(fixture.SettingsFolder());
    auto key = store->OpenKey(base::os::Hive::CurrentUser, shell::kSettingsKey, base::os::Access::Write);
    // The simulator's address as the window was given it for AdminBase.
    key->WriteText(shell::kFixedAdminBaseValue, window.Options().AdminBase);
  }

  int row = -1;
  const auto& rows = window.Grid().rows;
  for (int i = 0; i < static_cast<int>(rows.size()) && row < 0; ++i)
    if (rows[i].HasButtons()) row = i;
  ASSERT_GE(row, 0);
  const std::string key = rows[row].Key();

  bool seen = false;
  int ticks = 0;
  std::string heading;
  // The dialog runs modally: a timer looks for it from the event loop it runs and closes it once loaded.
  QTimer watcher;
  watcher.setInterval(20);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    auto* dialog = dynamic_cast<Tdialog_class*>(QApplication::activeModalWidget());
    // A dialog that never loads is closed after a while, so that the test fails instead of hanging.
    if (dialog != nullptr && !dialog->Loaded() && ++ticks > 750) dialog->reject();
    if (dialog == nullptr || !dialog->Loaded()) return;
    watcher.stop();
    seen = true;
    heading = dialog->findChild<QLabel*>("Label_Header")->text().toStdString();
    dialog->findChild<QPushButton*>("BitBtn_Cancel")->click();
  });
  watcher.start();
  emit fixture.Find<app::ClassGrid>("ClassGrid")->ButtonClicked(toris::kSettingsColumn, row);
  EXPECT_TRUE(seen);
  EXPECT_EQ(heading.rfind("<B>" + key + "</B> ", 0), 0u) << heading;

  const nlohmann::json log = nlohmann::json::parse(fixture.SimGet("/_sim/log"));
  const auto request = std::find_if(log.rbegin(), log.rend(), [](const nlohmann::json& entry) {
    return entry["path"] == "/ajax/get_settings.php";
  });
  ASSERT_NE(request, log.rend());
  EXPECT_EQ(request->at("user_agent").get<std::string>().rfind("Strelio.exe (V", 0), 0u);
}

}  // namespace
