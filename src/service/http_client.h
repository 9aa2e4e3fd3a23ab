#pragma once
// Plain HTTP with the web service. Every operation makes its own client, uses it and frees it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace service {

// The three user agents the service sees.
enum class UserAgent {
  Program,       // "Strelio.exe (V" + version + ")"
  UpdateClient,  // "MARBECK Update Client (Version 0.1)"
  Default,       // "Mozilla/3.0 (compatible; Indy Library)"
};
std::string UserAgentText(UserAgent agent, const std::string& programVersion);

struct FormField {
  std::string name;
  std::string value;  // sent as it stands (callers encode where the service expects it)
};

struct FilePart {
  std::string name;            // form field name, e.g. "xml"
  std::filesystem::path path;  // read while the request runs; content type "application/zip"
  // The file name the service sees; empty: the path as it stands.
  std::string sentName = {};
};

struct HttpRequest {
  std::string url;  // "http://host/script.php?..."
  UserAgent agent = UserAgent::Program;
  bool useProxy = true;           // false for the few requests that must go direct
  std::int32_t timeoutMs = 0;     // 0: no time-out
  std::vector<FormField> fields;  // multipart POST: text fields in this order
  std::optional<FilePart> file;   // then at most one file part
  // When set and true, a running transfer stops soon with HttpError (the program ends a worker).
  const std::atomic<bool>* cancel = nullptr;
  // When set, called during the transfer with the announced size of the reply body (0 while unknown)
  // and the bytes received so far; on the calling thread.
  std::function<void(std::int64_t announced, std::int64_t received)> progress;
};

struct ClientSettings {
  std::string programVersion;  // four-part file version
  std::string proxyHost;       // empty: no proxy
  std::int32_t proxyPort = 0;
};

// A transport failure (no connection, time-out, broken transfer); what() is the text shown to the operator.
class HttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // The reply body as text, whatever the status code. Throws HttpError.
  virtual std::string Get(const HttpRequest& request) = 0;
  // The reply body into a file. Throws HttpError.
  virtual void GetToFile(const HttpRequest& request, const std::filesystem::path& target) = 0;
  // multipart/form-data POST; the reply body as text. Throws HttpError.
  virtual std::string PostMultipart(const HttpRequest& request) = 0;
  // Bytes of the last request body (for the sent-bytes counter).
  virtual std::int64_t LastBodySize() const = 0;
};

// Size in bytes of the multipart body PostMultipart sends for this request (a missing file counts 0),
// known before the request goes out.
std::int64_t MultipartBodySize(const HttpRequest& request);

// A fresh libcurl client: cookies on, redirects followed, Accept "text/html, */*", no authentication.
std::unique_ptr<HttpClient> NewHttpClient(const ClientSettings& settings);

// How the callers get a client; tests replace it.
using HttpClientFactory = std::function<std::unique_ptr<HttpClient>()>;

}  // namespace service
