// The activity log: markup shown formatted, the newest 100 lines kept and in view, the bare text of a
// line on double-click, and the banner links that underline only themselves.

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QTest>
#include <QWidget>

#include "app/link_label.h"
#include "app/markup_log.h"
#include "app/qt_host.h"
#include "window_test_env.h"

namespace apptest {
namespace {

TEST(MarkupLog, KeepsTheNewest100LinesWithTheNewestInView) {
  QWidget window;
  window.resize(185, 300);
  auto* log = new app::MarkupLog(&window);
  log->setGeometry(0, 0, 185, 300);
  app::QtHost host(&window, log);
  window.show();
  for (int i = 1; i <= 150; ++i) host.AppendLog("Zeile <B>" + std::to_string(i) + "</B>");
  ASSERT_EQ(log->count(), 100);
  EXPECT_EQ(log->item(0)->text(), "Zeile <B>51</B>");
  EXPECT_EQ(log->currentRow(), 99);
  EXPECT_TRUE(log->viewport()->rect().intersects(log->visualItemRect(log->item(99))));
  EXPECT_FALSE(log->viewport()->rect().intersects(log->visualItemRect(log->item(0))));
  // The direct add of start-up lines does not trim.
  host.AddLogDirect("noch eine");
  EXPECT_EQ(log->count(), 101);
}

TEST(MarkupLog, DrawsMarkupFormattedAndWrapped) {
  app::MarkupLog log;
  log.resize(185, 200);
  log.addItem("<FONT COLOR=\"#ff0000\"><B>Fehler:</B> kurz</FONT>");
  log.addItem(
      "<FONT COLOR=\"#ff0000\"><B>Fehler:</B> eine lange Meldung, die nicht in eine Zeile passt "
      "und deshalb umbrochen wird</FONT>");
  log.show();
  const QRect shortLine = log.visualItemRect(log.item(0));
  const QRect longLine = log.visualItemRect(log.item(1));
  // Two pixels of tolerance; the long line must take about twice the short line's height.
  EXPECT_GE(longLine.height(), 2 * shortLine.height() - 2);  // wrapped, not cut
  // Red ink is drawn for the red line, no tags as text.
  const QImage picture = log.viewport()->grab(shortLine).toImage();
  bool red = false;
  for (int y = 0; y < picture.height() && !red; ++y)
    for (int x = 0; x < picture.width() && !red; ++x) {
      const QColor pixel = picture.pixelColor(x, y);
      red = pixel.red() > 180 && pixel.green() < 90 && pixel.blue() < 90;
    }
  EXPECT_TRUE(red);
  WindowFixture::SaveScreenshot(log, "markup_log");
}

TEST(MarkupLog, DoubleClickShowsTheBareTextOfTheSelectedLineAndNothingOnAnEmptyLog) {
  WindowFixture fixture;
  Twindow_main& window = fixture.OpenWindow();
  auto* log = fixture.Find<app::MarkupLog>("Log");
  // Cleared so that the first double-click lands on an empty log and must show nothing.
  log->clear();
  QTest::mouseDClick(log->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
  EXPECT_TRUE(fixture.messages.empty());

  window.Host().AppendLog("Prf. <B>7</B> hochgeladen ... <FONT COLOR=\"#009900\"><B>OK!</B></FONT>");
  QTest::mouseDClick(log->viewport(), Qt::LeftButton, {}, log->visualItemRect(log->item(0)).center());
  // The message shows the line's text with every tag stripped.
  EXPECT_EQ(fixture.messages, std::vector<std::string>{"Prf. 7 hochgeladen ... OK!"});
}

TEST(LinkLabel, UnderlinedOnlyWhileThePointerIsOverItself) {
  QWidget banner;
  app::LinkLabel schedule("Klicken Sie hier um den Zeitplan jetzt hochzuladen!", &banner);
  app::LinkLabel update("Klicken Sie hier um Ihre Version zu aktualisieren!", &banner);
  // Only schedule gets the enter event; update gets none and must stay plain. The Leave event
  // removes schedule's underline again.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QCoreApplication::sendEvent(&schedule, &enter);
  EXPECT_TRUE(schedule.Underlined());
  EXPECT_FALSE(update.Underlined());
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&schedule, &leave);
  EXPECT_FALSE(schedule.Underlined());
}

}  // namespace
}  // namespace apptest
