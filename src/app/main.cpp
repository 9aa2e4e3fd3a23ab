// Process start of Strelio: the instance lock and the switches come before anything else, so a second
// copy ends before it has a window.
#include <QApplication>
#include <string>
#include <vector>

#include "app/window_main.h"
#include "base/os/single_instance.h"
#include "shell/process_start.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>

namespace {

int gSignalSocket[2] = {-1, -1};

void OnTerminationSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(gSignalSocket[0], &byte, 1);
}

// A termination request (session end, kill) closes the main window in the ordinary way, on the event
// loop: the signal handler itself may only write a byte.
void CloseOnTerminationSignals(QWidget& window) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalSocket) != 0) return;
  auto* notifier = new QSocketNotifier(gSignalSocket[1], QSocketNotifier::Read, &window);
  QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
    char byte = 0;
    [[maybe_unused]] const ssize_t got = ::read(gSignalSocket[1], &byte, 1);
    window.close();
  });
  struct sigaction action = {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

}  // namespace
#endif

int main(int argc, char* argv[]) {
  // Held until the process ends.
  const base::os::SingleInstance instance(shell::kInstanceLockName);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const shell::ProcessOptions options = shell::ParseSwitches(args);
  if (shell::ShouldExitAsSecondInstance(options, instance.AlreadyExisted())) return 0;

  QApplication application(argc, argv);
  QApplication::setApplicationName("Brantel");
  Twindow_main window(options);
#ifndef _WIN32
  CloseOnTerminationSignals(window);
#endif
  window.show();
  return application.exec();
}
