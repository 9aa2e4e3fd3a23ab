/*
 * Builds the main window's widgets in code, routes every signal through Guard so that exceptions
 * end up as red log lines, and runs the window's start and close sequences. The constructor lays
 * out the controls first, then creates the host on the Log widget, the history dialog, the timers
 * and the tray, and finally calls FormCreate. FormCreate runs the core's creation steps and then
 * wires the Toris, service and export contexts, which need the proxy settings those steps load.
 * The first real show calls FormShow, which starts the 100 ms one-shot TimerStart. TimerStartTimer
 * rebuilds the working state and reads the events and the grid while the start controls are
 * disabled. Closing runs FormClose only once.
 */
#include "app/window_main.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/class_grid.h"
#include "app/dlg_sendall.h"
#include "app/dlg_setup.h"
#include "app/drawn_pictures.h"
#include "app/event_combo.h"
#include "app/link_label.h"
#include "app/markup_log.h"
#include "app/text_convert.h"
#include "base/xc_core.h"
#include "shell/service_secrets.h"
#include "shell/setup_dialog.h"

#ifndef BRANTEL_VERSION
// Fallback version for builds that do not define one; it goes into the HTTP client settings, the
// service access, the export context and the window caption.
#define BRANTEL_VERSION "0.0.0.0"
#endif

using app::FromCp1252;
using app::ToCp1252;

namespace {

// Pixel sizes, not point sizes, so the fixed 802 x 477 layout does not grow with the screen's DPI
// setting.
constexpr int kBannerFontPixels = 10;
constexpr int kStatusCaptionPixels = 10;
// Grey italic markup lines that the delayed start writes into the log before and after reading the
// events.
constexpr char kReadingEventsLine[] = "<I><FONT COLOR=\"#999999\">Lese Veranstaltungen ein ... </FONT></I>";
constexpr char kEventsReadLine[] = "<I><FONT COLOR=\"#999999\">Veranstaltungen eingelesen! </FONT></I>";

// The light-blue bar of both banners with its dark-blue border (drawn in the frame's text colour, so the
// labels on it get black ink of their own).
QFrame* NewBanner(const char* objectName, QWidget* parent) {
  auto* banner = new QFrame(parent);
  banner->setObjectName(objectName);
  banner->setFrameShape(QFrame::Box);
  banner->setFrameShadow(QFrame::Plain);
  QPalette colours = banner->palette();
  colours.setColor(QPalette::Window, QColor(0xCC, 0xE4, 0xF7));
  colours.setColor(QPalette::WindowText, QColor(0x00, 0x54, 0x98));
  banner->setPalette(colours);
  banner->setAutoFillBackground(true);
  banner->setFixedHeight(24);
  // A notch smaller than the window's text, so that the message and its link fit on one line beside the
  // status column.
  QFont smaller = parent->font();
  smaller.setPixelSize(kBannerFontPixels);
  banner->setFont(smaller);
  // Created hidden, so the layout gives the bar no room until it is shown.
  banner->hide();
  return banner;
}

// Labels inherit the banner's palette, which would give them its dark-blue border colour as text;
// this resets their ink to black.
QLabel* NewBannerText(const char* text, QWidget* banner) {
  auto* label = new QLabel(text, banner);
  QPalette ink = label->palette();
  ink.setColor(QPalette::WindowText, Qt::black);
  label->setPalette(ink);
  return label;
}

// Only the hint goes through FromCp1252, because the callers pass it as a raw byte literal with \x
// umlauts; the caption already arrives as a QString.
QPushButton* NewButton(const char* objectName, const QString& caption, const char* hint, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(objectName);
  button->setToolTip(FromCp1252(hint));
  return button;
}

}  // namespace

WindowEnvironment SystemWindowEnvironment() {
  WindowEnvironment environment;
  environment.paths = shell::SystemProgramPaths();
  environment.store = base::os::OpenSettingsStore();
  // The lambda captures its own copy of the paths, because the constructor later moves
  // environment.paths into paths_.
  environment.terminate = [paths = environment.paths] { return shell::TerminateOwnProgram(paths); };
  return environment;
}

// Delegates with the machine's environment; its empty now and modalScript fall back to base::Now
// and real message boxes.
Twindow_main::Twindow_main(const shell::ProcessOptions& options, QWidget* parent)
    : Twindow_main(options, SystemWindowEnvironment(), parent) {}

