#include "app/check_list_combo.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QScreen>
#include <QScrollArea>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QVBoxLayout>
#include <algorithm>

#include "app/text_convert.h"
#include "shell/setup_dialog.h"

namespace app {
namespace {

std::vector<std::string> ToCp1252List(const QStringList& keys) {
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(keys.size()));
  for (const QString& key : keys) out.push_back(ToCp1252(key));
  return out;
}

// Long lists scroll instead of running off the screen.
constexpr int kMaxDropDownHeight = 320;

}  // namespace

CheckListCombo::CheckListCombo(QWidget* parent) : QComboBox(parent) {}

void CheckListCombo::SetItems(const QStringList& keys) {
  keys_ = keys;
  if (dropDown_ != nullptr) {
    delete dropDown_;
    dropDown_ = nullptr;
    list_ = nullptr;
    boxes_.clear();
  }
  DropDown();
}

void CheckListCombo::SetText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  TickFromText();
  update();
  emit TextChanged(text_);
}

void CheckListCombo::SetItemChecked(const QString& key, bool checked) {
  const auto at = keys_.indexOf(key);
  if (at < 0) return;
  // Through the box, so that the drop-down shows it and the text follows as for a click.
  boxes_[static_cast<size_t>(at)]->setChecked(checked);
}

bool CheckListCombo::IsItemChecked(const QString& key) const {
  const auto at = keys_.indexOf(key);
  return at >= 0 && boxes_[static_cast<size_t>(at)]->isChecked();
}

QFrame* CheckListCombo::DropDown() {
  if (dropDown_ != nullptr) return dropDown_;
  dropDown_ = new QFrame(this, Qt::Popup);
  dropDown_->setObjectName("DropDown");
  dropDown_->setFrameShape(QFrame::Box);
  auto* outer = new QVBoxLayout(dropDown_);
  outer->setContentsMargins(1, 1, 1, 1);
  auto* scroll = new QScrollArea(dropDown_);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  auto* inner = new QWidget(scroll);
  list_ = inner;
  auto* grid = new QGridLayout(inner);
  grid->setContentsMargins(3, 2, 1, 2);
  grid->setHorizontalSpacing(2);
  grid->setVerticalSpacing(1);
  // Filled down each column first, as a list box with columns does.
  const int rows = std::max<int>(1, static_cast<int>((keys_.size() + kColumns - 1) / kColumns));
  for (qsizetype i = 0; i < keys_.size(); ++i) {
    const QString key = keys_[i];
    auto* box = new QCheckBox(key, inner);
    box->setObjectName("CheckListItem");
    box->setToolTip(key);  // a long key may not fit its column
    connect(box, &QCheckBox::toggled, this, [this, key](bool checked) { ItemToggled(key, checked); });
    grid->addWidget(box, static_cast<int>(i) % rows, static_cast<int>(i) / rows);
    boxes_.push_back(box);
  }
  for (int column = 0; column < kColumns; ++column) grid->setColumnStretch(column, 1);
  grid->setRowStretch(rows, 1);
  scroll->setWidget(inner);
  outer->addWidget(scroll);
  TickFromText();
  return dropDown_;
}

void CheckListCombo::showPopup() {
  QFrame* dropDown = DropDown();
  const int height = std::clamp(list_->sizeHint().height() + 4, 24, kMaxDropDownHeight);
  QPoint below = mapToGlobal(QPoint(0, this->height()));
  if (QScreen* shown = screen()) {
    // Opens upwards when the screen ends below the field.
    if (below.y() + height > shown->availableGeometry().bottom()) below = mapToGlobal(QPoint(0, -height));
  }
  dropDown->setGeometry(QRect(below, QSize(width(), height)));
  dropDown->show();
}

void CheckListCombo::hidePopup() {
  if (dropDown_ != nullptr) dropDown_->hide();
  QComboBox::hidePopup();
}

void CheckListCombo::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  const QRect textRect =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  option.currentText = fontMetrics().elidedText(text_, Qt::ElideRight, textRect.width());
  option.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void CheckListCombo::ItemToggled(const QString& key, bool checked) {
  const std::string rebuilt =
      shell::ChannelTextAfterToggle(ToCp1252(text_), ToCp1252List(keys_), ToCp1252(key), checked);
  const QString text = FromCp1252(rebuilt);
  if (text == text_) return;
  text_ = text;
  update();
  emit TextChanged(text_);
}

void CheckListCombo::TickFromText() {
  const std::vector<std::string> ticked = shell::SplitChannelKeys(ToCp1252(text_));
  for (size_t i = 0; i < boxes_.size(); ++i) {
    const bool on =
        std::find(ticked.begin(), ticked.end(), ToCp1252(keys_[static_cast<qsizetype>(i)])) != ticked.end();
    // Quietly: setting a text is not a person's tick and must not rebuild the text.
    const QSignalBlocker quiet(boxes_[i]);
    boxes_[i]->setChecked(on);
  }
}

}  // namespace app
