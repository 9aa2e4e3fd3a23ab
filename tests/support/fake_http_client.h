#pragma once
// A scripted HTTP service for tests of the service clients: replies chosen by the script name in the
// URL, every request recorded. A reply may be a transport failure. Thread-safe.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "service/http_client.h"

namespace testsupport {

class FakeHttpService {
 public:
  // The reply to every URL containing `script` ("get_build.php"); nullopt: a transport failure.
  void Reply(const std::string& script, std::optional<std::string> body) {
    std::lock_guard lock(mutex_);
    replies_[script] = std::move(body);
  }
  std::vector<service::HttpRequest> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::vector<std::string> Urls() const {
    std::vector<std::string> urls;
    for (const auto& request : Requests()) urls.push_back(request.url);
    return urls;
  }
  service::HttpClientFactory Factory() {
    return [this] { return std::make_unique<Client>(*this); };
  }

 private:
  class Client : public service::HttpClient {
   public:
    explicit Client(FakeHttpService& service) : service_(service) {}
    std::string Get(const service::HttpRequest& request) override { return service_.Answer(request); }
    void GetToFile(const service::HttpRequest&, const std::filesystem::path&) override {
      throw service::HttpError("not scripted");
    }
    std::string PostMultipart(const service::HttpRequest& request) override {
      return service_.Answer(request);
    }
    std::int64_t LastBodySize() const override { return 0; }

   private:
    FakeHttpService& service_;
  };

  std::string Answer(const service::HttpRequest& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    for (const auto& [script, body] : replies_) {
      if (request.url.find(script) == std::string::npos) continue;
      if (!body) throw service::HttpError("Verbindung fehlgeschlagen");
      return *body;
    }
    throw service::HttpError("Verbindung fehlgeschlagen");
  }

  mutable std::mutex mutex_;
  std::map<std::string, std::optional<std::string>> replies_;
  std::vector<service::HttpRequest> requests_;
};

}  // namespace testsupport
