// The entries window's grid records and its button press, without widgets.

#include "entries/entries_window.h"

#include <gtest/gtest.h>

#include "support/fake_http_client.h"
#include "support/recording_host.h"

namespace entries {
namespace {

Tentry_record Request(std::int32_t id, const std::string& state, const std::string& info = "",
                      const std::string& carriage = "") {
  Tentry_record request;
  request.id = id;
  request.classNumber = "3";
  request.division = "null";
  request.rider = "Lena Hofmann";
  request.horse = "Filou 12";
  request.idRider = "10234567";
  request.carriage = carriage;
  request.cnr = "0123";
  request.state = state;
  request.info = info;
  request.time = "08:15";
  return request;
}

TEST(EntryGridRecords, CaptionsColoursAndMarkupOfEntriesAndWithdrawals) {
  const EntryList requests = {Request(1, "Y", "P"), Request(2, "N", " 5"), Request(3, "X"), Request(4, "N")};
  const std::vector<EntryGridRecord> records = EntryGridRecords(requests);
  ASSERT_EQ(records.size(), 4u);

  EXPECT_EQ(records[0].caption, " STARTMELDUNG (Pony)");
  EXPECT_EQ(records[0].timeText, "08:15 Uhr  ");
  EXPECT_EQ(records[0].competition, "3");          // division "null" is not shown
  EXPECT_EQ(records[0].request.division, "null");  // but passed on unchanged
  EXPECT_EQ(records[0].markup, "<B>Lena&nbsp;Hofmann</B><BR>123<IND x=\"23\">Filou&nbsp;12");
  EXPECT_EQ(records[0].captionColour, (Rgb{0, 128, 0}));
  EXPECT_EQ(records[0].rowColour, (Rgb{161, 255, 227}));

  EXPECT_EQ(records[1].caption, " STREICHUNG (Pos:  5)");
  EXPECT_EQ(records[1].captionColour, (Rgb{128, 0, 0}));
  EXPECT_EQ(records[1].rowColour, (Rgb{255, 187, 200}));  // odd position

  // State X looks like an entry (the grid tests for "N").
  EXPECT_EQ(records[2].caption, " STARTMELDUNG");
  EXPECT_FALSE(records[2].withdrawal);
  EXPECT_EQ(records[2].rowColour, (Rgb{161, 255, 227}));

  EXPECT_EQ(records[3].rowColour, (Rgb{255, 187, 200}));
  EXPECT_EQ(records[3].listIndex, 3u);
}

TEST(EntryGridRecords, HeadNumberAndCompetitionLabel) {
  const struct {
    const char* cnr;
    const char* shown;
  } cases[] = {{"0123", "123"}, {"01234", "123"}, {"1234", "1234"}, {"0", ""}, {"", ""}, {"12|7", "12|7"}};
  for (const auto& c : cases) EXPECT_EQ(ShownHeadNumber(c.cnr), c.shown) << c.cnr;
  EXPECT_EQ(CompetitionLabel("5", "1"), "5/1");
  EXPECT_EQ(CompetitionLabel("5", ""), "5");
  EXPECT_EQ(CompetitionLabel("5", "null"), "5");
}

Tclass_record Competition(const std::string& starttime, const std::string& closing,
                          const std::string& closed) {
  Tclass_record record;
  record.classNumber = "7";
  record.division = "2";
  record.starttime = starttime;
  record.closing = closing;
  record.caption =
      "Springpferdepr\xFC"
      "fung";
  record.closed = closed;
  record.ClosingTime = ClosingTime(starttime, closing, record.closing_datetime);
  return record;
}

TEST(ClassGridRecords, OpenShowsTheClosingTimeOfDayClosedIsLeftOutWhenOnlyOpenAreShown) {
  const ClassList classes = {
      Competition("2011-05-03 14:30:00", "PRE18", "N"), Competition("2011-05-03 14:30:00", "AUTO", "Y"),
      Competition("2011-05-03", "AUTO", "N"), Competition("2011-05-03 14:30:00", "15MIN", "N")};
  const std::vector<ClassGridRecord> all = ClassGridRecords(classes, false);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].caption, " OFFEN bis 18:00 Uhr ");
  EXPECT_EQ(all[0].competition, "7/2");
  EXPECT_EQ(all[1].caption, " GESCHLOSSEN");
  EXPECT_EQ(all[1].captionColour, (Rgb{128, 0, 0}));
  EXPECT_EQ(all[2].caption, " OFFEN bis 00:00 Uhr ");  // a starttime of 10 characters
  EXPECT_EQ(all[3].caption, " OFFEN bis 14:15 Uhr ");