// The environment is taken by value and its members are moved out, so the caller's copy is left
// empty.
Twindow_main::Twindow_main(const shell::ProcessOptions& options, WindowEnvironment environment,
                           QWidget* parent)
    : QMainWindow(parent),
      options_(options),
      paths_(std::move(environment.paths)),
      store_(std::move(environment.store)),
      terminate_(std::move(environment.terminate)),
      now_(environment.now ? std::move(environment.now) : std::function<base::DateTime()>(base::Now)) {
  setObjectName("window_main");
  setWindowTitle(FromCp1252(shell::kMainDesignCaption));
  // Minimise and system menu only: the layout is made for one size.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  // The controls must exist before host_, because the host writes to the Log widget that
  // CreateStatusGroup makes.
  CreateControls();
  // The dialogs that live as long as the window, in the program's window order.
  dialog_sendall = new Tdialog_sendall(this);
  // The host exists before CreateHistoryDialog and FormCreate, which both report through *host_.
  host_ = std::make_unique<app::QtHost>(this, Log);
  host_->SetModalScript(std::move(environment.modalScript));
  // Its download reports through the host.
  CreateHistoryDialog();
  CreateTimersAndTray();
  // FormCreate runs last, once every widget, timer and the host exist, because it fills the
  // controls and calls into the live cycle.
  FormCreate();
}

// --- Layout ----------------------------------------------------------------------------------------------

void Twindow_main::CreateControls() {
  auto* central = new QWidget(this);
  // The layout is made for the small dialog font of the show-office PCs; the grid and the log set their own.
  QFont small = font();
  // Child widgets inherit this font from the central widget unless they set their own.
  small.setPixelSize(kFontPixels);
  central->setFont(small);
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(6, 4, 6, 6);
  outer->setSpacing(4);
  outer->addWidget(CreateUpdateBanner());
  outer->addWidget(CreateSettingsGroup());
  auto* middle = new QHBoxLayout();
  middle->setSpacing(6);
  // The competition group takes the remaining width beside the status column, which has a fixed
  // width of 185 px.
  middle->addWidget(CreateCompetitionGroup(), 1);
  middle->addWidget(CreateStatusGroup());
  // With stretch 1, the middle row takes all spare height between the settings group and the
  // bottom bar.
  outer->addLayout(middle, 1);
  outer->addWidget(CreateBottomBar());
  setCentralWidget(central);
  // One size only: the client area is what the layout is made for.
  setFixedSize(kClientWidth, kClientHeight);
}

QWidget* Twindow_main::CreateUpdateBanner() {
  Panel_Update = NewBanner("Panel_Update", this);
  auto* row = new QHBoxLayout(Panel_Update);
  row->setContentsMargins(6, 0, 6, 0);
  row->addWidget(NewBannerText("Im Internet steht eine aktualisierte Version bereit.", Panel_Update));
  Label5 = new app::LinkLabel("Klicken Sie hier um Ihre Version zu aktualisieren!", Panel_Update);
  Label5->setObjectName("Label5");
  connect(Label5, &app::LinkLabel::clicked, this, Guard(&Twindow_main::Label5Click));
  row->addWidget(Label5);
  row->addStretch(1);
  return Panel_Update;
}

