/*
 * Edits the program's setup in a modal dialog whose controls sit at absolute pixel positions in
 * stacked group boxes: data source, online start options, upload interval, a partner show system,
 * and a growing list of extra storage channels. The constructor builds every control and then
 * FormCreate reads the stored values through shell::ReadSetupDialog, shows them, and calls
 * ArrangeGroups. ArrangeGroups places the groups and sizes the dialog from
 * shell::ComputeSetupLayout, which depends on two feature flags of the main state and on the
 * channel row count. Button1Click collects the controls into result_ with Gather, hands them to
 * shell::ConfirmSetupDialog and accepts even if storing fails. Every folder button asks the host
 * to choose a folder.
 */
#include "app/dlg_setup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <algorithm>

#include "app/check_list_combo.h"
#include "app/text_convert.h"

using app::FromCp1252;
using app::ToCp1252;

namespace {

// The layout is made for the 8-point text of the dialogs this program has always had.
constexpr int kPointSize = 8;

// Inside every group: left edge of the controls, the column where fields beside a label begin, and the
// browse buttons at the right.
constexpr int kGroupLeft = 8;
// Each group is as wide as the client area minus the left margin on both sides.
constexpr int kGroupWidth = shell::kSetupClientWidth - 2 * kGroupLeft;
constexpr int kInnerLeft = 8;
constexpr int kIndentedField = 28;  // a field under its radio button
constexpr int kFieldColumn = 121;
constexpr int kBrowseWidth = 26;
// Narrower at the right than at the left: the longest interval choice needs the room.
constexpr int kBrowseLeft = kGroupWidth - 4 - kBrowseWidth;
constexpr int kFieldHeight = 21;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 25;
constexpr int kChannelListWidth = 248;
// A channel's list ends 4 pixels left of its browse button, like the fields above.
constexpr int kChannelListLeft = kBrowseLeft - 4 - kChannelListWidth;

// The link that adds a channel: blue, underlined while the pointer is over it.
class AddChannelLink : public QLabel {
 public:
  // A label that runs clicked_ on a left click; it has no signal of its own.
  AddChannelLink(const QString& text, QWidget* parent, std::function<void()> clicked)
      : QLabel(text, parent), clicked_(std::move(clicked)) {
    // Blue while usable; greyed as any text when disabled.
    QPalette blue = palette();
    // Only the active and inactive colours are set, so the disabled colour stays the style's grey.
    blue.setColor(QPalette::Active, QPalette::WindowText, QColor(0x00, 0x00, 0xFF));
    blue.setColor(QPalette::Inactive, QPalette::WindowText, QColor(0x00, 0x00, 0xFF));
    setPalette(blue);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void enterEvent(QEnterEvent* event) override {
    QLabel::enterEvent(event);
    SetUnderlined(true);
  }
  void leaveEvent(QEvent* event) override {
    QLabel::leaveEvent(event);
    SetUnderlined(false);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    // Fires only when the release lands inside the label, so dragging off it cancels, and never
    // while disabled or without a callback.
    if (isEnabled() && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        clicked_) {
      clicked_();
    }
  }

 private:
  // The underline is a font change, so entering and leaving swap the whole font.
  void SetUnderlined(bool on) {
    QFont changed = font();
    changed.setUnderline(on);
    setFont(changed);
  }

  std::function<void()> clicked_;
};

// The text of a tick box that needs two lines in the narrow dialog: a click on it ticks the box, as a
// click on a box's own text does.
class BoxText : public QLabel {
 public:
  // box_ is not owned; box and text are both children of the same group box.
  BoxText(const QString& text, QCheckBox* box, QWidget* parent) : QLabel(text, parent), box_(box) {
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    // click() toggles the box and emits its signals, so the handlers connected to it run as for a
    // click on the box itself; nothing happens while the box is disabled.
    if (box_->isEnabled() && event->button() == Qt::LeftButton) box_->click();
  }

