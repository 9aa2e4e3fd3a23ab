// The setup dialog through its widgets: what it shows from the settings, its enable rules, the channel
// rows, browsing, what confirming stores; screenshots for a person to look at.

#include "app/dlg_setup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEnterEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>

#include "app/check_list_combo.h"
#include "app/text_convert.h"
#include "shell/settings.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace {

using app::FromCp1252;
using base::os::Access;
using base::os::Hive;

// The event key ends with the event number that the fixture puts into CurrentVnr. The channel
// settings (count, class_N, path_N) are stored under this key.
constexpr char kVnr[] = "791841011";
constexpr char kEventKey[] = "Software\\DRELLIX\\Fennilo\\791841011";

// Each test gets a settings store in its own temporary folder and a main state with an event
// number and both optional groups switched on.
class DlgSetupTest : public ::testing::Test {
 protected:
  // dir_ is declared before store_, so the folder exists by the time the store is opened inside
  // it.
  DlgSetupTest() : store_(base::os::OpenFileSettingsStore(dir_ / "config")) {
    state_.CurrentVnr = kVnr;
    state_.FeatureKestrin = true;
    state_.FeatureOnlineEntries = true;
  }

  // The grid has 13 keys, one of them empty. Channel lists offer only the 12 non-empty keys, and
  // "8D" sits between "3" and "12/1" for the ordering checks.
  std::unique_ptr<Tdialog_setup> Open(QWidget* parent = nullptr) {
    Tdialog_setup::Inputs inputs;
    inputs.mainState = &state_;
    inputs.store = store_.get();
    inputs.gridKeys = {"1", "2", "3", "", "5/1", "5/2", "7", "8D", "8G", "8S", "10", "12/1", "12/2"};
    inputs.programFolder = programFolder_;
    // restartMain only counts its calls. The tests use the count to tell whether confirming asked
    // for a restart.
    inputs.restartMain = [this] { ++restarts_; };
    inputs.host = &host_;
    return std::make_unique<Tdialog_setup>(inputs, parent);
  }

  std::unique_ptr<base::os::SettingsKey> Main() {
    return store_->OpenKey(Hive::CurrentUser, shell::kSettingsKey, Access::Write);
  }
  // For this store, Read returns null while nothing has been written under the path, which the
  // cancel test relies on.
  std::unique_ptr<base::os::SettingsKey> Read(const std::string& path) {
    return store_->OpenKey(Hive::CurrentUser, path, Access::Read);
  }

  static void SaveScreenshot(QWidget& widget, const std::string& name) {
    // mkpath creates the configured screenshot folder if needed. A failed save is reported
    // together with the file's path.
    QDir().mkpath(BRANTEL_SCREENSHOT_DIR);
    const QString file = QString(BRANTEL_SCREENSHOT_DIR) + "/" + QString::fromStdString(name) + ".png";
    EXPECT_TRUE(widget.grab().save(file)) << file.toStdString();
  }

  testsupport::TempDir dir_;
  std::unique_ptr<base::os::SettingsStore> store_;
  shell::MainState state_;
  testsupport::RecordingHost host_;
  std::filesystem::path programFolder_ = dir_ / "Programm";
  int restarts_ = 0;
};

