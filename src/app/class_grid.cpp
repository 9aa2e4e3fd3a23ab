/*
 * Shows a toris::CompetitionGrid in a table view without ever changing it. GridTableModel only
 * reports the row and column counts and the converted cell texts. GridCellDelegate draws each cell
 * straight from the grid rows and asks ClassGrid for busy pictures, button rectangles, edit
 * permission and the pressed cell. ClassGrid holds the bound grid and project pointers, and Bind
 * or Reload must run after the rows change so that the model, spans and row heights match them.
 * Between press and release, mouse handling tracks one pressed button cell, and a release turns
 * into ButtonClicked or, on a message link, into AnchorClicked.
 */
#include "app/class_grid.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>

#include "app/drawn_pictures.h"
#include "app/text_convert.h"

namespace app {

namespace {

using toris::GridRowKind;

// Returns null when no grid is bound or the row is out of range, for example the -1 row of the
// invalid index that indexAt gives for empty space, so callers test a single pointer.
const toris::GridRow* RowAt(const toris::CompetitionGrid* grid, int row) {
  if (grid == nullptr || row < 0 || row >= static_cast<int>(grid->rows.size())) return nullptr;
  return &grid->rows[static_cast<std::size_t>(row)];
}

// The text is parsed by QColor; empty or unparsable text gives the fallback, so a row with an
// empty background string is drawn white.
QColor ColourOf(const std::string& text, const QColor& fallback) {
  if (text.empty()) return fallback;
  const QColor colour(QString::fromLatin1(text.c_str()));
  return colour.isValid() ? colour : fallback;
}

// A column counts as a button column when its number lies in the closed range from kStartColumn to
// kSettingsColumn.
bool IsButtonColumn(int column) {
  return column >= toris::kStartColumn && column <= toris::kSettingsColumn;
}

// The message row's markup laid out in a cell of the given width, as it is drawn.
void LayOutMessage(QTextDocument& document, const QFont& font, const std::string& markup, int width) {
  document.setDefaultFont(font);
  // The markup is converted from CP1252 and parsed as HTML, then wrapped to the cell width.
  // AnchorAt lays out the same way as paint, so hit points line up with the drawn links.
  document.setHtml(FromCp1252(markup));
  document.setTextWidth(width);
}

QPoint MessageOffset(const QTextDocument& document, const QRect& cell) {
  // Centres the laid-out text vertically, and pins it to the top when it is taller than the cell.
  // Example: a 48 px cell with 20 px of text starts at top + 14.
  const int top = cell.top() + std::max(0, (cell.height() - static_cast<int>(document.size().height())) / 2);
  return QPoint(cell.left(), top);
}

}  // namespace

// --- Model ---------------------------------------------------------------------------------------------

int GridTableModel::rowCount(const QModelIndex& parent) const {
  // The model is flat: a valid parent has no children, and no bound grid gives an empty table.
  if (parent.isValid() || grid_.Model() == nullptr) return 0;
  return static_cast<int>(grid_.Model()->rows.size());
}

int GridTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : toris::kGridColumnCount;
}

QVariant GridTableModel::data(const QModelIndex& index, int role) const {
  const toris::GridRow* row = RowAt(grid_.Model(), index.row());
  // Only DisplayRole is answered. The column comes from a model index, so it is below
  // kGridColumnCount.
  if (row == nullptr || role != Qt::DisplayRole) return {};
  return FromCp1252(row->cells[static_cast<std::size_t>(index.column())]);
}

QVariant GridTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only horizontal headers exist. The title header is left aligned and all others are centred.
  if (orientation != Qt::Horizontal || section < 0 || section >= toris::kGridColumnCount) return {};
  if (role == Qt::DisplayRole)
    return FromCp1252(toris::kGridColumns[static_cast<std::size_t>(section)].header);
  if (role == Qt::TextAlignmentRole)
    return section == toris::kTitleColumn ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
  return {};
}

// The model stores nothing itself. The empty begin/end pair makes the view re-read rowCount and
// drop its cached indexes after the grid rows were rebuilt.
void GridTableModel::Reset() {
  beginResetModel();
  endResetModel();
}

// --- Drawing -------------------------------------------------------------------------------------------

