/*
 * Shows incoming online entry requests and the competitions in two tabbed grids, and lets the
 * operator answer each request with yes or no. StartFetch runs entries::FetchEntries into lists_
 * through fetchRuns_; the fetch's finish callback reaches ThreadFinished, which refills both
 * grids, restarts the 15-second ThreadTimer for the next fetch and updates the summary line. Each
 * record takes two grid rows: a caption row, and a detail row with text, markup and cell buttons.
 * A custom delegate and a merged-caption header draw the cells. A yes or no press pauses the
 * periodic fetch and applies the answer to lists_; if the answer was applied, a forced fetch plus
 * the short sync hook follows 3 seconds later. Timer1 keeps the visible window in front when
 * StayOnTop is set.
 */
#include "app/dlg_smo.h"

#include <algorithm>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include "app/text_convert.h"

namespace app {

namespace {

constexpr int kFontPixels = 11;         // Tahoma 8 point
constexpr int kCaptionFontPixels = 13;  // the white captions of a record's first row
// Height of a record's caption row, also used for the single row that carries the empty-list text.
constexpr int kCaptionRowHeight = 20;
// Fixed height of the MergedHeader row.
constexpr int kHeaderHeight = 22;
// Outer margin and spacing of the dialog's layouts.
constexpr int kMargin = 8;
// Opening of the indent tag SplitMarkup looks for; the pixel number follows it up to the next
// double quote.
constexpr char kIndent[] = "<IND x=\"";

QColor ColourOf(const entries::Rgb& rgb) {
  return QColor(rgb.r, rgb.g, rgb.b);
}

// The base font at caption size; the caller chooses bold (caption role 2) or plain (role 1).
QFont CaptionFont(const QFont& base, bool bold) {
  QFont font = base;
  font.setPixelSize(kCaptionFontPixels);
  font.setBold(bold);
  return font;
}

// The caption font, smaller where the caption would not fit its cell otherwise: a clipped " STARTMELDUNG
// (Pos: 12)" would hide what the operator decides on.
QFont FittingCaptionFont(const QFont& base, bool bold, const QString& text, int width) {
  // Tries 13 down to 9 pixels and keeps the first size that fits, e.g. a caption 120 px wide at
  // 13, 110 at 12, 101 at 11 and 92 at 10 ends at 10 in a 100 px cell. If nothing fits, it stays
  // at 9 pixels.
  QFont font = CaptionFont(base, bold);
  for (int pixels = kCaptionFontPixels; pixels > 8; --pixels) {
    font.setPixelSize(pixels);
    if (QFontMetrics(font).horizontalAdvance(text) <= width) break;
  }
  return font;
}

// A markup text as rich text: <B>, <BR> and &nbsp; as they are; "<IND x="n">" moves the rest of its line
// to n pixels from the left edge.
struct MarkupParts {
  // Text before the indent tag, or the whole markup when there is none.
  QString before;
  QString after;
  int indent = -1;
};

// Only the first indent tag is split out; any later one stays inside `after`. Example: "12
// Meier<BR>34<IND x="60">Horse" gives before "12 Meier<BR>34", indent 60 and after "Horse". An
// indent of -1 means there was no tag.
MarkupParts SplitMarkup(const QString& markup) {
  MarkupParts parts;
  const int at = markup.indexOf(QLatin1String(kIndent));
  if (at < 0) {
    parts.before = markup;
    return parts;
  }
  // The number starts right after the 8 characters of kIndent.
  const int numberStart = at + static_cast<int>(std::char_traits<char>::length(kIndent));
  const int numberEnd = markup.indexOf(QLatin1Char('"'), numberStart);
  const int close = markup.indexOf(QLatin1Char('>'), numberEnd);
  parts.before = markup.left(at);
  parts.indent = markup.mid(numberStart, numberEnd - numberStart).toInt();
  parts.after = markup.mid(close + 1);
  return parts;
}

// Draws the grid's cells: the gradient bar, the white captions, markup and plain text on the row colour.
class SmoCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Fill first, then content: column 0's bar items carry both a background and kBarEndRole and get
  // a top-to-bottom gradient, while all other cells get their flat row or caption colour. A markup
  // cell takes priority over plain display text.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    const QRect rect = option.rect;
    const QVariant background = index.data(Qt::BackgroundRole);
    // Only PlaceBar sets this role, so only the colour bar gets the gradient.
    const QVariant barEnd = index.data(SmoGrid::kBarEndRole);
    if (barEnd.isValid() && background.isValid()) {
      QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
      gradient.setColorAt(0, background.value<QColor>());
      gradient.setColorAt(1, barEnd.value<QColor>());
      painter->fillRect(rect, gradient);
    } else if (background.isValid()) {
      painter->fillRect(rect, background.value<QColor>());
    }
    // Markup cells are created without display text, so this text is empty for them.
    const QVariant markup = index.data(SmoGrid::kMarkupRole);
    const QString text = index.data(Qt::DisplayRole).toString();
    const Qt::Alignment alignment =
        Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()) | Qt::AlignVCenter;
    if (markup.isValid()) {
      PaintMarkup(painter, rect.adjusted(2, 0, -2, 0), markup.toString(), option.font);
    } else if (!text.isEmpty()) {
      // Caption role 1 (plain) and 2 (bold) both count as captions here; ordinary cells have no
      // role and read as false.
      const bool caption = index.data(SmoGrid::kCaptionRole).toBool();
      QFont font = option.font;
      if (caption)
        font = FittingCaptionFont(option.font, index.data(SmoGrid::kCaptionRole).toInt() == 2, text,
                                  rect.width() - 2);
      painter->setFont(font);
      painter->setPen(caption ? QColor(Qt::white) : option.palette.color(QPalette::Text));
      // A long competition title takes the record's second line rather than being cut off.
      const int wrap = caption ? 0 : Qt::TextWordWrap;
      // The 1-pixel insets on each side match the width minus 2 given to FittingCaptionFont for
      // captions.
      painter->drawText(rect.adjusted(1, 0, -1, 0), static_cast<int>(alignment) | wrap, text);
    }
    painter->restore();
  }

 private:
  static void PaintMarkup(QPainter* painter, const QRect& rect, const QString& markup, const QFont& font) {
    const MarkupParts parts = SplitMarkup(markup);
    QTextDocument document;
    document.setDefaultFont(font);
    document.setDocumentMargin(0);
    document.setHtml(parts.before);
    const int lineHeight = QFontMetrics(font).lineSpacing();
    // If the text is taller than the cell, top falls above the cell and the clip below cuts both
    // ends.
    const int top = rect.top() + (rect.height() - static_cast<int>(document.size().height())) / 2;
    // The clip and both translations are undone by the restore() in paint.
    painter->setClipRect(rect);
    painter->translate(rect.left(), top);
    document.drawContents(painter);
    if (parts.indent >= 0) {
      QTextDocument rest;
      rest.setDefaultFont(font);
      rest.setDocumentMargin(0);
      rest.setHtml(parts.after);
      // The rest stands on the last line of the first part.
      const int lastLine = static_cast<int>(document.size().height()) - lineHeight;
      // A wide head number keeps a gap before the horse rather than running into it.
      QTextDocument lastLineText;
      // The last line's width is measured as plain text, so its <B> tags add no width.
      lastLineText.setDefaultFont(font);
      lastLineText.setHtml(parts.before.mid(parts.before.lastIndexOf(QLatin1String("<BR>")) + 4));
      const int headWidth = QFontMetrics(font).horizontalAdvance(lastLineText.toPlainText());
      // This translation adds to the first one, so x counts from the cell's left edge and y from
      // the top of the first part.
      painter->translate(std::max(parts.indent, headWidth + QFontMetrics(font).horizontalAdvance(' ')),
                         lastLine);
      rest.drawContents(painter);
    }
  }
};