// A left click in the middle of the widget, as the person makes it.
void Click(QWidget* widget) {
  // Press and release are sent straight to the widget, so its own mouse handlers run. The release
  // carries no held buttons, as a real release would.
  const QPointF at = QRectF(widget->rect()).center();
  QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

template <typename T>
T* Find(QWidget& dialog, const char* name) {
  // A missing widget is recorded as a failure under its name, but the helper still returns null to
  // the caller.
  T* found = dialog.findChild<T*>(name);
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// With a parent window, the dialog opens centred on it at its design size of 342 by 533. Every
// text must fit inside it.
TEST_F(DlgSetupTest, ShowsEveryGroupWithItsTextsAndTheDesignSize) {
  QWidget mainWindow;
  mainWindow.setGeometry(200, 150, 802, 477);
  mainWindow.show();
  auto dialog = Open(&mainWindow);
  dialog->show();
  // A distance of up to 4 pixels between the two centres allows for rounding when the dialog is
  // centred.
  EXPECT_LE((dialog->frameGeometry().center() - mainWindow.frameGeometry().center()).manhattanLength(), 4);
  EXPECT_EQ(dialog->windowTitle(), "Einstellungen");
  EXPECT_EQ(dialog->size(), QSize(342, 533));
  EXPECT_EQ(Find<QLabel>(*dialog, "Label1")->text(),
            FromCp1252("Hier k\xF6nnen Sie die Einstellungen f\xFCr den Uploader vornehmen:"));
  EXPECT_EQ(Find<QGroupBox>(*dialog, "GroupBox_Online")->title(), "       Online-Startmeldungen ");
  EXPECT_EQ(Find<QCheckBox>(*dialog, "CheckBox_ShowOnStartup")->accessibleName(),
            FromCp1252("\xD6"
                       "ffnen des Startmeldungsfenster beim Start wenn Meldungen vorhanden sind"));
  auto* refresh = Find<QComboBox>(*dialog, "Combo_Refresh");
  ASSERT_EQ(refresh->count(), 5);
  EXPECT_EQ(refresh->itemText(3), FromCp1252("Nur bei \xC4nderungen hochladen"));
  EXPECT_EQ(refresh->itemText(4), FromCp1252("Order f\xFCr Ferrovex \xFC"
                                             "berwachen"));
  EXPECT_EQ(Find<QPushButton>(*dialog, "Button1")->text(), FromCp1252("\xDC"
                                                                      "bernehmen"));
  EXPECT_EQ(Find<QPushButton>(*dialog, "Button2")->text(), "Abbrechen");
  EXPECT_TRUE(Find<QRadioButton>(*dialog, "RadioButton1")->isChecked());

  // Every text is shown whole: nothing runs past the dialog or its group.
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    if (label->text().isEmpty()) continue;
    // Wrapped labels are checked against the height they need at their current width. Unwrapped
    // labels are checked against one line height and their text's advance.
    const int height =
        label->wordWrap() ? label->heightForWidth(label->width()) : label->fontMetrics().height();
    const int width =
        label->wordWrap() ? label->width() : label->fontMetrics().horizontalAdvance(label->text());
    EXPECT_LE(width, label->width()) << label->objectName().toStdString();
    EXPECT_LE(height, label->height()) << label->objectName().toStdString();
    // Inside its group (or the dialog).
    const QRect inParent = label->geometry();
    EXPECT_TRUE(label->parentWidget()->rect().contains(inParent)) << label->objectName().toStdString();
  }
  QStyleOptionComboBox comboOption;
  comboOption.initFrom(refresh);
  // The style gives the combo's edit field rect. Each entry's text plus 4 pixels of inner margin
  // has to fit its width.
  const QRect choiceRect = refresh->style()->subControlRect(QStyle::CC_ComboBox, &comboOption,
                                                            QStyle::SC_ComboBoxEditField, refresh);
  for (int i = 0; i < refresh->count(); ++i) {
    // The style draws the text a few pixels in from the field's edges.
    EXPECT_LE(refresh->fontMetrics().horizontalAdvance(refresh->itemText(i)) + 4, choiceRect.width()) << i;
  }
  // Each button with text must be at least as wide as its size hint.
  for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
    if (button->text().isEmpty()) continue;
    EXPECT_LE(button->sizeHint().width(), button->width()) << button->objectName().toStdString();
  }

  // The link: blue, underlined only while the pointer is over it.
  auto* link = Find<QLabel>(*dialog, "Label2");
  EXPECT_EQ(link->text(), FromCp1252("(Neuen Kanal hinzuf\xFCgen)"));
  EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  EXPECT_FALSE(link->font().underline());
  // Synthetic enter and leave events drive the underline on and off without moving a real pointer.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(link, &enter);
  EXPECT_TRUE(link->font().underline());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(link, &leave);
  EXPECT_FALSE(link->font().underline());

  SaveScreenshot(*dialog, "setup_dialog");
  // Switching online entries on and choosing entry 4 produces a second screenshot with the
  // dependent controls enabled.
  Find<QCheckBox>(*dialog, "CheckBox_StartOnline")->click();
  refresh->setCurrentIndex(4);
  SaveScreenshot(*dialog, "setup_dialog_online_ferrovex");
}

