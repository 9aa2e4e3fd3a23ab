#pragma once
// The setup dialog: where the Toris data comes from, the upload interval, the online-entries options,
// the partner show-system folders and the additional XML storage channels of the current event. A fresh
// dialog is made for each use; confirming stores the settings and restarts the main window's working
// state, and the main window then takes Result() over.

#include <QDialog>
#include <QString>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/host.h"
#include "base/os/settings_store.h"
#include "shell/main_state.h"
#include "shell/setup_dialog.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace app {
class CheckListCombo;
}

class Tdialog_setup : public QDialog {
  Q_OBJECT

 public:
  struct Inputs {
    const shell::MainState* mainState = nullptr;  // CurrentVnr and the two feature flags
    base::os::SettingsStore* store = nullptr;
    std::vector<std::string> gridKeys;  // the competition keys of the grid, offered to every channel
    std::filesystem::path programFolder;
    std::function<void()> restartMain;  // empties the main window's log and enables its TimerStart
    base::Host* host = nullptr;         // folder dialog
  };

  explicit Tdialog_setup(const Inputs& inputs, QWidget* parent = nullptr);

  // Valid after exec() == Accepted.
  shell::SetupDialogResult Result() const { return result_; }

 private:
  struct ChannelRow {
    QLabel* number = nullptr;
    app::CheckListCombo* competitions = nullptr;
    QLabel* folderLabel = nullptr;
    QPushButton* browse = nullptr;
    QString folder;  // the folder the label stands for; the label may show it shortened
  };

  void CreateControls();
  void FormCreate();
  void ArrangeGroups();
  void ShowValues(const shell::SetupDialogResult& values);
  shell::SetupDialogResult Gather() const;
  void EnableOnlineOptions();
  void AddChannelRow(const shell::SetupChannelRow& row);
  void ShowChannelFolder(ChannelRow& row, const QString& folder);
  void Browse(QLineEdit* field);

  void Button1Click();
  void CheckBox_StartOnlineClick();
  void RadioButton3Click();
  void Combo_RefreshChange();
  void Label2Click();
  void BitBtn1Click();
  void BitBtn2Click();
  void BitBtn_FerrovexClick();
  void BitBtn_ShowClick();
  void Btn_STAClick();
  void ChannelBrowseClick(size_t row);

  Inputs inputs_;
  std::string programFolder_;  // Windows-1252, as the core keeps folders
  shell::SetupDialogResult result_;

  QLabel* Label1 = nullptr;
  QGroupBox* GroupBox_Source = nullptr;
  QRadioButton* RadioButton1 = nullptr;
  QRadioButton* RadioButton2 = nullptr;
  QRadioButton* RadioButton3 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* BitBtn2 = nullptr;
  QGroupBox* GroupBox_Online = nullptr;
  QCheckBox* CheckBox_StartOnline = nullptr;
  QCheckBox* CheckBox_StartSetToris = nullptr;
  QCheckBox* CheckBox_Start_OnTop = nullptr;
  QCheckBox* CheckBox_Start_AlignRight = nullptr;
  QCheckBox* CheckBox_ShowOnStartup = nullptr;
  std::vector<QLabel*> onlineTexts_;  // the wrapped texts beside the four sub-option boxes
  QGroupBox* GroupBox_Refresh = nullptr;
  QLabel* Label_Refresh = nullptr;
  QComboBox* Combo_Refresh = nullptr;
  QLabel* Label_Ferrovex = nullptr;
  QLineEdit* Edit_Ferrovex = nullptr;
  QPushButton* BitBtn_Ferrovex = nullptr;
  QGroupBox* GroupBox_Kestrin = nullptr;
  QLineEdit* Edit_Kestrin_Show = nullptr;
  QLineEdit* Edit_Kestrin_STA = nullptr;
  QPushButton* BitBtn_Show = nullptr;
  QPushButton* Btn_STA = nullptr;
  QGroupBox* GroupBox_Channels = nullptr;
  QLabel* Label2 = nullptr;
  std::vector<ChannelRow> channelRows_;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
};
