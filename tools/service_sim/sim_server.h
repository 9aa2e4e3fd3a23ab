#pragma once
// The HTTP server around SimService: cpp-httplib on 127.0.0.1, multipart parsed by httplib's own
// reader, scripted delays that end early when the server stops.

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "service_sim/sim_service.h"

namespace httplib {
class Server;
}

namespace service_sim {

class SimServer {
 public:
  explicit SimServer(SimService& service);
  ~SimServer();
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;

  // Binds 127.0.0.1:port (0: any free port) and returns the port; throws std::runtime_error when the
  // port is taken.
  int Bind(int port);
  // Serves until Stop; returns false when the server failed.
  bool Run();
  // Callable from any thread.
  void Stop();

 private:
  void Sleep(int milliseconds);

  SimService& service_;
  std::unique_ptr<httplib::Server> server_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
};

}  // namespace service_sim
