#pragma once
// A drop-down check list: the closed field shows a text, the drop-down offers the items as check boxes
// in four columns. Ticking or unticking an item rebuilds the text (the ticked items joined by ","); a
// text that is set ticks the items it names.

#include <QComboBox>
#include <QString>
#include <QStringList>
#include <vector>

class QCheckBox;
class QFrame;

namespace app {

class CheckListCombo : public QComboBox {
  Q_OBJECT

 public:
  static constexpr int kColumns = 4;

  explicit CheckListCombo(QWidget* parent = nullptr);

  void SetItems(const QStringList& keys);
  QStringList Items() const { return keys_; }
  void SetText(const QString& text);
  QString Text() const { return text_; }

  // As the person ticking or unticking the item's box in the drop-down.
  void SetItemChecked(const QString& key, bool checked);
  bool IsItemChecked(const QString& key) const;

  // The drop-down, made on first use; as wide as the field.
  QFrame* DropDown();

  void showPopup() override;
  void hidePopup() override;

 signals:
  void TextChanged(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void ItemToggled(const QString& key, bool checked);
  void TickFromText();

  QStringList keys_;
  QString text_;
  QFrame* dropDown_ = nullptr;
  QWidget* list_ = nullptr;        // the check boxes inside the drop-down's scroll area
  std::vector<QCheckBox*> boxes_;  // one per key, in the order of keys_
};

}  // namespace app
