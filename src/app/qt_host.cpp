#include "app/qt_host.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

#include "app/text_convert.h"

namespace app {

QtHost::QtHost(QWidget* window, QListWidget* log) : window_(window), log_(log) {}

void QtHost::AppendLog(const std::string& line) {
  if (log_ == nullptr) return;
  log_->addItem(FromCp1252(line));
  while (log_->count() > kLogLineLimit) delete log_->takeItem(0);
  log_->setCurrentRow(log_->count() - 1);
  log_->scrollToItem(log_->item(log_->count() - 1));
  log_->repaint();
  ProcessMessages();
}

void QtHost::AddLogDirect(const std::string& line) {
  if (log_ != nullptr) log_->addItem(FromCp1252(line));
}

void QtHost::ShowMessage(const std::string& text) {
  if (script_.message) {
    script_.message(text);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), FromCp1252(text), QMessageBox::Ok,
                  window_);
  box.exec();
}

void QtHost::ShowInformation(const std::string& text, const std::string& caption) {
  if (script_.message) {
    script_.message(text);
    return;
  }
  QMessageBox box(QMessageBox::Information, FromCp1252(caption), FromCp1252(text), QMessageBox::Ok, window_);
  box.exec();
}

bool QtHost::AskYesNo(const std::string& text) {
  if (script_.question) return script_.question(text);
  QMessageBox box(QMessageBox::Question, QApplication::applicationName(), FromCp1252(text),
                  QMessageBox::Yes | QMessageBox::No, window_);
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

std::optional<std::string> QtHost::ChooseFolder(const base::FolderChoice& choice) {
  if (script_.folder) return script_.folder(choice);
  QFileDialog dialog(window_, FromCp1252(choice.caption), FromCp1252(choice.startFolder));
  // Our own dialog rather than the platform's, so the explanatory text can be shown in it; read-only
  // so that it offers no button for creating folders.
  dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly);
  dialog.setFileMode(QFileDialog::Directory);
  if (!choice.title.empty()) {
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
      auto* title = new QLabel(FromCp1252(choice.title), &dialog);
      title->setWordWrap(true);
      grid->addWidget(title, grid->rowCount(), 0, 1, grid->columnCount());
    }
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return ToCp1252(QDir::toNativeSeparators(dialog.selectedFiles().constFirst()));
}

void QtHost::ProcessMessages() {
  QCoreApplication::processEvents();
}

void QtHost::Post(std::function<void()> work) {
  if (window_ == nullptr) return;
  QMetaObject::invokeMethod(window_, std::move(work), Qt::QueuedConnection);
}

void QtHost::PostAndWait(std::function<void()> work) {
  if (window_ == nullptr) return;
  // On the user-interface thread a blocking post would wait for itself.
  if (QThread::currentThread() == window_->thread()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(window_, std::move(work), Qt::BlockingQueuedConnection);
}

}  // namespace app
