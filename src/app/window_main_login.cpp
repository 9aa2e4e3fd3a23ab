// The web-service side of the main window: the login fields, the connect button, the project list in
// both layouts, and the sent-bytes counter.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QSystemTrayIcon>

#include "app/event_combo.h"
#include "app/text_convert.h"
#include "app/window_main.h"
#include "base/xc_core.h"

using app::FromCp1252;
using app::ToCp1252;

void Twindow_main::Edit_UserChange() {
  if (state_.UpdatingControls) return;
  state_.UserName = ToCp1252(Edit_User->text());
  state_.Password = ToCp1252(Edit_Passwd->text());
  Btn_Connect->setEnabled(!base::Trim(state_.UserName).empty() && !base::Trim(state_.Password).empty());
}

void Twindow_main::Btn_ConnectClick() {
  shell::Btn_ConnectClick(state_, loginView_, torisView_.grid, serviceContext_);
  ShowLoginView();
  RepaintGrid();
}

void Twindow_main::ComboBox1Change(int index) {
  loginView_.selected = index;
  shell::ComboBox1Change(state_, loginView_, torisView_.grid, serviceContext_);
  ShowLoginView();
  RepaintGrid();
}

void Twindow_main::ShowLoginView() {
  const shell::LoginView& view = loginView_;
  {
    const QSignalBlocker quiet(ComboBox1);
    ComboBox1->clear();
    for (const service::ProjectEntry& project : view.projects)
      ComboBox1->addItem(FromCp1252(project.name), FromCp1252(project.id));
    ComboBox1->setCurrentIndex(view.selected);
  }
  ComboBox1->setVisible(view.projectListVisible);
  ComboBox1->setEnabled(view.projectListEnabled);
  Label2->setVisible(view.projectLabelVisible);
  for (QWidget* field : std::initializer_list<QWidget*>{Label_User, Edit_User, Label_Passwd, Edit_Passwd})
    field->setVisible(view.loginFieldsVisible);
  CheckBox_TorisActive->setEnabled(view.torisSelectorEnabled);
  Combo_TorisVA->setEnabled(view.torisSelectorEnabled && !state_.TorisActive);

  Btn_Connect->setText(FromCp1252(view.connectCaption));
  Btn_Connect->setToolTip(FromCp1252(view.connectHint));
  Btn_Connect->setIcon(view.connectPicture ? style()->standardIcon(QStyle::SP_DialogApplyButton) : QIcon());

  Panel_Update->setVisible(view.updateBannerVisible);
  PanelUploadSchedule->setVisible(view.scheduleBannerVisible);
  Panel3->setVisible(view.onlineEntriesPanelVisible);
  BitBtn2->setVisible(view.onlineEntriesButtonVisible);
  BitBtn2->setEnabled(view.onlineEntriesButtonEnabled);
  Button2->setEnabled(view.dataReconcileEnabled);
  ButtonStartStop->setEnabled(view.liveAutomaticEnabled);
  if (QSystemTrayIcon::isSystemTrayAvailable()) TrayIcon1->setVisible(view.trayIconVisible);
}

void Twindow_main::CountSentBytes(std::int64_t bytes) {
  sentBytes_.Add(bytes);
  // Also called by the upload worker: the label is changed on the user-interface thread.
  host_->Post([this] { Label_SentBytes->setText(FromCp1252(service::ShowSentBytes(sentBytes_.Value()))); });
}
