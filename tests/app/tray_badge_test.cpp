// The tray badges as drawn, and the waiting-entries poll that picks them, in the main window against the
// velkaro simulator.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/dlg_smo.h"
#include "app/tray_badges.h"
#include "base/os/settings_store.h"
#include "shell/settings.h"
#include "window_test_env.h"

namespace {

using apptest::kVnr;
using apptest::WindowFixture;

QColor CentreLeft(const QPixmap& badge) {
  // Left of the sign, inside the disc.
  return badge.toImage().pixelColor(2, 8);
}

bool HasWhite(const QPixmap& badge) {
  const QImage image = badge.toImage();
  for (int y = 3; y < 13; ++y)
    for (int x = 3; x < 13; ++x)
      if (image.pixelColor(x, y).lightness() > 200) return true;
  return false;
}

TEST(TrayBadges, FiftyThreeDiscsGreenNumbersRedSignsNothingElse) {
  std::vector<std::string> names = {"?", "-1"};
  for (int n = 0; n <= 50; ++n) names.push_back(std::to_string(n));
  for (const std::string& name : names) {
    const QPixmap badge = app::TrayBadgePixmap(name);
    ASSERT_FALSE(badge.isNull()) << name;
    EXPECT_EQ(badge.size(), QSize(16, 16)) << name;
    EXPECT_TRUE(badge.hasAlphaChannel()) << name;
    EXPECT_EQ(badge.toImage().pixelColor(0, 0).alpha(), 0) << name;  // a disc, not a square
    EXPECT_TRUE(HasWhite(badge)) << name;
    const QColor disc = CentreLeft(badge);
    const bool red = name == "?" || name == "-1";
    EXPECT_EQ(disc.red() > disc.green(), red) << name;
  }
  // Different numbers are different pictures.
  EXPECT_NE(app::TrayBadgePixmap("3").toImage(), app::TrayBadgePixmap("8").toImage());
  for (const char* none : {"", "51", "-7", "007", "abc"})
    EXPECT_TRUE(app::TrayBadgePixmap(none).isNull()) << none;
}

TEST(TrayBadges, ScreenshotOfThreeFiftyAndQuestionMarkScaledUp) {
  const std::vector<std::string> names = {"3", "50", "?", "-1", "0"};
  constexpr int kScale = 8;
  QPixmap sheet(static_cast<int>(names.size()) * (16 * kScale + 16) + 16, 16 * kScale + 32);
  sheet.fill(QColor(0xE0, 0xE0, 0xE0));
  QPainter painter(&sheet);
  // Real size in the top-left corner of each cell, then the enlargement beside it.
  for (std::size_t i = 0; i < names.size(); ++i) {
    const int left = 16 + static_cast<int>(i) * (16 * kScale + 16);
    painter.drawPixmap(left, 4, app::TrayBadgePixmap(names[i]));
    painter.drawPixmap(QRect(left, 24, 16 * kScale, 16 * kScale), app::TrayBadgePixmap(names[i]));
  }
  painter.end();
  const QString folder = QString::fromStdString(BRANTEL_SCREENSHOT_DIR);
  QDir().mkpath(folder);
  ASSERT_TRUE(sheet.save(folder + "/tray_badges_3_50_question.png"));
}

// With online entries on for the demo event, as the setup dialog stores it.
void SwitchOnlineEntriesOn(WindowFixture& fixture, bool startup = false) {
  auto store = base::os::OpenFileSettingsStore(fixture.SettingsFolder());
  auto main = store->OpenKey(base::os::Hive::CurrentUser, shell::kSettingsKey, base::os::Access::Write);
  main->WriteBool("start_set_toris", true);
  main->WriteBool("start_startup", startup);
  auto event = store->OpenKey(base::os::Hive::CurrentUser, std::string(shell::kSettingsKey) + "\\" + kVnr,
                              base::os::Access::Write);
  event->WriteBool("start_online", true);
}

void LogIn(WindowFixture& fixture) {
  auto* password = fixture.Find<QLineEdit>("Edit_Passwd");
  QTest::keyClicks(password, "velkaro");
  QTest::mouseClick(fixture.Find<QPushButton>("Btn_Connect"), Qt::LeftButton);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(TrayPoll, ConnectSendsTheFullDatabaseAndTheFirstPollShowsTheWaitingCount) {
#ifdef _WIN32
  GTEST_SKIP() << "the simulator is started the POSIX way";
#endif
  WindowFixture fixture;
  ASSERT_EQ(fixture.StartSimulator(), "");
  SwitchOnlineEntriesOn(fixture);
  Twindow_main& window = fixture.OpenWindow();
  EXPECT_EQ(fixture.Find<QTimer>("Timer3")->interval(), 15000);
  EXPECT_TRUE(fixture.Find<QTimer>("Timer3")->isActive());
  auto* entriesButton = fixture.Find<QPushButton>("BitBtn2");
  EXPECT_FALSE(entriesButton->isEnabled());
  EXPECT_FALSE(window.TrayIconShown());

  LogIn(fixture);
  EXPECT_EQ(window.State().ProjectId, "DEMO1");
  EXPECT_TRUE(entriesButton->isEnabled());
  // The simulator seeds two waiting requests for DEMO1.
  ASSERT_TRUE(WindowFixture::WaitUntil([&] { return window.TrayBadgeName() == "2"; }));
  EXPECT_TRUE(window.TrayIconShown());
  // The full document went out at connect: riders, horses and competitions too.
  const std::string database =
      ReadFile(fixture.Folder() / "sim" / "projects" / "DEMO1" / "entries_database.json");
  EXPECT_NE(database.find("\"riders\""), std::string::npos);
  EXPECT_NE(database.find("\"competitions\""), std::string::npos);
  EXPECT_NE(fixture.SimGet("/_sim/log").find("get_smo_waiting.php"), std::string::npos);
  // Without start_startup the poll does not open the entries window.
  EXPECT_FALSE(window.EntriesWindow()->isVisible());

  // The service's count changes: 51 and more show "50"; then an HTML page, which leaves the badge alone.
  ASSERT_EQ(fixture.SimPost("script", R"({"script":"get_smo_waiting.php","body":"51"})"), "ok");
  ASSERT_EQ(fixture.SimPost("script",
                            R"({"script":"get_smo_waiting.php","body":"<html>Fehler</html>","times":1000})"),
            "ok");
  fixture.Find<QTimer>("Timer3")->setInterval(50);
  ASSERT_TRUE(WindowFixture::WaitUntil([&] { return window.TrayBadgeName() == "50"; }));
  const auto polls = [&] {
    const std::string log = fixture.SimGet("/_sim/log");
    std::size_t count = 0;
    for (std::size_t at = log.find("get_smo_waiting.php"); at != std::string::npos;
         at = log.find("get_smo_waiting.php", at + 1))
      ++count;
    return count;
  };
  const std::size_t before = polls();
  ASSERT_TRUE(WindowFixture::WaitUntil([&] { return polls() >= before + 3; }));
  EXPECT_EQ(window.TrayBadgeName(), "50");
  EXPECT_TRUE(window.TrayIconShown());

  // Logged out, the icon goes; the next numeric reply shows it again.
  fixture.Find<QTimer>("Timer3")->stop();
  QTest::mouseClick(fixture.Find<QPushButton>("Btn_Connect"), Qt::LeftButton);
  EXPECT_FALSE(window.TrayIconShown());
  ASSERT_EQ(fixture.SimPost("reset", "{}"), "ok");
  fixture.Find<QTimer>("Timer3")->start();
  ASSERT_TRUE(WindowFixture::WaitUntil([&] { return window.TrayIconShown(); }));
  EXPECT_EQ(window.TrayBadgeName(), "2");
}

TEST(TrayPoll, WithStartupEveryPollOpensTheEntriesWindow) {
#ifdef _WIN32
  GTEST_SKIP() << "the simulator is started the POSIX way";
#endif
  WindowFixture fixture;
  ASSERT_EQ(fixture.StartSimulator(), "");
  SwitchOnlineEntriesOn(fixture, true);
  Twindow_main& window = fixture.OpenWindow();
  LogIn(fixture);
  ASSERT_TRUE(WindowFixture::WaitUntil([&] { return window.EntriesWindow()->isVisible(); }));
  window.EntriesWindow()->hide();
  fixture.Find<QTimer>("Timer3")->setInterval(50);
  // A window the operator closed opens again at the next poll.
  ASSERT_TRUE(WindowFixture::WaitUntil([&] { return window.EntriesWindow()->isVisible(); }));
  EXPECT_EQ(window.EntriesWindow()->ProjectId, "DEMO1");
  EXPECT_EQ(window.EntriesWindow()->CurrentVnr, kVnr);
}

}  // namespace
