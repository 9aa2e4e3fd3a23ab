/*
 * Builds the competition settings dialog in code and drives one load-then-save round through the
 * service layer. Showing the dialog disables the inputs and starts a timer. Its timeout loads the
 * settings with the inputs' service, target and host, fills the controls and enables them, or
 * leaves only cancel usable when loading fails. OK gathers the controls into SettingsValues and
 * DocumentChoice entries and sends them, along with the loaded snapshot, to
 * SaveCompetitionSettings, then closes accepted. Texts cross to and from the service as CP1252,
 * and times as base::DateTime.
 */
#include "app/dlg_class.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "app/text_convert.h"

using app::FromCp1252;
using app::ToCp1252;

namespace {

// The dialog's base font size; the header is two points larger.
constexpr int kPointSize = 8;
// The load runs from the event loop after this delay instead of inside the show event.
constexpr int kWebTimerMs = 100;

constexpr char kCaption[] =
    "Pr\xFC"
    "fungseinstellungen bearbeiten";

// The boxes as the dialog lists them; `flag` is the box's place in the service's flag order.
struct FlagBox {
  const char* name;
  const char* text;
  // Index into flagBoxes_ and SettingsValues::flags.
  int flag;
};
// The list holds flags 0 to 9, each once. SetInputsEnabled, ShowValues and Gather dereference
// every flagBoxes_ entry, so kSettingsFlagCount must not exceed these ten.
constexpr FlagBox kFlagBoxes[] = {
    {"CheckBox_dprocent", "Dressur in Prozent anzeigen", 3},
    {"CheckBox_team", "Mannschaftswertung", 4},
    {"CheckBox_eqlock",
     "Pr\xFC"
     "fung geschlossen (weitere Uploads ignorieren)",
     5},
    {"CheckBox_invisible",
     "Pr\xFC"
     "fung im Internet ausblenden / unsichtbar machen",
     6},
    {"CheckBox_nostartlist", "Keine Starterliste im Zeitplan anzeigen", 7},
    {"CheckBox_live",
     "Pr\xFC"
     "fung als LIVE im Zeitplan darstellen",
     8},
    {"CheckBox_show_marks",
     "Einzelnoten f\xFCr Dressurpr\xFC"
     "fungen anzeigen",
     9},
    {"CheckBox_continue",
     "Uhrzeit als \"anschlie\xDF"
     "end\" anzeigen",
     0},
    {"CheckBox_ca", "Uhrzeit als \"ca.\" anzeigen", 2},
    {"CheckBox_newtime", "Uhrzeit als \"NEU\" anzeigen", 1},
};

// The document fields in slot order.
struct DocumentField {
  const char* name;
  const char* label;
};
// The array index is the document slot. Each open button is named after its field plus "_Button".
constexpr DocumentField kDocumentFields[service::kDocumentSlotCount] = {
    {"Edit_PDF_start", "PDF Startliste:"}, {"Edit_PDF_result", "PDF Ergebnisliste:"},
    {"Edit_link1", "Dokument #1:"},        {"Edit_link2", "Dokument #2:"},
    {"Edit_link3", "Dokument #3:"},        {"Edit_link4", "Dokument #4:"},
    {"Edit_parcour", "Parcoursplan #1:"},  {"Edit_parcour2", "Parcoursplan #2:"},
};

// Builds a QDateTime from the decoded year, month, day, hour, minute and second.
QDateTime ToQDateTime(base::DateTime value) {
  const base::DateTimeParts parts = base::DecodeDateTime(value);
  return QDateTime(QDate(parts.year, parts.month, parts.day), QTime(parts.hour, parts.minute, parts.second));
}

std::filesystem::path PathOf(const QString& text) {
  // Goes through UTF-16, so the file name keeps characters that CP1252 cannot hold.
  return std::filesystem::path(text.toStdU16String());
}

// The label text is CP1252; the buddy takes focus through the label's shortcut.
QLabel* FieldLabel(const char* text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(FromCp1252(text), parent);
  label->setBuddy(buddy);
  return label;
}

}  // namespace

// The small font is set before the controls are created, so they inherit it.
Tdialog_class::Tdialog_class(Inputs inputs, QWidget* parent) : QDialog(parent), inputs_(std::move(inputs)) {
  setObjectName("dialog_class");
  setWindowTitle(FromCp1252(kCaption));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  QFont small = font();
  small.setPointSize(kPointSize);
  setFont(small);
  CreateControls();
}