  const std::vector<ClassGridRecord> open = ClassGridRecords(classes, true);
  ASSERT_EQ(open.size(), 3u);
  // The row colour follows the list position, not the shown row.
  EXPECT_EQ(open[1].listIndex, 2u);
  EXPECT_EQ(open[1].rowColour, (Rgb{161, 255, 227}));
  EXPECT_EQ(open[2].rowColour, (Rgb{213, 255, 243}));

  EXPECT_TRUE(ClassGridRecords({classes[1]}, true).empty());
}

class AnswerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_.host = &host_;
    context_.newClient = service_.Factory();
    context_.apiHost = "api.example";
    context_.accessToken = "token";
    context_.vnr = "312405017";
    context_.projectId = "DEMO1";
    context_.startSetToris = false;  // only the service is told
    service_.Reply("set_smo_execute.php", "ok");
  }
  // Fills the shared lists as a fetch does.
  void Fetched(EntryList requests) { lists_.ReplaceEntries(std::move(requests)); }

  testsupport::RecordingHost host_;
  testsupport::FakeHttpService service_;
  EntriesApplyContext context_;
  EntriesWindowLists lists_;
};

TEST_F(AnswerTest, YesConfirmsAndRemovesNoAsksAndRemovesEvenWhenCancelled) {
  Fetched({Request(1, "Y"), Request(2, "N")});
  std::vector<EntryGridRecord> shown = EntryGridRecords(lists_.Entries());

  EXPECT_TRUE(AnswerShownRequest(lists_, shown[0], true, context_));
  EXPECT_FALSE(lists_.ApplyBusy());
  ASSERT_EQ(service_.Urls().size(), 1u);
  EXPECT_NE(service_.Urls()[0].find("applied=Y"), std::string::npos);
  ASSERT_EQ(lists_.Entries().size(), 1u);
  EXPECT_EQ(lists_.Entries()[0].id, 2);

  // "NEIN" answered with No: nothing is sent, the row goes until the next fetch.
  shown = EntryGridRecords(lists_.Entries());
  host_.QueueAnswer(false);
  EXPECT_TRUE(AnswerShownRequest(lists_, shown[0], false, context_));
  EXPECT_EQ(host_.Questions().size(), 1u);
  EXPECT_EQ(service_.Urls().size(), 1u);
  EXPECT_TRUE(lists_.Entries().empty());
}

TEST_F(AnswerTest, AListReplacedSinceTheGridWasFilledKeepsItsRequests) {
  Fetched({Request(1, "Y"), Request(2, "Y")});
  const std::vector<EntryGridRecord> shown = EntryGridRecords(lists_.Entries());
  // A fetch brought a new list before the grid showed it: position 0 now holds another request.
  Fetched({Request(2, "Y"), Request(5, "Y")});
  host_.QueueAnswer(true);
  EXPECT_TRUE(AnswerShownRequest(lists_, shown[0], false, context_));
  // The request the operator saw was declined, and no other request left the list.
  ASSERT_EQ(service_.Urls().size(), 1u);
  EXPECT_NE(service_.Urls()[0].find("applied=N"), std::string::npos);
  EXPECT_EQ(lists_.Entries().size(), 2u);
}

TEST_F(AnswerTest, AFailingAnswerIsLoggedInRedAndTheRequestStays) {
  context_.newClient = []() -> std::unique_ptr<service::HttpClient> {
    throw std::runtime_error("kein Client");
  };
  Fetched({Request(1, "Y")});
  const std::vector<EntryGridRecord> shown = EntryGridRecords(lists_.Entries());
  host_.QueueAnswer(true);
  EXPECT_FALSE(AnswerShownRequest(lists_, shown[0], false, context_));
  EXPECT_FALSE(lists_.ApplyBusy());
  EXPECT_EQ(lists_.Entries().size(), 1u);
  EXPECT_EQ(host_.LastLogLine(), "<FONT COLOR=\"#ff0000\">Fehler: kein Client</FONT>");
}

}  // namespace
}  // namespace entries