QWidget* Twindow_main::CreateSettingsGroup() {
  GroupBox_Settings = new QGroupBox(" Einstellungen ", this);
  GroupBox_Settings->setObjectName("GroupBox_Settings");
  auto* grid = new QGridLayout(GroupBox_Settings);
  grid->setContentsMargins(8, 4, 8, 6);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(4);

  Label_TorisPath = new QLabel(GroupBox_Settings);
  Label_TorisPath->setObjectName("Label_TorisPath");
  Label_TorisPath->setMinimumWidth(100);
  // An ignored horizontal policy keeps a long path from widening the grid; ShowTorisPath elides
  // the text to the label's width instead.
  Label_TorisPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  grid->addWidget(new QLabel("Toris-Datenbank:", GroupBox_Settings), 0, 0);
  grid->addWidget(Label_TorisPath, 0, 1, 1, 2);

  Combo_TorisVA = new app::EventCombo(GroupBox_Settings);
  Combo_TorisVA->setObjectName("Combo_TorisVA");
  CheckBox_TorisActive = new QCheckBox("aktive VA", GroupBox_Settings);
  CheckBox_TorisActive->setObjectName("CheckBox_TorisActive");
  auto* eventRow = new QHBoxLayout();
  eventRow->addWidget(Combo_TorisVA, 1);
  eventRow->addWidget(CheckBox_TorisActive);
  grid->addWidget(new QLabel("Toris-Veranstaltung:", GroupBox_Settings), 1, 0);
  grid->addLayout(eventRow, 1, 1, 1, 2);

  // The login line: user and password while logged out, the project list while logged in.
  auto* loginRow = new QHBoxLayout();
  Label_User = new QLabel("Benutzer:", GroupBox_Settings);
  Edit_User = new QLineEdit(GroupBox_Settings);
  Edit_User->setObjectName("Edit_User");
  Label_Passwd = new QLabel("Passwort:", GroupBox_Settings);
  Edit_Passwd = new QLineEdit(GroupBox_Settings);
  Edit_Passwd->setObjectName("Edit_Passwd");
  Edit_Passwd->setEchoMode(QLineEdit::Password);
  // Label2 and ComboBox1 start hidden and later share the login row with the user and password
  // fields.
  Label2 = new QLabel(FromCp1252(shell::kProjectLabel), GroupBox_Settings);
  Label2->setObjectName("Label2");
  Label2->hide();
  ComboBox1 = new QComboBox(GroupBox_Settings);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->hide();
  // The empty hint is replaced by ConnectHint on the next line.
  Btn_Connect = NewButton("Btn_Connect", FromCp1252(shell::kConnectCaption), "", GroupBox_Settings);
  Btn_Connect->setToolTip(FromCp1252(shell::ConnectHint()));
  // TimerStartTimer enables it once the trimmed user name and password are both non-empty.
  Btn_Connect->setEnabled(false);
  Btn_Connect->setMinimumWidth(90);
  loginRow->addWidget(Edit_User, 1);
  loginRow->addSpacing(6);
  loginRow->addWidget(Label_Passwd);
  loginRow->addWidget(Edit_Passwd, 1);
  loginRow->addWidget(ComboBox1, 1);
  loginRow->addSpacing(6);
  loginRow->addWidget(Btn_Connect);
  grid->addWidget(Label_User, 2, 0);
  // Label2 shares cell (2, 0) with Label_User; only one of the two is meant to be visible at a
  // time.
  grid->addWidget(Label2, 2, 0);
  grid->addLayout(loginRow, 2, 1, 1, 2);

  Image_Logo = new QLabel(GroupBox_Settings);
  Image_Logo->setObjectName("Image_Logo");
  Image_Logo->setPixmap(app::LogoPicture());
  Image_Logo->setAlignment(Qt::AlignCenter);
  // The logo spans the three rows in column 3, and column 1 takes all spare width.
  grid->addWidget(Image_Logo, 0, 3, 3, 1);
  grid->setColumnStretch(1, 1);

  // currentIndexChanged also fires on programmatic index changes, which is why the fills below set
  // state_.UpdatingControls around them.
  connect(Combo_TorisVA, &QComboBox::currentIndexChanged, this, Guard(&Twindow_main::Combo_TorisVAChange));
  connect(CheckBox_TorisActive, &QCheckBox::clicked, this, Guard(&Twindow_main::CheckBox_TorisActiveClick));
  connect(Edit_User, &QLineEdit::textChanged, this, Guard(&Twindow_main::Edit_UserChange));
  // Both edit fields share one handler, since either change can enable or disable Connect.
  connect(Edit_Passwd, &QLineEdit::textChanged, this, Guard(&Twindow_main::Edit_UserChange));
  connect(Btn_Connect, &QPushButton::clicked, this, Guard(&Twindow_main::Btn_ConnectClick));
  // activated fires only on a user's choice, not on setCurrentIndex, unlike the event selector
  // above.
  connect(ComboBox1, &QComboBox::activated, this, Guard(&Twindow_main::ComboBox1Change));
  return GroupBox_Settings;
}

