#pragma once
// The main window: owns the working state and every long-lived object of the run.

#include <QMainWindow>
#include <memory>

#include "app/qt_host.h"
#include "base/os/settings_store.h"
#include "shell/main_state.h"
#include "shell/process_options.h"
#include "shell/startup.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

class Twindow_main : public QMainWindow {
  Q_OBJECT

 public:
  explicit Twindow_main(const shell::ProcessOptions& options, QWidget* parent = nullptr);
  ~Twindow_main() override;

  const shell::ProcessOptions& Options() const { return options_; }
  shell::MainState& State() { return state_; }
  base::Host& Host() { return *host_; }
  const shell::ProgramPaths& Paths() const { return paths_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  void FormCreate();
  void FormShow();
  void FormClose();
  void TimerStartTimer();
  void Btn_CloseClick();

  // Controls, named as the rest of the program knows them.
  QGroupBox* GroupBox_Settings = nullptr;
  QLabel* Label_TorisPath = nullptr;
  QComboBox* Combo_TorisVA = nullptr;
  QCheckBox* CheckBox_TorisActive = nullptr;
  QLineEdit* Edit_User = nullptr;
  QLineEdit* Edit_Passwd = nullptr;
  QPushButton* Btn_Connect = nullptr;
  QGroupBox* GroupBox_Competitions = nullptr;
  QGroupBox* GroupBox3 = nullptr;
  QListWidget* Log = nullptr;
  QLabel* Label_SentBytes = nullptr;
  QPushButton* Btn_Close = nullptr;
  QTimer* TimerStart = nullptr;  // 100 ms, one shot: the delayed start and every restart

  shell::ProcessOptions options_;
  shell::ProgramPaths paths_;
  shell::MainState state_;
  std::unique_ptr<base::os::SettingsStore> store_;
  std::unique_ptr<app::QtHost> host_;
  bool shown_ = false;
  bool closing_ = false;
};
