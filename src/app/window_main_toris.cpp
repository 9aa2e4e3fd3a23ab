// The Toris side of the main window: the event selector, "aktive VA", the competition grid and the view
// menu.
#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QGroupBox>
#include <QMenu>
#include <QSignalBlocker>

#include "app/class_grid.h"
#include "app/event_combo.h"
#include "app/text_convert.h"
#include "app/window_main.h"

using app::FromCp1252;

void Twindow_main::ShowEventSelector() {
  const QSignalBlocker quiet(Combo_TorisVA);
  Combo_TorisVA->clear();
  for (const toris::EventEntry& entry : torisView_.selector.entries)
    Combo_TorisVA->AddEvent(FromCp1252(entry.number), FromCp1252(entry.secondColumn));
  Combo_TorisVA->setCurrentIndex(torisView_.selector.selected);
}

void Twindow_main::ShowGrid() {
  ClassGrid->Reload();
}

void Twindow_main::RepaintGrid() {
  ClassGrid->viewport()->update();
}

void Twindow_main::Combo_TorisVAChange(int index) {
  std::string caption;
  if (!shell::Combo_TorisVAChange(state_, torisView_, index, torisContext_, caption)) return;
  GroupBox_Competitions->setTitle(FromCp1252(caption));
  ShowGrid();
  ShowLiveView();
}

void Twindow_main::CheckBox_TorisActiveClick(bool checked) {
  std::string caption;
  if (!shell::CheckBox_TorisActiveClick(state_, torisView_, checked, torisContext_, caption)) return;
  Combo_TorisVA->setEnabled(!state_.TorisActive && loginView_.torisSelectorEnabled);
  if (!checked) return;
  ShowEventSelector();
  GroupBox_Competitions->setTitle(FromCp1252(caption));
  ShowGrid();
  ShowLiveView();
}

void Twindow_main::ClassGridAnchorClick(const QString& anchor) {
  if (!shell::ClassGridAnchorClick(state_, torisView_.grid, app::ToCp1252(anchor), torisContext_)) return;
  ShowMenuTicks();
  ShowGrid();
  ShowLiveView();
}

void Twindow_main::Btn_ViewClick() {
  // Not exec(): the menu must not hold up timers and uploads while it is open.
  PopupMenu1->popup(QCursor::pos());
}

void Twindow_main::MenuSortNrClick() {
  shell::MenuSortNrClick(state_, torisView_.grid, torisContext_);
  ShowMenuTicks();
  ShowGrid();
  ShowLiveView();
}

void Twindow_main::MenuSortDateClick() {
  shell::MenuSortDateClick(state_, torisView_.grid, torisContext_);
  ShowMenuTicks();
  ShowGrid();
  ShowLiveView();
}

void Twindow_main::MenuTorisOnlineClick() {
  shell::MenuTorisOnlineClick(state_, torisView_.grid, torisContext_);
  ShowMenuTicks();
  ShowGrid();
  ShowLiveView();
}

void Twindow_main::MenuPreliminaryClick() {
  shell::MenuPreliminaryClick(state_, torisView_.grid, torisContext_);
  ShowMenuTicks();
  ShowGrid();
  ShowLiveView();
}

void Twindow_main::ShowMenuTicks() {
  MenuSortNr->setChecked(state_.SortOrder == 0);
  MenuSortDate->setChecked(state_.SortOrder == 1);
  MenuPreliminary->setChecked(state_.PreliminaryStartlists);
  MenuTorisOnline->setChecked(state_.HookTorisOnline);
  MenuStartStop->setChecked(state_.AutoStart);
}
