#pragma once
// The send-all dialog of the data reconcile ("Datenabgleich"): names the Toris show and the web project
// in bold and asks which of the three kinds of data goes over. Made once at start and kept; the choice
// stays as the operator left it.

#include <QDialog>
#include <optional>
#include <string>

#include "shell/data_reconcile.h"

class QLabel;
class QPushButton;
class QRadioButton;

class Tdialog_sendall : public QDialog {
  Q_OBJECT

 public:
  explicit Tdialog_sendall(QWidget* parent = nullptr);

  // Shows the dialog for the show and the project (value 1 of the project entry, as stored); the choice,
  // or nothing on "Abbrechen".
  std::optional<shell::ReconcileChoice> Ask(const std::string& eventName, const std::string& projectName);

  // The names as the dialog will show them, without showing it.
  void ShowNames(const std::string& eventName, const std::string& projectName);
  shell::ReconcileChoice Choice() const;

 private:
  void CreateControls();

  QLabel* Image1 = nullptr;  // the picture panel, drawn at run time
  QLabel* Label_EventName = nullptr;
  QLabel* Label_ProjectName = nullptr;
  QRadioButton* RadioButton1 = nullptr;
  QRadioButton* CheckBox1 = nullptr;
  QRadioButton* CheckBox2 = nullptr;
  QPushButton* Btn_Apply = nullptr;
  QPushButton* Btn_Cancel = nullptr;
};
