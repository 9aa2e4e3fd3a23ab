#include "app/markup_log.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <cmath>

namespace app {

namespace {

constexpr int kSideMargin = 2;

void Prepare(QTextDocument& document, const QFont& font, const QString& markup, int width) {
  document.setDefaultFont(font);
  document.setDocumentMargin(1);
  document.setHtml(markup);
  document.setTextWidth(width);
}

}  // namespace

MarkupLog::MarkupLog(QWidget* parent) : QListWidget(parent) {
  QFont small = font();
  small.setPixelSize(kFontPixels);
  setFont(small);
  setWordWrap(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Heights depend on the width: lines are measured again when the list changes its size.
  setResizeMode(QListView::Adjust);
  setUniformItemSizes(false);
  setItemDelegate(new MarkupItemDelegate(this));
}

void MarkupLog::mouseDoubleClickEvent(QMouseEvent* event) {
  QListWidget::mouseDoubleClickEvent(event);
  if (QListWidgetItem* line = currentItem()) emit LineDoubleClicked(line->text());
}

void MarkupLog::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  doItemsLayout();
}

MarkupItemDelegate::MarkupItemDelegate(QListView* view) : QStyledItemDelegate(view), view_(view) {}

void MarkupItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  QTextDocument document;
  Prepare(document, option.font, index.data(Qt::DisplayRole).toString(),
          option.rect.width() - 2 * kSideMargin);
  painter->save();
  // The selection is not shown: the list only keeps its newest line in view.
  painter->fillRect(option.rect, option.palette.base());
  painter->translate(option.rect.left() + kSideMargin, option.rect.top());
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = option.palette;
  context.palette.setColor(QPalette::Text, option.palette.color(QPalette::Active, QPalette::Text));
  context.clip = QRectF(0, 0, option.rect.width(), option.rect.height());
  document.documentLayout()->draw(painter, context);
  painter->restore();
}

QSize MarkupItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int width = view_->viewport()->width();
  QTextDocument document;
  Prepare(document, option.font, index.data(Qt::DisplayRole).toString(), width - 2 * kSideMargin);
  return QSize(width, static_cast<int>(std::ceil(document.size().height())));
}

}  // namespace app
