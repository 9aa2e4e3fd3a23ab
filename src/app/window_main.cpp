#include "app/window_main.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "app/text_convert.h"
#include "base/os/system_proxy.h"

#ifndef BRANTEL_VERSION
#define BRANTEL_VERSION "0.0.0.0"
#endif

using app::FromCp1252;

Twindow_main::Twindow_main(const shell::ProcessOptions& options, QWidget* parent)
    : QMainWindow(parent),
      options_(options),
      paths_(shell::SystemProgramPaths()),
      store_(base::os::OpenSettingsStore()) {
  setObjectName("window_main");
  setWindowTitle(FromCp1252(shell::kMainDesignCaption));
  // Minimise and system menu only: the layout is made for one size.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  CreateControls();
  host_ = std::make_unique<app::QtHost>(this, Log);

  TimerStart = new QTimer(this);
  TimerStart->setObjectName("TimerStart");
  TimerStart->setInterval(100);
  TimerStart->setSingleShot(true);
  connect(TimerStart, &QTimer::timeout, this, &Twindow_main::TimerStartTimer);

  FormCreate();
}

Twindow_main::~Twindow_main() = default;

void Twindow_main::CreateControls() {
  auto* central = new QWidget(this);
  auto* outer = new QVBoxLayout(central);

  GroupBox_Settings = new QGroupBox(" Einstellungen ", central);
  auto* settingsGrid = new QGridLayout(GroupBox_Settings);
  Label_TorisPath = new QLabel(GroupBox_Settings);
  Label_TorisPath->setObjectName("Label_TorisPath");
  Combo_TorisVA = new QComboBox(GroupBox_Settings);
  Combo_TorisVA->setObjectName("Combo_TorisVA");
  CheckBox_TorisActive = new QCheckBox("aktive VA", GroupBox_Settings);
  CheckBox_TorisActive->setObjectName("CheckBox_TorisActive");
  Edit_User = new QLineEdit(GroupBox_Settings);
  Edit_User->setObjectName("Edit_User");
  Edit_Passwd = new QLineEdit(GroupBox_Settings);
  Edit_Passwd->setObjectName("Edit_Passwd");
  Edit_Passwd->setEchoMode(QLineEdit::Password);
  Btn_Connect = new QPushButton("Verbinden", GroupBox_Settings);
  Btn_Connect->setObjectName("Btn_Connect");
  Btn_Connect->setEnabled(false);
  settingsGrid->addWidget(new QLabel("Toris-Datenbank:", GroupBox_Settings), 0, 0);
  settingsGrid->addWidget(Label_TorisPath, 0, 1, 1, 3);
  settingsGrid->addWidget(new QLabel("Toris-Veranstaltung:", GroupBox_Settings), 1, 0);
  settingsGrid->addWidget(Combo_TorisVA, 1, 1, 1, 2);
  settingsGrid->addWidget(CheckBox_TorisActive, 1, 3);
  settingsGrid->addWidget(new QLabel("Benutzer:", GroupBox_Settings), 2, 0);
  settingsGrid->addWidget(Edit_User, 2, 1);
  settingsGrid->addWidget(new QLabel("Passwort:", GroupBox_Settings), 2, 2);
  settingsGrid->addWidget(Edit_Passwd, 2, 3);
  settingsGrid->addWidget(Btn_Connect, 2, 4);
  outer->addWidget(GroupBox_Settings);

  auto* middle = new QHBoxLayout();
  GroupBox_Competitions = new QGroupBox(" Aktuelle Veranstaltung:  ", central);
  GroupBox_Competitions->setObjectName("GroupBox_Competitions");
  middle->addWidget(GroupBox_Competitions, 1);
  GroupBox3 = new QGroupBox(central);
  GroupBox3->setObjectName("GroupBox3");
  GroupBox3->setFixedWidth(185);
  auto* status = new QVBoxLayout(GroupBox3);
  Log = new QListWidget(GroupBox3);
  Log->setObjectName("Log");
  Log->setWordWrap(true);
  Log->setSelectionMode(QAbstractItemView::SingleSelection);
  status->addWidget(Log, 1);
  Label_SentBytes = new QLabel("Daten gesendet: 0 kByte", GroupBox3);
  Label_SentBytes->setObjectName("Label_SentBytes");
  status->addWidget(Label_SentBytes);
  middle->addWidget(GroupBox3);
  outer->addLayout(middle, 1);

  auto* bottom = new QHBoxLayout();
  bottom->addStretch(1);
  Btn_Close = new QPushButton(FromCp1252("Schlie\xDF"
                                         "en"),
                              central);
  Btn_Close->setObjectName("Btn_Close");
  Btn_Close->setToolTip("Beendet die Anwendung");
  connect(Btn_Close, &QPushButton::clicked, this, &Twindow_main::Btn_CloseClick);
  bottom->addWidget(Btn_Close);
  outer->addLayout(bottom);

  setCentralWidget(central);
  resize(802, 477);
}

void Twindow_main::FormCreate() {
  shell::FormCreateResult created = shell::RunFormCreateSteps(state_, paths_, *host_, *store_);

  state_.UpdatingControls = true;
  Edit_User->setText(FromCp1252(state_.UserName));
  Edit_Passwd->setText(FromCp1252(state_.Password));
  CheckBox_TorisActive->setChecked(state_.TorisActive);
  Combo_TorisVA->setEnabled(!state_.TorisActive);
  state_.UpdatingControls = false;

  state_.TorisDataFolder =
      shell::FinishLocatingTorisDatabase(state_, created.torisCandidate, *store_, *host_);
  Label_TorisPath->setText(FromCp1252(state_.DataSourceMode == shell::DataSourceMode::ExportFolder
                                          ? state_.ExportFolderPath
                                          : state_.TorisDataFolder));

  setWindowTitle(FromCp1252(
      shell::MainWindowCaption(app::ToCp1252(windowTitle()), BRANTEL_VERSION, options_.DebugMode)));
}

void Twindow_main::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Only the first show starts the program; a window shown again from the tray keeps its jobs.
  if (event->spontaneous() || shown_) return;
  shown_ = true;
  FormShow();
}

void Twindow_main::FormShow() {
  shell::ClearUploadFolder(paths_);
  if (shell::TorisFolderMissing(state_)) {
    host_->ShowMessage(shell::kTorisFolderMissingMessage);
    // Closed from the event loop: the loop may not run yet while the window is first shown.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    return;
  }
  shell::WriteGuardFile(paths_);
  TimerStart->start();
}

void Twindow_main::TimerStartTimer() {
  TimerStart->stop();
  shell::RestartWorkingState(state_, paths_, *store_);
}

void Twindow_main::Btn_CloseClick() {
  close();
}

void Twindow_main::closeEvent(QCloseEvent* event) {
  if (!closing_) {
    closing_ = true;
    FormClose();
  }
  event->accept();
}

void Twindow_main::FormClose() {
  shell::RunFormCloseSteps(state_, *store_, [this] { return shell::TerminateOwnProgram(paths_); });
}
