#pragma once
// The service's state letter per competition of the bound project, sorted into the four state lists
// that colour the competition grid and steer the preliminary question of the export.
//
// The request may run on any thread (the upload worker asks after every job); applying the reply
// touches the lists and the grid and belongs to the user-interface thread.

#include <optional>
#include <string>
#include <vector>

#include "service/login.h"
#include "toris/competition_grid.h"

namespace service {

inline constexpr char kStateScript[] = "get_state.php";

// "http://" + adminBase + "/get_state.php?project=" + projectId (not encoded, as the service reads it).
std::string ServerStateUrl(const std::string& adminBase, const std::string& projectId);

// Sends the request; the reply, or nothing on a transport failure. Counts URL and reply as sent bytes.
std::optional<std::string> FetchServerState(const ServiceAccess& access, const std::string& projectId);

// Sorts the grid's keys into the lists by the reply: nothing changes on no reply, on "[]" or on a reply
// that is no JSON; otherwise the lists are emptied and refilled from the members named like the keys
// with every "/" turned into "_". Only the exact letters R, L, V and S count.
void ApplyServerState(const std::optional<std::string>& reply, const std::vector<std::string>& gridKeys,
                      toris::StateLists& lists);

// The first-column keys of the grid's rows, in row order (empty keys included, they match nothing).
std::vector<std::string> GridKeys(const toris::CompetitionGrid& grid);

}  // namespace service