GridCellDelegate::GridCellDelegate(ClassGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

// Draws every cell itself and never calls the base paint, so no selection or focus decoration
// appears. The background is filled first, then the content for the row kind.
void GridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  const toris::GridRow* row = RowAt(grid_.Model(), index.row());
  if (row == nullptr) return;
  const int column = index.column();
  const QRect cell = option.rect;
  const QColor text = ColourOf(row->textColour, Qt::black);
  QColor background = ColourOf(row->background, Qt::white);
  // A start cell whose caption is kStopCaption gets the stop background behind the button as well
  // as on it.
  if (column == toris::kStartColumn && row->HasButtons() &&
      row->cells[toris::kStartColumn] == toris::kStopCaption)
    background = ColourOf(toris::kStopBackground, Qt::green);

  // The pen, font and translation set for this cell are undone by restore, so they do not leak
  // into the next cell.
  painter->save();
  painter->fillRect(cell, background);
  QFont font = option.font;
  painter->setPen(text);

  // Reload spans message rows from the title column and date rows from the key column, so each
  // draws only in its first spanned cell, whose rect already covers the whole span.
  switch (row->kind) {
    case GridRowKind::Message:
      if (column == toris::kTitleColumn) {
        QTextDocument document;
        LayOutMessage(document, font, row->cells[toris::kTitleColumn], cell.width());
        painter->translate(MessageOffset(document, cell));
        document.drawContents(painter);
      }
      break;
    case GridRowKind::DateRow:
      if (column == toris::kKeyColumn) {
        font.setBold(true);
        painter->setFont(font);
        painter->drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextDontClip,
                          FromCp1252(row->cells[toris::kKeyColumn]));
      }
      break;
    case GridRowKind::EventingHead:
    case GridRowKind::Competition:
    case GridRowKind::EventingPart: {
      if (column == toris::kKeyColumn) {
        painter->drawText(cell, Qt::AlignCenter, FromCp1252(row->cells[toris::kKeyColumn]));
      } else if (column == toris::kTitleColumn) {
        // The 2 px inset leaves room at the edges. When a busy picture is set, its frame is drawn
        // vertically centred and the title starts 3 px to its right.
        QRect area = cell.adjusted(2, 0, -2, 0);
        const int picture = grid_.Picture(index.row());
        if (picture >= 0) {
          const QPixmap frame = BusyFrame(picture);
          painter->drawPixmap(area.left(), area.top() + (area.height() - frame.height()) / 2, frame);
          area.setLeft(area.left() + frame.width() + 3);
        }
        // Eventing heads are bold. Eventing parts are italic and grey, unless the row brings its
        // own text colour.
        if (row->kind == GridRowKind::EventingHead) font.setBold(true);
        if (row->kind == GridRowKind::EventingPart) {
          font.setItalic(true);
          if (row->textColour.empty()) painter->setPen(QColor(0x80, 0x80, 0x80));
        }
        painter->setFont(font);
        const QString title = FromCp1252(row->cells[toris::kTitleColumn]);
        // The title is cut with an ellipsis to the space left after the picture.
        painter->drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                          painter->fontMetrics().elidedText(title, Qt::ElideRight, area.width()));
      } else if (IsButtonColumn(column) && row->HasButtons()) {
        // The button is only a painted style control, not a widget. Its rect comes from
        // ButtonRect, the same rect the mouse handlers test. It is enabled only when CanEdit
        // allows the column, and sunken while it is the pressed cell.
        QStyleOptionButton button;
        button.rect = grid_.ButtonRect(index.row(), column);
        button.state = QStyle::State_Raised;
        if (grid_.CanEdit(column)) button.state |= QStyle::State_Enabled;
        if (grid_.IsPressed(index.row(), column)) button.state |= QStyle::State_Sunken;
        button.palette = option.palette;
        button.palette.setCurrentColorGroup(grid_.CanEdit(column) ? QPalette::Active : QPalette::Disabled);
        button.fontMetrics = painter->fontMetrics();
        // Start and send buttons show the cell text; the other button columns show an icon, final
        // upload or web settings.
        if (column == toris::kStartColumn || column == toris::kSendColumn) {
          button.text = FromCp1252(row->cells[static_cast<std::size_t>(column)]);
          if (column == toris::kStartColumn && row->cells[toris::kStartColumn] == toris::kStopCaption)
            button.palette.setColor(QPalette::Button, ColourOf(toris::kStopBackground, Qt::green));
        } else {
          button.icon = QIcon(column == toris::kFinalColumn ? FinalUploadPicture() : WebSettingsPicture());
          button.iconSize = QSize(16, 16);
        }
        QStyle* style = grid_.style();
        style->drawControl(QStyle::CE_PushButton, &button, painter, &grid_);
      }
      break;
    }
  }
  painter->restore();
}

