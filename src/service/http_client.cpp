/*
 * Sends HTTP requests through libcurl. Each CurlClient owns one easy handle whose in-memory
 * cookies last across its requests. Setup sets every option again before each Get, GetToFile or
 * PostMultipart, then Perform turns any curl failure into an HttpError with a German text. A
 * multipart body is built in memory around a randomly drawn boundary of fixed length. Because of
 * that fixed length, MultipartBodySize can give the exact body size before a boundary exists. The
 * first client created runs the library's global start-up once.
 */
#include "service/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <system_error>
#include <utility>

namespace service {

// A version of "2.1" gives "(V2.1)" for Program. Default, and any value not listed, falls through
// to the text after the switch.
std::string UserAgentText(UserAgent agent, const std::string& programVersion) {
  switch (agent) {
    case UserAgent::Program:
      return "Strelio.exe (V" + programVersion + ")";
    case UserAgent::UpdateClient:
      return "MARBECK Update Client (Version 0.1)";
    case UserAgent::Default:
      break;
  }
  return "Mozilla/3.0 (compatible; Indy Library)";
}

namespace {

// Every boundary has this length, so that the body size is known before the boundary is drawn.
constexpr char kBoundaryPrefix[] = "----------------BrantelPart";
constexpr std::size_t kBoundaryRandomDigits = 16;
// sizeof counts the terminating zero, hence the minus one.
constexpr std::size_t kBoundaryLength = sizeof(kBoundaryPrefix) - 1 + kBoundaryRandomDigits;

// Names in a Content-Disposition header: a quote or a line break would end the header early.
std::string DispositionText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '"':
        out += "%22";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string FieldHead(const std::string& boundary, const FormField& field) {
  return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + DispositionText(field.name) +
         "\"\r\n\r\n";
}

// With no sentName, the whole path string is sent as the file name. The part is always labelled as
// a zip archive.
std::string FileHead(const std::string& boundary, const FilePart& file) {
  return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + DispositionText(file.name) +
         "\"; filename=\"" + DispositionText(file.sentName.empty() ? file.path.string() : file.sentName) +
         "\"\r\nContent-Type: application/zip\r\n\r\n";
}

std::string Tail(const std::string& boundary) {
  return "--" + boundary + "--\r\n";
}

// A boundary of dashes with the real length stands in, so the sum matches whatever boundary is
// drawn later. The +2 counts the CR LF after each value and after the file. This layout must stay
// the same as the one built in PostMultipart.
std::int64_t BodySize(const HttpRequest& request, std::int64_t fileSize) {
  const std::string boundary(kBoundaryLength, '-');
  std::int64_t size = 0;
  for (const FormField& field : request.fields)
    size += static_cast<std::int64_t>(FieldHead(boundary, field).size() + field.value.size() + 2);
  if (request.file)
    size += static_cast<std::int64_t>(FileHead(boundary, *request.file).size()) + fileSize + 2;
  return size + static_cast<std::int64_t>(Tail(boundary).size());
}

std::string NewBoundary() {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  // Each thread seeds its own generator once from random_device.
  thread_local std::mt19937_64 random{std::random_device{}()};
  // The 36 digits plus the terminating zero make 37, so 37 - 2 = 35 is the last index that can be
  // drawn.
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof(kDigits)) - 2);
  std::string boundary = kBoundaryPrefix;
  for (std::size_t i = 0; i < kBoundaryRandomDigits; ++i) boundary += kDigits[pick(random)];
  return boundary;
}

// Bytes a URL cannot carry are sent percent-encoded (the caller has already encoded what the service
// expects encoded, so "%" stays). A fragment mark would cut the query short, so it is encoded too.
std::string TransportUrl(const std::string& url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    // Printable ASCII other than the listed characters passes unchanged. A space becomes %20, and
    // a byte such as 0xE4 becomes %E4.
    const bool carried = byte > 0x20 && byte < 0x7F && c != '"' && c != '<' && c != '>' && c != '\\' &&
                         c != '^' && c != '`' && c != '{' && c != '|' && c != '}' && c != '#';
    if (carried) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

// A failed start-up result is kept, so every later client construction throws as well.
void GlobalInit() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (result != CURLE_OK) throw HttpError("Die HTTP-Bibliothek konnte nicht gestartet werden");
}

