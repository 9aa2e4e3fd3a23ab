#include "service/http_client.h"

namespace service {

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

std::unique_ptr<HttpClient> NewHttpClient(const ClientSettings&) {
  throw HttpError("HTTP-Client nicht verf\xFC" "gbar");
}

}  // namespace service