// --- Control -------------------------------------------------------------------------------------------

ClassGrid::ClassGrid(QWidget* parent) : QTableView(parent), model_(*this) {
  // The delegate is parented to the grid, so it is deleted along with it.
  setModel(&model_);
  setItemDelegate(new GridCellDelegate(*this));
  QFont gridFont = font();
  gridFont.setPixelSize(toris::kGridFontPixels);
  setFont(gridFont);
  QFont headerFont = gridFont;
  headerFont.setBold(true);
  horizontalHeader()->setFont(headerFont);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setMinimumSectionSize(0);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setWordWrap(false);
  setMouseTracking(true);
  setGridStyle(Qt::SolidLine);
  // Column widths come from kGridColumns, and a width of 0 hides the column. The title column
  // stretches over the remaining width, which lets the grid fit the view with the horizontal
  // scroll bar off.
  for (int column = 0; column < toris::kGridColumnCount; ++column) {
    const int width = toris::kGridColumns[static_cast<std::size_t>(column)].width;
    if (width == 0) {
      setColumnHidden(column, true);
      continue;
    }
    horizontalHeader()->setSectionResizeMode(
        column, column == toris::kTitleColumn ? QHeaderView::Stretch : QHeaderView::Fixed);
    setColumnWidth(column, width);
  }
}

// Only the pointers are kept, so both objects must outlive the control; Reload then rebuilds the
// view from the new grid.
void ClassGrid::Bind(const toris::CompetitionGrid* grid, const std::string* projectId) {
  grid_ = grid;
  projectId_ = projectId;
  Reload();
}

// The pressed cell is cleared because old row numbers may now point at other rows. The model is
// reset before any spans are set, so the view knows the new row count.
void ClassGrid::Reload() {
  pressedRow_ = pressedColumn_ = -1;
  model_.Reset();
  clearSpans();
  if (grid_ == nullptr) return;
  // Every row starts with no busy picture until SetPictures supplies some.
  pictures_.assign(grid_->rows.size(), -1);
  for (int r = 0; r < static_cast<int>(grid_->rows.size()); ++r) {
    const toris::GridRow& row = grid_->rows[static_cast<std::size_t>(r)];
    switch (row.kind) {
      case GridRowKind::DateRow:
        // Date rows span from the key column through the settings column; message rows span from
        // the title column through the settings column at double height. Both use continue to skip
        // the default height below. Eventing heads span from the title column through the send
        // column.
        setSpan(r, toris::kKeyColumn, 1, toris::kSettingsColumn - toris::kKeyColumn + 1);
        setRowHeight(r, toris::kDateRowHeight);
        continue;
      case GridRowKind::Message:
        setSpan(r, toris::kTitleColumn, 1, toris::kSettingsColumn - toris::kTitleColumn + 1);
        setRowHeight(r, 2 * kRowHeight);
        continue;
      case GridRowKind::EventingHead:
        setSpan(r, toris::kTitleColumn, 1, toris::kSendColumn - toris::kTitleColumn + 1);
        break;
      default:
        break;
    }
    setRowHeight(r, kRowHeight);
  }
}

// The vector may differ in length from the rows, because Picture checks the bounds.
void ClassGrid::SetPictures(std::vector<int> pictures) {
  pictures_ = std::move(pictures);
  viewport()->update();
}

int ClassGrid::Picture(int row) const {
  if (row < 0 || row >= static_cast<int>(pictures_.size())) return -1;
  return pictures_[static_cast<std::size_t>(row)];
}

