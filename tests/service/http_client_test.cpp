// The libcurl client against a real local server: what the service receives, and how transport
// failures reach the caller.

#include "service/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "local_http_server.h"
#include "support/temp_dir.h"

namespace service {
namespace {

namespace fs = std::filesystem;
using testsupport::LocalHttpServer;

// Binary mode keeps the archive's CR LF pairs and NUL byte as they are. The temporary stream is
// closed at the end of the statement, so the file is complete before the client reads it.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Reads the whole file back byte for byte. A file that cannot be opened yields an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// On POSIX an empty value unsets the variable rather than setting it empty, so TearDown and the
// empty no_proxy values leave no setting behind. On Windows the empty value is passed straight to
// _putenv_s.
void SetEnv(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  if (value.empty())
    unsetenv(name);
  else
    setenv(name, value.c_str(), 1);
#endif
}

// No proxy host and port 0, so no proxy is configured. The first value is the version that shows
// up in the Program agent string in the UserAgents cases.
ClientSettings Settings() {
  return ClientSettings{"1.0.0.7", "", 0};
}

// The handler takes a ContentReader, so the body reaches Record unread and is split into parts
// there. Content-Length is kept so the size the client computes in advance can be compared with
// what actually went out.
TEST(HttpClientTest, MultipartSendsFieldsInOrderThenTheArchiveUnderItsFullPath) {
  LocalHttpServer server;
  std::string contentLength;
  server.Server().Post("/set_update.php", [&](const httplib::Request& req, httplib::Response& res,
                                              const httplib::ContentReader& reader) {
    contentLength = req.get_header_value("Content-Length");
    server.Record(req, &reader);
    res.set_content("ok", "text/html");
  });
  testsupport::TempDir dir;
  // Bytes that would trip a careless body: a NUL, line breaks and dashes like a boundary.
  const std::string archive = std::string("PK\x03\x04\0\r\n--\r\n--x", 14) + std::string(3000, '\xFC');
  // The part's filename is expected to be this whole path string, not only the last path element.
  const fs::path zip = dir / "12_1-460038765432176.zip";
  WriteFile(zip, archive);

  HttpRequest request;
  request.url = server.Url("/set_update.php");
  request.agent = UserAgent::Default;
  // The values already contain percent escapes, and the checks expect them to arrive exactly as
  // given. A client that encoded them a second time would fail parts[0] and parts[2].
  request.fields = {{"project", "P%2017"}, {"password", "secret"}, {"default", "A%5Fb"}};
  request.file = FilePart{"xml", zip, {}};
  auto client = NewHttpClient(Settings());
  EXPECT_EQ(client->PostMultipart(request), "ok");

  const auto received = server.Requests();
  ASSERT_EQ(received.size(), 1u);
  const auto& parts = received[0].parts;
  // Three fields followed by the file part: the fields in the order listed, the file last.
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[0].name, "project");
  EXPECT_EQ(parts[0].content, "P%2017");
  EXPECT_EQ(parts[1].name, "password");
  EXPECT_EQ(parts[2].name, "default");
  EXPECT_EQ(parts[2].content, "A%5Fb");
  EXPECT_EQ(parts[3].name, "xml");
  EXPECT_EQ(parts[3].fileName, zip.string());
  EXPECT_EQ(parts[3].contentType, "application/zip");
  EXPECT_EQ(parts[3].content, archive);
  EXPECT_EQ(received[0].Header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
  EXPECT_EQ(received[0].Header("Accept"), "text/html, */*");
  // The size counted before the request is the size sent.
  EXPECT_EQ(contentLength, std::to_string(MultipartBodySize(request)));
  EXPECT_EQ(client->LastBodySize(), MultipartBodySize(request));
}

// The handler echoes the User-Agent header back as the body, so the string Get returns is the
// header the server received. Each case uses a fresh client.
TEST(HttpClientTest, UserAgents) {
  LocalHttpServer server;
  server.Server().Get("/get_build.php", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("User-Agent"), "text/plain");
  });
  const struct {
    UserAgent agent;
    const char* text;
  } cases[] = {
      {UserAgent::Program, "Strelio.exe (V1.0.0.7)"},
      {UserAgent::UpdateClient, "MARBECK Update Client (Version 0.1)"},
      {UserAgent::Default, "Mozilla/3.0 (compatible; Indy Library)"},
  };
  for (const auto& c : cases) {
    HttpRequest request;
    request.url = server.Url("/get_build.php");
    request.agent = c.agent;
    EXPECT_EQ(NewHttpClient(Settings())->Get(request), c.text);
  }
}

