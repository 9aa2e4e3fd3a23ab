/*
 * Carries out the login with the web service. It first fetches the build number to decide on the
 * update banner, then requests the project list with the operator's credentials and sorts the
 * reply into one of four kinds. RequestLogin joins these steps and shows the matching message
 * through the host. Each request makes a fresh client from ServiceAccess and adds the URL length
 * to the sent-bytes counter once it succeeds.
 */
#include "service/login.h"

#include <cmath>
#include <fstream>

#include "base/xc_core.h"
#include "service/comma_text.h"

namespace service {

namespace {

// Seconds are counted from this day number (1970-01-01).
constexpr double kUnixEpochDay = 25569.0;

void CountSent(const ServiceAccess& access, std::int64_t bytes) {
  if (access.countSentBytes) access.countSentBytes(bytes);
}

std::string ProgramGet(const ServiceAccess& access, const std::string& url) {
  HttpRequest request;
  request.url = url;
  request.agent = UserAgent::Program;
  // A new client for every request: no cookies or connection outlive one call.
  std::unique_ptr<HttpClient> client = access.newClient();
  std::string reply = client->Get(request);
  // Counted only after Get returns; a thrown HttpError skips the count. Only the URL length is
  // counted.
  CountSent(access, static_cast<std::int64_t>(url.size()));
  return reply;
}

void SaveDebugFile(const std::filesystem::path& programFolder, const std::vector<std::string>& lines) {
  // Only for support: a file that cannot be written changes nothing for the operator.
  std::ofstream out(programFolder / kDebugFileName, std::ios::binary | std::ios::trunc);
  // Lines are written with CR LF breaks whatever the platform.
  for (const std::string& line : lines) out << line << "\r\n";
}

}  // namespace

std::string ServiceUrl(const std::string& adminBase, const std::string& script) {
  return "http://" + adminBase + "/" + script;
}

std::int64_t LocalUnixSeconds(double localDateTime) {
  // Example: 25570.25 is 1.25 days after the epoch day, so the result is 108000 seconds. No
  // time-zone shift is applied.
  return std::llround((localDateTime - kUnixEpochDay) * 86400.0);
}

std::string ProjectsUrl(const std::string& adminBase, const LoginInput& input,
                        const std::string& programVersion) {
  std::string url = ServiceUrl(adminBase, kProjectsScript);
  // The user name is trimmed but not URL-encoded; only the password is encoded.
  url += "?user=" + base::Trim(input.userName);
  url += "&passwd=" + base::UrlEncode(base::Trim(input.password), false);
  url += "&vnr=" + input.currentVnr;
  url += "&version=" + programVersion;
  url += "&time=" + std::to_string(input.localUnixSeconds);
  // The year is added only when one is known.
  if (!input.currentYear.empty()) url += "&year=" + input.currentYear;
  return url;
}

bool UpdateBannerWanted(const std::string& buildReply, const std::string& fileVersion) {
  if (!base::IsInteger(buildReply)) return false;
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = fileVersion.find('.', start);
    parts.push_back(fileVersion.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (parts.size() != 4) return false;
  return base::ToIntTolerant(parts[3]) < base::ToIntTolerant(buildReply);
}

std::vector<std::string> SplitReplyLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t p = 0;
  while (p < text.size()) {
    const std::size_t start = p;
    while (p < text.size() && text[p] != '\r' && text[p] != '\n') ++p;
    lines.push_back(text.substr(start, p - start));
    // A CR followed by LF counts as one break. Examples: "a\r\nb\n" gives {"a","b"}, "a\n\nb"
    // keeps the empty middle line, and "" gives no lines.
    if (p < text.size() && text[p] == '\r') ++p;
    if (p < text.size() && text[p] == '\n') ++p;
  }
  return lines;
}

ProjectEntry ParseProjectLine(const std::string& line) {
  const std::vector<std::string> values = SplitCommaText(line);
  ProjectEntry entry;
  if (!values.empty()) entry.id = values[0];
  // Example: "12,Cup,x" gives id "12", name " Cup" and schedule "x". With fewer than three values,
  // schedule stays unset.
  if (values.size() > 1) entry.name = " " + values[1];
  if (values.size() > 2) entry.schedule = values[2];
  return entry;
}

ProjectsReply ReadProjectsReply(const std::string& reply) {
  ProjectsReply result;
  result.html = reply.find("<html") != std::string::npos;
  result.lines = SplitReplyLines(reply);
  // Tested on the untrimmed text: a reply that is only a line break still yields one empty line,
  // so it is not NoLines.
  if (result.lines.empty()) {
    result.kind = ProjectsReplyKind::NoLines;
    return result;
  }
  const std::string trimmed = base::Trim(reply);
  if (trimmed == "<error>") {
    result.kind = ProjectsReplyKind::Refused;
    return result;
  }
  // Any other reply shorter than 20 characters after trimming is treated as unknown, even if it
  // would parse.
  if (trimmed.size() < 20) {
    result.kind = ProjectsReplyKind::UnknownReply;
    return result;
  }
  result.kind = ProjectsReplyKind::Listed;
  // Each line that is neither a flag nor the empty pair becomes a project, so unrecognised lines
  // end up in the list.
  for (const std::string& line : result.lines) {
    if (line == "<newversion>") {
      result.newVersion = true;
    } else if (line == "<DoBackup>" || line == "<DoInfoScreen>") {
      // known to the service, nothing to do here
    } else if (line == "<DoKestrin>") {
      result.kestrin = true;
    } else if (line == "<DoStarterOnline>") {
      result.onlineEntries = true;
    } else if (base::Trim(line) == "\"\",\"\"") {
      // an empty entry
    } else {
      result.projects.push_back(ParseProjectLine(line));
    }
  }
  return result;
}

LoginOutcome RequestLogin(const ServiceAccess& access, const LoginInput& input, base::Host& host,
                          const std::filesystem::path& programFolder) {
  LoginOutcome outcome;
  std::string projects;
  try {
    // The build check runs first; if it throws, the project list is never requested.
    const std::string build = ProgramGet(access, ServiceUrl(access.adminBase, kBuildScript));
    outcome.updateBanner = UpdateBannerWanted(build, access.programVersion);
    projects = ProgramGet(access, ProjectsUrl(access.adminBase, input, access.programVersion));
  } catch (const std::exception&) {
    // No connection: the login ends without a word and the window stays as it was.
    outcome.status = LoginStatus::TransportFailed;
    return outcome;
  }
  outcome.reply = ReadProjectsReply(projects);
  // HTML replies are shown whole, before the message for their kind.
  if (outcome.reply.html) host.ShowMessage(projects);
  switch (outcome.reply.kind) {
    case ProjectsReplyKind::NoLines:
      outcome.status = LoginStatus::NoLines;
      host.ShowMessage(kNoProjectsMessage);
      break;
    case ProjectsReplyKind::Refused:
      outcome.status = LoginStatus::Refused;
      host.ShowMessage(kRefusedMessage);
      break;
    case ProjectsReplyKind::UnknownReply:
      outcome.status = LoginStatus::UnknownReply;
      host.ShowMessage(std::string(kUnknownReplyMessage) + "\"" + projects + "\"");
      SaveDebugFile(programFolder, outcome.reply.lines);
      break;
    case ProjectsReplyKind::Listed:
      outcome.status = LoginStatus::Listed;
      // A "<newversion>" line can only turn the banner on, never off.
      if (outcome.reply.newVersion) outcome.updateBanner = true;
      break;
  }
  return outcome;
}

}  // namespace service