// The header row: bold captions, a caption may span several columns.
class MergedHeader : public QHeaderView {
 public:
  // Every header section paints only its background and bottom line. A caption is drawn only by
  // the section at its start column, over the summed width of the columns it spans.
  MergedHeader(SmoGrid* grid) : QHeaderView(Qt::Horizontal, grid), grid_(grid) {
    setSectionsClickable(false);
    setHighlightSections(false);
    setFixedHeight(kHeaderHeight);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
  }

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    painter->save();
    painter->fillRect(rect, palette().color(QPalette::Button));
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    // A caption whose column is not this section's is skipped; spanned columns therefore draw no
    // text of their own.
    for (const SmoGrid::HeaderCaption& caption : grid_->Header()) {
      if (caption.column != logicalIndex) continue;
      int width = 0;
      // Sums the current section sizes, so a caption over the stretched column grows with it.
      for (int column = caption.column; column < caption.column + caption.span; ++column)
        width += sectionSize(column);
      // Clipping is turned off so the caption can run past this section's right edge into the
      // columns it spans.
      painter->setClipping(false);
      painter->setFont(font());
      painter->setPen(palette().color(QPalette::ButtonText));
      painter->drawText(QRect(rect.left() + 1, rect.top(), width - 1, rect.height()),
                        Qt::AlignLeft | Qt::AlignVCenter, caption.text);
    }
    painter->restore();
  }

 private:
  SmoGrid* grid_;
};

