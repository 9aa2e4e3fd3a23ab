#pragma once
// The competition grid as a control: draws the grid model (toris::CompetitionGrid) with its cell
// buttons, image buttons, the eventing, date and message rows, the row colours and the busy
// animation, and reports button clicks, link clicks and hints. It never changes the model.

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <string>
#include <vector>

#include "toris/competition_grid.h"

namespace app {

class ClassGrid;

// Rows and columns of the model for the view; the delegate draws every cell from the model itself.
class GridTableModel : public QAbstractTableModel {
 public:
  explicit GridTableModel(const ClassGrid& grid) : grid_(grid) {}
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void Reset();

 private:
  const ClassGrid& grid_;
};

class GridCellDelegate : public QStyledItemDelegate {
 public:
  explicit GridCellDelegate(ClassGrid& grid);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  ClassGrid& grid_;
};

class ClassGrid : public QTableView {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 24;
  static constexpr int kButtonHeight = 20;

  explicit ClassGrid(QWidget* parent = nullptr);

  // The model to draw and the bound project (buttons react only while it is not empty); both owned by
  // the window and outliving this control.
  void Bind(const toris::CompetitionGrid* grid, const std::string* projectId);
  // After rows were rebuilt: row count, spans, heights.
  void Reload();
  // Busy pictures per row (-1: none), from the upload watcher.
  void SetPictures(std::vector<int> pictures);

  const toris::CompetitionGrid* Model() const { return grid_; }
  int Picture(int row) const;
  bool CanEdit(int column) const;
  // Where the button of a cell is drawn, in viewport coordinates (empty when the cell has none).
  QRect ButtonRect(int row, int column) const;

 signals:
  void ButtonClicked(int column, int row);
  void AnchorClicked(const QString& anchor);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class GridCellDelegate;
  bool IsPressed(int row, int column) const { return pressedRow_ == row && pressedColumn_ == column; }
  QString AnchorAt(const QPoint& viewportPoint) const;

  GridTableModel model_;
  const toris::CompetitionGrid* grid_ = nullptr;
  const std::string* projectId_ = nullptr;
  std::vector<int> pictures_;
  int pressedRow_ = -1;
  int pressedColumn_ = -1;
};

}  // namespace app