 private:
  QCheckBox* box_;
};

QPushButton* BrowseButton(QWidget* parent, const char* name) {
  auto* button = new QPushButton(parent);
  button->setObjectName(name);
  // A folder icon from the current style; the tooltip is the caption of the folder dialog.
  button->setIcon(parent->style()->standardIcon(QStyle::SP_DirOpenIcon));
  button->setToolTip(FromCp1252(shell::kSetupFolderDialogCaption));
  return button;
}

QLineEdit* Field(QWidget* parent, const char* name) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(name);
  return field;
}

// Goes through UTF-16 so non-ASCII characters in the path reach the QString intact.
QString PathText(const std::filesystem::path& path) {
  return QString::fromStdU16String(path.u16string());
}

}  // namespace

Tdialog_setup::Tdialog_setup(const Inputs& inputs, QWidget* parent)
    : QDialog(parent), inputs_(inputs), programFolder_(ToCp1252(PathText(inputs.programFolder))) {
  setObjectName("dialog_setup");
  setWindowTitle(FromCp1252(shell::kSetupCaption));
  // A fixed dialog frame: title and close button only, no resizing.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // Modal, with the same 8-point font for every child created after this.
  setModal(true);
  QFont small = font();
  small.setPointSize(kPointSize);
  setFont(small);
  // CreateControls must come first, since FormCreate fills and places the widgets it makes.
  CreateControls();
  FormCreate();
}