void Tdialog_class::CreateControls() {
  Label_Header = new QLabel(FromCp1252(inputs_.heading), this);
  Label_Header->setObjectName("Label_Header");
  Label_Header->setTextFormat(Qt::RichText);
  QFont headerFont = font();
  headerFont.setPointSize(kPointSize + 2);
  Label_Header->setFont(headerFont);

  // Left: how the competition is shown.
  auto* settings = new QGridLayout;
  settings->setHorizontalSpacing(8);
  settings->setVerticalSpacing(6);
  Combo_RV = new QComboBox(this);
  Combo_RV->setObjectName("Combo_RV");
  for (const service::JudgingLayout& layout : service::JudgingLayouts())
    Combo_RV->addItem(FromCp1252(layout.display));
  Combo_RV->setCurrentIndex(0);
  // Shows every layout without scrolling. The combo index is the layout's index in JudgingLayouts,
  // the number ShowValues and Gather use.
  Combo_RV->setMaxVisibleItems(service::kJudgingLayoutCount);
  Combo_RV->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  settings->addWidget(FieldLabel("Richtverfahren:", Combo_RV, this), 0, 0);
  settings->addWidget(Combo_RV, 0, 1, 1, 3);

  Edit_placed = new QLineEdit("0", this);
  Edit_placed->setObjectName("Edit_placed");
  // Only whole numbers from 0 to 99999 can be typed, and the field starts at "0".
  Edit_placed->setValidator(new QIntValidator(0, 99999, Edit_placed));
  Edit_placed->setMaximumWidth(70);
  settings->addWidget(FieldLabel("Platzierung:", Edit_placed, this), 1, 0);
  settings->addWidget(Edit_placed, 1, 1);

  Edit_currency = new QLineEdit(this);
  Edit_currency->setObjectName("Edit_currency");
  // A placeholder only, so an untouched field gathers as empty text.
  Edit_currency->setPlaceholderText("       EUR");
  Edit_currency->setMaximumWidth(70);
  settings->addWidget(FieldLabel("angezeigte W\xE4hrung:", Edit_currency, this), 2, 0);
  settings->addWidget(Edit_currency, 2, 1);

  Edit_StartTime = new QTimeEdit(this);
  Edit_StartTime->setObjectName("Edit_StartTime");
  Edit_StartTime->setDisplayFormat("HH:mm");
  Edit_StartDate = new QDateEdit(this);
  Edit_StartDate->setObjectName("Edit_StartDate");
  Edit_StartDate->setDisplayFormat("dd.MM.yyyy");
  Edit_StartDate->setCalendarPopup(true);
  // Before a start time is known the pickers show the present moment, to the minute.
  const base::DateTime now = inputs_.now ? inputs_.now() : base::Now();
  // The value counts days, so ×1440 gives minutes, and the floor drops the seconds. Example:
  // 12:00:45 is 0.50052 days, ×1440 = 720.75, floor 720, /1440 = 0.5, which shows as 12:00.
  const QDateTime shownNow = ToQDateTime(std::floor(now * 1440.0) / 1440.0);
  Edit_StartTime->setTime(shownNow.time());
  Edit_StartDate->setDate(shownNow.date());
  auto* start = new QHBoxLayout;
  start->setSpacing(8);
  start->addWidget(Edit_StartTime);
  start->addWidget(FieldLabel("Datum:", Edit_StartDate, this));
  start->addWidget(Edit_StartDate);
  start->addStretch(1);
  settings->addWidget(FieldLabel("Pr\xFC"
                                 "fungsbeginn:",
                                 Edit_StartTime, this),
                      3, 0);
  settings->addLayout(start, 3, 1, 1, 3);
  settings->setColumnStretch(3, 1);

  auto* flags = new QVBoxLayout;
  flags->setSpacing(3);
  for (const FlagBox& box : kFlagBoxes) {
    auto* check = new QCheckBox(FromCp1252(box.text), this);
    check->setObjectName(box.name);
    // Stored by flag number rather than list position, so the boxes keep the list order on screen
    // but the service order in the array.
    flagBoxes_[box.flag] = check;
    flags->addWidget(check);
  }

  auto* left = new QVBoxLayout;
  left->setSpacing(0);
  left->addLayout(settings);
  left->addSpacing(12);
  left->addLayout(flags);
  left->addStretch(1);

  // Right: the documents, each a file-name field with its open button.
  auto* documents = new QGridLayout;
  documents->setHorizontalSpacing(6);
  documents->setVerticalSpacing(6);
  for (int slot = 0; slot < service::kDocumentSlotCount; ++slot) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(kDocumentFields[slot].name);
    edit->setClearButtonEnabled(true);
    edit->setMinimumWidth(220);
    auto* button = new QPushButton(this);
    button->setObjectName(QString(kDocumentFields[slot].name) + "_Button");
    button->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    button->setToolTip(QString::fromUtf8("PDF-Datei w\xC3\xA4hlen"));
    button->setFixedWidth(28);
    // The slot is captured by value, so each button opens its own field.
    connect(button, &QPushButton::clicked, this, [this, slot] { DocumentButtonClick(slot); });
    documentEdits_[slot] = edit;
    documentButtons_[slot] = button;
    documents->addWidget(FieldLabel(kDocumentFields[slot].label, edit, this), slot, 0);
    documents->addWidget(edit, slot, 1);
    documents->addWidget(button, slot, 2);
  }
  auto* right = new QVBoxLayout;
  right->addLayout(documents);
  right->addStretch(1);

  auto* columns = new QHBoxLayout;
  columns->setSpacing(20);
  columns->addLayout(left);
  columns->addLayout(right, 1);

  BitBtn_OK = new QPushButton(QString::fromUtf8("\xC3\x9C"
                                                "bernehmen"),
                              this);
  BitBtn_OK->setObjectName("BitBtn_OK");
  BitBtn_OK->setDefault(true);
  BitBtn_Cancel = new QPushButton("Abbrechen", this);
  BitBtn_Cancel->setObjectName("BitBtn_Cancel");
  BitBtn_OK->setMinimumWidth(90);
  BitBtn_Cancel->setMinimumWidth(90);
  connect(BitBtn_OK, &QPushButton::clicked, this, &Tdialog_class::BitBtn_OKClick);
  connect(BitBtn_Cancel, &QPushButton::clicked, this, &Tdialog_class::BitBtn_CancelClick);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BitBtn_OK);
  buttons->addWidget(BitBtn_Cancel);

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(12, 10, 12, 10);
  page->addWidget(Label_Header);
  page->addSpacing(6);
  page->addLayout(columns);
  page->addSpacing(6);
  page->addLayout(buttons);
  // The dialog takes its layout's size hint and cannot be resized.
  page->setSizeConstraint(QLayout::SetFixedSize);

  // The timer repeats, but WebTimerTimer stops it first, so each start leads to one load.
  WebTimer = new QTimer(this);
  WebTimer->setObjectName("WebTimer");
  WebTimer->setInterval(kWebTimerMs);
  connect(WebTimer, &QTimer::timeout, this, &Tdialog_class::WebTimerTimer);
}

