/*
 * Shows release notes in a two-column table and downloads the new build with a progress bar.
 * ShowNotes rebuilds the table from the rows that service::ReleaseNoteRows parses out of a reply.
 * Each version row spans both columns and keeps, in two item data roles, how many note rows follow
 * it and whether they are hidden. GridCellClicked reads those roles and ShowGroupFolded flips
 * them. Button_DownloadClick builds the update environment through the inputs callback, sends its
 * progress to the bar, and keeps both buttons disabled while service::DownloadUpdate runs inside
 * the click handler.
 */
#include "app/dlg_history.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSize>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <exception>

#include "app/text_convert.h"
#include "service/release_notes.h"

using app::FromCp1252;

namespace {

// Where a group row keeps how many note rows it folds, and whether they are folded.
constexpr int kSpanRole = Qt::UserRole;
// Only group rows carry these two roles, so a valid kSpanRole is what marks a row as a group;
// false in kFoldedRole means its notes are visible.
constexpr int kFoldedRole = Qt::UserRole + 1;

// The caption is the marker, two blanks and "Version " followed by the version; ShowGroupFolded
// finds the version again by searching for "Version ", so that text must stay in the caption.
QString GroupCaption(const QString& version, bool folded) {
  // A closed group points right, an open one down, as tree nodes do.
  return QString(folded ? QChar(0x25B6) : QChar(0x25BC)) + "  Version " + version;
}

}  // namespace

// The controls are built here, so ShowNotes can fill the grid before the dialog is first shown.
Tdialog_history::Tdialog_history(Inputs inputs, QWidget* parent)
    : QDialog(parent), inputs_(std::move(inputs)) {
  setObjectName("dialog_history");
  setWindowTitle("Versionshinweise");
  CreateControls();
}

void Tdialog_history::CreateControls() {
  // Set on the dialog itself so every child created below takes the 11-pixel font.
  QFont small = font();
  small.setPixelSize(11);
  setFont(small);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(10, 10, 10, 10);
  outer->setSpacing(8);

  Label1 = new QLabel(FromCp1252("Folgende Neuerungen sind in der aktualisierten Version im Internet verf\xFC"
                                 "gbar:"),
                      this);
  Label1->setObjectName("Label1");
  outer->addWidget(Label1);

  // Starts empty; column 0 holds a note's mark, column 1 its text, and group rows span both.
  Grid = new QTableWidget(0, 2, this);
  Grid->setObjectName("Grid");
  Grid->horizontalHeader()->hide();
  Grid->verticalHeader()->hide();
  Grid->setShowGrid(false);
  Grid->setWordWrap(true);
  // Read-only with no selection or focus: the table only reacts through cellClicked.
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setSelectionMode(QAbstractItemView::NoSelection);
  Grid->setFocusPolicy(Qt::NoFocus);
  Grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  Grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
  Grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  // The mark column stays 22 pixels and the text column takes the rest; with no horizontal scroll
  // bar, long notes wrap instead.
  Grid->setColumnWidth(0, 22);
  // Rows grow with their text.
  Grid->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  connect(Grid, &QTableWidget::cellClicked, this, &Tdialog_history::GridCellClicked);
  outer->addWidget(Grid, 1);

  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setTextVisible(false);
  ProgressBar->setFixedHeight(16);
  // Hidden until a download reports progress; ShowNotes hides it again.
  ProgressBar->hide();
  outer->addWidget(ProgressBar);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  Button_Download = new QPushButton("Neue Version herunterladen", this);
  Button_Download->setObjectName("Button_Download");
  Button_Download->setDefault(true);
  connect(Button_Download, &QPushButton::clicked, this, &Tdialog_history::Button_DownloadClick);
  buttons->addWidget(Button_Download);
  Button_Close = new QPushButton(FromCp1252("Schlie\xDF"
                                            "en"),
                                 this);
  Button_Close->setObjectName("Button_Close");
  connect(Button_Close, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(Button_Close);
  outer->addLayout(buttons);

  resize(520, 380);
}

void Tdialog_history::ShowNotes(const std::string& reply) {
  // The title always carries inputs_.programVersion, whatever the reply holds.
  setWindowTitle(FromCp1252("Neuerungen f\xFCr Version " + inputs_.programVersion));
  ProgressBar->hide();
  // Spans are cleared before the rows go, so a group span from an earlier fill cannot cover a note
  // row of the new one.
  Grid->clearSpans();
  Grid->setRowCount(0);
  const std::vector<service::ReleaseNoteRow> rows = service::ReleaseNoteRows(reply);
  Grid->setRowCount(static_cast<int>(rows.size()));
  QFont bold = Grid->font();
  bold.setBold(true);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const service::ReleaseNoteRow& row = rows[static_cast<std::size_t>(r)];
    if (row.group) {
      auto* item = new QTableWidgetItem(GroupCaption(FromCp1252(row.version), false));
      item->setFont(bold);
      // A little air around the version rows; the notes keep the height of their text.
      item->setSizeHint(QSize(0, QFontMetrics(bold).height() + 10));
      // row.span is the number of following note rows that this group hides and shows.
      item->setData(kSpanRole, row.span);
      // Starts unfolded, matching the caption GroupCaption built with false.
      item->setData(kFoldedRole, false);
      // A shade of its own, so that the groups stand apart from their notes.
      item->setBackground(QColor(0xE4, 0xE9, 0xF1));
      Grid->setItem(r, 0, item);
      // The item sits in column 0, where GridCellClicked and ShowGroupFolded look for it.
      Grid->setSpan(r, 0, 1, 2);
    } else {
      auto* mark = new QTableWidgetItem(FromCp1252(row.mark));
      mark->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
      Grid->setItem(r, 0, mark);
      auto* text = new QTableWidgetItem(FromCp1252(row.text));
      text->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
      Grid->setItem(r, 1, text);
    }
  }
  // Sized again once every item is set, so wrapped note text gets its full height.
  Grid->resizeRowsToContents();
}