// With both features off, both groups are hidden and the height equals the layout computed for no
// features and no channels, which is less than the design height.
TEST_F(DlgSetupTest, WithoutTheFeaturesTheirGroupsAreHiddenAndTheDialogShrinks) {
  state_.FeatureKestrin = false;
  state_.FeatureOnlineEntries = false;
  auto dialog = Open();
  dialog->show();
  EXPECT_FALSE(Find<QGroupBox>(*dialog, "GroupBox_Kestrin")->isVisible());
  EXPECT_FALSE(Find<QGroupBox>(*dialog, "GroupBox_Online")->isVisible());
  EXPECT_EQ(dialog->height(), shell::ComputeSetupLayout(false, false, 0).clientHeight);
  EXPECT_LT(dialog->height(), 533);
  SaveScreenshot(*dialog, "setup_dialog_without_features");
}

TEST_F(DlgSetupTest, StoredIntervalOf45OpensOnThirtySecondsAndIsStoredAsThirty) {
  // 45 is not one of the offered intervals. The dialog shows the 30-second entry, and confirming
  // stores 30.
  Main()->WriteInteger("toris_refresh", 45);
  Main()->WriteBool("start_startup", true);
  auto dialog = Open();
  auto* refresh = Find<QComboBox>(*dialog, "Combo_Refresh");
  EXPECT_EQ(refresh->currentText(), "Alle 30 Sekunden hochladen");
  EXPECT_TRUE(Find<QCheckBox>(*dialog, "CheckBox_ShowOnStartup")->isChecked());

  Find<QPushButton>(*dialog, "Button1")->click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  // Confirming calls restartMain exactly once.
  EXPECT_EQ(restarts_, 1);
  EXPECT_EQ(Read(shell::kSettingsKey)->ReadInteger("toris_refresh"), 30);
  EXPECT_TRUE(Read(shell::kSettingsKey)->ReadBool("start_startup"));

  state_.RefreshInterval = 45;
  // Applying the dialog's result also turns the state's 45 into 30, so the state agrees with what
  // was stored.
  shell::ApplySetupDialogResult(state_, dialog->Result());
  EXPECT_EQ(state_.RefreshInterval, 30);
}