QWidget* Twindow_main::CreateCompetitionGroup() {
  // Captioned with an empty event name; TimerStartTimer sets the real title from
  // LoadEventsAndGrid.
  GroupBox_Competitions = new QGroupBox(FromCp1252(shell::EventGroupCaption("")), this);
  GroupBox_Competitions->setObjectName("GroupBox_Competitions");
  auto* column = new QVBoxLayout(GroupBox_Competitions);
  column->setContentsMargins(6, 4, 6, 6);
  column->setSpacing(4);
  PanelUploadSchedule = NewBanner("PanelUploadSchedule", GroupBox_Competitions);
  auto* row = new QHBoxLayout(PanelUploadSchedule);
  row->setContentsMargins(6, 0, 6, 0);
  row->addWidget(NewBannerText("Im Internet wurde kein Zeitplan gefunden.", PanelUploadSchedule));
  Label8 = new app::LinkLabel("Klicken Sie hier um den Zeitplan jetzt hochzuladen!", PanelUploadSchedule);
  Label8->setObjectName("Label8");
  row->addWidget(Label8);
  row->addStretch(1);
  column->addWidget(PanelUploadSchedule);
  ClassGrid = new app::ClassGrid(GroupBox_Competitions);
  ClassGrid->setObjectName("ClassGrid");
  column->addWidget(ClassGrid, 1);
  // Binds the grid by pointer to the window's own grid data and project id; neither is copied
  // here.
  ClassGrid->Bind(&torisView_.grid, &state_.ProjectId);

  connect(Label8, &app::LinkLabel::clicked, this, Guard(&Twindow_main::Label8Click));
  connect(ClassGrid, &app::ClassGrid::ButtonClicked, this, Guard(&Twindow_main::ClassGridButtonClick));
  connect(ClassGrid, &app::ClassGrid::AnchorClicked, this, Guard(&Twindow_main::ClassGridAnchorClick));
  return GroupBox_Competitions;
}

QWidget* Twindow_main::CreateStatusGroup() {
  GroupBox3 = new QGroupBox(FromCp1252(shell::kStatusIdleCaption), this);
  GroupBox3->setObjectName("GroupBox3");
  GroupBox3->setFixedWidth(185);
  // The longest status caption and the queue counter share the caption line of this narrow column.
  QFont captionFont = GroupBox3->font();
  captionFont.setPixelSize(kStatusCaptionPixels);
  GroupBox3->setFont(captionFont);
  auto* column = new QVBoxLayout(GroupBox3);
  column->setContentsMargins(6, 4, 6, 6);
  column->setSpacing(4);
  Log = new app::MarkupLog(GroupBox3);
  Log->setObjectName("Log");
  column->addWidget(Log, 1);
  // Starts with the service's start caption.
  Label_SentBytes = new QLabel(service::kSentBytesStartCaption, GroupBox3);
  Label_SentBytes->setObjectName("Label_SentBytes");
  column->addWidget(Label_SentBytes);
  // The queue counter sits in the caption line, at its right end.
  Label6 = new QLabel(GroupBox3);
  Label6->setObjectName("Label6");
  QFont counterFont = Label6->font();
  counterFont.setPixelSize(app::MarkupLog::kFontPixels);
  Label6->setFont(counterFont);
  // Filling its background hides the caption text that lies under the counter.
  Label6->setAutoFillBackground(true);
  Label6->hide();
  connect(Log, &app::MarkupLog::LineDoubleClicked, this, Guard(&Twindow_main::LogLineDoubleClicked));
  return GroupBox3;
}

