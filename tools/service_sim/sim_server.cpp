#include "service_sim/sim_server.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

namespace service_sim {
namespace {

SimRequest RequestOf(const httplib::Request& req) {
  SimRequest request;
  request.Method = req.method;
  request.Path = req.path;
  const size_t query = req.target.find('?');
  if (query != std::string::npos) request.Query = req.target.substr(query + 1);
  request.UserAgent = req.get_header_value("User-Agent");
  request.Accept = req.get_header_value("Accept");
  return request;
}

void Answer(const SimReply& reply, httplib::Response& res) {
  if (reply.Drop) {
    // Headers announce a body that never comes: the provider fails and httplib closes the connection,
    // which the client sees as a transfer broken off.
    res.status = 200;
    res.set_content_provider(64, "text/plain", [](size_t, size_t, httplib::DataSink&) { return false; });
    return;
  }
  res.status = reply.Status;
  res.set_content(reply.Body, reply.ContentType);
}

}  // namespace

SimServer::SimServer(SimService& service) : service_(service), server_(std::make_unique<httplib::Server>()) {
  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    const SimReply reply = service_.Serve(RequestOf(req), [this](int ms) { Sleep(ms); });
    Answer(reply, res);
  });
  server_->Post(".*", [this](const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader& reader) {
    SimRequest request = RequestOf(req);
    if (req.is_multipart_form_data()) {
      // httplib hands the parts over in the order they arrive, which the request log keeps.
      reader(
          [&](const httplib::MultipartFormData& part) {
            FormPart field;
            field.Name = part.name;
            field.FileName = part.filename;
            field.ContentType = part.content_type;
            field.IsFile = !part.filename.empty() || !part.content_type.empty();
            request.Parts.push_back(std::move(field));
            return true;
          },
          [&](const char* data, size_t length) {
            if (!request.Parts.empty()) request.Parts.back().Value.append(data, length);
            return true;
          });
    } else {
      reader([&](const char* data, size_t length) {
        request.Body.append(data, length);
        return true;
      });
    }
    const SimReply reply = service_.Serve(request, [this](int ms) { Sleep(ms); });
    Answer(reply, res);
  });
  server_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content("Fehler: interner Fehler des Simulators", "text/plain");
  });
  // Uploads are small; a hostile body must not fill the memory.
  server_->set_payload_max_length(256u << 20);
  // Scripted stalls hold a thread each; the control API and the other scripts must still answer.
  server_->new_task_queue = [] { return new httplib::ThreadPool(32); };
}

SimServer::~SimServer() {
  Stop();
}

int SimServer::Bind(int port) {
  if (port == 0) {
    const int bound = server_->bind_to_any_port("127.0.0.1");
    if (bound <= 0) throw std::runtime_error("Kein freier Port auf 127.0.0.1");
    return bound;
  }
  if (!server_->bind_to_port("127.0.0.1", port))
    throw std::runtime_error("Port " + std::to_string(port) + " auf 127.0.0.1 ist belegt");
  return port;
}

bool SimServer::Run() {
  return server_->listen_after_bind();
}

void SimServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  server_->stop();
}

void SimServer::Sleep(int milliseconds) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping_; });
}

}  // namespace service_sim
