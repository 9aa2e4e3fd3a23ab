#pragma once
// The activity log: a list whose lines are the program's simple markup (FONT COLOR, B, I, P ALIGN,
// A HREF), drawn formatted and wrapped to the list's width in a small font, with no selection shown.

#include <QListWidget>
#include <QStyledItemDelegate>

namespace app {

class MarkupLog : public QListWidget {
  Q_OBJECT

 public:
  static constexpr int kFontPixels = 9;

  explicit MarkupLog(QWidget* parent = nullptr);

 signals:
  // A double-click while a line is selected; `markup` is the line as stored.
  void LineDoubleClicked(const QString& markup);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};

// Draws a list line as rich text, wrapped to the width of its view.
class MarkupItemDelegate : public QStyledItemDelegate {
 public:
  explicit MarkupItemDelegate(QListView* view);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  QListView* view_;
};

}  // namespace app