QWidget* Twindow_main::CreateBottomBar() {
  auto* bar = new QWidget(this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);

  Btn_View = new QToolButton(bar);
  Btn_View->setObjectName("Btn_View");
  Btn_View->setIcon(app::ViewMenuIcon());
  Btn_View->setToolTip(
      FromCp1252("Hier haben Sie die M\xF6glichkeit die Pr\xFC"
                 "fungsansicht zu konfigurieren"));
  Btn_View->setFixedSize(22, 25);
  // The literals break right after each \x escape, because a hex escape would otherwise swallow
  // the following letters a to f, as in \xDC followed by "b".
  ButtonStartStop = NewButton("ButtonStartStop", "LIVE Automatik",
                              "Schaltet die automatische \xDC"
                              "bertragungsfunktion ein und aus",
                              bar);
  // Checkable, and connected to the same handler as the menu's START / STOP entry.
  ButtonStartStop->setCheckable(true);
  ButtonStartStop->setEnabled(false);
  Button_Stop = NewButton("Button_Stop",
                          FromCp1252("Alle \xDC"
                                     "bertragungen stoppen"),
                          "Stoppt alle automatischen \xDC"
                          "bertragungen zum Webservice",
                          bar);
  Button_Stop->setEnabled(false);
  Btn_Close = NewButton("Btn_Close",
                        FromCp1252("Schlie\xDF"
                                   "en"),
                        "Beendet die Anwendung", bar);
  Button2 = NewButton("Button2", "Datenabgleich",
                      "\xD6"
                      "ffnet des Fenster zum Datenabgleich von Zeitplan und Masterlisten",
                      bar);
  Button2->setEnabled(false);
  // BitBtn1Click narrows it to 115 px when online entries are on, to make room for BitBtn2.
  Button2->setFixedWidth(150);
  Panel3 = new QFrame(bar);
  Panel3->setObjectName("Panel3");
  auto* panelRow = new QHBoxLayout(Panel3);
  panelRow->setContentsMargins(0, 0, 0, 0);
  BitBtn2 = NewButton("BitBtn2", "",
                      "\xD6"
                      "ffnet das Fenster f\xFCr die Verarbeitung der Startmeldungen",
                      Panel3);
  BitBtn2->setIcon(app::EntriesIcon());
  BitBtn2->setFixedWidth(29);
  BitBtn2->setEnabled(false);
  BitBtn2->hide();
  panelRow->addWidget(BitBtn2);
  Panel3->hide();
  BitBtn1 = NewButton("BitBtn1", "Einstellungen",
                      "\xD6"
                      "ffnet das Fenster f\xFCr die grundlegenden Programmeinstellungen",
                      bar);
  BitBtn1->setIcon(app::SettingsIcon());

  row->addWidget(Btn_View);
  row->addWidget(ButtonStartStop);
  row->addWidget(Button_Stop);
  row->addStretch(1);
  row->addWidget(Btn_Close);
  row->addWidget(Button2);
  row->addWidget(Panel3);
  row->addWidget(BitBtn1);

  // The view menu that Btn_ViewClick opens; its entries are all made checkable so ShowMenuTicks
  // can tick them.
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  MenuSortNr = PopupMenu1->addAction("Nach Nummern sortieren");
  MenuSortDate = PopupMenu1->addAction("Nach Datum sortieren");
  PopupMenu1->addSeparator();
  MenuPreliminary =
      PopupMenu1->addAction(FromCp1252("Abfrage f\xFCr \"vorl\xE4ufige\" Startlisten aktivieren"));
  MenuTorisOnline =
      PopupMenu1->addAction(FromCp1252("\"TorisOnline nicht ver\xF6"
                                       "ffentlichen\" ber\xFC"
                                       "cksichtigen"));
  PopupMenu1->addSeparator();
  MenuStartStop = PopupMenu1->addAction("LIVE-Automatik START / STOP");
  for (QAction* entry : {MenuSortNr, MenuSortDate, MenuPreliminary, MenuTorisOnline, MenuStartStop})
    entry->setCheckable(true);
  MenuSortNr->setObjectName("MenuSortNr");
  MenuSortDate->setObjectName("MenuSortDate");
  MenuPreliminary->setObjectName("MenuPreliminary");
  MenuTorisOnline->setObjectName("MenuTorisOnline");
  MenuStartStop->setObjectName("MenuStartStop");

  connect(Btn_View, &QToolButton::clicked, this, Guard(&Twindow_main::Btn_ViewClick));
  // Gives focus back to the grid whenever the menu closes, whether or not an entry was chosen.
  connect(PopupMenu1, &QMenu::aboutToHide, this, [this] { ClassGrid->setFocus(); });
  connect(MenuSortNr, &QAction::triggered, this, Guard(&Twindow_main::MenuSortNrClick));
  connect(MenuSortDate, &QAction::triggered, this, Guard(&Twindow_main::MenuSortDateClick));
  connect(MenuPreliminary, &QAction::triggered, this, Guard(&Twindow_main::MenuPreliminaryClick));
  connect(MenuTorisOnline, &QAction::triggered, this, Guard(&Twindow_main::MenuTorisOnlineClick));
  connect(MenuStartStop, &QAction::triggered, this, Guard(&Twindow_main::MenuStartStopClick));
  // The button and the menu entry toggle the live automation through one handler.
  connect(ButtonStartStop, &QPushButton::clicked, this, Guard(&Twindow_main::MenuStartStopClick));
  connect(Button_Stop, &QPushButton::clicked, this, Guard(&Twindow_main::Button_StopClick));
  connect(Btn_Close, &QPushButton::clicked, this, Guard(&Twindow_main::Btn_CloseClick));
  connect(BitBtn1, &QPushButton::clicked, this, Guard(&Twindow_main::BitBtn1Click));
  connect(Button2, &QPushButton::clicked, this, Guard(&Twindow_main::Button2Click));
  return bar;
}

