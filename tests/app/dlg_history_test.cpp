// The release-notes dialog: grouped fold-out rows, caption and texts, the download's progress bar and
// message, and the update banner's link that fetches the notes from the simulator; a screenshot.

#include "app/dlg_history.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "app/link_label.h"
#include "app/text_convert.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"
#include "window_test_env.h"

namespace {

namespace fs = std::filesystem;
using app::FromCp1252;

// These are three pipe-separated records. The first two share the same leading fields and so fall
// under one group, and the third starts a second group.
constexpr char kTwoGroups[] =
    "2.4.1|512|Neue Funktion: Ergebnisse der Pr\xC3\xBC"
    "fungen werden w\xC3\xA4hrend des Springens laufend \xC3\xBC"
    "bertragen, auch wenn Toris die Startliste neu sortiert\n"
    "2.4.1|512|Fehler behoben\n"
    "2.4.0|505|Kleinigkeit\n";

// The grid gets one header row per group and one row per note: two groups plus three notes gives
// five rows. Each header spans both columns, and each note row has "-" in column 0 and its text in
// column 1.
TEST(DialogHistory, ShowsTwoGroupsAsFoldOutRowsOverTheirNotes) {
  Tdialog_history::Inputs inputs;
  inputs.programVersion = "1.0.0.1";
  Tdialog_history dialog(inputs);
  dialog.ShowNotes(kTwoGroups);
  // The expected texts go through FromCp1252, so they compare as the dialog's QStrings. The window
  // title carries programVersion.
  EXPECT_EQ(dialog.windowTitle(), FromCp1252("Neuerungen f\xFCr Version 1.0.0.1"));
  EXPECT_EQ(dialog.findChild<QLabel*>("Label1")->text(),
            FromCp1252("Folgende Neuerungen sind in der aktualisierten Version im Internet verf\xFCgbar:"));
  EXPECT_EQ(dialog.findChild<QPushButton*>("Button_Close")->text(), FromCp1252("Schlie\xDF"
                                                                               "en"));
  EXPECT_EQ(dialog.findChild<QPushButton*>("Button_Download")->text(), "Neue Version herunterladen");
  auto* progress = dialog.findChild<QProgressBar*>("ProgressBar");
  auto* grid = dialog.findChild<QTableWidget*>("Grid");
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->rowCount(), 5);
  EXPECT_EQ(grid->columnSpan(0, 0), 2);
  EXPECT_TRUE(grid->item(0, 0)->text().endsWith("Version 2.4.1"));
  EXPECT_TRUE(grid->item(0, 0)->font().bold());
  EXPECT_EQ(grid->item(1, 0)->text(), "-");
  EXPECT_TRUE(grid->item(1, 1)->text().startsWith(FromCp1252("Neue Funktion: Ergebnisse der Pr\xFC")));
  EXPECT_EQ(grid->item(2, 1)->text(), "Fehler behoben");
  EXPECT_EQ(grid->columnSpan(3, 0), 2);
  EXPECT_TRUE(grid->item(3, 0)->text().endsWith("Version 2.4.0"));
  EXPECT_EQ(grid->item(4, 1)->text(), "Kleinigkeit");
  // The loop checks every row's span: only the group headers at rows 0 and 3 span two columns.
  for (int r : {0, 1, 2, 3, 4}) EXPECT_EQ(grid->columnSpan(r, 0), r == 0 || r == 3 ? 2 : 1) << r;

  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // The progress bar stays hidden until a download begins.
  EXPECT_FALSE(progress->isVisible());
  // The long note wraps onto more than one line instead of being cut.
  EXPECT_GT(grid->rowHeight(1), grid->rowHeight(2));
  apptest::WindowFixture::SaveScreenshot(dialog, "dialog_history");

  // A click on a group row folds its notes away and back; the other group stays open.
  emit grid->cellClicked(0, 0);
  EXPECT_TRUE(grid->isRowHidden(1));
  EXPECT_TRUE(grid->isRowHidden(2));
  EXPECT_FALSE(grid->isRowHidden(4));
  apptest::WindowFixture::SaveScreenshot(dialog, "dialog_history_folded");
  emit grid->cellClicked(0, 0);
  EXPECT_FALSE(grid->isRowHidden(1));
  // After unfolding, the header still ends with its version.
  EXPECT_TRUE(grid->item(0, 0)->text().endsWith("Version 2.4.1"));

  // Shown again with other notes, nothing of the first ones stays.
  dialog.ShowNotes("3.0|600|Nur eine\n");
  EXPECT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(grid->columnSpan(1, 0), 1);
}