void Tdialog_history::GridCellClicked(int row, int) {
  const QTableWidgetItem* item = Grid->item(row, 0);
  // Empty cells have no item, and note rows lack kSpanRole; a click on either does nothing.
  if (item == nullptr || !item->data(kSpanRole).isValid()) return;
  ShowGroupFolded(row, !item->data(kFoldedRole).toBool());
}

void Tdialog_history::ShowGroupFolded(int row, bool folded) {
  QTableWidgetItem* item = Grid->item(row, 0);
  const int span = item->data(kSpanRole).toInt();
  item->setData(kFoldedRole, folded);
  const QString text = item->text();
  // Only the marker changes: with a caption ending in "Version 2.4", mid starts 8 characters after
  // the match and yields "2.4" for the new caption.
  item->setText(GroupCaption(text.mid(text.indexOf("Version ") + 8), folded));
  // Hides or shows exactly the span rows below the group, stopping at the table end; group row 3
  // with span 2 touches rows 4 and 5.
  for (int r = row + 1; r <= row + span && r < Grid->rowCount(); ++r) Grid->setRowHidden(r, folded);
}

void Tdialog_history::Button_DownloadClick() {
  // Without the callback or a host to report to, the button does nothing.
  if (!inputs_.updateEnvironment || inputs_.host == nullptr) return;
  service::UpdateEnvironment environment;
  try {
    // The environment is made at click time; if making it throws, the message goes to the host and
    // no download starts.
    environment = inputs_.updateEnvironment();
  } catch (const std::exception& e) {
    inputs_.host->ShowMessage(std::string("Fehler: \"") + e.what() + "\"");
    return;
  }
  // The bar takes int values, so the maximum is capped at INT32_MAX and the position at the bar's
  // maximum; 5,000,000,000 bytes become 2147483647. repaint draws at once because the download
  // runs inside this handler.
  environment.showProgress = [this](std::int64_t maximum, std::int64_t position) {
    ProgressBar->setMaximum(static_cast<int>(std::min<std::int64_t>(maximum, INT32_MAX)));
    ProgressBar->setValue(static_cast<int>(std::min<std::int64_t>(position, ProgressBar->maximum())));
    ProgressBar->repaint();
  };
  // The window keeps answering while the transfer runs; the buttons must not start a second one.
  ProgressBar->show();
  Button_Download->setEnabled(false);
  Button_Close->setEnabled(false);
  // Runs synchronously; the buttons come back only when it returns.
  service::DownloadUpdate(environment, *inputs_.host);
  Button_Download->setEnabled(true);
  Button_Close->setEnabled(true);
}
