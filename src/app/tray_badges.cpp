#include "app/tray_badges.h"

#include <QFont>
#include <QHash>
#include <QPainter>

#include "entries/entries_replies.h"

namespace app {

namespace {

constexpr int kSize = 16;

QPixmap DrawBadge(const std::string& name) {
  const bool red = name == "?" || name == "-1";
  const QString sign = name == "-1" ? QStringLiteral("!") : QString::fromStdString(name);
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(red ? QColor(0xDC, 0x00, 0x00) : QColor(0x00, 0x96, 0x00));
  painter.drawEllipse(QRectF(0.5, 0.5, kSize - 1, kSize - 1));
  QFont font;
  font.setFamily(QStringLiteral("Tahoma"));
  font.setBold(true);
  // Two digits must fit inside the disc, one sign may be larger.
  font.setPixelSize(sign.size() > 1 ? 9 : 12);
  if (sign.size() > 1) font.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, sign);
  painter.end();
  return pixmap;
}

}  // namespace

QPixmap TrayBadgePixmap(const std::string& name) {
  if (!entries::IsBadgeName(name)) return {};
  static QHash<QString, QPixmap> badges;
  const QString key = QString::fromStdString(name);
  auto found = badges.find(key);
  if (found == badges.end()) found = badges.insert(key, DrawBadge(name));
  return *found;
}

QIcon TrayBadgeIcon(const std::string& name) {
  const QPixmap pixmap = TrayBadgePixmap(name);
  return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

}  // namespace app
