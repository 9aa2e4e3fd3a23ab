// velkaro-sim --port 8085 --data DIR: the local velkaro service for tests and the demo (README.md).

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <pthread.h>
#endif

#include "service_sim/sim_server.h"
#include "service_sim/sim_service.h"

namespace {

int Usage() {
  std::cerr << "Aufruf: velkaro-sim --data ORDNER [--port 8085] [--port-file DATEI] [--user NAME] "
               "[--password PASSWORT] [--upload-password PASSWORT] [--access-token TOKEN] [--build N]\n";
  return 2;
}

#ifndef _WIN32
// One thread takes SIGINT and SIGTERM and stops the server in an orderly way. It must be gone before the
// server is: when the server ends on its own, a signal of our own wakes it.
class SignalWaiter {
 public:
  SignalWaiter(service_sim::SimServer& server, sigset_t signals)
      : thread_([&server, signals] {
          int received = 0;
          sigwait(&signals, &received);
          server.Stop();
        }) {}
  ~SignalWaiter() {
    pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
  }
  SignalWaiter(const SignalWaiter&) = delete;
  SignalWaiter& operator=(const SignalWaiter&) = delete;

 private:
  std::thread thread_;
};
#else
service_sim::SimServer* g_server = nullptr;
void OnSignal(int) {
  if (g_server != nullptr) g_server->Stop();
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::string data, portText = "8085", portFile;
  service_sim::ConfigOverrides overrides;
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    if (i + 1 >= args.size()) return Usage();
    const std::string& name = args[i];
    const std::string& value = args[++i];
    if (name == "--data")
      data = value;
    else if (name == "--port")
      portText = value;
    else if (name == "--port-file")
      portFile = value;
    else if (name == "--user")
      overrides.User = value;
    else if (name == "--password")
      overrides.Password = value;
    else if (name == "--upload-password")
      overrides.UploadPassword = value;
    else if (name == "--access-token")
      overrides.AccessToken = value;
    else if (name == "--build")
      overrides.Build = value;
    else
      return Usage();
  }
  long long port = -1;
  if (data.empty() || !service_sim::ParseInteger(portText, port) || port < 0 || port > 65535) return Usage();

#ifndef _WIN32
  // Blocked in every thread; the SignalWaiter takes them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
#endif
  try {
    service_sim::SimService service(data, overrides);
    service_sim::SimServer server(service);
    const int bound = server.Bind(static_cast<int>(port));
#ifndef _WIN32
    SignalWaiter waiter(server, signals);
#else
    g_server = &server;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
#endif
    std::cout << "velkaro-sim: http://127.0.0.1:" << bound << "/  Daten: " << data
              << "  Benutzer: " << service.Config().User << std::endl;
    if (!portFile.empty()) {
      // Written complete under a temporary name, so that a waiting test never reads half a number.
      const std::string temp = portFile + ".tmp";
      std::ofstream(temp) << bound << "\n";
      std::filesystem::rename(temp, portFile);
    }
    const bool served = server.Run();
#ifdef _WIN32
    g_server = nullptr;
#endif
    return served ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "velkaro-sim: " << e.what() << "\n";
    return 1;
  }
}
