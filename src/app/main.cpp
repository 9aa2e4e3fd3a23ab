// Process start of Strelio: the window for now; start-up logic arrives in the shell.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Brantel");
  QMainWindow window;
  window.setWindowTitle("Brantel System für Toris");
  window.show();
  return app.exec();
}
