#pragma once
// The entries window "Eingegangen Meldungen": the waiting online start entries and withdrawals with a
// "JA" and a "NEIN" button each, and the competitions with the end of their online entry. It fetches
// both lists on a worker thread of its own, every 15 seconds while it refreshes, and hands each press to
// the accept and decline operations of the core.

#include <QDialog>
#include <QTableWidget>
#include <functional>
#include <string>
#include <vector>

#include "base/host.h"
#include "entries/entries_poll.h"
#include "entries/entries_window.h"
#include "entries/entry_answer.h"
#include "service/http_client.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTimer;

namespace app {

// One of the two grids: a header row with merged captions, two-row records with merged cells, a colour
// bar with a gradient in column 0 that keeps the record's list position, cell buttons.
class SmoGrid : public QTableWidget {
  Q_OBJECT

 public:
  static constexpr int kListIndexRole = Qt::UserRole + 1;  // column 0: the hidden number
  static constexpr int kBarEndRole = Qt::UserRole + 2;     // column 0: the gradient's second colour
  static constexpr int kMarkupRole = Qt::UserRole + 3;     // a markup cell's text
  static constexpr int kCaptionRole = Qt::UserRole + 4;    // a caption cell (white text on colour)

  explicit SmoGrid(QWidget* parent = nullptr);
  // Columns with their widths; `stretched` fills the rest of the width.
  void SetColumns(const std::vector<int>& widths, int stretched);
  // The header's captions: column and text, `span` columns wide.
  struct HeaderCaption {
    int column;
    int span;
    QString text;
  };
  void SetHeader(std::vector<HeaderCaption> captions);
  const std::vector<HeaderCaption>& Header() const { return header_; }
  // The list position that the record in `row` stands for; -1 without one.
  int ListIndexOfRow(int row) const;
  // A centred button of the given size in a cell; `clicked` runs after the click has ended.
  QPushButton* PlaceButton(int row, int column, const QString& caption, int width, int height,
                           std::function<void()> clicked);

 private:
  std::vector<HeaderCaption> header_;
  int stretched_ = -1;
  std::vector<int> widths_;
  void resizeEvent(QResizeEvent* event) override;
  void StretchColumn();
};

}  // namespace app

class Tdialog_smo : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 251;
  static constexpr int kClientHeight = 468;

  // What the window takes from the main window.
  struct Hooks {
    base::Host* host = nullptr;
    service::HttpClientFactory newClient;  // the fetch never uses the proxy
    // The accept and decline operations' surroundings, read at each press.
    std::function<entries::EntriesApplyContext()> applyContext;
    // SyncEntriesDatabase with the short document.
    std::function<void()> syncShort;
  };

  explicit Tdialog_smo(Hooks hooks, QWidget* parent = nullptr);
  ~Tdialog_smo() override;

  // Copied in by the main window before the window is shown.
  std::string CurrentVnr;
  std::string ProjectId;
  std::string ApiHost;
  bool StayOnTop = false;
  bool AlignRight = false;

  // Shows the window (placed and kept in front as the settings say) or brings it to the front.
  void ShowWindow();
  // Timer1, the one-second stay-in-front timer.
  void StartTimer1();

  entries::EntriesWindowLists& Lists() { return lists_; }
  // True while a fetch runs (tests).
  bool Fetching() const { return fetchRuns_.Running(); }
  // Waits until every fetch has ended (tests, shutdown).
  void WaitForFetches() { fetchRuns_.WaitAll(); }
  std::int32_t RequestCount() const { return lists_.RequestCount(); }

  // GridStartButtonClick for the button in `column` (3 "JA", 4 "NEIN") of `row`.
  void GridStartButtonClick(int column, int row);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CreateControls();
  void FormShow();
  void Timer_ShowTimer();
  void StartFetch(bool evenWhileRunning);
  void ThreadFinished();
  void ThreadTimerTimer();
  void Timer1Timer();
  void TimerSMOUploadTimer();
  void BitBtn1Click();
  void Button1Click();
  void CheckBox_OnlyOpenClick();
  void GridClassButtonClick(int column, int row);
  void FillEntryGrid();
  void FillClassGrid();
  void ShowSummary();

  Hooks hooks_;
  entries::EntriesWindowLists lists_;
  entries::DetachedRuns fetchRuns_;
  std::vector<entries::EntryGridRecord> shownEntries_;  // what GridStart shows, by list position
  int designWidth_ = kClientWidth;

  QComboBox* ComboBox1 = nullptr;
  QTabWidget* PageControl1 = nullptr;
  app::SmoGrid* GridStart = nullptr;
  app::SmoGrid* GridClass = nullptr;
  QCheckBox* CheckBox_OnlyOpen = nullptr;
  QLabel* Label1 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* Button1 = nullptr;
  QTimer* Timer_Show = nullptr;
  QTimer* ThreadTimer = nullptr;
  QTimer* Timer1 = nullptr;
  QTimer* TimerSMOUpload = nullptr;
};
