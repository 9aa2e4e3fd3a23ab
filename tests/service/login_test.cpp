/*
 * Checks the login helpers on their own and then the login flow as a whole. Pure functions get
 * literal inputs: comma-text and line splitting, the update-banner rule, the projects URL, the
 * time conversion, and reading the projects reply into a kind, flags and project rows. The fixture
 * runs RequestLogin against a fake HTTP service whose replies are set per script name. It then
 * checks the requests that were made, the bytes counted through the access callback, the messages
 * and log lines the recording host received, and the debug file left in the folder.
 */
#include "service/login.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "service/comma_text.h"
#include "support/fake_http_client.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace service {
namespace {

using Items = std::vector<std::string>;

// Commas and whitespace both separate unquoted items. A doubled quote inside quotes is one quote,
// and text after a closing quote starts a new item. A trailing comma adds an empty item, an
// unclosed quote keeps the rest, and an embedded NUL ends the text, so ",c" is never read.
TEST(CommaTextTest, SplitsLikeTheStringList) {
  const std::vector<std::pair<std::string, Items>> cases = {
      {"12, 14,15", {"12", "14", "15"}},
      {"  3 5\t12/1 ", {"3", "5", "12/1"}},
      {"\"a b\",c", {"a b", "c"}},
      {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
      {"\"ab\"cd", {"ab", "cd"}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
      {"\"open", {"open"}},
      {"", {}},
      {std::string("a,b\0,c", 6), {"a", "b"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(SplitCommaText(text), expected) << text;
}

// CR LF, lone LF and lone CR each end a line. A final break adds no empty line, but an empty line
// between two breaks is kept.
TEST(LoginTest, ReplyLinesSplitAtEveryKindOfBreak) {
  EXPECT_EQ(SplitReplyLines("a\r\nb\nc\rd"), (Items{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitReplyLines("<error>\r\n"), (Items{"<error>"}));
  EXPECT_EQ(SplitReplyLines("a\n\nb\n"), (Items{"a", "", "b"}));
  EXPECT_TRUE(SplitReplyLines("").empty());
}

TEST(LoginTest, UpdateBannerOnlyForANewerWholeBuildAndAFourPartVersion) {
  struct Case {
    const char* build;
    const char* version;
    bool banner;
  };
  const Case cases[] = {
      {"5", "1.0.0.4", true}, {" 12", "1.0.0.4", true},  {"4", "1.0.0.4", false},  {"abc", "1.0.0.4", false},
      {"5", "1.0.4", false},  {"5", "1.0.0.4.1", false}, {"5x", "1.0.0.4", false}, {"", "1.0.0.4", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UpdateBannerWanted(c.build, c.version), c.banner) << c.build << " " << c.version;
}

TEST(LoginTest, ProjectsUrlEncodesOnlyThePassword) {
  LoginInput input{" hans ", " gr\xFCn 1&2 ", "4711", "2026", 1781234567};
  EXPECT_EQ(ProjectsUrl("127.0.0.1:8085/ajax", input, "1.0.0.4"),
            "http://127.0.0.1:8085/ajax/get_projects2.php?user=hans&passwd=gr%FCn%201%262&vnr=4711"
            "&version=1.0.0.4&time=1781234567&year=2026");
  input.currentYear.clear();
  EXPECT_EQ(ProjectsUrl("h", input, "1.0.0.4").find("&year"), std::string::npos);
}

// The 0.6-second fraction rounds up, so the expected count ends in 6 seconds rather than 5.
TEST(LoginTest, LocalTimeRoundsToTheNearestSecond) {
  // 2026-01-02 03:04:05.6 local time as a day number.
  const double day = 46024.0 + (3 * 3600 + 4 * 60 + 5.6) / 86400.0;
  EXPECT_EQ(LocalUnixSeconds(day), (46024 - 25569) * 86400LL + 3 * 3600 + 4 * 60 + 6);
}

// The 19 and 20 character cases set the limit: a reply needs at least 20 characters to be Listed
// unless its lines are flag lines. A single "<error>" line, trimmed, is Refused, but two such
// lines are an unknown reply. A lone line break is not NoLines.
TEST(LoginTest, ReplyKinds) {
  const std::pair<std::string, ProjectsReplyKind> cases[] = {
      {"", ProjectsReplyKind::NoLines},
      {"<error>", ProjectsReplyKind::Refused},
      {"<error>\r\n", ProjectsReplyKind::Refused},
      {"  <error>  \n", ProjectsReplyKind::Refused},
      {"<error>\r\n<error>", ProjectsReplyKind::UnknownReply},
      {std::string(19, 'x'), ProjectsReplyKind::UnknownReply},
      {"\r\n", ProjectsReplyKind::UnknownReply},
      {std::string(20, 'x'), ProjectsReplyKind::Listed},
      {"<DoKestrin>\r\n<DoStarterOnline>", ProjectsReplyKind::Listed},
  };
  for (const auto& [reply, kind] : cases) EXPECT_EQ(ReadProjectsReply(reply).kind, kind) << reply;
}

// Seven lines give two flags, one flag line with a trailing blank, and four project rows: the line
// of two empty quoted items yields no project. Unquoted names split at blanks, and quoted ones
// keep theirs. Each name begins with a blank, and the optional schedule is present even when
// empty.
TEST(LoginTest, FlagLinesEmptyEntriesAndQuotedProjectLines) {
  const ProjectsReply reply = ReadProjectsReply(
      "<DoBackup>\r\n<DoKestrin>\r\n"
      "\"17\",\"Reitturnier \"\"Sommer\"\" 2026\",\"\"\r\n"
      "  \"\",\"\"  \r\n"
      "18,Hallenturnier Ost,x\r\n"
      "19,Nur Name\r\n"
      "<DoKestrin> \r\n"
      "<newversion>\r\n");
  ASSERT_EQ(reply.kind, ProjectsReplyKind::Listed);
  EXPECT_TRUE(reply.kestrin);
  EXPECT_FALSE(reply.onlineEntries);
  EXPECT_TRUE(reply.newVersion);
  ASSERT_EQ(reply.projects.size(), 4u);
  EXPECT_EQ(reply.projects[0].id, "17");
  EXPECT_EQ(reply.projects[0].name, " Reitturnier \"Sommer\" 2026");
  EXPECT_EQ(reply.projects[0].schedule, std::optional<std::string>(""));
  // Outside quotes a blank separates values.
  EXPECT_EQ(reply.projects[1].name, " Hallenturnier");
  EXPECT_EQ(reply.projects[1].schedule, std::optional<std::string>("Ost"));
  EXPECT_EQ(reply.projects[2].name, " Nur");
  // Flag lines are compared exactly: with a blank the line is a project.
  EXPECT_EQ(reply.projects[3].id, "<DoKestrin>");
}

// The access callback adds each counted byte total into sent. The input has an empty year, so the
// projects URL carries no year parameter.
struct LoginFixture : ::testing::Test {
  testsupport::FakeHttpService service;
  testsupport::RecordingHost host;
  testsupport::TempDir folder;
  std::int64_t sent = 0;
  ServiceAccess access{"sim/ajax", "1.0.0.4", service.Factory(), [this](std::int64_t n) { sent += n; }};
  LoginInput input{"hans", "geheim", "4711", "", 1781234567};

  LoginOutcome Run() { return RequestLogin(access, input, host, folder.Path()); }
};

// Build 7 is above the version's last part, so the banner is wanted. Both requests use the program
// agent. The count sent is the sum of the two URL lengths, and neither URL is logged or shown.
TEST_F(LoginFixture, TwoRequestsWithTheProgramAgentAndTheirUrlsCounted) {
  service.Reply("get_build.php", "7");
  service.Reply("get_projects2.php", "\"17\",\"Reitturnier Sommer 2026\",\"1\"\r\n");
  const LoginOutcome outcome = Run();
  EXPECT_EQ(outcome.status, LoginStatus::Listed);
  EXPECT_TRUE(outcome.updateBanner);
  const auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].url, "http://sim/ajax/get_build.php");
  EXPECT_EQ(requests[1].url, ProjectsUrl("sim/ajax", input, "1.0.0.4"));
  for (const auto& request : requests) EXPECT_EQ(request.agent, UserAgent::Program);
  EXPECT_EQ(sent, static_cast<std::int64_t>(requests[0].url.size() + requests[1].url.size()));
  EXPECT_TRUE(host.Messages().empty());
  EXPECT_TRUE(host.Log().empty());  // the URL with the password goes nowhere
}

// A nullopt reply makes the fake's transfer fail, and the flow stops without a message. In the
// first run only the build request was made. In the second run the build answer had already set
// the banner before the projects request failed.
TEST_F(LoginFixture, TransportFailuresEndSilently) {
  service.Reply("get_build.php", std::nullopt);
  EXPECT_EQ(Run().status, LoginStatus::TransportFailed);
  EXPECT_EQ(service.Requests().size(), 1u);

  service.Reply("get_build.php", "9");
  service.Reply("get_projects2.php", std::nullopt);
  const LoginOutcome outcome = Run();
  EXPECT_EQ(outcome.status, LoginStatus::TransportFailed);
  EXPECT_TRUE(outcome.updateBanner);  // the build check had already answered
  EXPECT_TRUE(host.Messages().empty());
}

// The host keeps messages across both runs, so the list holds one message per failing reply, in
// order. Neither case writes a debug file.
TEST_F(LoginFixture, MessagesOfTheFailingReplies) {
  service.Reply("get_build.php", "1");
  service.Reply("get_projects2.php", "");
  EXPECT_EQ(Run().status, LoginStatus::NoLines);
  service.Reply("get_projects2.php", "<error>\r\n");
  EXPECT_EQ(Run().status, LoginStatus::Refused);
  EXPECT_EQ(host.Messages(), (Items{kNoProjectsMessage, kRefusedMessage}));
  EXPECT_FALSE(std::filesystem::exists(folder / "debug.txt"));
}

// The message quotes the reply with its bare LF. debug.txt stores the same lines, each ended with
// CR LF, the last included.
TEST_F(LoginFixture, ShortUnknownReplyIsShownAndSavedAsDebugFile) {
  service.Reply("get_build.php", "1");
  service.Reply("get_projects2.php", "Wartung\nbis 12");  // 14 characters
  EXPECT_EQ(Run().status, LoginStatus::UnknownReply);
  ASSERT_EQ(host.Messages().size(), 1u);
  EXPECT_EQ(host.Messages()[0],
            "Ein unbekannter Fehler in der R\xFC"
            "ckmeldung vom Server aufgetreten!\r\n\"Wartung\nbis 12\"");
  std::ifstream in(folder / "debug.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "Wartung\r\nbis 12\r\n");
}

// An HTML page of 20 or more characters is shown to the user whole and then read like any other
// reply. Its single line becomes one project, with the first blank-separated piece as the id.
TEST_F(LoginFixture, HtmlPageIsShownWholeThenReadLikeAnyReply) {
  const std::string page = "<html><body>Proxy: Zugriff verweigert</body></html>";
  service.Reply("get_build.php", "1");
  service.Reply("get_projects2.php", page);
  const LoginOutcome outcome = Run();
  EXPECT_EQ(outcome.status, LoginStatus::Listed);
  EXPECT_EQ(host.Messages(), Items{page});
  ASSERT_EQ(outcome.reply.projects.size(), 1u);
  EXPECT_EQ(outcome.reply.projects[0].id, "<html><body>Proxy:");
}

}  // namespace
}  // namespace service
