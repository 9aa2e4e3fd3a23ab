#pragma once
// Login and project binding with the web service: the build check, the project list request and the
// reading of its reply. The window (shell/service_glue.h) applies the outcome to its controls.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/host.h"
#include "service/http_client.h"

namespace service {

// Named in the connect button's hints.
inline constexpr char kServiceDomainName[] = "velkaro.de";

inline constexpr char kBuildScript[] = "get_build.php";
inline constexpr char kProjectsScript[] = "get_projects2.php";

inline constexpr char kNoProjectsMessage[] =
    "Die Abfrage verf\xFC"
    "gbarer Turniere ergab keine Ergebnisse!\r\nBitte \xFC"
    "berpr\xFC"
    "fen Sie Ihre Internetverbindung!";
inline constexpr char kRefusedMessage[] =
    "Bei der Anmeldnung im Internet ist ein Fehler aufgetreten!\r\nBitte \xFC"
    "berpr\xFC"
    "fen Sie Ihre Zugangsdaten.";
inline constexpr char kUnknownReplyMessage[] =
    "Ein unbekannter Fehler in der R\xFC"
    "ckmeldung vom Server aufgetreten!\r\n";
inline constexpr char kDebugFileName[] = "debug.txt";

// What every request to the service needs.
struct ServiceAccess {
  std::string adminBase;        // without scheme, e.g. "127.0.0.1:8085/ajax"
  std::string programVersion;   // four-part file version, for the user agent and the project query
  HttpClientFactory newClient;  // a fresh client per request
  // Adds to SentBytes and shows the counter; may be empty. The upload worker calls it too: it must be
  // safe from any thread.
  std::function<void(std::int64_t)> countSentBytes;
};

// "http://" + adminBase + "/" + script.
std::string ServiceUrl(const std::string& adminBase, const std::string& script);

struct LoginInput {
  std::string userName;  // as typed; trimmed here
  std::string password;  // as typed; trimmed and encoded here
  std::string currentVnr;
  std::string currentYear;
  std::int64_t localUnixSeconds = 0;  // local date and time as seconds since 1970 (no zone shift)
};

// The local date-time (days since 1899-12-30) as whole seconds since 1970, rounded to the nearest.
std::int64_t LocalUnixSeconds(double localDateTime);

// The project-list URL. It carries the password: never log it.
std::string ProjectsUrl(const std::string& adminBase, const LoginInput& input,
                        const std::string& programVersion);

// The update banner after "get_build.php": the reply is a whole number and the fourth part of a
// four-part file version is smaller.
bool UpdateBannerWanted(const std::string& buildReply, const std::string& fileVersion);

// Lines as the Windows string list splits text: at CR, LF or CR LF; no empty line after a final break.
std::vector<std::string> SplitReplyLines(const std::string& text);

struct ProjectEntry {
  std::string id;                       // value 0
  std::string name;                     // value 1 with one blank in front
  std::optional<std::string> schedule;  // value 2; empty: the service holds no schedule
};

ProjectEntry ParseProjectLine(const std::string& line);

enum class ProjectsReplyKind {
  NoLines,       // nothing came back: the list stays as it was
  Refused,       // "<error>": wrong user or password
  UnknownReply,  // shorter than 20 characters: saved as debug.txt
  Listed,        // flag lines and project lines (possibly none)
};

struct ProjectsReply {
  ProjectsReplyKind kind = ProjectsReplyKind::NoLines;
  bool html = false;  // shown whole before anything else
  bool newVersion = false;
  bool kestrin = false;
  bool onlineEntries = false;
  std::vector<ProjectEntry> projects;
  std::vector<std::string> lines;
};

// Reads the reply of "get_projects2.php" by the service's rules.
ProjectsReply ReadProjectsReply(const std::string& reply);

enum class LoginStatus {
  TransportFailed,  // silently over: the window stays as it was
  NoLines,
  Refused,
  UnknownReply,
  Listed,
};

struct LoginOutcome {
  LoginStatus status = LoginStatus::TransportFailed;
  bool updateBanner = false;  // from the build check or the "<newversion>" line
  ProjectsReply reply;
};

// Both requests with their messages (through host) and debug.txt in programFolder. Never throws for
// transport or service errors.
LoginOutcome RequestLogin(const ServiceAccess& access, const LoginInput& input, base::Host& host,
                          const std::filesystem::path& programFolder);

}  // namespace service