void Tdialog_class::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void Tdialog_class::FormShow() {
  // Nothing can be changed until the service's values are in.
  SetInputsEnabled(false);
  // The timer is started only while no settings have been loaded.
  if (!loaded_) WebTimer->start();
}

void Tdialog_class::SetInputsEnabled(bool enabled) {
  Combo_RV->setEnabled(enabled);
  Edit_placed->setEnabled(enabled);
  Edit_currency->setEnabled(enabled);
  Edit_StartTime->setEnabled(enabled);
  Edit_StartDate->setEnabled(enabled);
  for (QCheckBox* box : flagBoxes_) box->setEnabled(enabled);
  for (QLineEdit* edit : documentEdits_) edit->setEnabled(enabled);
  for (QPushButton* button : documentButtons_) button->setEnabled(enabled);
  BitBtn_OK->setEnabled(enabled);
}

void Tdialog_class::WebTimerTimer() {
  WebTimer->stop();
  // Without a host nothing loads, and the inputs stay disabled.
  if (inputs_.host == nullptr) return;
  setCursor(Qt::WaitCursor);
  // The controls' current values go in with the request. A failed load leaves loaded_ empty, which
  // also keeps OK inert.
  loaded_ = service::LoadCompetitionSettings(inputs_.service, inputs_.target, Gather(), *inputs_.host);
  unsetCursor();
  if (!loaded_) return;  // only "Abbrechen" stays
  ShowValues(loaded_->values);
  SetInputsEnabled(true);
}