bool ClassGrid::CanEdit(int column) const {
  // With no project bound, an empty id is passed to the permission check.
  return toris::ClassGridCanEditCell(column, projectId_ ? *projectId_ : std::string());
}

// Viewport coordinates, so the rect follows scrolling. Start and send buttons are kGridButtonWidth
// wide; other buttons are the cell width minus 4. The height is kButtonHeight, capped at the cell
// height minus 2, and the button is centred. Example: a 30x24 cell gives a 26x20 button at left+2,
// top+2.
QRect ClassGrid::ButtonRect(int row, int column) const {
  const toris::GridRow* gridRow = RowAt(grid_, row);
  if (gridRow == nullptr || !gridRow->HasButtons() || !IsButtonColumn(column)) return {};
  const QRect cell = visualRect(model_.index(row, column));
  const bool wide = column == toris::kStartColumn || column == toris::kSendColumn;
  const int width = wide ? toris::kGridButtonWidth : cell.width() - 4;
  const int height = std::min(kButtonHeight, cell.height() - 2);
  return QRect(cell.left() + (cell.width() - width) / 2, cell.top() + (cell.height() - height) / 2, width,
               height);
}

// Only message rows of a grid with markup set can hold links. The title cell is laid out as paint
// does, and the point is moved into document coordinates by subtracting the same offset.
QString ClassGrid::AnchorAt(const QPoint& point) const {
  const QModelIndex index = indexAt(point);
  const toris::GridRow* row = RowAt(grid_, index.row());
  if (row == nullptr || row->kind != GridRowKind::Message || !grid_->markup) return {};
  const QRect cell = visualRect(model_.index(index.row(), toris::kTitleColumn));
  QTextDocument document;
  LayOutMessage(document, font(), row->cells[toris::kTitleColumn], cell.width());
  return document.documentLayout()->anchorAt(point - MessageOffset(document, cell));
}

// A press is recorded only when the column is editable and the point lies inside the drawn button;
// any other press leaves the pressed cell at -1.
void ClassGrid::mousePressEvent(QMouseEvent* event) {
  QTableView::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QPoint point = event->position().toPoint();
  const QModelIndex index = indexAt(point);
  if (CanEdit(index.column()) && ButtonRect(index.row(), index.column()).contains(point)) {
    pressedRow_ = index.row();
    pressedColumn_ = index.column();
    viewport()->update();
  }
}

void ClassGrid::mouseReleaseEvent(QMouseEvent* event) {
  QTableView::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QPoint point = event->position().toPoint();
  // The pressed cell is copied before it is cleared. A click needs the release inside the same
  // button that was pressed, so dragging off it cancels the click.
  const int row = pressedRow_;
  const int column = pressedColumn_;
  pressedRow_ = pressedColumn_ = -1;
  viewport()->update();
  if (row >= 0 && ButtonRect(row, column).contains(point)) {
    emit ButtonClicked(column, row);
    return;
  }
  // When the release is not a button click, a link under the point is reported instead.
  const QString anchor = AnchorAt(point);
  if (!anchor.isEmpty()) emit AnchorClicked(anchor);
}

void ClassGrid::mouseMoveEvent(QMouseEvent* event) {
  QTableView::mouseMoveEvent(event);
  // The message is laid out again on every move, and the cursor becomes a hand only over a link.
  viewport()->setCursor(AnchorAt(event->position().toPoint()).isEmpty() ? Qt::ArrowCursor
                                                                        : Qt::PointingHandCursor);
}

// Tool tips are handled here entirely and return true. An empty hint hides any shown tip, and
// passing the cell rect lets the tip close when the mouse leaves that cell.
bool ClassGrid::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const toris::GridRow* row = RowAt(grid_, index.row());
    const std::string hint = row ? toris::ClassGridGridHint(*row, index.column()) : std::string();
    if (hint.empty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(help->globalPos(), FromCp1252(hint), viewport(), visualRect(index));
    }
    return true;
  }
  return QTableView::viewportEvent(event);
}

void ClassGrid::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  // The stretched title width changes the eliding, the message wrapping and the button positions,
  // so the whole viewport is repainted.
  viewport()->update();
}

}  // namespace app