TEST_F(DlgSetupTest, TwoChannelRowsOfWhichTheFirstIsEmptyAreStoredAsOneChannel) {
  auto dialog = Open();
  dialog->show();
  auto* link = Find<QLabel>(*dialog, "Label2");
  // Each link click adds one channel row 43 pixels high: 533 + 2 × 43 = 619.
  Click(link);
  Click(link);
  EXPECT_EQ(dialog->height(), 533 + 2 * 43);
  EXPECT_EQ(Find<QLabel>(*dialog, "Label_Channel1")->text(), "01:");
  EXPECT_EQ(Find<QLabel>(*dialog, "Label_Channel2")->text(), "02:");
  const QString programFolder = QString::fromStdU16String(programFolder_.u16string());
  EXPECT_EQ(Find<QLabel>(*dialog, "Label_ChannelFolder1")->toolTip(), programFolder);
  auto* first = Find<app::CheckListCombo>(*dialog, "CheckList_Channel1");
  EXPECT_EQ(first->width(), 248);
  // The 13 grid keys minus the empty one leave 12 items.
  EXPECT_EQ(first->Items().size(), 12);  // the grid's empty key is not offered

  auto* second = Find<app::CheckListCombo>(*dialog, "CheckList_Channel2");
  // The keys are checked in the order 12/1, 3, 8D, and then 8D is unchecked. The text reads
  // "3,12/1", following the grid's order rather than the order of the clicks.
  second->SetItemChecked("12/1", true);
  second->SetItemChecked("3", true);
  second->SetItemChecked("8D", true);
  second->SetItemChecked("8D", false);
  EXPECT_EQ(second->Text(), "3,12/1");
  // The queued folder is the answer to the next folder request. The request starts at the program
  // folder, passed as CP1252.
  host_.QueueFolder("K:\\Kanal\\XML");
  Find<QPushButton>(*dialog, "Btn_Channel2")->click();
  ASSERT_EQ(host_.FolderRequests().size(), 1u);
  EXPECT_EQ(host_.FolderRequests()[0].startFolder, app::ToCp1252(programFolder));
  EXPECT_EQ(Find<QLabel>(*dialog, "Label_ChannelFolder2")->toolTip(), "K:\\Kanal\\XML");

  // Clicking the combo opens its drop-down at the combo's 248-pixel width.
  Click(second);
  QFrame* dropDown = second->DropDown();
  EXPECT_TRUE(dropDown->isVisible());
  EXPECT_EQ(dropDown->width(), 248);
  SaveScreenshot(*dialog, "setup_dialog_channels");
  SaveScreenshot(*dropDown, "setup_dialog_channel_list");
  second->hidePopup();

  // The first row has nothing checked and is dropped. The second row is stored as index 0 with
  // count 1, and no class_1 is written.
  Find<QPushButton>(*dialog, "Button1")->click();
  const auto event = Read(kEventKey);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->ReadInteger("count"), 1);
  EXPECT_EQ(event->ReadText("class_0"), "3,12/1");
  EXPECT_EQ(event->ReadText("path_0"), "K:\\Kanal\\XML");
  EXPECT_FALSE(event->HasValue("class_1"));

  // Opened again, the dialog shows the one stored channel.
  auto again = Open();
  auto* reopened = Find<app::CheckListCombo>(*again, "CheckList_Channel1");
  EXPECT_TRUE(reopened->IsItemChecked("12/1"));
  EXPECT_FALSE(reopened->IsItemChecked("1"));
  EXPECT_EQ(again->findChild<QWidget*>("CheckList_Channel2"), nullptr);
  EXPECT_EQ(again->height(), 533 + 43);
}

TEST_F(DlgSetupTest, ALongChannelFolderIsShownShortenedAndStoredWhole) {
  // The folder is too long for the label and includes a non-ASCII byte, so it tests both
  // shortening and the code page conversion.
  const std::string folder =
      "\\\\server\\freigabe\\Turniere\\2026\\Reitturnier Sommer\\Ergebnisse\\XML-Kanal f\xFCr die Anzeige";
  auto event = store_->OpenKey(Hive::CurrentUser, kEventKey, Access::Write);
  event->WriteInteger("count", 1);
  // Key 99 is not a grid key. It is not offered, but it is written back unchanged on confirm,
  // while 3 shows as checked.
  event->WriteText("class_0", "3,99");  // 99 is not in the grid
  event->WriteText("path_0", folder);
  // The write key is released before the dialog opens the store.
  event.reset();

  auto dialog = Open();
  auto* label = Find<QLabel>(*dialog, "Label_ChannelFolder1");
  // The label shows a shortened text containing an ellipsis (U+2026), while the tooltip keeps the
  // full folder.
  EXPECT_NE(label->text(), FromCp1252(folder));
  EXPECT_TRUE(label->text().contains(QChar(0x2026)));
  EXPECT_EQ(label->toolTip(), FromCp1252(folder));
  EXPECT_TRUE(Find<app::CheckListCombo>(*dialog, "CheckList_Channel1")->IsItemChecked("3"));

  Find<QPushButton>(*dialog, "Button1")->click();
  EXPECT_EQ(Read(kEventKey)->ReadText("path_0"), folder);
  EXPECT_EQ(Read(kEventKey)->ReadText("class_0"), "3,99");
}

