/*
 * Tests how a get_state reply becomes the four toris::StateLists, and the request that fetches it.
 * ApplyServerState turns the reply's underscore keys back into the grid's slash keys and sorts
 * each key by its letter. An absent or unreadable reply keeps the lists as they were, while other
 * JSON empties them. FetchServerState sends through a ServiceAccess, whose callback receives the
 * byte counts of URL and reply.
 */
#include "service/server_state.h"

#include <gtest/gtest.h>

#include "support/fake_http_client.h"

namespace service {
namespace {

using Keys = std::vector<std::string>;

// One distinct key in each list, so a test can tell kept lists from rewritten ones.
toris::StateLists Previous() {
  return toris::StateLists{{"1"}, {"2"}, {"3"}, {"4"}};
}

TEST(ServerStateTest, LettersSortTheGridKeysIntoTheLists) {
  const Keys grid = {"12/1", "13", "14", "15/2/1", "16", "", "12/1", "17"};
  toris::StateLists lists = Previous();
  // The lowercase "r", the number 5 and the key 99, which is not in the grid, add nothing.
  ApplyServerState(R"({"12_1":"R","13":"S","14":"V","15_2_1":"L","16":"r","17":5,"99":"R"})", grid, lists);
  EXPECT_EQ(lists.r, Keys{"12/1"});  // once, though the grid shows it twice
  EXPECT_EQ(lists.l, Keys{"15/2/1"});
  EXPECT_EQ(lists.v, Keys{"14"});
  EXPECT_EQ(lists.s, Keys{"13"});
}

TEST(ServerStateTest, RepliesThatLeaveTheListsAlone) {
  // The exact text "[]" leaves the lists alone, while "[ ]" in the next test empties them.
  const std::optional<std::string> replies[] = {std::nullopt, "[]", "", "{\"12\":", "<html>"};
  for (const auto& reply : replies) {
    toris::StateLists lists = Previous();
    ApplyServerState(reply, {"1", "2"}, lists);
    EXPECT_EQ(lists.r, Keys{"1"}) << reply.value_or("(none)");
    EXPECT_EQ(lists.s, Keys{"4"});
  }
}

TEST(ServerStateTest, AnyOtherJsonEmptiesTheLists) {
  for (const char* reply : {"{}", "[ ]", "[\"12\"]", "\"R\""}) {
    toris::StateLists lists = Previous();
    ApplyServerState(std::string(reply), {"1", "12"}, lists);
    EXPECT_TRUE(lists.r.empty() && lists.l.empty() && lists.v.empty() && lists.s.empty()) << reply;
  }
}

TEST(ServerStateTest, RequestUrlAgentAndSentBytes) {
  testsupport::FakeHttpService service;
  std::int64_t sent = 0;
  ServiceAccess access{"sim/ajax", "1.0.0.4", service.Factory(), [&](std::int64_t n) { sent += n; }};
  service.Reply("get_state.php", "{\"3\":\"R\"}");
  EXPECT_EQ(FetchServerState(access, "p 7"), std::optional<std::string>("{\"3\":\"R\"}"));
  ASSERT_EQ(service.Requests().size(), 1u);
  EXPECT_EQ(service.Requests()[0].url, "http://sim/ajax/get_state.php?project=p 7");
  EXPECT_EQ(service.Requests()[0].agent, UserAgent::Program);
  // The URL length plus the nine bytes of the reply.
  EXPECT_EQ(sent, static_cast<std::int64_t>(service.Requests()[0].url.size() + 9));  // {"3":"R"}

  service.Reply("get_state.php", std::nullopt);
  EXPECT_EQ(FetchServerState(access, "7"), std::nullopt);
}

}  // namespace
}  // namespace service