void Tdialog_setup::CreateControls() {
  Label1 = new QLabel(FromCp1252(shell::kSetupIntro), this);
  Label1->setObjectName("Label1");
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The intro fills the space above the first group, less 6 pixels.
  Label1->setGeometry(kGroupLeft, 4, kGroupWidth, shell::kSetupFirstGroupTop - 6);

  // Where the data comes from.
  GroupBox_Source = new QGroupBox(FromCp1252(shell::kSetupSourceGroup), this);
  GroupBox_Source->setObjectName("GroupBox_Source");
  RadioButton1 = new QRadioButton(FromCp1252(shell::kSetupSourceAutomatic), GroupBox_Source);
  RadioButton1->setObjectName("RadioButton1");
  // Geometry is inside the group box: the radio rows sit at y 18, 38 and 84, each with its field
  // below.
  RadioButton1->setGeometry(kInnerLeft, 18, kGroupWidth - 2 * kInnerLeft, 19);
  RadioButton2 = new QRadioButton(FromCp1252(shell::kSetupSourceFolder), GroupBox_Source);
  RadioButton2->setObjectName("RadioButton2");
  RadioButton2->setGeometry(kInnerLeft, 38, kGroupWidth - 2 * kInnerLeft, 19);
  Edit1 = Field(GroupBox_Source, "Edit1");
  Edit1->setGeometry(kIndentedField, 58, kBrowseLeft - 4 - kIndentedField, kFieldHeight);
  BitBtn1 = BrowseButton(GroupBox_Source, "BitBtn1");
  BitBtn1->setGeometry(kBrowseLeft, 57, kBrowseWidth, kFieldHeight + 2);
  RadioButton3 = new QRadioButton(FromCp1252(shell::kSetupSourceExport), GroupBox_Source);
  RadioButton3->setObjectName("RadioButton3");
  RadioButton3->setGeometry(kInnerLeft, 84, kGroupWidth - 2 * kInnerLeft, 19);
  Edit2 = Field(GroupBox_Source, "Edit2");
  Edit2->setGeometry(kIndentedField, 104, kBrowseLeft - 4 - kIndentedField, kFieldHeight);
  BitBtn2 = BrowseButton(GroupBox_Source, "BitBtn2");
  BitBtn2->setGeometry(kBrowseLeft, 103, kBrowseWidth, kFieldHeight + 2);
  // A default only; ShowValues sets the stored source.
  RadioButton1->setChecked(true);
  // Only the third source reacts at once: choosing it can change the online start switch.
  connect(RadioButton3, &QRadioButton::clicked, this, &Tdialog_setup::RadioButton3Click);
  connect(BitBtn1, &QPushButton::clicked, this, &Tdialog_setup::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &Tdialog_setup::BitBtn2Click);

  // Online start entries; the switch sits in the caption line, in the room the caption's blanks leave.
  GroupBox_Online = new QGroupBox(FromCp1252(shell::kSetupOnlineGroup), this);
  GroupBox_Online->setObjectName("GroupBox_Online");
  CheckBox_StartOnline = new QCheckBox(GroupBox_Online);
  CheckBox_StartOnline->setObjectName("CheckBox_StartOnline");
  // At y 0 the box sits in the group's caption line; it has no text, so the trimmed caption
  // becomes its accessible name.
  CheckBox_StartOnline->setGeometry(kInnerLeft, 0, 18, 16);
  CheckBox_StartOnline->setAccessibleName(FromCp1252(shell::kSetupOnlineGroup).trimmed());
  connect(CheckBox_StartOnline, &QCheckBox::clicked, this, &Tdialog_setup::CheckBox_StartOnlineClick);
  struct Option {
    QCheckBox** box;
    const char* name;
    const char* text;
  };
  // Each entry points at the member that the loop fills, so the four boxes are created in this
  // order.
  const Option options[] = {
      {&CheckBox_StartSetToris, "CheckBox_StartSetToris", shell::kSetupStartSetToris},
      {&CheckBox_Start_OnTop, "CheckBox_Start_OnTop", shell::kSetupStartOnTop},
      {&CheckBox_Start_AlignRight, "CheckBox_Start_AlignRight", shell::kSetupStartAlignRight},
      {&CheckBox_ShowOnStartup, "CheckBox_ShowOnStartup", shell::kSetupShowOnStartup}};
  // Each option moves down by at least 18 pixels, or by its text's height plus 2: a 13-pixel line
  // moves 18, a 28-pixel wrapped text 30.
  int optionTop = 18;
  for (const Option& option : options) {
    auto* box = new QCheckBox(GroupBox_Online);
    box->setObjectName(option.name);
    const QString text = FromCp1252(option.text);
    box->setAccessibleName(text);
    auto* label = new BoxText(text, box, GroupBox_Online);
    label->setObjectName(QString(option.name) + "_Text");
    // The font is set before measuring, so heightForWidth uses the dialog's 8-point font.
    label->setFont(font());
    const int textLeft = kInnerLeft + 20;
    const int textWidth = kGroupWidth - textLeft - kInnerLeft;
    // Measured at the final width, so a text that wraps gets the height of all its lines.
    const int textHeight = label->heightForWidth(textWidth);
    box->setGeometry(kInnerLeft, optionTop, 18, 16);
    label->setGeometry(textLeft, optionTop, textWidth, textHeight);
    optionTop += std::max(18, textHeight + 2);
    *option.box = box;
    // Kept so that EnableOnlineOptions greys the texts together with their boxes.
    onlineTexts_.push_back(label);
  }

  // When to upload.
  GroupBox_Refresh = new QGroupBox(FromCp1252(shell::kSetupRefreshGroup), this);
  GroupBox_Refresh->setObjectName("GroupBox_Refresh");
  Label_Refresh = new QLabel(FromCp1252(shell::kSetupRefreshLabel), GroupBox_Refresh);
  Label_Refresh->setObjectName("Label_Refresh");
  Label_Refresh->setGeometry(kInnerLeft, 22, kFieldColumn - kInnerLeft, 16);
  Combo_Refresh = new QComboBox(GroupBox_Refresh);
  Combo_Refresh->setObjectName("Combo_Refresh");
  Combo_Refresh->setEditable(false);  // list only
  for (const char* choice : shell::kRefreshChoiceTexts) Combo_Refresh->addItem(FromCp1252(choice));
  // The list reaches the browse buttons' right edge, wider than the fields, so the longest choice
  // fits.
  Combo_Refresh->setGeometry(kFieldColumn, 19, kBrowseLeft + kBrowseWidth - kFieldColumn, kFieldHeight + 1);
  Label_Ferrovex = new QLabel(FromCp1252(shell::kSetupFerrovexLabel), GroupBox_Refresh);
  Label_Ferrovex->setObjectName("Label_Ferrovex");
  Label_Ferrovex->setGeometry(kInnerLeft, 49, kFieldColumn - kInnerLeft, 16);
  Edit_Ferrovex = Field(GroupBox_Refresh, "Edit_Ferrovex");
  Edit_Ferrovex->setGeometry(kFieldColumn, 46, kBrowseLeft - 4 - kFieldColumn, kFieldHeight);
  BitBtn_Ferrovex = BrowseButton(GroupBox_Refresh, "BitBtn_Ferrovex");
  BitBtn_Ferrovex->setGeometry(kBrowseLeft, 45, kBrowseWidth, kFieldHeight + 2);
  // Index changes switch the Edit_Ferrovex controls on or off; ShowValues also calls the handler
  // directly.
  connect(Combo_Refresh, &QComboBox::currentIndexChanged, this, &Tdialog_setup::Combo_RefreshChange);
  connect(BitBtn_Ferrovex, &QPushButton::clicked, this, &Tdialog_setup::BitBtn_FerrovexClick);

  // The partner show system.
  GroupBox_Kestrin = new QGroupBox(FromCp1252(shell::kSetupKestrinGroup), this);
  GroupBox_Kestrin->setObjectName("GroupBox_Kestrin");
  auto* showLabel = new QLabel(FromCp1252(shell::kSetupKestrinShowLabel), GroupBox_Kestrin);
  showLabel->setObjectName("Label_Kestrin_Show");
  showLabel->setGeometry(kInnerLeft, 22, kFieldColumn - kInnerLeft, 16);
  Edit_Kestrin_Show = Field(GroupBox_Kestrin, "Edit_Kestrin_Show");
  Edit_Kestrin_Show->setGeometry(kFieldColumn, 19, kBrowseLeft - 4 - kFieldColumn, kFieldHeight);
  BitBtn_Show = BrowseButton(GroupBox_Kestrin, "BitBtn_Show");
  BitBtn_Show->setGeometry(kBrowseLeft, 18, kBrowseWidth, kFieldHeight + 2);
  auto* staLabel = new QLabel(FromCp1252(shell::kSetupKestrinStaLabel), GroupBox_Kestrin);
  staLabel->setObjectName("Label_Kestrin_STA");
  staLabel->setGeometry(kInnerLeft, 49, kFieldColumn - kInnerLeft, 16);
  Edit_Kestrin_STA = Field(GroupBox_Kestrin, "Edit_Kestrin_STA");
  Edit_Kestrin_STA->setGeometry(kFieldColumn, 46, kBrowseLeft - 4 - kFieldColumn, kFieldHeight);
  Btn_STA = BrowseButton(GroupBox_Kestrin, "Btn_STA");
  Btn_STA->setGeometry(kBrowseLeft, 45, kBrowseWidth, kFieldHeight + 2);
  connect(BitBtn_Show, &QPushButton::clicked, this, &Tdialog_setup::BitBtn_ShowClick);
  connect(Btn_STA, &QPushButton::clicked, this, &Tdialog_setup::Btn_STAClick);

  // The additional XML storage channels.
  GroupBox_Channels = new QGroupBox(FromCp1252(shell::kSetupChannelGroup), this);
  GroupBox_Channels->setObjectName("GroupBox_Channels");
  Label2 = new AddChannelLink(FromCp1252(shell::kSetupAddChannelLink), GroupBox_Channels,
                              [this] { Label2Click(); });
  Label2->setObjectName("Label2");
  // Only as wide as its text, so only a click on the text adds a row.
  Label2->setGeometry(kInnerLeft, 19, Label2->sizeHint().width(), 16);

  Button1 = new QPushButton(FromCp1252(shell::kSetupConfirm), this);
  Button1->setObjectName("Button1");
  Button1->setDefault(true);
  Button2 = new QPushButton(FromCp1252(shell::kSetupCancel), this);
  Button2->setObjectName("Button2");
  connect(Button1, &QPushButton::clicked, this, &Tdialog_setup::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void Tdialog_setup::FormCreate() {
  const shell::MainState* state = inputs_.mainState;
  // Without a main state there is no current event and the key is empty.
  const std::string vnr = state != nullptr ? state->CurrentVnr : std::string();
  shell::SetupDialogResult shown;
  // Without a store the dialog shows a default-constructed result.
  if (inputs_.store != nullptr) shown = shell::ReadSetupDialog(*inputs_.store, vnr, programFolder_);
  ShowValues(shown);
  // Rows made without a current event would be stored nowhere.
  Label2->setEnabled(!vnr.empty());
  // Must follow ShowValues, since the channel rows added there set the group's height.
  ArrangeGroups();
}

void Tdialog_setup::ArrangeGroups() {
  const shell::MainState* state = inputs_.mainState;
  const bool kestrin = state != nullptr && state->FeatureKestrin;
  const bool online = state != nullptr && state->FeatureOnlineEntries;
  // The tops of all groups, their visibility and the client height all come from the two feature
  // flags and the row count.
  const shell::SetupLayout layout =
      shell::ComputeSetupLayout(kestrin, online, static_cast<int>(channelRows_.size()));
  GroupBox_Source->setGeometry(kGroupLeft, layout.sourceTop, kGroupWidth, shell::kSetupSourceGroupHeight);
  GroupBox_Online->setGeometry(kGroupLeft, layout.onlineTop, kGroupWidth, shell::kSetupOnlineGroupHeight);
  // Only the online and partner groups can be hidden; the others always show.
  GroupBox_Online->setVisible(layout.onlineVisible);
  GroupBox_Refresh->setGeometry(kGroupLeft, layout.refreshTop, kGroupWidth, shell::kSetupRefreshGroupHeight);
  GroupBox_Kestrin->setGeometry(kGroupLeft, layout.kestrinTop, kGroupWidth, shell::kSetupKestrinGroupHeight);
  GroupBox_Kestrin->setVisible(layout.kestrinVisible);
  GroupBox_Channels->setGeometry(kGroupLeft, layout.channelTop, kGroupWidth, layout.channelHeight);
  const int right = kGroupLeft + kGroupWidth;
  // Cancel sits at the right edge and Confirm 6 pixels to its left.
  Button2->setGeometry(right - kButtonWidth, layout.buttonsTop, kButtonWidth, kButtonHeight);
  Button1->setGeometry(right - 2 * kButtonWidth - 6, layout.buttonsTop, kButtonWidth, kButtonHeight);
  // The height grows with each channel row; the width never changes.
  setFixedSize(shell::kSetupClientWidth, layout.clientHeight);
}

void Tdialog_setup::ShowValues(const shell::SetupDialogResult& values) {
  RadioButton1->setChecked(values.source == shell::DataSourceMode::Automatic);
  RadioButton2->setChecked(values.source == shell::DataSourceMode::Folder);
  RadioButton3->setChecked(values.source == shell::DataSourceMode::ExportFolder);
  Edit1->setText(FromCp1252(values.torisData));
  Edit2->setText(FromCp1252(values.torisExport));
  Edit_Kestrin_Show->setText(FromCp1252(values.kestrinShow));
  Edit_Kestrin_STA->setText(FromCp1252(values.kestrinSta));
  Edit_Ferrovex->setText(FromCp1252(values.ferrovex));
  CheckBox_StartSetToris->setChecked(values.startSetToris);
  CheckBox_Start_OnTop->setChecked(values.startStayOnTop);
  CheckBox_Start_AlignRight->setChecked(values.startAlignRight);
  CheckBox_ShowOnStartup->setChecked(values.startStartup);
  // No stored index gives -1, so no entry is selected.
  Combo_Refresh->setCurrentIndex(values.refreshIndex.value_or(-1));
  // setCurrentIndex emits nothing when the index stays the same, for example at 0, so the
  // dependent controls are set here in every case.
  Combo_RefreshChange();  // also for the entry selected here
  // Appends to channelRows_; FormCreate calls this while the list is still empty.
  for (const shell::SetupChannelRow& row : values.channels) AddChannelRow(row);
  // Set after the options, and setChecked does not emit clicked, so EnableOnlineOptions runs
  // explicitly.
  CheckBox_StartOnline->setChecked(values.startOnline);
  EnableOnlineOptions();
}

shell::SetupDialogResult Tdialog_setup::Gather() const {
  // Automatic stays the default source when neither other button is checked.
  shell::SetupDialogResult shown;
  if (RadioButton2->isChecked()) shown.source = shell::DataSourceMode::Folder;
  if (RadioButton3->isChecked()) shown.source = shell::DataSourceMode::ExportFolder;
  shown.torisData = ToCp1252(Edit1->text());
  shown.torisExport = ToCp1252(Edit2->text());
  shown.kestrinShow = ToCp1252(Edit_Kestrin_Show->text());
  shown.kestrinSta = ToCp1252(Edit_Kestrin_STA->text());
  shown.ferrovex = ToCp1252(Edit_Ferrovex->text());
  shown.startOnline = CheckBox_StartOnline->isChecked();
  shown.startSetToris = CheckBox_StartSetToris->isChecked();
  shown.startStayOnTop = CheckBox_Start_OnTop->isChecked();
  shown.startAlignRight = CheckBox_Start_AlignRight->isChecked();
  shown.startStartup = CheckBox_ShowOnStartup->isChecked();
  // An empty optional when no entry is selected, else the index.
  shown.refreshIndex.reset();
  if (Combo_Refresh->currentIndex() >= 0) shown.refreshIndex = Combo_Refresh->currentIndex();
  for (const ChannelRow& row : channelRows_) {
    // The folder comes from row.folder, the full path, not the shortened text of the label.
    shown.channels.push_back({ToCp1252(row.competitions->Text()), ToCp1252(row.folder)});
  }
  return shown;
}

void Tdialog_setup::EnableOnlineOptions() {
  const bool on = CheckBox_StartOnline->isChecked();
  for (QCheckBox* box :
       {CheckBox_StartSetToris, CheckBox_Start_OnTop, CheckBox_Start_AlignRight, CheckBox_ShowOnStartup}) {
    box->setEnabled(on);
  }
  // The texts are greyed as well, so a disabled option does not look usable.
  for (QLabel* text : onlineTexts_) text->setEnabled(on);
}

void Tdialog_setup::AddChannelRow(const shell::SetupChannelRow& values) {
  const size_t index = channelRows_.size();
  // Each row is one pitch below the last: index 2 starts two pitches below kChannelFirstRowTop.
  const int top = shell::kChannelFirstRowTop + shell::kChannelRowPitch * static_cast<int>(index);
  // Object names count from 1, so row index 0 becomes "Label_Channel1".
  const QString suffix = QString::number(index + 1);
  ChannelRow row;
  row.number = new QLabel(FromCp1252(shell::ChannelRowLabel(static_cast<int>(index))), GroupBox_Channels);
  row.number->setObjectName("Label_Channel" + suffix);
  row.number->setGeometry(kInnerLeft, top + 3, kChannelListLeft - kInnerLeft, 16);
  row.competitions = new app::CheckListCombo(GroupBox_Channels);
  row.competitions->setObjectName("CheckList_Channel" + suffix);
  QStringList keys;
  for (const std::string& key : inputs_.gridKeys) {
    // Empty grid keys are left out of the list.
    if (!key.empty()) keys.push_back(FromCp1252(key));
  }
  row.competitions->SetItems(keys);
  // The text is set after the items, so it can refer to them.
  row.competitions->SetText(FromCp1252(values.competitions));
  row.competitions->setGeometry(kChannelListLeft, top, kChannelListWidth, kFieldHeight + 1);
  row.folderLabel = new QLabel(GroupBox_Channels);
  row.folderLabel->setObjectName("Label_ChannelFolder" + suffix);
  // The folder line sits under the list, 3 pixels below the field.
  row.folderLabel->setGeometry(kChannelListLeft + 2, top + kFieldHeight + 3, kChannelListWidth - 2, 15);
  row.browse = BrowseButton(GroupBox_Channels, ("Btn_Channel" + suffix).toUtf8().constData());
  row.browse->setGeometry(kBrowseLeft, top, kBrowseWidth, kFieldHeight + 2);
  // The index is captured by value; ChannelBrowseClick checks it against the current rows.
  connect(row.browse, &QPushButton::clicked, this, [this, index] { ChannelBrowseClick(index); });
  ShowChannelFolder(row, FromCp1252(values.folder));
  for (QWidget* widget : {static_cast<QWidget*>(row.number), static_cast<QWidget*>(row.competitions),
                          static_cast<QWidget*>(row.folderLabel), static_cast<QWidget*>(row.browse)}) {
    // Rows added from Label2Click appear in an already visible dialog, where new children stay
    // hidden until shown.
    widget->show();
  }
  // The vector keeps a copy of the row; the widgets belong to GroupBox_Channels.
  channelRows_.push_back(row);
}

void Tdialog_setup::ShowChannelFolder(ChannelRow& row, const QString& folder) {
  row.folder = folder;
  // Elided in the middle to the label's width; the full path stays in row.folder and the tooltip.
  row.folderLabel->setText(
      row.folderLabel->fontMetrics().elidedText(folder, Qt::ElideMiddle, row.folderLabel->width()));
  row.folderLabel->setToolTip(folder);
}

void Tdialog_setup::Browse(QLineEdit* field) {
  // Without a host there is no folder dialog, so the click does nothing.
  if (inputs_.host == nullptr) return;
  const auto chosen = inputs_.host->ChooseFolder(shell::BrowseFolderChoice(ToCp1252(field->text())));
  // A cancelled or empty choice leaves the field unchanged.
  if (chosen && !chosen->empty()) field->setText(FromCp1252(*chosen));
}

void Tdialog_setup::Button1Click() {
  // result_ is filled before storing, so the caller gets the values even without a store.
  result_ = Gather();
  if (inputs_.store != nullptr) {
    const std::string vnr = inputs_.mainState != nullptr ? inputs_.mainState->CurrentVnr : std::string();
    // The dialog closes either way and the main window takes the values over; the operator must know
    // that they will not survive the next start.
    if (!shell::ConfirmSetupDialog(result_, *inputs_.store, vnr, inputs_.restartMain) &&
        inputs_.host != nullptr) {
      inputs_.host->ShowMessage(shell::kSetupStoreFailedMessage);
    }
  }
  accept();
}

void Tdialog_setup::CheckBox_StartOnlineClick() {
  EnableOnlineOptions();
}

// Only the online flag is passed in; shell::ChooseExportFolder may change it, and the result goes
// back to the box and its options.
void Tdialog_setup::RadioButton3Click() {
  shell::SetupDialogResult shown;
  shown.startOnline = CheckBox_StartOnline->isChecked();
  shell::ChooseExportFolder(shown);
  CheckBox_StartOnline->setChecked(shown.startOnline);
  EnableOnlineOptions();
}

void Tdialog_setup::Combo_RefreshChange() {
  shell::SetupDialogResult shown;
  // A result holding just the interval index is enough for shell::FerrovexEnabled to decide.
  shown.refreshIndex = Combo_Refresh->currentIndex();
  const bool on = shell::FerrovexEnabled(shown);
  Label_Ferrovex->setEnabled(on);
  Edit_Ferrovex->setEnabled(on);
  BitBtn_Ferrovex->setEnabled(on);
}

void Tdialog_setup::Label2Click() {
  // A new row with defaults from programFolder_, then a new layout so the group and the dialog
  // grow by one row.
  AddChannelRow(shell::NewChannelRow(programFolder_));
  ArrangeGroups();
}

void Tdialog_setup::BitBtn1Click() {
  Browse(Edit1);
}

void Tdialog_setup::BitBtn2Click() {
  Browse(Edit2);
}

void Tdialog_setup::BitBtn_FerrovexClick() {
  Browse(Edit_Ferrovex);
}

void Tdialog_setup::BitBtn_ShowClick() {
  Browse(Edit_Kestrin_Show);
}

void Tdialog_setup::Btn_STAClick() {
  Browse(Edit_Kestrin_STA);
}

void Tdialog_setup::ChannelBrowseClick(size_t row) {
  // Without a host, or for an index past the rows, the click does nothing.
  if (inputs_.host == nullptr || row >= channelRows_.size()) return;
  ChannelRow& channel = channelRows_[row];
  const auto chosen = inputs_.host->ChooseFolder(shell::BrowseFolderChoice(ToCp1252(channel.folder)));
  // A cancelled or empty choice keeps the row's current folder.
  if (chosen && !chosen->empty()) ShowChannelFolder(channel, FromCp1252(*chosen));
}