void Twindow_main::CreateTimersAndTray() {
  const auto newTimer = [this](const char* name, int intervalMs) {
    auto* timer = new QTimer(this);
    timer->setObjectName(name);
    timer->setInterval(intervalMs);
    return timer;
  };
  // Started by FormShow and again by the setup dialog's restartMain; each run rebuilds the working
  // state.
  TimerStart = newTimer("TimerStart", 100);
  TimerStart->setSingleShot(true);
  // Only the intervals are set here; apart from Timer3 below, the timers start elsewhere.
  Timer1 = newTimer("Timer1", shell::kCycleTickMs);
  Timer2 = newTimer("Timer2", service::kWatcherIntervalMs);
  Timer3 = newTimer("Timer3", shell::kEntriesPollTickMs);
  TimerStartStop = newTimer("TimerStartStop", shell::kScheduleTickMs);
  connect(TimerStart, &QTimer::timeout, this, Guard(&Twindow_main::TimerStartTimer));
  connect(Timer1, &QTimer::timeout, this, Guard(&Twindow_main::Timer1Timer));
  connect(Timer2, &QTimer::timeout, this, Guard(&Twindow_main::Timer2Timer));
  connect(Timer3, &QTimer::timeout, this, Guard(&Twindow_main::Timer3Timer));
  connect(TimerStartStop, &QTimer::timeout, this, Guard(&Twindow_main::TimerStartStopTimer));
  // The entries poll's trigger runs from creation on.
  Timer3->start();

  // Starts with the question-mark badge, matching trayBadgeName_ "?"; a QSystemTrayIcon stays
  // invisible until it is shown.
  TrayIcon1 = new QSystemTrayIcon(app::TrayQuestionIcon(), this);
  TrayIcon1->setObjectName("TrayIcon1");
  TrayIcon1->setToolTip("Brantel");
}

// --- Creation, show, delayed start ---------------------------------------------------------------------

void Twindow_main::WireContexts() {
  // Fills the three contexts through which the core functions reach the host, paths, clock and
  // settings.
  torisContext_.cacheFolder = paths_.CacheFolder;
  torisContext_.forceCopy = options_.ForceCopy;
  torisContext_.host = host_.get();
  torisContext_.now = now_;

  // The proxy is known from here on and does not change while the program runs.
  const service::ClientSettings client{BRANTEL_VERSION, state_.ProxyHost, state_.ProxyPort};
  // The factory captures the settings by value, so every call builds a fresh client with the same
  // version and proxy.
  const service::HttpClientFactory newClient = [client] { return service::NewHttpClient(client); };
  serviceContext_.access = {options_.AdminBase, BRANTEL_VERSION, newClient,
                            [this](std::int64_t bytes) { CountSentBytes(bytes); }};
  serviceContext_.host = host_.get();
  serviceContext_.programFolder = paths_.ProgramFolder;
  serviceContext_.settings = store_.get();
  serviceContext_.now = now_;
  serviceContext_.repaintGrid = [this] { RepaintGrid(); };

  exportContext_.state = &state_;
  exportContext_.grid = &torisView_.grid;
  exportContext_.host = host_.get();
  exportContext_.paths = paths_;
  exportContext_.adminBase = options_.AdminBase;
  exportContext_.programVersion = BRANTEL_VERSION;
  exportContext_.jobHooks.startWorker = [this] { StartUploadWorker(); };
  exportContext_.jobHooks.switchWatcherOn = [this] { SwitchWatcherOn(); };
  exportContext_.disableProjectList = [this] { ComboBox1->setEnabled(false); };
  exportContext_.refreshGrid = [this] { RepaintGrid(); };
  exportContext_.now = now_;

  // The workers are created after the contexts; the upload worker gets the same client factory as
  // the service context.
  CreateUploadWorker(newClient);
  CreateLiveCycle();
  CreateEntriesWindow();
}