// With only the enabled flag, cells cannot be selected or edited; every interaction goes through
// the cell buttons.
QTableWidgetItem* NewItem(const QString& text = {}) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled);
  return item;
}

// The hidden number and the colour bar of a record in column 0 of its two rows.
void PlaceBar(SmoGrid& grid, int row, std::size_t listIndex, bool red) {
  // The bar item carries the record's list index, which lets ListIndexOfRow map either of the
  // record's two rows back to it.
  auto* bar = NewItem();
  // `red` marks a withdrawal in the entry grid and a closed competition in the class grid.
  bar->setData(SmoGrid::kListIndexRole, static_cast<int>(listIndex));
  bar->setBackground(ColourOf(red ? entries::kWithdrawalCaptionColour : entries::kEntryCaptionColour));
  bar->setData(SmoGrid::kBarEndRole, ColourOf(red ? entries::kWithdrawalBarEnd : entries::kEntryBarEnd));
  grid.setItem(row, 0, bar);
  grid.setSpan(row, 0, 2, 1);
}

// A white caption on the record's colour, `bold` or plain, over `span` columns.
void PlaceCaption(SmoGrid& grid, int row, int column, int span, const std::string& text,
                  const entries::Rgb& colour, bool bold, Qt::Alignment alignment) {
  // The core's texts are Windows-1252 and are converted for display here.
  auto* item = NewItem(FromCp1252(text));
  item->setBackground(ColourOf(colour));
  // The paint delegate reads 2 as bold and 1 as plain.
  item->setData(SmoGrid::kCaptionRole, bold ? 2 : 1);
  item->setTextAlignment(alignment | Qt::AlignVCenter);
  grid.setItem(row, column, item);
  if (span > 1) grid.setSpan(row, column, 1, span);
}

void PlaceText(SmoGrid& grid, int row, int column, const QString& text, const entries::Rgb& colour,
               Qt::Alignment alignment = Qt::AlignLeft) {
  auto* item = NewItem(text);
  item->setBackground(ColourOf(colour));
  item->setTextAlignment(alignment | Qt::AlignVCenter);
  grid.setItem(row, column, item);
}

// Starts the rebuild of a grid: drawing suspended, the scroll position remembered.
int BeginRebuild(SmoGrid& grid) {
  // Painting stays off until EndRebuild, so the grid does not flicker while its rows are
  // recreated.
  grid.setUpdatesEnabled(false);
  const int top = grid.verticalScrollBar()->value();
  // Old spans are cleared before the rows go, so they cannot carry over onto the new rows.
  grid.clearSpans();
  // Removing all rows also removes the old items and cell widgets with their buttons.
  grid.setRowCount(0);
  return top;
}

// The top visible row stays the same when it still exists (the records keep their heights).
void EndRebuild(SmoGrid& grid, int top) {
  // The scroll bar clamps a value beyond its new range, so a shorter list ends up scrolled to its
  // bottom.
  grid.verticalScrollBar()->setValue(top);
  grid.setUpdatesEnabled(true);
}

// Used before the caller sets the row count, which stays at 1 for an empty list (0 * 2 + 1).
void PlaceEmptyText(SmoGrid& grid, const char* text) {
  grid.setRowCount(1);
  auto* item = NewItem(FromCp1252(text));
  item->setTextAlignment(Qt::AlignCenter);
  grid.setItem(0, 0, item);
  grid.setSpan(0, 0, 1, grid.columnCount());
  grid.setRowHeight(0, kCaptionRowHeight);
}

}  // namespace