// A download that arrives whole but carries no valid signature.
class UnsignedClient : public service::HttpClient {
 public:
  std::string Get(const service::HttpRequest&) override { return std::string(64, 's'); }
  void GetToFile(const service::HttpRequest& request, const fs::path& target) override {
    const std::string body(25000, 'z');
    if (request.progress) {
      // The progress calls give an unknown total, then a received count larger than the total,
      // then a complete download. The bar checked later ends at 100 of 100.
      request.progress(0, 0);
      request.progress(static_cast<std::int64_t>(body.size()), 12000);
      request.progress(static_cast<std::int64_t>(body.size()), static_cast<std::int64_t>(body.size()));
    }
    std::ofstream(target, std::ios::binary) << body;
  }
  std::string PostMultipart(const service::HttpRequest&) override { return {}; }
  std::int64_t LastBodySize() const override { return 0; }
};

// startProgram fails the test if it is ever called, and the program file must still hold "old".
// The refusal has to leave the dialog usable and produce exactly one host message.
TEST(DialogHistory, RefusedDownloadShowsTheBarAndTheMessageAndLeavesTheDialogUsable) {
  testsupport::TempDir temp;
  // The program file is seeded with a known body, so any overwrite by the download shows in the
  // final check.
  std::ofstream(temp / "Strelio", std::ios::binary) << "old";
  testsupport::RecordingHost host;
  Tdialog_history::Inputs inputs;
  inputs.programVersion = "1.0.0.1";
  inputs.host = &host;
  std::vector<std::pair<int, int>> bars;
  inputs.updateEnvironment = [&] {
    service::UpdateEnvironment environment;
    environment.programFile = temp / "Strelio";
    environment.downloadUrl = "http://unused/download/Strelio.zip";
    environment.newClient = [] { return std::make_unique<UnsignedClient>(); };
    // The lambda returns void, so FAIL can be used inside it.
    environment.startProgram = [](const fs::path&) { FAIL() << "an unsigned archive was started"; };
    return environment;
  };
  Tdialog_history dialog(inputs);
  dialog.ShowNotes(kTwoGroups);
  dialog.show();
  auto* progress = dialog.findChild<QProgressBar*>("ProgressBar");
  dialog.findChild<QPushButton*>("Button_Download")->click();
  EXPECT_TRUE(progress->isVisible());
  EXPECT_EQ(progress->maximum(), 100);
  EXPECT_EQ(progress->value(), 100);
  EXPECT_EQ(host.Messages(), std::vector<std::string>{service::SignatureRefusedMessage()});
  apptest::WindowFixture::SaveScreenshot(dialog, "dialog_history_download_refused");
  EXPECT_TRUE(dialog.findChild<QPushButton*>("Button_Download")->isEnabled());
  EXPECT_TRUE(dialog.findChild<QPushButton*>("Button_Close")->isEnabled());
  // During the download the dialog handed control to the host's message processing more than
  // twice.
  EXPECT_GT(host.ProcessMessagesCount(), 2);
  std::ifstream in(temp / "Strelio");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
}

// Clicking the banner link fetches the notes and opens the dialog. The zero-delay timer runs from
// the event loop while the dialog is open, reads the title and rows, and then closes the dialog.
TEST(DialogHistory, TheBannerLinkFetchesTheNotesAndOpensTheDialog) {
  apptest::WindowFixture fixture;
  const std::string started = fixture.StartSimulator();
  if (!started.empty()) GTEST_SKIP() << started;
  Twindow_main& window = fixture.OpenWindow();
  std::string title;
  std::vector<std::string> rows;
  QTimer::singleShot(0, [&] {
    auto* dialog = window.findChild<Tdialog_history*>("dialog_history");
    if (dialog == nullptr) return;
    title = dialog->windowTitle().toStdString();
    auto* grid = dialog->findChild<QTableWidget*>("Grid");
    for (int r = 0; r < grid->rowCount(); ++r)
      rows.push_back(grid->item(r, grid->columnSpan(r, 0) > 1 ? 0 : 1)->text().toStdString());
    dialog->findChild<QPushButton*>("Button_Close")->click();
  });
  fixture.Find<app::LinkLabel>("Label5")->clicked();
  // toStdString gives UTF-8, so the expected title is written as UTF-8 bytes followed by the
  // build's version.
  EXPECT_EQ(title, "Neuerungen f\xC3\xBCr Version " BRANTEL_VERSION);
  // The simulator's seeded notes of build 2, newer than this build.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NE(rows[0].find("Version 1.0.0.2"), std::string::npos);
  EXPECT_EQ(rows[1], "Neue Funktion: Vorschau der Ergebnisse");
}

}  // namespace
