#pragma once
// The event selector: two columns, the event number and the place with the year, in the list and in
// the closed box alike.

#include <QComboBox>
#include <QStyledItemDelegate>

namespace app {

class EventCombo : public QComboBox {
  Q_OBJECT

 public:
  static constexpr int kNumberColumnWidth = 80;

  explicit EventCombo(QWidget* parent = nullptr);

  // An entry: the number is the item's text, the second column its user data.
  void AddEvent(const QString& number, const QString& secondColumn);
  QString SecondColumn(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class EventColumnsDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace app
