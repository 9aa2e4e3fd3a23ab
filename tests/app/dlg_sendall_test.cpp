// "Datenabgleich" from the main window on the demo show against the velkaro simulator: the send-all
// dialog's texts, names and choices (with a screenshot), and each choice sending what it should and
// nothing else.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "app/dlg_sendall.h"
#include "app/text_convert.h"
#include "service/master_list.h"
#include "shell/data_reconcile.h"
#include "window_test_env.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;
using app::FromCp1252;

constexpr char kUpload[] = "/ajax/set_update.php";
constexpr char kMasterList[] = "/ajax/upd_masterlist.php";

// Logs in as the demo user: the demo project is the only one and is bound at once.
void LogIn(WindowFixture& fixture) {
  QTest::keyClicks(fixture.Find<QLineEdit>("Edit_Passwd"), "velkaro");
  QTest::mouseClick(fixture.Find<QPushButton>("Btn_Connect"), Qt::LeftButton);
  ASSERT_EQ(fixture.Window().State().ProjectId, "DEMO1");
  ASSERT_TRUE(fixture.Find<QPushButton>("Button2")->isEnabled());
}

// Clicks "Datenabgleich" and lets `answer` work the dialog once it is open (it is modal).
void RunReconcile(WindowFixture& fixture, const std::function<void(Tdialog_sendall&)>& answer) {
  bool answered = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = fixture.Window().findChild<Tdialog_sendall*>("dialog_sendall");
    answered = true;
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    answer(*dialog);
  });
  QTest::mouseClick(fixture.Find<QPushButton>("Button2"), Qt::LeftButton);
  ASSERT_TRUE(answered);
}

// The uploads the simulator received: script paths in order.
std::vector<std::string> Uploads(WindowFixture& fixture) {
  std::vector<std::string> paths;
  for (const nlohmann::json& entry : nlohmann::json::parse(fixture.SimGet("/_sim/log"))) {
    const std::string path = entry["path"];
    if (path == kUpload || path == kMasterList) paths.push_back(path);
  }
  return paths;
}

// Waits until every queued job has been sent.
void WaitForQueue(WindowFixture& fixture) {
  const fs::path folder = fixture.Window().Paths().UploadFolder;
  ASSERT_TRUE(WindowFixture::WaitUntil([&] {
    if (fixture.Window().WorkerActive()) return false;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".job" || entry.path().extension() == ".exec") return false;
    return true;
  }));
}

std::vector<std::string> CompetitionKeys(const Twindow_main& window) {
  std::vector<std::string> keys;
  for (const auto& row : window.Grid().rows)
    if (row.HasButtons()) keys.push_back(row.Key());
  return keys;
}

// Every control is as wide (and a wrapped name as tall) as its text needs, and inside the dialog.
void ExpectNothingCutOff(QDialog& dialog) {
  for (QWidget* control : dialog.findChildren<QWidget*>()) {
    if (!control->isVisible()) continue;
    EXPECT_GE(control->width(), control->minimumSizeHint().width()) << control->objectName().toStdString();
    if (auto* label = qobject_cast<QLabel*>(control); label && label->wordWrap()) {
      EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
    }
    EXPECT_TRUE(dialog.rect().contains(QRect(control->mapTo(&dialog, QPoint(0, 0)), control->size())))
        << control->objectName().toStdString();
  }
}

TEST(DialogSendAll, NamesTheShowAndProjectInBoldAndCancelSendsNothing) {
#ifdef _WIN32
  GTEST_SKIP() << "the simulator is started the POSIX way";
#endif
  WindowFixture fixture;
  ASSERT_EQ(fixture.StartSimulator(), "");
  Twindow_main& window = fixture.OpenWindow();
  LogIn(fixture);
  const int logLines = fixture.Find<QListWidget>("Log")->count();

  RunReconcile(fixture, [&](Tdialog_sendall& dialog) {
    EXPECT_EQ(dialog.windowTitle(), FromCp1252(shell::kSendAllCaption));
    auto* eventName = dialog.findChild<QLabel*>("Label_EventName");
    auto* projectName = dialog.findChild<QLabel*>("Label_ProjectName");
    ASSERT_FALSE(window.State().CurrentEventName.empty());
    EXPECT_EQ(eventName->text(), FromCp1252(window.State().CurrentEventName));
    EXPECT_EQ(projectName->text(), "Brantel Demo-Turnier");
    EXPECT_TRUE(eventName->font().bold());
    EXPECT_TRUE(projectName->font().bold());
    // The question reads from top to bottom as one sentence around the two names.
    std::vector<QString> texts;
    for (QLabel* label : dialog.findChildren<QLabel*>())
      if (!label->text().isEmpty()) texts.push_back(label->text());
    EXPECT_EQ(texts, (std::vector<QString>{FromCp1252(shell::kSendAllLine1), eventName->text(),
                                           FromCp1252(shell::kSendAllLine2), projectName->text(),
                                           FromCp1252(shell::kSendAllLine3)}));
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("RadioButton1")->isChecked());
    EXPECT_EQ(dialog.findChild<QRadioButton*>("CheckBox1")->text(),
              FromCp1252(shell::kSendAllScheduleChoice));
    EXPECT_EQ(dialog.findChild<QRadioButton*>("CheckBox2")->text(),
              FromCp1252(shell::kSendAllFullListsChoice));
    EXPECT_EQ(dialog.findChild<QPushButton*>("Btn_Apply")->text(), FromCp1252(shell::kSendAllApplyButton));
    ExpectNothingCutOff(dialog);
    WindowFixture::SaveScreenshot(dialog, "dialog_sendall");
    QTest::mouseClick(dialog.findChild<QPushButton*>("Btn_Cancel"), Qt::LeftButton);
  });

  WaitForQueue(fixture);
  EXPECT_TRUE(Uploads(fixture).empty());
  EXPECT_EQ(fixture.Find<QListWidget>("Log")->count(), logLines);
  EXPECT_TRUE(fixture.messages.empty());

  // Long names wrap and make the dialog taller; nothing is cut off.
  auto* dialog = window.findChild<Tdialog_sendall*>("dialog_sendall");
  dialog->ShowNames(
      "Internationales Reit- und Springturnier des Reit- und Fahrvereins Gro\xDF-Musterstadt e.V. 2026",
      " Internationales_Reit-_und_Springturnier_Gro\xDF-Musterstadt_2026_Hauptprojekt");
  dialog->show();
  QApplication::processEvents();
  EXPECT_EQ(dialog->findChild<QLabel*>("Label_ProjectName")->text(),
            FromCp1252("Internationales Reit- und Springturnier Gro\xDF-Musterstadt 2026 Hauptprojekt"));
  ExpectNothingCutOff(*dialog);
  WindowFixture::SaveScreenshot(*dialog, "dialog_sendall_long_names");
  dialog->hide();
}

