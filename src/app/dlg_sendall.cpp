/*
 * Asks which kind of data the reconcile should send, in a fixed-size modal dialog with a drawn
 * picture, the event and project names in bold, and three choices. Despite their names, all three
 * choices are radio buttons with one parent, so only one of them can be checked. Ask fills the
 * names, runs exec() and returns Choice() only when the dialog is accepted; closing or cancelling
 * gives nullopt. Ask never resets the buttons, so a kept instance offers the previous choice
 * again.
 */
#include "app/dlg_sendall.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/text_convert.h"

using app::FromCp1252;

namespace {

// The same small text as the main window.
constexpr int kFontPixels = 11;
// The picture is drawn at this square size, and its label is fixed to the same size.
constexpr int kPictureSize = 64;
// The question's column: the longest fixed line fits with room to spare, longer names wrap.
constexpr int kTextWidth = 330;
// Both buttons share this width, so they line up whatever their text.
constexpr int kButtonWidth = 90;

// The picture panel: a globe with an arrow going up to it, for "from Toris into the internet".
QPixmap UploadPicture() {
  // A transparent start, so only the drawn shapes cover the dialog background.
  QPixmap pixmap(kPictureSize, kPictureSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor blue(0x00, 0x54, 0x98);
  // The globe spans x 14 to 60 and y 2 to 48; the lines below use its centre, x 37 and y 25, and
  // two parallels 11 pixels above and below it.
  const QRectF globe(14, 2, 46, 46);
  painter.setPen(QPen(blue, 2));
  painter.setBrush(QColor(0xCC, 0xE4, 0xF7));
  painter.drawEllipse(globe);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(blue, 1.2));
  // A narrower ellipse, 20 wide around x 37, draws the meridians.
  painter.drawEllipse(QRectF(27, 2, 20, 46));
  painter.drawLine(QPointF(37, 2), QPointF(37, 48));
  painter.drawLine(QPointF(15, 25), QPointF(59, 25));
  painter.drawLine(QPointF(18, 14), QPointF(56, 14));
  painter.drawLine(QPointF(18, 36), QPointF(56, 36));
  // The arrow, green, from the lower left up into the globe.
  QPainterPath arrow;
  // The shaft runs from x 4 to 16 and the head from 0 to 20, with its tip at (10, 32); the bottom
  // at y 62 stays inside the 64-pixel square.
  arrow.moveTo(4, 62);
  arrow.lineTo(4, 44);
  arrow.lineTo(0, 44);
  arrow.lineTo(10, 32);
  arrow.lineTo(20, 44);
  arrow.lineTo(16, 44);
  arrow.lineTo(16, 62);
  arrow.closeSubpath();
  painter.setPen(QPen(QColor(0x00, 0x66, 0x00), 1));
  painter.setBrush(QColor(0x00, 0xB0, 0x00));
  painter.drawPath(arrow);
  return pixmap;
}

// One centred line of fixed text, converted from Cp1252.
QLabel* NewLine(const char* text, QWidget* parent) {
  auto* label = new QLabel(FromCp1252(text), parent);
  label->setAlignment(Qt::AlignHCenter);
  return label;
}

QLabel* NewBoldName(const char* objectName, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(objectName);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  label->setAlignment(Qt::AlignHCenter);
  // A long show name wraps instead of widening the dialog; names are shown as text, never as markup.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  // With a fixed width, a long name wraps inside this column instead of widening the layout.
  label->setFixedWidth(kTextWidth);
  return label;
}

}  // namespace

Tdialog_sendall::Tdialog_sendall(QWidget* parent) : QDialog(parent) {
  setObjectName("dialog_sendall");
  setWindowTitle(FromCp1252(shell::kSendAllCaption));
  // Title and close button only, without the usual minimize and maximize buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  CreateControls();
}