std::string ErrorText(CURLcode code, const char* detail) {
  std::string text;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      text = "Der Server wurde nicht gefunden";
      break;
    case CURLE_COULDNT_RESOLVE_PROXY:
      text = "Der Proxy-Server wurde nicht gefunden";
      break;
    case CURLE_COULDNT_CONNECT:
      text = "Keine Verbindung zum Server m\xF6glich";
      break;
    case CURLE_OPERATION_TIMEDOUT:
      text =
          "Zeit\xFC"
          "berschreitung bei der Verbindung zum Server";
      break;
    case CURLE_GOT_NOTHING:
      text = "Der Server hat die Verbindung ohne Antwort geschlossen";
      break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
      text =
          "Die Verbindung zum Server wurde w\xE4hrend der \xDC"
          "bertragung unterbrochen";
      break;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      text = "Ung\xFCltige Server-Adresse";
      break;
    case CURLE_TOO_MANY_REDIRECTS:
      text = "Zu viele Weiterleitungen";
      break;
    case CURLE_ABORTED_BY_CALLBACK:
      text =
          "\xDC"
          "bertragung abgebrochen";
      break;
    case CURLE_WRITE_ERROR:
      text = "Die empfangenen Daten konnten nicht gespeichert werden";
      break;
    default:
      text =
          "Fehler bei der \xDC"
          "bertragung";
      break;
  }
  // The text from the error buffer is preferred, and curl's general description is used when it is
  // empty.
  const std::string reason = detail && *detail ? detail : curl_easy_strerror(code);
  return text + " (" + reason + ")";
}

class CurlClient final : public HttpClient {
 public:
  explicit CurlClient(ClientSettings settings) : settings_(std::move(settings)) {
    GlobalInit();
    handle_ = curl_easy_init();
    if (!handle_) throw HttpError("Der HTTP-Client konnte nicht angelegt werden");
    // Cookies are kept in memory for the life of the client.
    curl_easy_setopt(handle_, CURLOPT_COOKIEFILE, "");
  }
  ~CurlClient() override {
    if (headers_) curl_slist_free_all(headers_);
    curl_easy_cleanup(handle_);
  }
  // The handle and the header list are owned, so a copy would free them twice.
  CurlClient(const CurlClient&) = delete;
  CurlClient& operator=(const CurlClient&) = delete;

