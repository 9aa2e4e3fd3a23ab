/*
 * Fetches the service's state letter for each competition of a project and sorts the grid's keys
 * into the four state lists. FetchServerState returns the raw reply, or nothing on failure.
 * GridKeys supplies the keys of the grid rows in row order. ApplyServerState reads the reply as a
 * JSON object whose member names are those keys with "/" replaced by "_".
 */
#include "service/server_state.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace service {

namespace {

// Example: "A/1" becomes the member name "A_1".
std::string WithUnderscores(std::string key) {
  std::replace(key.begin(), key.end(), '/', '_');
  return key;
}

// A key that appears in more than one row is listed once.
void AddOnce(std::vector<std::string>& list, const std::string& key) {
  if (std::find(list.begin(), list.end(), key) == list.end()) list.push_back(key);
}

}  // namespace

std::string ServerStateUrl(const std::string& adminBase, const std::string& projectId) {
  return ServiceUrl(adminBase, kStateScript) + "?project=" + projectId;
}

std::optional<std::string> FetchServerState(const ServiceAccess& access, const std::string& projectId) {
  const std::string url = ServerStateUrl(access.adminBase, projectId);
  try {
    HttpRequest request;
    request.url = url;
    request.agent = UserAgent::Program;
    std::unique_ptr<HttpClient> client = access.newClient();
    std::string reply = client->Get(request);
    // Both the URL and the reply count as sent here.
    if (access.countSentBytes) access.countSentBytes(static_cast<std::int64_t>(url.size() + reply.size()));
    return reply;
  } catch (const std::exception&) {
    return std::nullopt;  // the lists keep what they hold
  }
}

void ApplyServerState(const std::optional<std::string>& reply, const std::vector<std::string>& gridKeys,
                      toris::StateLists& lists) {
  // A reply that is not JSON leaves the lists as they are; parsing with exceptions off marks it as
  // discarded instead of throwing.
  if (!reply || *reply == "[]") return;
  const nlohmann::json states = nlohmann::json::parse(*reply, nullptr, false);
  if (states.is_discarded()) return;
  // From here the lists are rebuilt. Valid JSON that is not an object, such as a number, leaves
  // them empty.
  lists = toris::StateLists{};
  if (!states.is_object()) return;  // no member to read: every row is passed over
  for (const std::string& key : gridKeys) {
    if (key.empty()) continue;
    const auto member = states.find(WithUnderscores(key));
    // Missing members and members that are not strings, such as numbers, leave the key in no list.
    if (member == states.end() || !member->is_string()) continue;
    const std::string& letter = member->get_ref<const std::string&>();
    // Letters are compared exactly, so "r" or "RL" matches no list.
    if (letter == "R") AddOnce(lists.r, key);
    if (letter == "L") AddOnce(lists.l, key);
    if (letter == "V") AddOnce(lists.v, key);
    if (letter == "S") AddOnce(lists.s, key);
  }
}

std::vector<std::string> GridKeys(const toris::CompetitionGrid& grid) {
  std::vector<std::string> keys;
  keys.reserve(grid.rows.size());
  for (const toris::GridRow& row : grid.rows) keys.push_back(row.Key());
  return keys;
}

}  // namespace service