void Tdialog_sendall::CreateControls() {
  QFont small = font();
  small.setPixelSize(kFontPixels);
  setFont(small);

  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setPixmap(UploadPicture());
  Image1->setFixedSize(kPictureSize, kPictureSize);

  auto* question = new QVBoxLayout();
  question->setSpacing(3);
  question->addWidget(NewLine(shell::kSendAllLine1, this));
  Label_EventName = NewBoldName("Label_EventName", this);
  question->addWidget(Label_EventName);
  question->addWidget(NewLine(shell::kSendAllLine2, this));
  Label_ProjectName = NewBoldName("Label_ProjectName", this);
  question->addWidget(Label_ProjectName);
  question->addWidget(NewLine(shell::kSendAllLine3, this));

  RadioButton1 = new QRadioButton(FromCp1252(shell::kSendAllMasterListChoice), this);
  RadioButton1->setObjectName("RadioButton1");
  // The default for a new instance; later calls keep whatever the operator left checked.
  RadioButton1->setChecked(true);
  CheckBox1 = new QRadioButton(FromCp1252(shell::kSendAllScheduleChoice), this);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox2 = new QRadioButton(FromCp1252(shell::kSendAllFullListsChoice), this);
  CheckBox2->setObjectName("CheckBox2");
  auto* choices = new QVBoxLayout();
  choices->setSpacing(4);
  // The 24-pixel left margin sets the choices in from the question.
  choices->setContentsMargins(24, 0, 0, 0);
  for (QRadioButton* choice : {RadioButton1, CheckBox1, CheckBox2}) choices->addWidget(choice);

  auto* text = new QVBoxLayout();
  text->setSpacing(12);
  text->addLayout(question);
  text->addLayout(choices);

  auto* top = new QHBoxLayout();
  top->setSpacing(12);
  // The picture stays at the top while the text column takes all spare width.
  top->addWidget(Image1, 0, Qt::AlignTop);
  top->addLayout(text, 1);

  Btn_Apply = new QPushButton(FromCp1252(shell::kSendAllApplyButton), this);
  Btn_Apply->setObjectName("Btn_Apply");
  Btn_Apply->setDefault(true);
  Btn_Cancel = new QPushButton(FromCp1252(shell::kSendAllCancelButton), this);
  Btn_Cancel->setObjectName("Btn_Cancel");
  for (QPushButton* button : {Btn_Apply, Btn_Cancel}) button->setFixedWidth(kButtonWidth);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(Btn_Apply);
  buttons->addWidget(Btn_Cancel);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(12, 12, 12, 10);
  outer->setSpacing(14);
  outer->addLayout(top);
  outer->addLayout(buttons);
  // One size, the one the texts need: a long name makes the dialog taller, never cut off.
  outer->setSizeConstraint(QLayout::SetFixedSize);

  // Apply only accepts; Ask reads the choice after exec() returns.
  connect(Btn_Apply, &QPushButton::clicked, this, &QDialog::accept);
  connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void Tdialog_sendall::ShowNames(const std::string& eventName, const std::string& projectName) {
  Label_EventName->setText(FromCp1252(eventName));
  // The project name goes through shell::SendAllProjectName before it is shown.
  Label_ProjectName->setText(FromCp1252(shell::SendAllProjectName(projectName)));
}

// Checks CheckBox1, then CheckBox2, and otherwise returns MasterList; as the buttons exclude each
// other, at most one test can succeed.
shell::ReconcileChoice Tdialog_sendall::Choice() const {
  if (CheckBox1->isChecked()) return shell::ReconcileChoice::Schedule;
  if (CheckBox2->isChecked()) return shell::ReconcileChoice::FullLists;
  return shell::ReconcileChoice::MasterList;
}

std::optional<shell::ReconcileChoice> Tdialog_sendall::Ask(const std::string& eventName,
                                                           const std::string& projectName) {
  ShowNames(eventName, projectName);
  // Focus on the default button, so Enter accepts straight away.
  Btn_Apply->setFocus();
  // Anything other than Accepted, the close button included, means no choice.
  if (exec() != QDialog::Accepted) return std::nullopt;
  return Choice();
}