  std::string Get(const HttpRequest& request) override {
    std::string reply;
    // Reset so that after a GET, LastBodySize reports 0.
    lastBodySize_ = 0;
    Setup(request);
    curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &WriteToString);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &reply);
    Perform();
    return reply;
  }

  void GetToFile(const HttpRequest& request, const std::filesystem::path& target) override {
    lastBodySize_ = 0;
    // The target is created before any traffic, so a folder that cannot be written fails without a
    // request being sent.
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) throw HttpError("Die Datei " + target.string() + " kann nicht angelegt werden");
    Setup(request);
    curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &WriteToStream);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &out);
    try {
      Perform();
      out.close();
      if (!out) throw HttpError("Die Datei " + target.string() + " konnte nicht geschrieben werden");
    } catch (...) {
      // Half a download is worth nothing and must not pass for the whole file.
      out.close();
      std::error_code ignored;
      std::filesystem::remove(target, ignored);
      throw;
    }
  }

  std::string PostMultipart(const HttpRequest& request) override {
    lastBodySize_ = 0;
    // The file stays open until the request is done.
    std::ifstream file;
    std::string fileData;
    if (request.file) {
      file.open(request.file->path, std::ios::binary);
      if (!file)
        throw HttpError("Die Datei " + request.file->path.string() +
                        " kann nicht ge\xF6"
                        "ffnet werden");
      // The whole file is held in memory because the body is built as one string.
      fileData.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
      if (file.bad())
        throw HttpError("Die Datei " + request.file->path.string() + " kann nicht gelesen werden");
    }
    std::string body;
    std::string boundary;
    // Redrawing changes only the boundary's characters, never its length, so MultipartBodySize
    // stays right.
    do {
      boundary = NewBoundary();
      body.clear();
      for (const FormField& field : request.fields) body += FieldHead(boundary, field) + field.value + "\r\n";
      if (request.file) body += FileHead(boundary, *request.file) + fileData + "\r\n";
      body += Tail(boundary);
      // A boundary that occurs in the data would cut a part short; draw again.
    } while (ContainsBoundary(request, fileData, boundary));
    // Set before sending, so the size is available even when Perform throws.
    lastBodySize_ = static_cast<std::int64_t>(body.size());

    std::string reply;
    Setup(request, "Content-Type: multipart/form-data; boundary=" + boundary);
    curl_easy_setopt(handle_, CURLOPT_POST, 1L);
    // libcurl does not copy these bytes; `body` lives until Perform returns.
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &WriteToString);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &reply);
    Perform();
    return reply;
  }

  std::int64_t LastBodySize() const override { return lastBodySize_; }

 private:
  // Field names are not searched; only the values and the file data are.
  static bool ContainsBoundary(const HttpRequest& request, const std::string& fileData,
                               const std::string& boundary) {
    if (fileData.find(boundary) != std::string::npos) return true;
    for (const FormField& field : request.fields)
      if (field.value.find(boundary) != std::string::npos) return true;
    return false;
  }

  // The URL, agent and proxy strings are kept as members so the pointers handed to curl outlive
  // this call.
  void Setup(const HttpRequest& request, const std::string& contentType = {}) {
    // Every option is set anew for each request; a reset would also lose the cookie engine's state.
    errorBuffer_[0] = '\0';
    url_ = TransportUrl(request.url);
    userAgent_ = UserAgentText(request.agent, settings_.programVersion);
    if (headers_) curl_slist_free_all(headers_);
    headers_ = nullptr;
    AddHeader("Accept: text/html, */*");
    // The service never asked for a 100-continue round trip.
    AddHeader("Expect:");
    if (!contentType.empty()) AddHeader(contentType);

    curl_easy_setopt(handle_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle_, CURLOPT_MAXREDIRS, 15L);
    curl_easy_setopt(handle_, CURLOPT_HTTPAUTH, CURLAUTH_NONE);
    curl_easy_setopt(handle_, CURLOPT_USERAGENT, userAgent_.c_str());
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);
    // A peer that vanished is noticed without putting a time limit on a slow but living service.
    curl_easy_setopt(handle_, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(handle_, CURLOPT_TCP_KEEPIDLE, 60L);
    curl_easy_setopt(handle_, CURLOPT_TCP_KEEPINTVL, 30L);
    // A proxy is used only when the request asks for one and a host is configured.
    if (request.useProxy && !settings_.proxyHost.empty()) {
      proxy_ = settings_.proxyHost;
      curl_easy_setopt(handle_, CURLOPT_PROXY, proxy_.c_str());
      curl_easy_setopt(handle_, CURLOPT_PROXYPORT, static_cast<long>(settings_.proxyPort));
    } else {
      // An empty proxy also keeps the environment's proxy variables out.
      curl_easy_setopt(handle_, CURLOPT_PROXY, "");
    }
    // 0: no time-out.
    curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::max<std::int32_t>(request.timeoutMs, 0)));
    // Progress callbacks run only when there is something to report to or a flag to check.
    curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, request.cancel || request.progress ? 0L : 1L);
    curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, &Progress);
    // `request` outlives the transfer because Perform runs inside the calling method.
    curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, &request);
  }

  void AddHeader(const std::string& header) {
    curl_slist* next = curl_slist_append(headers_, header.c_str());
    if (!next) throw HttpError("Nicht genug Speicher f\xFCr die Anfrage");
    headers_ = next;
  }

  void Perform() {
    const CURLcode code = curl_easy_perform(handle_);
    if (code != CURLE_OK) throw HttpError(ErrorText(code, errorBuffer_));
  }

  static std::size_t WriteToString(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
  }

  static std::size_t WriteToStream(char* data, std::size_t size, std::size_t count, void* target) {
    auto* out = static_cast<std::ofstream*>(target);
    out->write(data, static_cast<std::streamsize>(size * count));
    // Returning 0 makes curl stop with CURLE_WRITE_ERROR, which ErrorText turns into its own
    // message.
    return *out ? size * count : 0;
  }

  static int Progress(void* data, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t, curl_off_t) {
    const auto* request = static_cast<const HttpRequest*>(data);
    if (request->progress) request->progress(downloadTotal, downloaded);
    // A nonzero return aborts the transfer, which arrives as CURLE_ABORTED_BY_CALLBACK.
    return request->cancel && request->cancel->load() ? 1 : 0;
  }

  ClientSettings settings_;
  CURL* handle_ = nullptr;
  curl_slist* headers_ = nullptr;
  std::string url_;
  std::string userAgent_;
  std::string proxy_;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
  std::int64_t lastBodySize_ = 0;
};

}  // namespace

std::int64_t MultipartBodySize(const HttpRequest& request) {
  std::int64_t fileSize = 0;
  if (request.file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(request.file->path, error);
    if (!error) fileSize = static_cast<std::int64_t>(size);
  }
  return BodySize(request, fileSize);
}

// Each client gets its own handle, so cookies are not shared between clients.
std::unique_ptr<HttpClient> NewHttpClient(const ClientSettings& settings) {
  return std::make_unique<CurlClient>(settings);
}

}  // namespace service
