#include "app/drawn_pictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>
#include <numbers>

namespace app {

namespace {

constexpr int kFrames = 19;

QPixmap Blank(int width, int height) {
  QPixmap pixmap(width, height);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

}  // namespace

QPixmap BusyFrame(int frame) {
  static std::array<QPixmap, kFrames> frames;
  const int index = ((frame % kFrames) + kFrames) % kFrames;
  QPixmap& pixmap = frames[static_cast<std::size_t>(index)];
  if (!pixmap.isNull()) return pixmap;
  pixmap = Blank(16, 16);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // Twelve dots on a ring; the brightest one walks round once per 19 frames.
  const double head = index * 360.0 / kFrames;
  for (int dot = 0; dot < 12; ++dot) {
    const double angle = dot * 30.0;
    const double behind = std::fmod(head - angle + 360.0, 360.0);
    const int alpha = 40 + static_cast<int>(215 * (1.0 - behind / 360.0));
    const double radians = angle * std::numbers::pi / 180.0;
    const QPointF centre(8 + 5.5 * std::sin(radians), 8 - 5.5 * std::cos(radians));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 84, 152, alpha));
    painter.drawEllipse(centre, 1.6, 1.6);
  }
  return pixmap;
}

QPixmap FinalUploadPicture() {
  static QPixmap pixmap;
  if (!pixmap.isNull()) return pixmap;
  pixmap = Blank(16, 16);
  QPainter painter(&pixmap);
  painter.setPen(QPen(QColor(80, 60, 40), 1.5));
  painter.drawLine(QPointF(3, 1), QPointF(3, 15));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      painter.fillRect(4 + x * 3, 2 + y * 3, 3, 3, (x + y) % 2 == 0 ? Qt::black : Qt::white);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(4, 2, 11, 8);
  return pixmap;
}

QPixmap WebSettingsPicture() {
  static QPixmap pixmap;
  if (!pixmap.isNull()) return pixmap;
  pixmap = Blank(16, 16);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0xCC, 0xE4, 0xF7));
  painter.setPen(QPen(QColor(0x00, 0x54, 0x98), 1.2));
  painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(QRectF(5, 1.5, 6, 13));
  painter.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
  painter.drawLine(QPointF(8, 1.5), QPointF(8, 14.5));
  return pixmap;
}

QPixmap LogoPicture() {
  static QPixmap pixmap;
  if (!pixmap.isNull()) return pixmap;
  pixmap = Blank(120, 58);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // A horseshoe over the program's name.
  QPainterPath shoe;
  shoe.moveTo(46, 30);
  shoe.arcTo(QRectF(46, 2, 28, 28), 180, -180);
  shoe.lineTo(74, 30);
  painter.setPen(QPen(QColor(0x00, 0x54, 0x98), 6, Qt::SolidLine, Qt::FlatCap));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(shoe);
  painter.setPen(QPen(Qt::white, 1.5));
  for (const QPointF& nail : {QPointF(49, 22), QPointF(52, 10), QPointF(68, 10), QPointF(71, 22)})
    painter.drawPoint(nail);
  QFont font;
  font.setPixelSize(19);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(QColor(0x00, 0x54, 0x98));
  painter.drawText(QRect(0, 33, 120, 25), Qt::AlignCenter, "Brantel");
  return pixmap;
}

QIcon TrayQuestionIcon() {
  QPixmap pixmap = Blank(16, 16);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xDC, 0x00, 0x00));
  painter.drawEllipse(QRectF(0.5, 0.5, 15, 15));
  QFont font;
  font.setPixelSize(12);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, "?");
  painter.end();
  return QIcon(pixmap);
}

QIcon SettingsIcon() {
  QPixmap pixmap = Blank(16, 16);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(8, 8);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(90, 90, 90));
  for (int tooth = 0; tooth < 8; ++tooth) {
    painter.drawRect(QRectF(-1.5, -7.5, 3, 4));
    painter.rotate(45);
  }
  painter.drawEllipse(QPointF(0, 0), 5, 5);
  painter.setBrush(QColor(0xF0, 0xF0, 0xF0));
  painter.drawEllipse(QPointF(0, 0), 2, 2);
  painter.end();
  return QIcon(pixmap);
}

QIcon EntriesIcon() {
  QPixmap pixmap = Blank(16, 16);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x00, 0x54, 0x98), 1));
  painter.setBrush(QColor(0xCC, 0xE4, 0xF7));
  painter.drawRect(QRectF(1.5, 3.5, 13, 9));
  painter.drawLine(QPointF(1.5, 3.5), QPointF(8, 9));
  painter.drawLine(QPointF(14.5, 3.5), QPointF(8, 9));
  painter.end();
  return QIcon(pixmap);
}

QIcon ViewMenuIcon() {
  QPixmap pixmap = Blank(12, 12);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(60, 60, 60));
  painter.drawPolygon(QPolygonF({QPointF(2, 4), QPointF(10, 4), QPointF(6, 9)}));
  painter.end();
  return QIcon(pixmap);
}

}  // namespace app
