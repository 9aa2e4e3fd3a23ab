#pragma once
// The web settings of one competition ("Prüfungseinstellungen bearbeiten"): judging layout, placings,
// currency, display flags, start time and up to eight PDF documents. A fresh dialog is made for each
// use from the grid's settings button; it loads the settings a moment after it is shown, and
// "Übernehmen" sends what changed and closes.

#include <QDialog>
#include <QString>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/date_time.h"
#include "base/host.h"
#include "service/competition_settings.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QTimer;

class Tdialog_class : public QDialog {
  Q_OBJECT

 public:
  struct Inputs {
    service::SettingsService service;  // the fixed administration address, version, client factory
    service::SettingsTarget target;    // user, password, ProjectId, number, section
    std::string heading;               // "<B>" + key + "</B> " + title
    std::filesystem::path programFolder;
    base::Host* host = nullptr;
    std::function<void()> repaintLog;     // after the save's log lines
    std::function<base::DateTime()> now;  // what the pickers show before a start time is known
    // The file chosen for a document field, from its current text; nullopt when cancelled. Empty: the
    // system's file dialog.
    std::function<std::optional<QString>(const QString&)> chooseFile;
  };

  explicit Tdialog_class(Inputs inputs, QWidget* parent = nullptr);

  // True once the settings were read and the inputs are enabled.
  bool Loaded() const { return loaded_.has_value(); }
  // What the last save ended with (tests).
  std::optional<service::SaveOutcome> LastSave() const { return lastSave_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  void SetInputsEnabled(bool enabled);
  void ShowValues(const service::SettingsValues& values);
  service::SettingsValues Gather() const;
  std::array<service::DocumentChoice, service::kDocumentSlotCount> GatherDocuments() const;

  void FormShow();
  void WebTimerTimer();
  void BitBtn_OKClick();
  void BitBtn_CancelClick();
  void DocumentButtonClick(int slot);

  Inputs inputs_;
  std::optional<service::LoadedSettings> loaded_;
  std::optional<service::SaveOutcome> lastSave_;

  QLabel* Label_Header = nullptr;
  QComboBox* Combo_RV = nullptr;
  QLineEdit* Edit_placed = nullptr;
  QLineEdit* Edit_currency = nullptr;
  QTimeEdit* Edit_StartTime = nullptr;
  QDateEdit* Edit_StartDate = nullptr;
  std::array<QCheckBox*, service::kSettingsFlagCount> flagBoxes_{};  // in the service's flag order
  std::array<QLineEdit*, service::kDocumentSlotCount> documentEdits_{};
  std::array<QPushButton*, service::kDocumentSlotCount> documentButtons_{};
  QPushButton* BitBtn_OK = nullptr;
  QPushButton* BitBtn_Cancel = nullptr;
  QTimer* WebTimer = nullptr;
};