// --- SmoGrid -----------------------------------------------------------------------------------------------

SmoGrid::SmoGrid(QWidget* parent) : QTableWidget(parent) {
  // Replaces the default header so captions can span columns.
  setHorizontalHeader(new MergedHeader(this));
  verticalHeader()->hide();
  setShowGrid(false);
  // No selection, focus or editing: the grid only displays.
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Per-pixel scrolling makes the remembered scroll value a pixel offset, which EndRebuild
  // restores exactly.
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setItemDelegate(new SmoCellDelegate(this));
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The colour bar is 5 pixels wide; the style's minimum would widen it.
  horizontalHeader()->setMinimumSectionSize(1);
  // Only horizontal lines: a thin line under every record.
  setStyleSheet(QStringLiteral("QTableWidget { gridline-color: transparent; }"));
}

// `widths` needs one entry per column; StretchColumn keeps reading it on every resize. `stretched`
// may be -1 for no stretched column.
void SmoGrid::SetColumns(const std::vector<int>& widths, int stretched) {
  widths_ = widths;
  stretched_ = stretched;
  setColumnCount(static_cast<int>(widths.size()));
  for (int column = 0; column < columnCount(); ++column)
    setColumnWidth(column, widths[static_cast<std::size_t>(column)]);
  // Example for GridStart {5, 25, 100, 35, 45} with column 2 stretched: a 400 px viewport gives
  // column 2 290 px, because the other columns take 110 px.
  StretchColumn();
}

void SmoGrid::SetHeader(std::vector<HeaderCaption> captions) {
  header_ = std::move(captions);
  // Repaints the header so the new captions show without waiting for another paint.
  horizontalHeader()->viewport()->update();
}

// A record's bar item sits in its caption row and spans two rows, so a detail row finds it one row
// up. The empty-text row and rows outside the grid give -1.
int SmoGrid::ListIndexOfRow(int row) const {
  // At most two rows are checked: `row` and `row - 1`, never below 0.
  for (int r = row; r >= 0 && r >= row - 1; --r) {
    const QTableWidgetItem* bar = item(r, 0);
    if (bar == nullptr) continue;
    const QVariant index = bar->data(kListIndexRole);
    if (index.isValid()) return index.toInt();
  }
  return -1;
}

// The button sits centred at a fixed size inside a wrapper widget. The grid owns the wrapper after
// setCellWidget, and the next rebuild removes it.
QPushButton* SmoGrid::PlaceButton(int row, int column, const QString& caption, int width, int height,
                                  std::function<void()> clicked) {
  auto* cell = new QWidget();
  // The wrapper does not paint, so the row colour of the item beneath it stays visible around the
  // button.
  cell->setAutoFillBackground(false);
  auto* layout = new QHBoxLayout(cell);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* button = new QPushButton(caption, cell);
  button->setFixedSize(width, height);
  button->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(button, 0, Qt::AlignCenter);
  setCellWidget(row, column, cell);
  // Queued: the press may rebuild the grid, which must not delete the button inside its own signal.
  connect(button, &QPushButton::clicked, this, std::move(clicked), Qt::QueuedConnection);
  return button;
}

void SmoGrid::resizeEvent(QResizeEvent* event) {
  QTableWidget::resizeEvent(event);
  StretchColumn();
}

// Gives the stretched column whatever width the viewport has left, but never less than half its
// design width. For example, GridStart in a 150 px viewport would get 40 px for column 2, so it
// gets 50 instead.
void SmoGrid::StretchColumn() {
  // Nothing to do before SetColumns, or when no column is stretched.
  if (stretched_ < 0 || stretched_ >= columnCount()) return;
  int others = 0;
  for (int column = 0; column < columnCount(); ++column)
    if (column != stretched_) others += widths_[static_cast<std::size_t>(column)];
  const int width = viewport()->width() - others;
  setColumnWidth(stretched_, std::max(width, widths_[static_cast<std::size_t>(stretched_)] / 2));
}

}  // namespace app

