// The service's replies about online entries: tray badges, request and competition lists, closing times.

#include "entries/entries_replies.h"

#include <gtest/gtest.h>

namespace entries {
namespace {

// Each case starts from a visible tray showing "7" and applies only a badge name that
// BadgeNameOfReply returns. 51 and 1000 both give "50", and 0, -1 and 50 are kept as they are.
// Empty text, letters, "-7", "007" and an HTML page give no name, so the tray keeps its "7".
TEST(TrayBadge, NumericRepliesPickTheirBadgeOthersChangeNothing) {
  struct Case {
    const char* reply;
    bool shown;
    const char* badge;  // after the reply, starting from a visible "7"
  };
  const Case cases[] = {
      {"51", true, "50"}, {"1000", true, "50"},
      {"0", true, "0"},   {"-1", true, "-1"},
      {"50", true, "50"}, {"", true, "7"},
      {"abc", true, "7"}, {"-7", true, "7"},
      {"007", true, "7"}, {"<html><body>500</body></html>", true, "7"},
  };
  for (const Case& c : cases) {
    TrayBadge tray{true, "7"};
    // ShowTrayCount runs only when a name comes back, so an expected badge of "7" means the reply
    // was ignored, not that it mapped to "7".
    if (std::optional<std::string> name = BadgeNameOfReply(c.reply)) ShowTrayCount(tray, *name);
    // Every case expects the icon to stay visible; the streamed reply text labels whichever case
    // fails.
    EXPECT_EQ(tray.visible, c.shown) << c.reply;
    EXPECT_EQ(tray.name, c.badge) << c.reply;
  }
}

// A default TrayBadge is hidden and named "?". The first numeric reply both shows the icon and
// sets its name, and an empty name hides the icon again.
TEST(TrayBadge, FirstNumericReplyShowsTheHiddenIconAndAnEmptyNameHidesIt) {
  TrayBadge tray;
  EXPECT_FALSE(tray.visible);
  EXPECT_EQ(tray.name, "?");
  ShowTrayCount(tray, *BadgeNameOfReply("3"));
  EXPECT_TRUE(tray.visible);
  EXPECT_EQ(tray.name, "3");
  // The empty name is a hide request passed straight to ShowTrayCount; it does not go through
  // BadgeNameOfReply.
  ShowTrayCount(tray, "");
  EXPECT_FALSE(tray.visible);
  // The program has exactly 53 badges.
  int badges = 0;
  // Sweeps every integer from -100 to 100 through IsBadgeName and then adds "?" on the next line,
  // so adding or dropping a badge in that range changes the total checked here.
  for (int n = -100; n <= 100; ++n) badges += IsBadgeName(std::to_string(n)) ? 1 : 0;
  EXPECT_EQ(badges + (IsBadgeName("?") ? 1 : 0), 53);
}

TEST(EntriesReply, ReadsEveryKeyAsTextAndIdAsNumber) {
  const EntryList list = ParseEntriesReply(
      R"([{"id":"12","class":3,"division":null,"rider":"J\u00fcrgen M\u00fcller","horse":"Filou",)"
      R"("id_rider":"10234567","carriage":"","cnr":"0123","state":"Y","info":"P","time":"08:15"},)"
      R"({"id":13,"class":"5","state":"N"}])");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, 12);
  EXPECT_EQ(list[0].classNumber, "3");
  // null is kept as the four-letter text, not as empty; only a missing key gives "", as the second
  // entry's division shows.
  EXPECT_EQ(list[0].division, "null");
  EXPECT_EQ(list[0].rider, "J\xFCrgen M\xFCller");
  // Kept as text, so the leading zero of "0123" survives.
  EXPECT_EQ(list[0].cnr, "0123");
  EXPECT_EQ(list[0].info, "P");
  EXPECT_EQ(list[0].time, "08:15");
  EXPECT_EQ(list[1].id, 13);
  EXPECT_EQ(list[1].division, "");
  EXPECT_EQ(list[1].rider, "");
  EXPECT_EQ(list[1].state, "N");
}

// An object whose values are entry objects gives one entry per value, here in key order. Empty
// text, an HTML page, an empty array and a bare number all give an empty list rather than an
// error.
TEST(EntriesReply, ObjectOfObjectsAndAnsiRepliesAreReadNoJsonGivesNothing) {
  const EntryList keyed = ParseEntriesReply(R"({"7":{"id":7,"rider":"A"},"9":{"id":9,"rider":"B"}})");
  ASSERT_EQ(keyed.size(), 2u);
  EXPECT_EQ(keyed[1].rider, "B");
  // A lone \xFC byte is not valid UTF-8, yet the reply is still read and the byte comes through
  // unchanged.
  const EntryList ansi = ParseEntriesReply("[{\"rider\":\"M\xFCller\"}]");
  ASSERT_EQ(ansi.size(), 1u);
  EXPECT_EQ(ansi[0].rider, "M\xFCller");
  EXPECT_TRUE(ParseEntriesReply("").empty());
  EXPECT_TRUE(ParseEntriesReply("<html>Fehler</html>").empty());
  EXPECT_TRUE(ParseEntriesReply("[]").empty());
  EXPECT_TRUE(ParseEntriesReply("42").empty());
}

// Formats a DateTime as fixed-width text so that a failing comparison prints a readable time. 32
// bytes hold the 19 characters of a four-digit-year value plus the terminator.
std::string Clock(base::DateTime value) {
  const base::DateTimeParts parts = base::DecodeDateTime(value);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.year, parts.month, parts.day,
                parts.hour, parts.minute, parts.second);
  return text;
}