void Twindow_main::FormCreate() {
  // created.torisCandidate is used below to finish locating the Toris database.
  const shell::FormCreateResult created = shell::RunFormCreateSteps(state_, paths_, *host_, *store_);
  WireContexts();

  // The flag is set while the saved values are written into the controls; textChanged still fires
  // and reaches Edit_UserChange with the flag set.
  state_.UpdatingControls = true;
  Edit_User->setText(FromCp1252(state_.UserName));
  Edit_Passwd->setText(FromCp1252(state_.Password));
  CheckBox_TorisActive->setChecked(state_.TorisActive);
  // While the active event is followed, the manual event selector is disabled.
  Combo_TorisVA->setEnabled(!state_.TorisActive);
  state_.UpdatingControls = false;

  state_.TorisDataFolder =
      shell::FinishLocatingTorisDatabase(state_, created.torisCandidate, *store_, *host_);
  ShowTorisPath();

  setWindowTitle(
      FromCp1252(shell::MainWindowCaption(shell::kMainDesignCaption, BRANTEL_VERSION, options_.DebugMode)));

  // Auto start is applied before the Show* calls, so the login, menu and live views reflect it.
  live_->ApplyAutoStart();
  ShowLoginView();
  ShowMenuTicks();
  ShowLiveView();
}

void Twindow_main::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Before the first show the label may be narrower than 21 px, so ShowTorisPath used the 430 px
  // fallback; now the real width is known.
  ShowTorisPath();
  // The counter's position depends on GroupBox3's width, which is final only once the window is
  // shown.
  PlaceQueueCounter();
  // Only the first show starts the program; a window shown again from the tray keeps its jobs.
  if (event->spontaneous() || shown_) return;
  shown_ = true;
  FormShow();
}

void Twindow_main::FormShow() {
  // The upload folder is emptied on each first show, before anything is queued.
  shell::ClearUploadFolder(paths_);
  // Without a Toris folder the program only shows the message and closes, so no timer is started.
  if (shell::TorisFolderMissing(state_)) {
    host_->ShowMessage(shell::kTorisFolderMissingMessage);
    // Closed from the event loop: the loop may not run yet while the window is first shown.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    return;
  }
  // The guard file is written before the start; TimerStartTimer writes it again after refreshing
  // the cache.
  shell::WriteGuardFile(paths_);
  TimerStart->start();
}

void Twindow_main::SetStartControlsEnabled(bool enabled) {
  for (QWidget* control :
       std::initializer_list<QWidget*>{Edit_User, Edit_Passwd, Btn_Connect, Btn_Close, CheckBox_TorisActive})
    control->setEnabled(enabled);
}

void Twindow_main::TimerStartTimer() {
  // Stopping it makes a restart from the setup dialog begin a clean single shot.
  TimerStart->stop();
  shell::RestartWorkingState(state_, paths_, *store_);
  loginView_.onlineEntriesButtonVisible = state_.StartOnline;
  BitBtn2->setVisible(state_.StartOnline);
  shell::RefreshCache(state_, torisContext_);
  shell::WriteGuardFile(paths_);

  host_->AppendLog(kReadingEventsLine);
  SetStartControlsEnabled(false);
  // Lets the log line and the disabled controls paint before the long read blocks the event loop.
  host_->ProcessMessages();
  // Set while the selector and grid are filled, so the change handlers they trigger see a
  // programmatic change.
  state_.UpdatingControls = true;
  // Whatever happens while reading, the controls come back.
  Guarded([this] {
    const std::string caption = shell::LoadEventsAndGrid(state_, torisView_, torisContext_);
    ShowEventSelector();
    ShowGrid();
    GroupBox_Competitions->setTitle(FromCp1252(caption));
  });

  SetStartControlsEnabled(true);
  // Overrides the blanket enable above: the Toris checkbox follows the login view's rule.
  CheckBox_TorisActive->setEnabled(loginView_.torisSelectorEnabled);
  state_.UpdatingControls = false;
  // Connect needs both values: a user name of only spaces, for example, leaves the button
  // disabled.
  Btn_Connect->setEnabled(!base::Trim(state_.UserName).empty() && !base::Trim(state_.Password).empty());
  host_->AppendLog(kEventsReadLine);
  ShowLiveView();
}

