#pragma once
// The simulated velkaro service: every script the program calls, the control API for tests and demos,
// and the results preview. Plain C++ over a data folder; the HTTP server around it lives in
// sim_server.cpp, so that this logic is reachable without a socket.

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "service_sim/sim_text.h"

namespace service_sim {

// Credentials and answers of the service. Defaults match the program's own defaults.
struct SimConfig {
  std::string User = "demo";
  std::string Password = "velkaro";
  std::string UploadPassword = "upload";
  std::string AccessToken = "0123456789abcdef0123456789abcdef01234567";
  long long Build = 1;  // newest build offered by get_build.php
  std::vector<std::string> Flags = {"<DoKestrin>", "<DoStarterOnline>"};
};

// Options given on the command line win over config.json; an empty optional keeps the file's value.
struct ConfigOverrides {
  std::string User, Password, UploadPassword, AccessToken, Build;
};

struct FormPart {
  std::string Name;
  std::string Value;  // text value, or the file's bytes
  std::string FileName;
  std::string ContentType;
  bool IsFile = false;
};

struct SimRequest {
  std::string Method;           // "GET" or "POST"
  std::string Path;             // without the query
  std::string Query;            // raw, without "?"
  std::vector<FormPart> Parts;  // multipart fields in the order they arrived
  std::string Body;             // a body that is not multipart
  std::string UserAgent;
  std::string Accept;
};

struct SimReply {
  int Status = 200;
  std::string Body;
  std::string ContentType = "text/plain; charset=windows-1252";
  bool Drop = false;  // close the connection without a complete reply
};

// A scripted next reply of one script.
struct ScriptedReply {
  int DelayMs = 0;
  int Status = 0;  // 0: the status of the normal reply
  bool HasBody = false;
  std::string Body;
  bool Drop = false;
};

class SimService {
 public:
  // Opens the data folder, seeding it with config.json, the demo project and release notes on first
  // use. Throws std::runtime_error with a German text when the folder cannot be used.
  SimService(std::filesystem::path dataFolder, const ConfigOverrides& overrides);

  // One request, scripted replies applied; `sleep` waits the scripted delay (the server makes it
  // interruptible when it stops).
  SimReply Serve(const SimRequest& request, const std::function<void(int)>& sleep);

  const SimConfig& Config() const { return config_; }

  // The demo project of a fresh data folder.
  static constexpr const char* kDemoProjectId = "DEMO1";
  static constexpr const char* kDemoProjectName = "Brantel Demo-Turnier";

 private:
  SimReply Handle(const SimRequest& request);
  SimReply Control(const SimRequest& request);

  SimReply GetBuild();
  SimReply GetProjects(const Pairs& query);
  SimReply SetUpdate(const SimRequest& request);
  SimReply GetState(const Pairs& query);
  SimReply GetSettings(const Pairs& query);
  SimReply SetSettings(const SimRequest& request);
  SimReply UpdMasterlist(const SimRequest& request);
  SimReply GetVersion(const Pairs& query);
  // The update archive or its detached signature.
  SimReply Download(const char* name);
  SimReply GetSmoWaiting(const Pairs& query);
  SimReply GetSmoList(const Pairs& query, const char* list);
  SimReply SetSmoExecute(const Pairs& query);
  SimReply SetSmoDatabase(const SimRequest& request);
  SimReply StoreJsonPart(const SimRequest& request, const std::string& projectId,
                         const std::string& fileName);
  SimReply PreviewIndex();
  SimReply PreviewCompetition(const std::string& project, const std::string& code);

  void LoadOrSeed(const ConfigOverrides& overrides);
  void SeedProjects();
  void SaveProjects();
  nlohmann::json* FindProject(const std::string& id);
  std::filesystem::path ProjectFolder(const std::string& id) const;
  void LogRequest(const SimRequest& request, const SimReply& reply, const std::string& note);

  std::filesystem::path data_;
  SimConfig config_;
  std::mutex mutex_;  // guards everything below; the HTTP server runs handlers on several threads
  nlohmann::json projects_;
  nlohmann::json log_ = nlohmann::json::array();
  std::map<std::string, std::deque<ScriptedReply>> scripts_;
};

// Reply text to the program: the service's texts are Windows-1252.
SimReply TextReply(const std::string& utf8Text, int status = 200);

}  // namespace service_sim
