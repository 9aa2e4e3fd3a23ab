#pragma once
// The release-notes dialog: the notes of newer builds grouped by version in fold-out rows, and the
// download of the new build with its progress bar. Created once at start; the main window's update
// banner fills and shows it.

#include <QDialog>
#include <functional>
#include <string>

#include "base/host.h"
#include "service/self_update.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

class Tdialog_history : public QDialog {
  Q_OBJECT

 public:
  struct Inputs {
    std::string programVersion;  // the caption's version
    // What the download needs, made when the button is pressed (the progress bar is the dialog's).
    std::function<service::UpdateEnvironment()> updateEnvironment;
    base::Host* host = nullptr;  // messages of the download
  };

  explicit Tdialog_history(Inputs inputs, QWidget* parent = nullptr);

  // Fills the grid from the reply of get_version.php and sets the caption; exec() then shows it.
  void ShowNotes(const std::string& reply);

 private:
  void CreateControls();
  void GridCellClicked(int row, int column);
  void ShowGroupFolded(int row, bool folded);
  void Button_DownloadClick();

  QLabel* Label1 = nullptr;
  QTableWidget* Grid = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPushButton* Button_Close = nullptr;
  QPushButton* Button_Download = nullptr;

  Inputs inputs_;
};