// The window's helpers above live in app.
using namespace app;

// --- Tdialog_smo -------------------------------------------------------------------------------------------

Tdialog_smo::Tdialog_smo(Hooks hooks, QWidget* parent) : QDialog(parent), hooks_(std::move(hooks)) {
  // The object names given to the dialog and its controls make them findable by name.
  setObjectName("dialog_smo");
  setWindowTitle(QStringLiteral("Eingegangen Meldungen"));
  // Only the close box in the title bar.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // Set on the dialog, so the child grids, buttons and labels inherit the 11-pixel Tahoma.
  QFont tahoma(QStringLiteral("Tahoma"));
  tahoma.setPixelSize(kFontPixels);
  setFont(tahoma);
  CreateControls();
  // designWidth_ below fixes this width; resizeEvent holds the dialog to it.
  resize(kClientWidth, kClientHeight);
  // FormCreate: the lists start empty, ApplyBusy false and RequestCount 0 in `lists_`.
  designWidth_ = kClientWidth;
}

// Stops every timer before the members they call into are destroyed.
Tdialog_smo::~Tdialog_smo() {
  for (QTimer* timer : {Timer_Show, ThreadTimer, Timer1, TimerSMOUpload}) timer->stop();
}

void Tdialog_smo::CreateControls() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  column->setSpacing(kMargin);

  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->addItem(QStringLiteral("Alle Pr\u00FCfungen anzeigen"));
  ComboBox1->setCurrentIndex(0);
  column->addWidget(ComboBox1);

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  GridStart = new SmoGrid();
  GridStart->setObjectName("GridStart");
  // Columns: 0 colour bar, 1 competition number, 2 request text (stretched), 3 JA button, 4 NEIN
  // button.
  GridStart->SetColumns({5, 25, 100, 35, 45}, 2);
  // The " Startmeldung" caption spans columns 2 and 3.
  GridStart->SetHeader({{1, 1, QStringLiteral("PRF")}, {2, 2, QStringLiteral(" Startmeldung")}});
  PageControl1->addTab(GridStart, QStringLiteral("Eingehende Meldungen"));

  auto* classPage = new QWidget();
  auto* classColumn = new QVBoxLayout(classPage);
  classColumn->setContentsMargins(0, 0, 0, 4);
  classColumn->setSpacing(4);
  GridClass = new SmoGrid(classPage);
  GridClass->setObjectName("GridClass");
  // Columns: 0 colour bar, 1 competition number, 2 title (stretched), 3 info button.
  GridClass->SetColumns({5, 35, 90, 35}, 2);
  GridClass->SetHeader({{1, 1, QStringLiteral("PRF")}, {2, 2, QStringLiteral(" Pr\u00FCfung")}});
  // Starts checked, so the class grid first lists only open competitions.
  CheckBox_OnlyOpen = new QCheckBox(QStringLiteral("Nur offene Pr\u00FCfungen anzeigen"), classPage);
  CheckBox_OnlyOpen->setObjectName("CheckBox_OnlyOpen");
  CheckBox_OnlyOpen->setChecked(true);
  classColumn->addWidget(GridClass, 1);
  classColumn->addWidget(CheckBox_OnlyOpen);
  PageControl1->addTab(classPage, QStringLiteral("Pr\u00FCfungen"));
  // Stretch factor 1 gives the tabs all extra height.
  column->addWidget(PageControl1, 1);

  Label1 = new QLabel(QStringLiteral("Insgesamt liegen 0 Startmeldungen vor!"), this);
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignCenter);
  column->addWidget(Label1);

  // The Sync button keeps a fixed width; the close button takes the rest of the row.
  auto* bottom = new QHBoxLayout();
  bottom->setSpacing(kMargin);
  BitBtn1 = new QPushButton(QStringLiteral("Sync"), this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setFixedWidth(57);
  Button1 = new QPushButton(QStringLiteral("Ansicht schlie\u00DFen"), this);
  Button1->setObjectName("Button1");
  bottom->addWidget(BitBtn1);
  bottom->addWidget(Button1, 1);
  column->addLayout(bottom);

  // Each timer is a child of the dialog.
  const auto newTimer = [this](const char* name, int intervalMs, bool singleShot) {
    auto* timer = new QTimer(this);
    timer->setObjectName(name);
    timer->setInterval(intervalMs);
    timer->setSingleShot(singleShot);
    return timer;
  };
  // Fires right after FormShow, so the first fetch starts once the window is up.
  Timer_Show = newTimer("Timer_Show", 1, true);
  // Repeats, but ThreadFinished and answered presses restart it, so the next periodic fetch comes
  // 15 seconds after the last one ended.
  ThreadTimer = newTimer("ThreadTimer", 15000, false);
  // Keep-in-front check, once a second while visible.
  Timer1 = newTimer("Timer1", 1000, false);
  // Single shot; each press restarts it, so only the last press of a quick series leads to the
  // sync.
  TimerSMOUpload = newTimer("TimerSMOUpload", 3000, true);
  connect(Timer_Show, &QTimer::timeout, this, [this] { Timer_ShowTimer(); });
  connect(ThreadTimer, &QTimer::timeout, this, [this] { ThreadTimerTimer(); });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(TimerSMOUpload, &QTimer::timeout, this, [this] { TimerSMOUploadTimer(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(CheckBox_OnlyOpen, &QCheckBox::clicked, this, [this] { CheckBox_OnlyOpenClick(); });
}

// An already visible window is only brought forward; placement and the topmost flag are set only
// before showing.
void Tdialog_smo::ShowWindow() {
  if (isVisible()) {
    raise();
    activateWindow();
    return;
  }
  if (AlignRight) {
    // Right edge of the primary screen, 40 px from the top, measured with the frame's width.
    if (const QScreen* screen = QApplication::primaryScreen())
      move(screen->geometry().width() - frameGeometry().width(), 40);
  }
  // Topmost without moving or sizing.
  setWindowFlag(Qt::WindowStaysOnTopHint, StayOnTop);
  // The flag is changed before show() because changing window flags hides a visible window.
  show();
  raise();
}

void Tdialog_smo::StartTimer1() {
  Timer1->start();
}

void Tdialog_smo::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for example on restoring from minimised;
  // only a show by the program refills the grids.
  if (!event->spontaneous()) FormShow();
}

void Tdialog_smo::FormShow() {
  // Fills from whatever lists_ holds now; the fetch started by Timer_Show brings fresh data.
  FillEntryGrid();
  FillClassGrid();
  // Every show opens on the incoming-entries tab.
  PageControl1->setCurrentIndex(0);
  Timer_Show->start();
}

// Only a hide by the program stops Timer1; ThreadTimer keeps fetching while hidden.
void Tdialog_smo::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // FormHide: the refresh goes on in the background, the stay-in-front timer does not.
  if (!event->spontaneous()) Timer1->stop();
}

// Holds the width at designWidth_. The resize made here raises one more resize event, and that
// event ends because the width then matches.
void Tdialog_smo::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // FormResize: only the height can change.
  if (event->size().width() != designWidth_) resize(designWidth_, event->size().height());
}