TEST_F(DlgSetupTest, ChoosingTheExportFolderUnticksOnlineEntries) {
  auto dialog = Open();
  auto* online = Find<QCheckBox>(*dialog, "CheckBox_StartOnline");
  auto* setToris = Find<QCheckBox>(*dialog, "CheckBox_StartSetToris");
  EXPECT_FALSE(online->isChecked());
  EXPECT_FALSE(setToris->isEnabled());
  online->click();
  EXPECT_TRUE(setToris->isEnabled());
  EXPECT_TRUE(Find<QCheckBox>(*dialog, "CheckBox_ShowOnStartup")->isEnabled());
  setToris->click();

  // Choosing RadioButton3 unticks online entries and disables the dependent checkbox, but leaves
  // that checkbox ticked.
  Find<QRadioButton>(*dialog, "RadioButton3")->click();
  EXPECT_FALSE(online->isChecked());
  EXPECT_FALSE(setToris->isEnabled());
  EXPECT_TRUE(setToris->isChecked());

  Find<QPushButton>(*dialog, "Button1")->click();
  // On confirm, source is stored as 3, and start_online is stored as false under the event key.
  EXPECT_EQ(Read(shell::kSettingsKey)->ReadInteger("source"), 3);
  EXPECT_FALSE(Read(kEventKey)->ReadBool("start_online"));
}

// Only entry 4 enables the folder's label, field and button. Entries 2 and 3 leave them disabled.
TEST_F(DlgSetupTest, FerrovexFolderIsUsableOnlyWhileItsIntervalIsSelected) {
  auto dialog = Open();
  auto* refresh = Find<QComboBox>(*dialog, "Combo_Refresh");
  QWidget* ferrovex[] = {Find<QLabel>(*dialog, "Label_Ferrovex"), Find<QLineEdit>(*dialog, "Edit_Ferrovex"),
                         Find<QPushButton>(*dialog, "BitBtn_Ferrovex")};
  for (QWidget* widget : ferrovex) EXPECT_FALSE(widget->isEnabled());
  refresh->setCurrentIndex(2);
  for (QWidget* widget : ferrovex) EXPECT_FALSE(widget->isEnabled());
  refresh->setCurrentIndex(4);
  for (QWidget* widget : ferrovex) EXPECT_TRUE(widget->isEnabled());
  refresh->setCurrentIndex(3);
  for (QWidget* widget : ferrovex) EXPECT_FALSE(widget->isEnabled());

  // Stored as the watched interval, the dialog opens with the field usable.
  Main()->WriteInteger("toris_refresh", 99999);
  auto again = Open();
  EXPECT_TRUE(Find<QLineEdit>(*again, "Edit_Ferrovex")->isEnabled());
}

