#pragma once
// A small HTTP server on 127.0.0.1 and a free port for the client and worker tests: each test adds its
// own handlers; what arrives is recorded. Multipart bodies are read part by part, in the order sent.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct ReceivedPart {
  std::string name;
  std::string fileName;
  std::string contentType;
  std::string content;
};

struct ReceivedRequest {
  std::string method;
  std::string path;
  httplib::Headers headers;
  httplib::Params params;
  std::vector<ReceivedPart> parts;

  std::string Header(const std::string& key) const {
    auto found = headers.find(key);
    return found == headers.end() ? std::string() : found->second;
  }
};

class LocalHttpServer {
 public:
  LocalHttpServer() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LocalHttpServer() {
    Release();
    server_.stop();
    thread_.join();
  }
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  httplib::Server& Server() { return server_; }
  int Port() const { return port_; }
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string Url(const std::string& path) const { return "http://" + HostPort() + path; }

  // Records a request; multipart bodies part by part.
  ReceivedRequest Record(const httplib::Request& request, const httplib::ContentReader* reader = nullptr) {
    ReceivedRequest received{request.method, request.path, request.headers, request.params, {}};
    if (reader && request.is_multipart_form_data()) {
      (*reader)(
          [&](const httplib::MultipartFormData& head) {
            received.parts.push_back({head.name, head.filename, head.content_type, {}});
            return true;
          },
          [&](const char* data, std::size_t length) {
            received.parts.back().content.append(data, length);
            return true;
          });
    }
    std::lock_guard lock(mutex_);
    requests_.push_back(received);
    arrived_.notify_all();
    return received;
  }

  std::vector<ReceivedRequest> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  // A handler that stalls: it waits until Release() or the given time has passed.
  void Stall(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    ++stalled_;
    arrived_.notify_all();
    released_.wait_for(lock, limit, [&] { return release_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    release_ = true;
    released_.notify_all();
  }
  // Waits until n handlers stall (false after the given time).
  bool WaitForStalls(int n, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return stalled_ >= n; });
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::condition_variable released_;
  std::vector<ReceivedRequest> requests_;
  int stalled_ = 0;
  bool release_ = false;
};

}  // namespace testsupport