void Tdialog_class::ShowValues(const service::SettingsValues& values) {
  // The layout number is used directly as the combo index.
  Combo_RV->setCurrentIndex(values.layout);
  Edit_placed->setText(FromCp1252(values.placed));
  Edit_currency->setText(FromCp1252(values.currency));
  for (int i = 0; i < service::kSettingsFlagCount; ++i) flagBoxes_[i]->setChecked(values.flags[i]);
  // Date and time are both taken from one conversion of the start value.
  const QDateTime start = ToQDateTime(values.start);
  Edit_StartDate->setDate(start.date());
  Edit_StartTime->setTime(start.time());
  for (int slot = 0; slot < service::kDocumentSlotCount; ++slot)
    documentEdits_[slot]->setText(FromCp1252(values.documents[slot]));
}

service::SettingsValues Tdialog_class::Gather() const {
  service::SettingsValues values;
  values.placed = ToCp1252(Edit_placed->text());
  values.currency = ToCp1252(Edit_currency->text());
  // An empty combo reports -1, which is sent as layout 0.
  values.layout = std::max(0, Combo_RV->currentIndex());
  for (int i = 0; i < service::kSettingsFlagCount; ++i) values.flags[i] = flagBoxes_[i]->isChecked();
  const QDate date = Edit_StartDate->date();
  const QTime time = Edit_StartTime->time();
  // Day number plus the time as a day fraction, the same form ToQDateTime decodes.
  values.start = base::EncodeDate(date.year(), date.month(), date.day()) +
                 base::EncodeTime(time.hour(), time.minute(), time.second());
  for (int slot = 0; slot < service::kDocumentSlotCount; ++slot)
    values.documents[slot] = ToCp1252(documentEdits_[slot]->text());
  return values;
}

std::array<service::DocumentChoice, service::kDocumentSlotCount> Tdialog_class::GatherDocuments() const {
  std::array<service::DocumentChoice, service::kDocumentSlotCount> documents;
  for (int slot = 0; slot < service::kDocumentSlotCount; ++slot) {
    const QString text = documentEdits_[slot]->text();
    documents[slot].text = ToCp1252(text);
    // The text is sent for every slot, but a file path is set only when the text is not empty.
    if (!text.isEmpty()) documents[slot].file = PathOf(text);
  }
  return documents;
}

void Tdialog_class::BitBtn_OKClick() {
  // Acts only after a successful load and with a host. The button is disabled so the blocking save
  // cannot start twice. The dialog closes as accepted whatever the outcome, which stays readable
  // through LastSave.
  if (!loaded_ || inputs_.host == nullptr) return;
  BitBtn_OK->setEnabled(false);
  setCursor(Qt::WaitCursor);
  lastSave_ = service::SaveCompetitionSettings(inputs_.service, inputs_.target, loaded_->snapshot, Gather(),
                                               GatherDocuments(), inputs_.programFolder, *inputs_.host);
  unsetCursor();
  if (inputs_.repaintLog) inputs_.repaintLog();
  accept();
}

void Tdialog_class::BitBtn_CancelClick() {
  // Stops a pending load so that it cannot run after the dialog is rejected.
  WebTimer->stop();
  reject();
}

void Tdialog_class::DocumentButtonClick(int slot) {
  QLineEdit* edit = documentEdits_[slot];
  std::optional<QString> chosen;
  if (inputs_.chooseFile) {
    chosen = inputs_.chooseFile(edit->text());
  } else {
    // The title is the field label without its trailing colon, and the dialog opens in the folder
    // of the current text. Cancelling returns an empty name, which leaves chosen unset.
    const QString file = QFileDialog::getOpenFileName(
        this, FromCp1252(kDocumentFields[slot].label).chopped(1), QFileInfo(edit->text()).path(),
        "PDF-Dokumente (*.pdf);;Alle Dateien (*)");
    if (!file.isEmpty()) chosen = file;
  }
  // The field changes only when a file was actually chosen.
  if (chosen) edit->setText(*chosen);
}