TEST_F(DlgSetupTest, EveryBrowseButtonFillsItsFieldAndACancelLeavesIt) {
  auto dialog = Open();
  const std::pair<const char*, const char*> pairs[] = {{"BitBtn1", "Edit1"},
                                                       {"BitBtn2", "Edit2"},
                                                       {"BitBtn_Ferrovex", "Edit_Ferrovex"},
                                                       {"BitBtn_Show", "Edit_Kestrin_Show"},
                                                       {"Btn_STA", "Edit_Kestrin_STA"}};
  // Entry 4 is chosen first, so the folder button that depends on it can be clicked.
  Find<QComboBox>(*dialog, "Combo_Refresh")->setCurrentIndex(4);
  for (const auto& [buttonName, fieldName] : pairs) {
    auto* field = Find<QLineEdit>(*dialog, fieldName);
    field->setText("C:\\alt");
    // Clearing the records means each pair checks only its own folder request.
    host_.ClearRecords();
    host_.QueueFolder(std::string("D:\\") + fieldName);
    Find<QPushButton>(*dialog, buttonName)->click();
    EXPECT_EQ(field->text().toStdString(), std::string("D:\\") + fieldName);
    ASSERT_EQ(host_.FolderRequests().size(), 1u) << buttonName;
    const base::FolderChoice request = host_.FolderRequests()[0];
    EXPECT_EQ(request.caption, "Ordner ausw\xE4hlen");
    EXPECT_EQ(request.title,
              "Toris wurde auf diesem Rechner nicht gefunden! Bitte geben Sie den Pfad zur "
              "Datenbank von Toris an:");
    // Each browse starts in the folder currently typed into its field.
    EXPECT_EQ(request.startFolder, "C:\\alt");

    // An empty answer stands for a cancelled choice, and the field keeps the previous pick.
    host_.QueueFolder(std::nullopt);
    Find<QPushButton>(*dialog, buttonName)->click();
    EXPECT_EQ(field->text().toStdString(), std::string("D:\\") + fieldName);
  }
}

// Cancelling stores nothing, so the main key never comes into existence, and restartMain is not
// called.
TEST_F(DlgSetupTest, CancellingStoresNothingAndDoesNotRestart) {
  auto dialog = Open();
  Find<QLineEdit>(*dialog, "Edit1")->setText("D:\\Daten");
  Find<QPushButton>(*dialog, "Button2")->click();
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(restarts_, 0);
  EXPECT_EQ(Read(shell::kSettingsKey), nullptr);
}

// A store that cannot be written.
class ReadOnlyStore : public base::os::SettingsStore {
 public:
  // Writes throw and reads return null. The dialog therefore opens on its defaults, and storing
  // fails on confirm.
  std::unique_ptr<base::os::SettingsKey> OpenKey(Hive, const std::string&, Access access,
                                                 base::os::View) override {
    if (access == Access::Write) throw base::os::SettingsError("access denied");
    return nullptr;
  }
};

// The dialog still accepts and its Result carries the chosen source. Because storing failed, there
// is no restart and exactly one message is shown.
TEST_F(DlgSetupTest, SettingsThatCannotBeStoredAreSaidSoAndTheRestartIsSkipped) {
  ReadOnlyStore readOnly;
  Tdialog_setup::Inputs inputs;
  inputs.mainState = &state_;
  inputs.store = &readOnly;
  inputs.restartMain = [this] { ++restarts_; };
  inputs.host = &host_;
  Tdialog_setup dialog(inputs);
  Find<QRadioButton>(dialog, "RadioButton2")->click();
  Find<QPushButton>(dialog, "Button1")->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // RadioButton2 gives the Folder data source.
  EXPECT_EQ(dialog.Result().source, shell::DataSourceMode::Folder);
  EXPECT_EQ(restarts_, 0);
  EXPECT_EQ(host_.Messages(), std::vector<std::string>{shell::kSetupStoreFailedMessage});
}

// Without an event number there is no event key to store channels under. The link is disabled, is
// not drawn in the link blue, and a click adds no row.
TEST_F(DlgSetupTest, WithoutCurrentEventNoChannelCanBeAdded) {
  state_.CurrentVnr.clear();
  auto dialog = Open();
  auto* link = Find<QLabel>(*dialog, "Label2");
  EXPECT_FALSE(link->isEnabled());
  EXPECT_NE(link->palette().color(QPalette::Disabled, QPalette::WindowText), QColor(0, 0, 255));
  Click(link);
  EXPECT_EQ(dialog->findChild<QWidget*>("CheckList_Channel1"), nullptr);
}

}  // namespace
