// The competition grid control on hand-made models: the row buttons react only while a project is bound,
// the message row's link reports its anchor, and every button cell shows its hint.

#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include "app/class_grid.h"
#include "app/text_convert.h"
#include "window_test_env.h"

namespace apptest {
namespace {

toris::GridRow CompetitionRow(const std::string& key, const std::string& title) {
  toris::GridRow row;
  row.cells[toris::kKeyColumn] = key;
  row.cells[toris::kTitleColumn] = " " + title;
  row.cells[toris::kStartColumn] = toris::kAutomaticCaption;
  row.cells[toris::kSendColumn] = toris::kUploadCaption;
  return row;
}

TEST(ClassGrid, RowButtonsReactOnlyWhileAProjectIsBound) {
  toris::CompetitionGrid model;
  model.rows.push_back(CompetitionRow("1",
                                      "Reitpferdepr\xFC"
                                      "fung"));
  model.rows.push_back(CompetitionRow("2",
                                      "Springpr\xFC"
                                      "fung Kl. A*"));
  std::string project;
  app::ClassGrid grid;
  grid.resize(585, 200);
  grid.Bind(&model, &project);
  grid.show();
  QSignalSpy clicks(&grid, &app::ClassGrid::ButtonClicked);

  for (int column = toris::kStartColumn; column <= toris::kSettingsColumn; ++column)
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.ButtonRect(1, column).center());
  EXPECT_EQ(clicks.count(), 0);

  project = "DEMO1";
  for (int column = toris::kStartColumn; column <= toris::kSettingsColumn; ++column)
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.ButtonRect(1, column).center());
  ASSERT_EQ(clicks.count(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(clicks[i][0].toInt(), toris::kStartColumn + i);
    EXPECT_EQ(clicks[i][1].toInt(), 1);
  }
  // Beside a button and on the title nothing happens.
  const QRect title = grid.visualRect(grid.model()->index(0, toris::kTitleColumn));
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, title.center());
  EXPECT_EQ(clicks.count(), 4);

  // Hints by column and caption.
  const auto hintAt = [&](int row, int column) {
    const QPoint point = grid.ButtonRect(row, column).center();
    QHelpEvent help(QEvent::ToolTip, point, grid.viewport()->mapToGlobal(point));
    QCoreApplication::sendEvent(grid.viewport(), &help);
    return app::ToCp1252(QToolTip::text());
  };
  EXPECT_EQ(hintAt(0, toris::kStartColumn),
            "Ein Klick startet die Automatik f\xFCr das Hochladen der Pr\xFC"
            "fung.");
  EXPECT_EQ(hintAt(0, toris::kSettingsColumn),
            "\xD6"
            "ffnet die Online-Einstellungen f\xFCr die gew\xE4hlte Pr\xFC"
            "fung.");
}

TEST(ClassGrid, MessageRowShowsItsMarkupAndReportsTheShowAllLink) {
  toris::CompetitionGrid model;
  toris::GridRow message;
  message.kind = toris::GridRowKind::Message;
  message.cells[toris::kTitleColumn] = toris::kOnlyHiddenCompetitionsMessage;
  model.rows.push_back(message);
  model.markup = true;
  std::string project;
  app::ClassGrid grid;
  grid.resize(585, 200);
  grid.Bind(&model, &project);
  grid.show();
  WindowFixture::SaveScreenshot(grid, "class_grid_message");
  QSignalSpy anchors(&grid, &app::ClassGrid::AnchorClicked);

  // Across the middle of the message: the plain words report nothing, the link its anchor.
  const QRect cell = grid.visualRect(grid.model()->index(0, toris::kTitleColumn));
  int firstLinkX = -1;
  for (int x = cell.left() + 2; x < cell.right() && anchors.isEmpty(); x += 3) {
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(x, cell.center().y()));
    if (!anchors.isEmpty()) firstLinkX = x;
  }
  ASSERT_EQ(anchors.count(), 1);
  EXPECT_EQ(anchors[0][0].toString(), "showall");
  EXPECT_GT(firstLinkX, cell.left() + cell.width() / 3);  // "Keine aktiven Prüfungen gefunden! (" comes first
}

}  // namespace
}  // namespace apptest