// /login sets a cookie and redirects. The client follows the redirect and sends the cookie to
// /landing, and Get returns the final page's body. The same client sends the cookie to /again as
// well. The last call shows that a second client starts with an empty cookie store.
TEST(HttpClientTest, FollowsRedirectsAndKeepsCookiesForTheLifeOfOneClient) {
  LocalHttpServer server;
  server.Server().Get("/login", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "session=abc; Path=/");
    res.set_redirect("/landing");
  });
  server.Server().Get("/landing", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("landed " + req.get_header_value("Cookie"), "text/plain");
  });
  server.Server().Get("/again", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("Cookie"), "text/plain");
  });
  HttpRequest login;
  login.url = server.Url("/login");
  HttpRequest again;
  again.url = server.Url("/again");

  auto client = NewHttpClient(Settings());
  EXPECT_EQ(client->Get(login), "landed session=abc");
  EXPECT_EQ(client->Get(again), "session=abc");
  // A fresh client starts without cookies.
  EXPECT_EQ(NewHttpClient(Settings())->Get(again), "");
}

// The query holds a raw high byte and a blank, which the client has to encode, and the escapes %20
// and %26, which have to pass through so the server decodes them once. The literal # has to be
// encoded too; otherwise the rest of the URL would be taken as a fragment and vnr would never
// arrive.
TEST(HttpClientTest, QueryBytesAUrlCannotCarryArriveEncodedAndEncodedOnesStay) {
  LocalHttpServer server;
  server.Server().Get("/get_projects2.php", [&](const httplib::Request& req, httplib::Response& res) {
    server.Record(req);
    res.set_content("x", "text/plain");
  });
  HttpRequest request;
  request.url = server.Url("/get_projects2.php?user=M\xFCller Hof&passwd=a%20b%26c#1&vnr=7");
  NewHttpClient(Settings())->Get(request);
  const auto received = server.Requests();
  ASSERT_EQ(received.size(), 1u);
  const auto& params = received[0].params;
  EXPECT_EQ(params.find("user")->second, "M\xFCller Hof");
  EXPECT_EQ(params.find("passwd")->second, "a b&c#1");
  EXPECT_EQ(params.find("vnr")->second, "7");
}

// A proxy server records what reaches it; the environment's proxy variable points there as well, so
// a request that should go direct but heeds the environment would show up at the proxy.
class HttpClientProxyTest : public ::testing::Test {
 protected:
  // A pre-routing handler answers every request before any route is matched. Whatever path reaches
  // the proxy server therefore gets "via proxy" and is recorded.
  void SetUp() override {
    proxy_.Server().set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      proxy_.Record(req);
      res.set_content("via proxy", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    });
    service_.Server().Get("/get_state.php", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("direct", "text/plain");
    });
    const std::string proxyUrl = proxy_.Url("");
    SetEnv("http_proxy", proxyUrl);
    SetEnv("HTTP_PROXY", proxyUrl);
    SetEnv("no_proxy", "");
    SetEnv("NO_PROXY", "");
  }
  void TearDown() override {
    SetEnv("http_proxy", "");
    SetEnv("HTTP_PROXY", "");
  }
  LocalHttpServer proxy_;
  LocalHttpServer service_;
};

// Settings without a proxy host, and settings with one but useProxy false, must both go direct in
// spite of the environment. Only the settings' proxy combined with useProxy true goes through the
// proxy, exactly once.
TEST_F(HttpClientProxyTest, ProxyOnlyWhenSetAndWanted) {
  HttpRequest request;
  request.url = service_.Url("/get_state.php");
  ClientSettings withProxy{"1.0.0.7", "127.0.0.1", proxy_.Port()};

  EXPECT_EQ(NewHttpClient(Settings())->Get(request), "direct");
  request.useProxy = false;
  EXPECT_EQ(NewHttpClient(withProxy)->Get(request), "direct");
  EXPECT_TRUE(proxy_.Requests().empty());

  request.useProxy = true;
  EXPECT_EQ(NewHttpClient(withProxy)->Get(request), "via proxy");
  ASSERT_EQ(proxy_.Requests().size(), 1u);
}

// Runs one Get on a fresh client and returns the HttpError text, or "no error" when the call
// returns normally. Other exception types propagate and fail the test.
std::string TransportError(const HttpRequest& request) {
  try {
    NewHttpClient(Settings())->Get(request);
  } catch (const HttpError& error) {
    return error.what();
  }
  return "no error";
}