void Tdialog_smo::Timer_ShowTimer() {
  Timer_Show->stop();
  // The first fetch 100 ms after showing, without holding up the window meanwhile.
  QTimer::singleShot(100, this, [this] {
    // The single shot is bound to this dialog, so it is dropped if the dialog is destroyed first.
    StartFetch(false);
    Timer1->start();
  });
}

// Periodic fetches skip while one is running; Sync presses and post-answer fetches pass true and
// start anyway.
void Tdialog_smo::StartFetch(bool evenWhileRunning) {
  if (!evenWhileRunning && fetchRuns_.Running()) return;
  entries::FetchContext context;
  context.host = hooks_.host;
  // ApiHost, CurrentVnr and ProjectId are read at each start, so changes to them apply from the
  // next fetch.
  context.service = {ApiHost, CurrentVnr, ProjectId};
  context.newClient = hooks_.newClient;
  context.lists = &lists_;
  // The window may be gone when the posted end of a fetch comes through.
  context.finished = [self = QPointer<Tdialog_smo>(this)] {
    if (self) self->ThreadFinished();
  };
  // The context is copied into the task; the task gets the runner's cancel flag.
  fetchRuns_.Start([context](const std::atomic<bool>& cancel) { entries::FetchEntries(context, &cancel); });
}

