// The release notes: grouping into fold-out rows, blanks and "_", the request against the simulator.

#include "service/release_notes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/fake_http_client.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace {
namespace fs = std::filesystem;
using service::ReleaseNoteRow;

// Flattens the rows into one string so that a whole table can be compared at once. A group row
// prints its markup and span in brackets, and every other row prints its mark and text. Each row
// ends in a newline.
std::string Describe(const std::vector<ReleaseNoteRow>& rows) {
  std::string out;
  for (const ReleaseNoteRow& row : rows)
    out += row.group ? "[" + row.markup + " span " + std::to_string(row.span) + "]\n"
                     : row.mark + " " + row.text + "\n";
  return out;
}

// The span of a group row counts the note rows under it. In the first case, the keys 512, 512 and
// 505 give a group of span 2 headed by 2.4.1, then a group of span 1 headed by 2.4.0.
TEST(ReleaseNoteRows, ConsecutiveEqualKeysFormOneGroupUnderItsVersion) {
  const struct {
    const char* reply;
    const char* rows;
  } cases[] = {
      {"2.4.1|512|Neue Funktion\r\n2.4.1|512|Fehler behoben\r\n2.4.0|505|Kleinigkeit\r\n",
       "[<B>Version 2.4.1</B> span 2]\n- Neue Funktion\n- Fehler behoben\n"
       "[<B>Version 2.4.0</B> span 1]\n- Kleinigkeit\n"},
      // The group takes the version of its last line; a key seen again later starts a new group.
      {"1.0.0.3|7|a\n1.0.0.4|7|b\n1.0.0.2|6|c\n1.0.0.5|7|d",
       "[<B>Version 1.0.0.4</B> span 2]\n- a\n- b\n[<B>Version 1.0.0.2</B> span 1]\n- c\n"
       "[<B>Version 1.0.0.5</B> span 1]\n- d\n"},
      // Blanks stay blanks, "_" shows as a blank, a further "|" stays in the text, UTF-8 becomes ANSI.
      {"2.0|9|Pr\xC3\xBC"
       "fung  mit_Unterstrich | Rest\n",
       "[<B>Version 2.0</B> span 1]\n- Pr\xFC"
       "fung  mit Unterstrich | Rest\n"},
      // Empty lines are skipped, short lines read as far as they go.
      {"\n3.1|1|x\n\n3.1|1\n", "[<B>Version 3.1</B> span 2]\n- x\n- \n"},
      {"", ""},
      {"\r\n\r\n", ""},
  };
  // Each check carries the raw reply, so a failing case can be told apart from the others.
  for (const auto& c : cases) EXPECT_EQ(Describe(service::ReleaseNoteRows(c.reply)), c.rows) << c.reply;
}

// The build parameter is the fourth dot-separated part of the version. "1.2.3" has no fourth part
// and asks with build=-1.
TEST(ReleaseNotesRequest, AsksForTheFourthVersionPartWithoutProxyAndCountsTheUrl) {
  EXPECT_EQ(service::ReleaseNotesUrl("h/ajax", "1.2.3.45"), "http://h/ajax/get_version.php?build=45");
  EXPECT_EQ(service::ReleaseNotesUrl("h/ajax", "1.2.3"), "http://h/ajax/get_version.php?build=-1");

  testsupport::FakeHttpService fake;
  fake.Reply("get_version.php", "1.0.0.2|2|x\n");
  std::int64_t counted = 0;
  service::ServiceAccess access{"h/ajax", "1.0.0.1", fake.Factory(), [&](std::int64_t n) { counted += n; }};
  EXPECT_EQ(service::RequestReleaseNotes(access), "1.0.0.2|2|x\n");
  ASSERT_EQ(fake.Requests().size(), 1u);
  EXPECT_FALSE(fake.Requests()[0].useProxy);
  EXPECT_EQ(fake.Requests()[0].agent, service::UserAgent::Program);
  EXPECT_EQ(counted, static_cast<std::int64_t>(std::string("http://h/ajax/get_version.php?build=1").size()));

  // A failure ends silently: nothing to show, nothing counted.
  fake.Reply("get_version.php", std::nullopt);
  // Reset to zero, so that any count made by the failed request would show.
  counted = 0;
  EXPECT_EQ(service::RequestReleaseNotes(access), std::nullopt);
  EXPECT_EQ(counted, 0);
}

// The served file holds builds 3, 2 and 1. The client runs build 1, so only builds 3 and 2 come
// back, each with its own key and thus its own group of span 1.
TEST(ReleaseNotesRequest, SimulatorSendsOnlyTheNotesOfNewerBuilds) {
  testsupport::TempDir temp;
  fs::create_directories(temp / "sim");
  std::ofstream(temp / "sim" / "release_notes.txt", std::ios::binary)
      << "1.0.0.3|3|Dritte\n1.0.0.2|2|Zweite\n1.0.0.1|1|Erste\n";
  testsupport::SimProcess sim;
  // An empty string from Start means the simulator is running. It serves the sim folder written
  // above.
  ASSERT_EQ(sim.Start(fs::path(BRANTEL_BIN_DIR) / "velkaro-sim", temp / "sim", temp.Path()), "");
  service::ServiceAccess access{"127.0.0.1:" + std::to_string(sim.Port()) + "/ajax",
                                "1.0.0.1",
                                [] {
                                  // A real HTTP client with the same version as the access, so the
                                  // request goes over the local port to the simulator. The access
                                  // passes no counter.
                                  return service::NewHttpClient({"1.0.0.1", "", 0});
                                },
                                {}};
  const std::optional<std::string> reply = service::RequestReleaseNotes(access);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(Describe(service::ReleaseNoteRows(*reply)),
            "[<B>Version 1.0.0.3</B> span 1]\n- Dritte\n[<B>Version 1.0.0.2</B> span 1]\n- Zweite\n");
  // Checked, so a simulator that does not stop as expected fails the test.
  EXPECT_TRUE(sim.Stop());
}

}  // namespace