// Each failure must come out as an HttpError whose text starts with a fixed prefix: rfind(prefix,
// 0) == 0 is a starts-with test. The streamed second call prints the actual text when the check
// fails.
TEST(HttpClientTest, TransportFailuresAreHttpErrorsWithAGermanText) {
  // The server is created and destroyed inside the block, so the port was bound a moment ago and
  // now refuses connections.
  int closedPort = 0;
  {
    LocalHttpServer gone;
    closedPort = gone.Port();
  }
  LocalHttpServer server;
  server.Server().Get("/dropped", [](const httplib::Request&, httplib::Response& res) {
    // Announces 1000 bytes but writes one and returns false, which makes httplib end the response
    // early, so the client receives a short body.
    res.set_content_provider(1000, "text/plain", [](std::size_t, std::size_t, httplib::DataSink& sink) {
      sink.write("o", 1);
      return false;  // the connection breaks off after one of 1000 bytes
    });
  });
  // Stalls for up to 10 seconds. The server's destructor calls Release, so teardown does not wait
  // out the full stall.
  server.Server().Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
    server.Stall(std::chrono::seconds(10));
    res.set_content("late", "text/plain");
  });

  HttpRequest down;
  down.url = "http://127.0.0.1:" + std::to_string(closedPort) + "/get_state.php";
  EXPECT_EQ(TransportError(down).rfind("Keine Verbindung zum Server m\xF6glich (", 0), 0u)
      << TransportError(down);

  HttpRequest dropped;
  dropped.url = server.Url("/dropped");
  EXPECT_EQ(TransportError(dropped).rfind("Die Verbindung zum Server wurde w\xE4hrend der \xDC"
                                          "bertragung",
                                          0),
            0u)
      << TransportError(dropped);

  HttpRequest late;
  late.url = server.Url("/stall");
  // 50 ms runs out long before the 10-second stall ends.
  late.timeoutMs = 50;
  // The literal is split after the escape because 'b' is a hex digit and would otherwise be read
  // into the \x escape.
  EXPECT_EQ(TransportError(late).rfind("Zeit\xFC"
                                       "berschreitung",
                                       0),
            0u)
      << TransportError(late);

  HttpRequest malformed;
  // An unsupported scheme has to fail before any connection is attempted.
  malformed.url = "nonsense://x";
  EXPECT_EQ(TransportError(malformed).rfind("Ung\xFCltige Server-Adresse", 0), 0u)
      << TransportError(malformed);
}

// Get runs on a worker thread. The main thread waits until the handler stalls, so the transfer is
// surely in progress, and only then sets the flag. The client has to notice the flag and throw
// while the server is still holding the response.
TEST(HttpClientTest, ACancelledTransferEndsWithAnError) {
  LocalHttpServer server;
  server.Server().Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
    server.Stall(std::chrono::seconds(10));
    res.set_content("late", "text/plain");
  });
  std::atomic<bool> cancel{false};
  HttpRequest request;
  request.url = server.Url("/stall");
  request.cancel = &cancel;
  std::string error;
  std::thread worker([&] { error = TransportError(request); });
  // Without this wait the flag could be set before the transfer starts, and a different path would
  // be tested.
  ASSERT_TRUE(server.WaitForStalls(1, std::chrono::seconds(10)));
  cancel = true;
  worker.join();
  EXPECT_EQ(error.rfind("\xDC"
                        "bertragung abgebrochen",
                        0),
            0u)
      << error;
}

TEST(HttpClientTest, GetToFileWritesTheBodyAndLeavesNoHalfFile) {
  LocalHttpServer server;
  // The length argument keeps the leading NUL, where a plain literal would stop. The NUL and 0xFF
  // bytes show that the file is written in binary.
  const std::string payload = std::string("\0\x01\xFF", 3) + std::string(100000, 'z');
  server.Server().Get("/update.zip", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(payload, "application/zip");
  });
  server.Server().Get("/broken.zip", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(1000, "application/zip", [](std::size_t, std::size_t, httplib::DataSink& sink) {
      sink.write("PK", 2);
      return false;
    });
  });
  testsupport::TempDir dir;
  HttpRequest request;
  request.url = server.Url("/update.zip");
  NewHttpClient(Settings())->GetToFile(request, dir / "a.zip");
  EXPECT_EQ(ReadFile(dir / "a.zip"), payload);

  request.url = server.Url("/broken.zip");
  EXPECT_THROW(NewHttpClient(Settings())->GetToFile(request, dir / "b.zip"), HttpError);
  // The broken transfer has to throw and leave nothing at the target path, not a partial archive.
  EXPECT_FALSE(fs::exists(dir / "b.zip"));
}

// The file part names a file that does not exist. PostMultipart has to throw before connecting, so
// the server records no request.
TEST(HttpClientTest, AMissingArchiveFailsBeforeAnythingIsSent) {
  LocalHttpServer server;
  server.Server().Post("/set_update.php", [&](const httplib::Request& req, httplib::Response& res) {
    server.Record(req);
    res.set_content("ok", "text/plain");
  });
  testsupport::TempDir dir;
  HttpRequest request;
  request.url = server.Url("/set_update.php");
  request.fields = {{"project", "7"}};
  request.file = FilePart{"xml", dir / "missing.zip", {}};
  EXPECT_THROW(NewHttpClient(Settings())->PostMultipart(request), HttpError);
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
}  // namespace service