// "nMIN" subtracts n minutes, so 14:30 with 15MIN gives 14:15, and AUTO gives the same as 60
// minutes (14:30 to 13:30). 00:30 with 120MIN crosses midnight to 22:30 the day before. PRE16,
// PRE18 and PRE22 take that hour on the previous day, moving into the previous month on the first.
// MANUAL uses the manual text only when it is a full date and time, otherwise the start time. An
// unknown or empty mode also gives the start time. A start time missing its seconds, holding
// letters or naming month 13 gives 0.
TEST(ClosingTime, EveryMode) {
  struct Case {
    const char* starttime;
    const char* closing;
    const char* manual;
    const char* expected;  // "" for 0
  };
  const Case cases[] = {
      {"2011-05-03 14:30:00", "15MIN", "", "2011-05-03 14:15:00"},
      {"2011-05-03 14:30:00", "30MIN", "", "2011-05-03 14:00:00"},
      {"2011-05-03 14:30:00", "AUTO", "", "2011-05-03 13:30:00"},
      {"2011-05-03 14:30:00", "90MIN", "", "2011-05-03 13:00:00"},
      {"2011-05-03 00:30:00", "120MIN", "", "2011-05-02 22:30:00"},
      {"2011-05-03 14:30:00", "PRE16", "", "2011-05-02 16:00:00"},
      {"2011-05-03 14:30:00", "PRE18", "", "2011-05-02 18:00:00"},
      {"2011-05-01 14:30:00", "PRE22", "", "2011-04-30 22:00:00"},
      {"2011-05-03 14:30:00", "MANUAL", "2011-04-29 12:00:00", "2011-04-29 12:00:00"},
      {"2011-05-03 14:30:00", "MANUAL", "2011-04-29", "2011-05-03 14:30:00"},
      {"2011-05-03 14:30:00", "MANUAL", "", "2011-05-03 14:30:00"},
      {"2011-05-03 14:30:00", "PRE23", "", "2011-05-03 14:30:00"},
      {"2011-05-03 14:30:00", "", "", "2011-05-03 14:30:00"},
      {"2011-05-03", "PRE18", "2011-04-29 12:00:00", ""},
      {"2011-05-03 14:30", "AUTO", "", ""},
      {"2011-xx-03 14:30:00", "AUTO", "", ""},
      {"2011-13-03 14:30:00", "AUTO", "", ""},
  };
  for (const Case& c : cases) {
    // Copied into a mutable string because ClosingTime takes the manual text by reference and can
    // empty it, as the next test shows.
    std::string manual = c.manual;
    const base::DateTime result = ClosingTime(c.starttime, c.closing, manual);
    // An empty expectation means the result must be exactly 0; it is compared as a number because
    // Clock(0) would still print a date.
    if (*c.expected == '\0')
      EXPECT_EQ(result, 0) << c.starttime << " " << c.closing;
    else
      EXPECT_EQ(Clock(result), c.expected) << c.starttime << " " << c.closing << " " << c.manual;
  }
}

// A date-only start time makes ClosingTime return 0 and clear the manual text it was given.
// Parsing a class whose start is date-only ends the same way: ClosingTime 0 and an empty
// closing_datetime.
TEST(ClosingTime, ShortStartTimeEmptiesTheManualDateAndTheReplyKeepsIt) {
  std::string manual = "2011-04-29 12:00:00";
  EXPECT_EQ(ClosingTime("2011-05-03", "MANUAL", manual), 0);
  EXPECT_EQ(manual, "");
  const ClassList list = ParseClassesReply(
      R"([{"id":1,"class":"3","division":"","starttime":"2011-05-03 14:30:00","closing":"PRE18",)"
      R"("closing_datetime":"","caption":"Springpferdepr\u00fcfung","closed":"N"},)"
      R"({"id":2,"class":"5","starttime":"2011-05-03","closing":"MANUAL","closing_datetime":"2011-05-01 10:00:00",)"
      R"("closed":"Y"}])");
  ASSERT_EQ(list.size(), 2u);
  // PRE18 with a 14:30 start gives 18:00 on the day before, already worked out while the reply is
  // parsed.
  EXPECT_EQ(Clock(list[0].ClosingTime), "2011-05-02 18:00:00");
  EXPECT_EQ(list[0].caption,
            "Springpferdepr\xFC"
            "fung");
  EXPECT_EQ(list[1].ClosingTime, 0);
  EXPECT_EQ(list[1].closing_datetime, "");
  EXPECT_EQ(list[1].closed, "Y");
}

// Only a count of exactly 1 takes the singular wording; 0 uses the plural like 12.
TEST(EntriesSummaryText, OneAndMany) {
  EXPECT_EQ(EntriesSummaryText(0), "Es liegen 0 Startmeldungen vor!");
  EXPECT_EQ(EntriesSummaryText(1), "Es liegt 1 Startmeldung vor!");
  EXPECT_EQ(EntriesSummaryText(12), "Es liegen 12 Startmeldungen vor!");
}

}  // namespace
}  // namespace entries
