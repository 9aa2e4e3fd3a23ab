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

TEST(ClassGrid, DrawsTheModelsColoursDateRowsAndTheLimeStopCell) {
  toris::CompetitionGrid model;
  toris::GridRow date;
  date.kind = toris::GridRowKind::DateRow;
  date.cells[toris::kKeyColumn] = toris::DateRowText("2024-06-14");
  date.background = toris::kDateRowBackground;
  model.rows.push_back(date);
  model.rows.push_back(CompetitionRow("7",
                                      "Punktespringpr\xFC"
                                      "fung"));
  model.rows.back().background = "#CCEEFF";  // state S
  model.rows.back().textColour = "#FF0000";  // state L
  toris::SetRowAutomatic(model.rows.back(), true);
  std::string project = "DEMO1";
  app::ClassGrid grid;
  grid.resize(585, 200);
  grid.Bind(&model, &project);
  grid.show();
  EXPECT_EQ(grid.rowHeight(0), toris::kDateRowHeight);
  EXPECT_EQ(grid.columnSpan(0, toris::kKeyColumn), 6);

  const QImage picture = grid.viewport()->grab().toImage();
  const auto colourAt = [&](int row, int column, int dx, int dy) {
    const QRect cell = grid.visualRect(grid.model()->index(row, column));
    return picture.pixelColor(cell.left() + dx, cell.top() + dy).name().toStdString();
  };
  EXPECT_EQ(colourAt(0, toris::kKeyColumn, 3, 3), "#f7f7f7");
  EXPECT_EQ(colourAt(1, toris::kKeyColumn, 3, 3), "#cceeff");
  EXPECT_EQ(colourAt(1, toris::kStartColumn, 1, 1), "#00ff00");  // beside the button, inside the cell
  // The red text of the row: some ink in the title is red.
  const QRect title = grid.visualRect(grid.model()->index(1, toris::kTitleColumn));
  bool red = false;
  for (int y = title.top(); y <= title.bottom() && !red; ++y)
    for (int x = title.left(); x <= title.right() && !red; ++x) {
      const QColor ink = picture.pixelColor(x, y);
      red = ink.red() > 200 && ink.green() < 80 && ink.blue() < 80;
    }
  EXPECT_TRUE(red);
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
