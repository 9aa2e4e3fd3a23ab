#pragma once
// The main window: owns the working state and every long-lived object of the run. Its handlers gather
// what the widgets show, call the core and draw the result. The handlers live in files by concern:
// window_main.cpp (creation, show, delayed start, close, layout), window_main_toris.cpp (event selector,
// grid, view menu), window_main_login.cpp (login and project list), window_main_live.cpp (live cycle,
// timers, upload worker), window_main_entries.cpp (online entries: poll, tray, entries window),
// window_main_reconcile.cpp (the data reconcile and the schedule banner's link).

#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>

#include "app/qt_host.h"
#include "base/date_time.h"
#include "base/os/settings_store.h"
#include "entries/entries_poll.h"
#include "entries/entry_answer.h"
#include "service/sent_bytes.h"
#include "service/upload_queue.h"
#include "service/upload_worker.h"
#include "shell/data_reconcile.h"
#include "shell/live_cycle.h"
#include "shell/main_state.h"
#include "shell/process_options.h"
#include "shell/program_export.h"
#include "shell/service_glue.h"
#include "shell/startup.h"
#include "shell/toris_glue.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTimer;
class QToolButton;
class Tdialog_smo;
class Tdialog_history;
class Tdialog_sendall;

namespace app {
class ClassGrid;
class EventCombo;
class LinkLabel;
class MarkupLog;
}  // namespace app

// What the window takes from its surroundings. The program uses the machine's; tests give temporary
// folders, a settings file of their own and a close that does not end the test process.
struct WindowEnvironment {
  shell::ProgramPaths paths;
  std::unique_ptr<base::os::SettingsStore> store;
  // The last step of the close: ends every instance of the program (this one included).
  std::function<bool()> terminate;
  // The clock of the grid and the live cycle; empty: the system clock.
  std::function<base::DateTime()> now;
  // Answers for the modal boxes, from the first one on (tests); empty: real boxes.
  app::QtHost::ModalScript modalScript;
};

// The program's own surroundings: its folders on this machine, the machine's settings store, the real end.
WindowEnvironment SystemWindowEnvironment();