// Runs when a fetch ends.
void Tdialog_smo::ThreadFinished() {
  // While a press runs, its own refill shows the new list when it ends.
  if (!lists_.ApplyBusy()) FillEntryGrid();
  // The class grid has no buttons that an answer depends on, so it is always refilled.
  FillClassGrid();
  // Restarting sets the next periodic fetch 15 seconds from now.
  ThreadTimer->start();
  ShowSummary();
}

void Tdialog_smo::ShowSummary() {
  // Counts every entry in lists_.
  Label1->setText(FromCp1252(entries::EntriesSummaryText(lists_.Entries().size())));
}

void Tdialog_smo::ThreadTimerTimer() {
  StartFetch(false);
}

// Makes the window topmost only once no window of the program is active, i.e. the operator is in
// another application; after that it only raises it each second.
void Tdialog_smo::Timer1Timer() {
  if (!isVisible() || !StayOnTop) return;
  // Nothing while any window of the program is active (the main window or this one included).
  if (QApplication::activeWindow() != nullptr) return;
  if (!(windowFlags() & Qt::WindowStaysOnTopHint)) {
    // The show() needed after the flag change must not take focus from the other application.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    show();
  }
  raise();
}

void Tdialog_smo::TimerSMOUploadTimer() {
  TimerSMOUpload->stop();
  // Forced, so the answer's result is fetched even if a periodic fetch is running.
  StartFetch(true);
  if (hooks_.syncShort) hooks_.syncShort();
}

// Manual Sync: the same forced fetch and short sync as after an answer, but at once.
void Tdialog_smo::BitBtn1Click() {
  StartFetch(true);
  if (hooks_.syncShort) hooks_.syncShort();
}

void Tdialog_smo::Button1Click() {
  hide();
}

void Tdialog_smo::CheckBox_OnlyOpenClick() {
  FillClassGrid();
}

// Row and column are not used; every competition's button shows the same message.
void Tdialog_smo::GridClassButtonClick(int, int) {
  if (hooks_.host != nullptr) hooks_.host->ShowMessage(entries::kClassButtonMessage);
}

void Tdialog_smo::GridStartButtonClick(int column, int row) {
  // `row` is the detail row the button was placed in; the bar one row up gives the record.
  const int listIndex = GridStart->ListIndexOfRow(row);
  // Ignores stale presses whose record index is no longer in the shown list.
  if (listIndex < 0 || static_cast<std::size_t>(listIndex) >= shownEntries_.size()) return;
  // Copied, because FillEntryGrid below replaces shownEntries_.
  const entries::EntryGridRecord shown = shownEntries_[static_cast<std::size_t>(listIndex)];
  // No periodic fetch may start while the answer is applied.
  ThreadTimer->stop();
  GridClass->setEnabled(false);
  bool answered = false;
  try {
    const entries::EntriesApplyContext context =
        hooks_.applyContext ? hooks_.applyContext() : entries::EntriesApplyContext{};
    // Column 3 is JA, so true accepts and column 4 (NEIN) rejects.
    answered = entries::AnswerShownRequest(lists_, shown, column == 3, context);
  } catch (...) {
    // On any exception the apply is ended on lists_, and answered stays false, so no sync is
    // scheduled.
    lists_.EndApply();
  }
  // Rebuilding here deletes the pressed button; the queued connection in PlaceButton makes that
  // possible.
  FillEntryGrid();
  ShowSummary();
  GridClass->setEnabled(true);
  // The short sync follows 3 seconds after the last press.
  if (answered) TimerSMOUpload->start();
  // The next periodic fetch comes 15 seconds after the press.
  ThreadTimer->start();
}