struct ChoiceCase {
  const char* control;  // the dialog's choice
  bool masterList;      // upd_masterlist.php once
  bool competitions;    // set_update.php per competition with something to send
  bool startersSent;    // some competition comes back with more than its schedule
};

class DialogSendAllChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(DialogSendAllChoice, SendsWhatItShouldAndNothingElse) {
#ifdef _WIN32
  GTEST_SKIP() << "the simulator is started the POSIX way";
#endif
  const ChoiceCase& c = GetParam();
  WindowFixture fixture;
  ASSERT_EQ(fixture.StartSimulator(), "");
  Twindow_main& window = fixture.OpenWindow();
  LogIn(fixture);
  WaitForQueue(fixture);
  ASSERT_TRUE(Uploads(fixture).empty());

  RunReconcile(fixture, [&](Tdialog_sendall& dialog) {
    QTest::mouseClick(dialog.findChild<QRadioButton*>(c.control), Qt::LeftButton);
    QTest::mouseClick(dialog.findChild<QPushButton*>("Btn_Apply"), Qt::LeftButton);
  });
  WaitForQueue(fixture);

  const std::vector<std::string> uploads = Uploads(fixture);
  const auto competitions = std::count(uploads.begin(), uploads.end(), kUpload);
  EXPECT_EQ(std::count(uploads.begin(), uploads.end(), kMasterList), c.masterList ? 1 : 0);
  EXPECT_EQ(fs::exists(fixture.Folder() / "sim" / "projects" / "DEMO1" / "masterlist.json"), c.masterList);
  const std::vector<std::string> keys = CompetitionKeys(window);
  if (!c.competitions) {
    EXPECT_EQ(competitions, 0);
  } else if (!c.startersSent) {
    // The schedule: every competition's header, each in the service's schedule-only state.
    EXPECT_EQ(static_cast<std::size_t>(competitions), keys.size());
    ASSERT_TRUE(WindowFixture::WaitUntil([&] { return window.State().StateListS.size() >= keys.size(); }));
    EXPECT_TRUE(window.State().StateListV.empty());
    EXPECT_TRUE(window.State().StateListL.empty());
    EXPECT_TRUE(window.State().StateListR.empty());
  } else {
    // A competition without starters sends nothing; the others send their lists.
    EXPECT_GT(competitions, 0);
    EXPECT_LE(static_cast<std::size_t>(competitions), keys.size());
    ASSERT_TRUE(WindowFixture::WaitUntil([&] {
      const auto& state = window.State();
      return !state.StateListV.empty() || !state.StateListL.empty() || !state.StateListR.empty();
    }));
  }
  // The demo show has eventing and driving competitions: the exports end with the hint.
  const auto hints = std::count(fixture.messages.begin(), fixture.messages.end(), shell::kPhaseHintText);
  EXPECT_EQ(hints, c.competitions ? 1 : 0);
  EXPECT_EQ(fixture.messages.size(), static_cast<std::size_t>(hints));
  if (c.masterList) {
    auto* log = fixture.Find<QListWidget>("Log");
    EXPECT_EQ(log->item(log->count() - 1)->text(), FromCp1252(service::kMasterListDoneLine));
    // The simulator's page shows what arrived.
    EXPECT_NE(fixture.SimGet("/").find("<li>Teilnehmerliste: "), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Choices, DialogSendAllChoice,
                         ::testing::Values(ChoiceCase{"RadioButton1", true, false, false},
                                           ChoiceCase{"CheckBox1", false, true, false},
                                           ChoiceCase{"CheckBox2", false, true, true}),
                         [](const auto& info) { return std::string(info.param.control); });

}  // namespace
}  // namespace apptest