class Twindow_main : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 802;
  static constexpr int kClientHeight = 477;
  static constexpr int kFontPixels = 11;

  Twindow_main(const shell::ProcessOptions& options, WindowEnvironment environment,
               QWidget* parent = nullptr);
  explicit Twindow_main(const shell::ProcessOptions& options, QWidget* parent = nullptr);
  ~Twindow_main() override;

  const shell::ProcessOptions& Options() const { return options_; }
  shell::MainState& State() { return state_; }
  app::QtHost& Host() { return *host_; }
  const shell::ProgramPaths& Paths() const { return paths_; }
  const toris::CompetitionGrid& Grid() const { return torisView_.grid; }
  const shell::LiveView& Live() const { return live_->View(); }
  // True while the upload worker is sending.
  bool WorkerActive() const { return worker_ && worker_->IsActive(); }
  // The entries window and the tray badge's name and visibility (tests).
  Tdialog_smo* EntriesWindow() const { return dialog_smo; }
  const std::string& TrayBadgeName() const { return trayBadgeName_; }
  bool TrayIconShown() const { return loginView_.trayIconVisible; }
  bool EntriesPollRunning() const { return pollRuns_ && pollRuns_->Running(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  class UploadViewOnWindow;

  // A handler runs guarded: an exception must not leave it into Qt's event loop (that would end the
  // program); it is logged in red instead.
  void Guarded(const std::function<void()>& work);
  template <typename... Args>
  auto Guard(void (Twindow_main::*handler)(Args...)) {
    return [this, handler](Args... args) { Guarded([&] { (this->*handler)(args...); }); };
  }

  // window_main.cpp
  void CreateControls();
  QWidget* CreateUpdateBanner();
  QWidget* CreateSettingsGroup();
  QWidget* CreateCompetitionGroup();
  QWidget* CreateStatusGroup();
  QWidget* CreateBottomBar();
  void CreateTimersAndTray();
  void WireContexts();
  void FormCreate();
  void FormShow();
  void FormClose();
  void TimerStartTimer();
  void SetStartControlsEnabled(bool enabled);
  void Btn_CloseClick();
  void BitBtn1Click();
  void LogLineDoubleClicked(const QString& markup);
  void ShowTorisPath();
  void SetStatusCaption(const std::string& caption);
  void PlaceQueueCounter();

  // window_main_toris.cpp
  void ShowEventSelector();
  void ShowGrid();
  void RepaintGrid();
  void Combo_TorisVAChange(int index);
  void CheckBox_TorisActiveClick(bool checked);
  void ClassGridAnchorClick(const QString& anchor);
  void Btn_ViewClick();
  void MenuSortNrClick();
  void MenuSortDateClick();
  void MenuTorisOnlineClick();
  void MenuPreliminaryClick();
  void ShowMenuTicks();

  // window_main_login.cpp
  void Edit_UserChange();
  void Btn_ConnectClick();
  void ComboBox1Change(int index);
  void ShowLoginView();
  void CountSentBytes(std::int64_t bytes);

  // window_main_live.cpp
  void CreateLiveCycle();
  void ClassGridButtonClick(int column, int row);
  void MenuStartStopClick();
  void Button_StopClick();
  void Timer1Timer();
  void Timer2Timer();
  void Timer3Timer();
  void TimerStartStopTimer();
  void ShowLiveView();
  void StartUploadWorker();
  void SwitchWatcherOn();
  void CreateUploadWorker(const service::HttpClientFactory& newClient);
  void EndUploadWorker();
  void ExportCompetition(const std::string& number, const std::string& section, bool headerOnly, bool final);

  // window_main_entries.cpp
  void CreateEntriesWindow();
  void EndEntriesWorkers();
  entries::EntriesService EntriesServiceNow() const;
  entries::EntriesApplyContext EntriesAnswerContext();
  void SyncEntriesDatabase(bool full);
  void StartEntriesPoll();
  void ThreadStarterOnlineFinished();
  void ShowTrayCount(const std::string& name);
  void TrayIcon1DblClick();
  void BitBtn2Click();

  // window_main_update.cpp
  void CreateHistoryDialog();
  void Label5Click();

  // window_main_reconcile.cpp
  shell::DataReconcileContext ReconcileContext();
  void Button2Click();
  void Label8Click();

  // Controls, named as the rest of the program knows them.
  QFrame* Panel_Update = nullptr;
  app::LinkLabel* Label5 = nullptr;
  QGroupBox* GroupBox_Settings = nullptr;
  QLabel* Label_TorisPath = nullptr;
  app::EventCombo* Combo_TorisVA = nullptr;
  QCheckBox* CheckBox_TorisActive = nullptr;
  QLabel* Label_User = nullptr;
  QLineEdit* Edit_User = nullptr;
  QLabel* Label_Passwd = nullptr;
  QLineEdit* Edit_Passwd = nullptr;
  QLabel* Label2 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QPushButton* Btn_Connect = nullptr;
  QLabel* Image_Logo = nullptr;
  QGroupBox* GroupBox_Competitions = nullptr;
  QFrame* PanelUploadSchedule = nullptr;
  app::LinkLabel* Label8 = nullptr;
  app::ClassGrid* ClassGrid = nullptr;
  QGroupBox* GroupBox3 = nullptr;
  QLabel* Label6 = nullptr;
  app::MarkupLog* Log = nullptr;
  QLabel* Label_SentBytes = nullptr;
  QToolButton* Btn_View = nullptr;
  QPushButton* ButtonStartStop = nullptr;
  QPushButton* Button_Stop = nullptr;
  QPushButton* Btn_Close = nullptr;
  QPushButton* Button2 = nullptr;
  QFrame* Panel3 = nullptr;
  QPushButton* BitBtn2 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* MenuSortNr = nullptr;
  QAction* MenuSortDate = nullptr;
  QAction* MenuPreliminary = nullptr;
  QAction* MenuTorisOnline = nullptr;
  QAction* MenuStartStop = nullptr;
  QSystemTrayIcon* TrayIcon1 = nullptr;
  QTimer* TimerStart = nullptr;      // 100 ms, one shot: the delayed start and every restart
  QTimer* Timer1 = nullptr;          // the live cycle, mirrored from the LiveView
  QTimer* Timer2 = nullptr;          // 40 ms: the upload watcher
  QTimer* Timer3 = nullptr;          // 15 s: trigger of the online-entries poll
  QTimer* TimerStartStop = nullptr;  // 250 ms while AutoStart: scheduled starts
  // The dialogs that live as long as the window.
  Tdialog_sendall* dialog_sendall = nullptr;
  Tdialog_history* dialog_history = nullptr;
  Tdialog_smo* dialog_smo = nullptr;  // the entries window, hidden and shown

  shell::ProcessOptions options_;
  shell::ProgramPaths paths_;
  std::unique_ptr<base::os::SettingsStore> store_;
  std::function<bool()> terminate_;
  std::function<base::DateTime()> now_;
  shell::MainState state_;
  std::unique_ptr<app::QtHost> host_;
  shell::TorisView torisView_;
  shell::TorisContext torisContext_;
  shell::LoginView loginView_;
  shell::ServiceContext serviceContext_;
  shell::ProgramExportContext exportContext_;
  service::SentBytes sentBytes_;
  service::UploadWatcher watcher_;
  std::unique_ptr<UploadViewOnWindow> uploadView_;
  std::unique_ptr<service::WorkerThread> worker_;
  std::unique_ptr<shell::LiveCycle> live_;
  service::UploadWorkerContext workerContext_;  // made on the user-interface thread, copied per run
  std::unique_ptr<results::TResultsProvider> currentDocument_;  // the last export's document
  std::unique_ptr<entries::DetachedRuns> pollRuns_;             // ThreadStarterOnline
  std::string trayBadgeName_ = "?";                             // the tray icon's picture
  bool shown_ = false;
  bool closing_ = false;
};

// What the upload worker changes besides the log; user-interface thread.
class Twindow_main::UploadViewOnWindow : public service::UploadView {
 public:
  explicit UploadViewOnWindow(Twindow_main& window) : window_(window) {}
  std::string StatusCaption() const override;
  void SetStatusCaption(const std::string& caption) override;
  void SetSentBytesCaption(const std::string& caption) override;
  void RepaintLog() override;

 private:
  Twindow_main& window_;
};