// Rows follow listIndex (record i at rows 2i and 2i+1), and GridStartButtonClick indexes
// shownEntries_ with it. So listIndex must run from 0 to size - 1 over shownEntries_.
void Tdialog_smo::FillEntryGrid() {
  const entries::EntryList requests = lists_.Entries();
  shownEntries_ = entries::EntryGridRecords(requests);
  SmoGrid& grid = *GridStart;
  const int top = BeginRebuild(grid);
  if (shownEntries_.empty()) PlaceEmptyText(grid, entries::kNoEntriesText);
  // Two rows per record, or the one empty-text row.
  grid.setRowCount(static_cast<int>(shownEntries_.size()) * 2 + (shownEntries_.empty() ? 1 : 0));
  // Room for two text lines, since the markup and a wrapped competition title take up to two
  // lines.
  const int detailHeight = 2 * QFontMetrics(grid.font()).lineSpacing() + 8;
  for (const entries::EntryGridRecord& record : shownEntries_) {
    // Example: the record with listIndex 3 takes rows 6 and 7.
    const int row = static_cast<int>(record.listIndex) * 2;
    grid.setRowHeight(row, kCaptionRowHeight);
    grid.setRowHeight(row + 1, detailHeight);
    // Caption row: the bold caption over columns 1–2 and the time, right-aligned and plain, over
    // 3–4.
    PlaceCaption(grid, row, 1, 2, record.caption, record.captionColour, true, Qt::AlignLeft);
    PlaceCaption(grid, row, 3, 2, record.timeText, record.captionColour, false, Qt::AlignRight);
    PlaceBar(grid, row, record.listIndex, record.withdrawal);
    PlaceText(grid, row + 1, 1, FromCp1252(record.competition), record.rowColour, Qt::AlignHCenter);
    auto* markup = NewItem();
    markup->setData(SmoGrid::kMarkupRole, FromCp1252(record.markup));
    markup->setBackground(ColourOf(record.rowColour));
    grid.setItem(row + 1, 2, markup);
    // Plain items under the buttons give those cells the row colour, which the wrapper widgets let
    // show through.
    PlaceText(grid, row + 1, 3, {}, record.rowColour);
    PlaceText(grid, row + 1, 4, {}, record.rowColour);
    const QString suffix = QString::number(record.listIndex);
    // The lambdas keep the caption row and pass the detail row, where ListIndexOfRow finds the bar
    // one row up.
    grid.PlaceButton(row + 1, 3, QStringLiteral("JA"), 30, 20,
                     [this, row] { GridStartButtonClick(3, row + 1); })
        ->setObjectName("JA_" + suffix);
    grid.PlaceButton(row + 1, 4, QStringLiteral("NEIN"), 40, 20,
                     [this, row] { GridStartButtonClick(4, row + 1); })
        ->setObjectName("NEIN_" + suffix);
  }
  EndRebuild(grid, top);
}

// Rows follow the order of the records (a running counter) rather than listIndex; the buttons here
// do not look up records.
void Tdialog_smo::FillClassGrid() {
  const std::vector<entries::ClassGridRecord> records =
      entries::ClassGridRecords(lists_.Classes(), CheckBox_OnlyOpen->isChecked());
  SmoGrid& grid = *GridClass;
  const int top = BeginRebuild(grid);
  if (records.empty()) PlaceEmptyText(grid, entries::kNoClassesText);
  grid.setRowCount(static_cast<int>(records.size()) * 2 + (records.empty() ? 1 : 0));
  const int detailHeight = 2 * QFontMetrics(grid.font()).lineSpacing() + 8;
  int row = 0;
  for (const entries::ClassGridRecord& record : records) {
    grid.setRowHeight(row, kCaptionRowHeight);
    grid.setRowHeight(row + 1, detailHeight);
    // The caption spans columns 1–3 because this grid has no time column.
    PlaceCaption(grid, row, 1, 3, record.caption, record.captionColour, true, Qt::AlignLeft);
    // A closed competition gets the red bar.
    PlaceBar(grid, row, record.listIndex, record.closed);
    PlaceText(grid, row + 1, 1, FromCp1252(record.competition), record.rowColour, Qt::AlignHCenter);
    auto* title = NewItem(FromCp1252(record.title));
    title->setBackground(ColourOf(record.rowColour));
    title->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid.setItem(row + 1, 2, title);
    PlaceText(grid, row + 1, 3, {}, record.rowColour);
    // The list index only names the button.
    grid.PlaceButton(row + 1, 3, QStringLiteral("?"), 30, 20,
                     [this, row] { GridClassButtonClick(3, row + 1); })
        ->setObjectName("Info_" + QString::number(record.listIndex));
    row += 2;
  }
  EndRebuild(grid, top);
}