// --- Close -----------------------------------------------------------------------------------------------

void Twindow_main::Btn_CloseClick() {
  close();
}

void Twindow_main::closeEvent(QCloseEvent* event) {
  // closing_ makes FormClose run once even if closeEvent is entered again, for example through the
  // end of the program.
  if (!closing_) {
    closing_ = true;
    FormClose();
  }
  // The close is always accepted; nothing here cancels it.
  event->accept();
}

void Twindow_main::FormClose() {
  // The tray icon goes first; terminate_ is the last step of RunFormCloseSteps and ends every
  // instance of the program.
  TrayIcon1->hide();
  shell::RunFormCloseSteps(state_, *store_, terminate_);
}

// --- Small pieces ------------------------------------------------------------------------------------------

void Twindow_main::Guarded(const std::function<void()>& work) {
  // A std::exception's text goes into the red log line as it stands; any other thrown value gets a
  // generic line.
  try {
    work();
  } catch (const std::exception& error) {
    host_->AppendLog(std::string("<FONT COLOR=\"#ff0000\">Fehler: ") + error.what() + "</FONT>");
  } catch (...) {
    host_->AppendLog("<FONT COLOR=\"#ff0000\">Fehler: unbekannter Fehler</FONT>");
  }
}

void Twindow_main::BitBtn1Click() {
  Tdialog_setup::Inputs inputs;
  inputs.mainState = &state_;
  inputs.store = store_.get();
  // Only rows that show buttons pass their key to the setup dialog.
  for (const toris::GridRow& row : torisView_.grid.rows)
    if (row.HasButtons()) inputs.gridKeys.push_back(row.Key());
  inputs.programFolder = paths_.ProgramFolder;
  // The confirmed dialog has stored its settings: the working state is built again from them.
  inputs.restartMain = [this] {
    Log->clear();
    TimerStart->start();
  };
  inputs.host = host_.get();
  Tdialog_setup dialog(inputs, this);
  if (dialog.exec() == QDialog::Accepted) {
    shell::ApplySetupDialogResult(state_, dialog.Result());
    // With updates paused, the width and visibility changes repaint the bottom bar once.
    setUpdatesEnabled(false);
    // The entries button takes its room from "Datenabgleich".
    Button2->setFixedWidth(state_.StartOnline ? 115 : 150);
    BitBtn2->setVisible(state_.StartOnline);
    loginView_.onlineEntriesButtonVisible = state_.StartOnline;
    setUpdatesEnabled(true);
  }
  // Runs whether or not the dialog was accepted, since the dialog holds a pointer to state_.
  ShowTorisPath();
}

void Twindow_main::LogLineDoubleClicked(const QString& markup) {
  // The line's markup is converted to CP1252 and its tags are stripped, so the box shows plain
  // text.
  host_->ShowMessage(base::StripTags(ToCp1252(markup)));
}

void Twindow_main::ShowTorisPath() {
  // In export-folder mode the label shows the export folder; otherwise it shows the Toris data
  // folder.
  const std::string& path = state_.DataSourceMode == shell::DataSourceMode::ExportFolder
                                ? state_.ExportFolderPath
                                : state_.TorisDataFolder;
  const QString full = FromCp1252(path);
  Label_TorisPath->setToolTip(full);
  // Shortened in the middle, so that the drive and the show folder both stay visible.
  const int width = Label_TorisPath->width() > 20 ? Label_TorisPath->width() : 430;
  Label_TorisPath->setText(Label_TorisPath->fontMetrics().elidedText(full, Qt::ElideMiddle, width));
}

void Twindow_main::SetStatusCaption(const std::string& caption) {
  // live_ is null until CreateLiveCycle runs; after that the caption is mirrored into the LiveView
  // as well.
  if (live_) live_->View().statusCaption = caption;
  GroupBox3->setTitle(FromCp1252(caption));
}

void Twindow_main::PlaceQueueCounter() {
  // Sized to its text first, then right-aligned 2 px inside the group box: with a width of 185 and
  // a label of 40, x is 143 and y is 1.
  Label6->adjustSize();
  Label6->move(GroupBox3->width() - Label6->width() - 2, 1);
  // Raised above the Log, which is laid out in the same group box.
  Label6->raise();
}
