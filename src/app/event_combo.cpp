#include "app/event_combo.h"

#include <QPainter>
#include <QStylePainter>

namespace app {

namespace {

void DrawColumns(QPainter& painter, const QRect& area, const QString& number, const QString& second) {
  const QRect first(area.left() + 3, area.top(), EventCombo::kNumberColumnWidth - 3, area.height());
  const QRect rest(area.left() + EventCombo::kNumberColumnWidth, area.top(),
                   area.width() - EventCombo::kNumberColumnWidth, area.height());
  painter.drawText(first, Qt::AlignVCenter | Qt::AlignLeft, number);
  // Blanks in front of the place belong to the entry; they are drawn as they are.
  painter.drawText(rest, Qt::AlignVCenter | Qt::AlignLeft,
                   painter.fontMetrics().elidedText(second, Qt::ElideRight, rest.width()));
}

}  // namespace

EventCombo::EventCombo(QWidget* parent) : QComboBox(parent) {
  setItemDelegate(new EventColumnsDelegate(this));
}

void EventCombo::AddEvent(const QString& number, const QString& secondColumn) {
  addItem(number, secondColumn);
}

QString EventCombo::SecondColumn(int index) const {
  return itemData(index).toString();
}

void EventCombo::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  option.currentText.clear();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  if (currentIndex() < 0) return;
  const QRect field =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
  DrawColumns(painter, field, currentText(), SecondColumn(currentIndex()));
}

void EventColumnsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  QStyleOptionViewItem plain = option;
  initStyleOption(&plain, index);
  plain.text.clear();
  QStyle* style = plain.widget ? plain.widget->style() : nullptr;
  if (style) style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
  painter->save();
  painter->setPen(option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                             : QPalette::Text));
  DrawColumns(*painter, option.rect, index.data(Qt::DisplayRole).toString(),
              index.data(Qt::UserRole).toString());
  painter->restore();
}

}  // namespace app
