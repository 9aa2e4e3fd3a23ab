// Riding start entries and withdrawals written into a copy of the fixture show's VAPR: exactly the
// listed fields of exactly the right start place, the index kept, and no confirmation for anything Toris
// does not hold. Also the start names, the start letters and the decline.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apply_fixture.h"
#include "base/os/shared_file.h"
#include "entries/apply_riding.h"
#include "entries/entry_answer.h"
#include "entries/start_name.h"

namespace entries::testing {
namespace {

// Tests how riding start entries and withdrawals are written into a copy of the fixture show's
// VAPR table, and how each one is confirmed to the service. Riding builds a request with fixed
// rider, horse and id, and PlaceOf matches a record by competition, division, rider and head
// number. The fixture tests edit the table copy, take a snapshot of its records or bytes, run
// ApplyRidingEntry, ApplyRidingWithdrawal, DeclineEntry or AnswerRequest, and then compare the
// table, the host's messages and the recorded execute URLs. The pure helpers StartNameOf,
// StartLetterOf and Info3Of are tested on their own, case by case.
Tentry_record Riding(const std::string& classNumber, const std::string& division, const std::string& idRider,
                     const std::string& cnr, const std::string& state) {
  Tentry_record entry;
  entry.id = 17;
  entry.classNumber = classNumber;
  entry.division = division;
  entry.rider = "Testreiter";
  entry.horse = "Testpferd";
  entry.idRider = idRider;
  entry.cnr = cnr;
  entry.state = state;
  return entry;
}

bool PlaceOf(const toris::dbf::DbfTable& t, const std::string& prnum, const std::string& division,
             const std::string& rpnr, const std::string& kopfnr) {
  return t.TrimmedStoredText("PRNUM") == prnum && t.TrimmedStoredText("ABTEILUNG") == division &&
         t.TrimmedStoredText("RPNR") == rpnr && t.TrimmedStoredText("KOPFNR") == kopfnr;
}

// Each case is a name, a start letter and the expected start name: one prefix letter followed by
// the name in upper case. The prefix depends on the name as given, not only on its letters: "Nora"
// and "nora" with letter "M" give the prefixes B and A. An empty letter and "?" both give N for
// "Nora", and an empty name still gets its prefix ("A").
TEST(StartNameOf, PrefixCountsFromTheStartLetter) {
  struct Case {
    const char* name;
    const char* letter;
    const char* expected;
  };
  const Case cases[] = {
      {"Nora", "M", "BNORA"},
      {"Anton", "M", "OANTON"},
      {"Mira", "M", "AMIRA"},
      {"Lavendel", "M", "ZLAVENDEL"},
      {"H\xE4schenm\xE4"
       "del",
       "M",
       "VH\xC4SCHENM\xC4"
       "DEL"},
      {"Nora", "", "NNORA"},
      {"Nora", "?", "NNORA"},
      {"\xC4olus", "M", "A\xC4OLUS"},
      {"nora", "M", "ANORA"},
      {"Franke, Carina", "K", "VFRANKE, CARINA"},
      {"Chico\x19s Boy", "M", "QCHICO\x19S BOY"},
      {"", "M", "A"},
  };
  for (const Case& c : cases) {
    // Both the input and the expected value go through Oem, so the comparison is made in the
    // stored encoding. The name and letter are streamed so that a failure shows which case broke.
    EXPECT_EQ(StartNameOf(Oem(c.name), c.letter), Oem(c.expected)) << c.name << " / " << c.letter;
  }
}

TEST(StartLetterOf, WholeDivisionAndEventingPartsCompared) {
  toris::CompetitionGrid grid;
  // The rows include the divided competitions "12/10" and "12/1", the eventing parts "5D" and
  // "5G", a row "3" with an empty letter, and a row "10" that could be mistaken for "1".
  grid.rows = {GridRowOf("12/10", "X"), GridRowOf("12/1", "D"), GridRowOf("5D", "R"), GridRowOf("5G", "Q"),
               GridRowOf("3", ""),      GridRowOf("1", "M"),    GridRowOf("10", "T")};
  EXPECT_EQ(StartLetterOf(grid, "12", "1"), "D");  // not the letter of 12/10
  EXPECT_EQ(StartLetterOf(grid, "12", "10"), "X");
  // Competition 12 only has divided rows, so asking for it with no division finds nothing rather
  // than picking a part.
  EXPECT_EQ(StartLetterOf(grid, "12", ""), std::nullopt);
  EXPECT_EQ(StartLetterOf(grid, "5", ""), "R");           // the first eventing part's row
  EXPECT_EQ(StartLetterOf(grid, "3", ""), std::nullopt);  // empty letter
  EXPECT_EQ(StartLetterOf(grid, "1", ""), "M");
  // There is no row for competition 7 at all, so the result is nullopt, the same as for an empty
  // letter.
  EXPECT_EQ(StartLetterOf(grid, "7", ""), std::nullopt);
}

TEST(Info3Of, TrimmedAndPaddedToThree) {
  // The value is trimmed and then right-aligned in three characters, so " P " becomes "  P". A
  // value longer than three, such as "1234", is kept whole and not cut.
  EXPECT_EQ(Info3Of("5"), "  5");
  EXPECT_EQ(Info3Of(""), "   ");
  EXPECT_EQ(Info3Of(" P "), "  P");
  EXPECT_EQ(Info3Of("1234"), "1234");
}

using RidingApply = FixtureShow;

// Rider 165859 has two free places in 3/1 once his Fliederbusch place is withdrawn; the withdrawn one
// (later in the file) comes first in the index (empty start name), so it is the one filled.
TEST_F(RidingApply, EntryFillsTheFirstFreePlaceInIndexOrder) {
  // blank is rider 165859's place in 3/1 with an empty head number; other is his place with head
  // number "0130". The ASSERT_GT calls that follow check that both exist and that other lies later
  // in the file.
  const uint32_t blank = FindRecord("VAPR", [](const auto& t) { return PlaceOf(t, "3", "1", "165859", ""); });
  const uint32_t other =
      FindRecord("VAPR", [](const auto& t) { return PlaceOf(t, "3", "1", "165859", "0130"); });
  ASSERT_GT(blank, 0u);
  ASSERT_GT(other, blank);
  // Giving the blank place a start name of "ZZZ" pushes it behind the other place in index order.
  SetFields("VAPR", blank, {{"PSTARTNAM", "ZZZ"}});
  // This turns the later place into a withdrawn one: head number "XXXX", name "***", SBEREIT "-"
  // and an empty start name. With an empty start name it sorts first, so it is the place the entry
  // has to fill.
  SetFields("VAPR", other, {{"KOPFNR", "XXXX"}, {"PFNAM", "***"}, {"PSTARTNAM", ""}, {"SBEREIT", "-"}});
  // The snapshot is taken after the setup edits, so ExpectOnlyFieldsWritten sees only what the
  // entry itself changes.
  const std::vector<std::string> before = Records("VAPR");

  Tentry_record entry = Riding("3", "1", "165859", "0138", "Y");
  // An info of "5" should reach RESERVE1 as Info3Of gives it, that is "  5".
  entry.info = "5";
  const ServiceReport report = ApplyRidingEntry(Context(), entry);

  EXPECT_TRUE(report.Accepted());
  EXPECT_TRUE(host_.Messages().empty());
  // Only these nine fields of the record `other` may change; every other byte of every record must
  // match `before`. PSTARTNAM is StartNameOf applied to the horse name with the grid's start
  // letter.
  ExpectOnlyFieldsWritten("VAPR", before, other,
                          {{"KOPFNR", "0138"},
                           {"PFSCHL", "DE70903733"},
                           {"PFWECHSEL", "DE70903733"},
                           {"PFNAM", Oem("\xC4olus")},
                           {"GRKLAPON", "G"},
                           {"GRCMPON", ""},
                           {"PSTARTNAM", Oem("A\xC4OLUS")},
                           {"RESERVE1", "  5"},
                           {"SBEREIT", "\x11"}});
  ExpectIndexIntact("VAPR");
  // Exactly one confirmation is sent. Its query carries the event number, project, access token as
  // hash, class, division, rider and head number, with applied=Y and the state the request had.
  ASSERT_EQ(ExecuteUrls().size(), 1u);
  EXPECT_EQ(ExecuteUrls()[0],
            "http://127.0.0.1:8085/set_smo_execute.php?vnr=791841011&db=P7&applied=Y&state=Y"
            "&hash=0123456789abcdef0123456789abcdef01234567&class=3&division=1&id_rider=165859&cnr=0138");
}

// Here the entry's head number "0101" already stands on the place, so the same place is filled
// again. With no info, RESERVE1 gets three blanks.
TEST_F(RidingApply, EntryOnThePlaceOfTheSameHorseWithStartLetterAndEmptyInfo) {
  const uint32_t place =
      FindRecord("VAPR", [](const auto& t) { return PlaceOf(t, "1", "", "126800", "0101"); });
  ASSERT_GT(place, 0u);
  const std::vector<std::string> before = Records("VAPR");
  ASSERT_TRUE(ApplyRidingEntry(Context(), Riding("1", "", "126800", "0101", "Y")).Accepted());
  ExpectOnlyFieldsWritten("VAPR", before, place,
                          {{"KOPFNR", "0101"},
                           {"PFSCHL", "DE66916827"},
                           {"PFWECHSEL", "DE66916827"},
                           {"PFNAM", "Abendstern"},
                           {"GRKLAPON", "G"},
                           {"GRCMPON", ""},
                           {"PSTARTNAM", "OABENDSTERN"},
                           {"RESERVE1", "   "},
                           {"SBEREIT", "\x11"}});
  ExpectIndexIntact("VAPR");
}

TEST_F(RidingApply, MissingStartLetterIsToldAndTheEntryStillWritten) {
  // With the grid emptied, no start letter can be found for competition 1.
  grid_.rows.clear();
  const uint32_t place =
      FindRecord("VAPR", [](const auto& t) { return PlaceOf(t, "1", "", "126800", "0101"); });
  ASSERT_TRUE(ApplyRidingEntry(Context(), Riding("1", "", "126800", "0101", "Y")).Accepted());
  // The missing letter is reported as the single message, yet the entry still counts as accepted.
  EXPECT_EQ(host_.Messages(), std::vector<std::string>{kStartLetterMissingMessage});
  // Stored gives the untrimmed field, so the 20 trailing blanks show the start name padded to its
  // field width. Without a letter, the prefix here is "A" instead of the "O" seen in the previous
  // test.
  EXPECT_EQ(Stored("VAPR", place, "PSTARTNAM"), "AABENDSTERN" + std::string(20, ' '));
}

TEST_F(RidingApply, WithdrawalEmptiesThePlace) {
  const uint32_t place =
      FindRecord("VAPR", [](const auto& t) { return PlaceOf(t, "1", "", "126800", "0101"); });
  const std::vector<std::string> before = Records("VAPR");
  ASSERT_TRUE(ApplyRidingWithdrawal(Context(), Riding("1", "", "126800", "0101", "N")).Accepted());
  // A withdrawal resets the place to the withdrawn form: head number "XXXX", name "***", SBEREIT
  // "-", and empty horse, grid and start-name fields. RESERVE1 is written as two blanks.
  ExpectOnlyFieldsWritten("VAPR", before, place,
                          {{"KOPFNR", "XXXX"},
                           {"PFSCHL", ""},
                           {"PFWECHSEL", ""},
                           {"PFNAM", "***"},
                           {"GRKLAPON", ""},
                           {"GRCMPON", ""},
                           {"PSTARTNAM", ""},
                           {"RESERVE1", "  "},
                           {"SBEREIT", "-"}});
  ExpectIndexIntact("VAPR");  // the BEREIT tag (FOR SBEREIT <> "-") has let the place go
  EXPECT_EQ(ExecuteUrls().size(), 1u);
}

TEST_F(RidingApply, TorisWritingOffOnlyConfirms) {
  // Both the table and its index are captured as raw bytes, so even a rewrite with identical
  // content would not slip past this check.
  const TableBytes before = BytesOf({TablePath("VAPR"), IndexPath("VAPR")});
  EntriesApplyContext context = Context();
  // With startSetToris off, both calls only send their confirmation and leave the tables alone.
  context.startSetToris = false;
  // A data folder that does not exist would make any attempt to open the tables fail, so the
  // acceptances below show the tables were never opened.
  context.torisDataFolder = dir_.Path() / "nowhere";  // not even opened
  EXPECT_TRUE(ApplyRidingEntry(context, Riding("1", "", "126800", "0101", "Y")).Accepted());
  EXPECT_TRUE(ApplyRidingWithdrawal(context, Riding("1", "", "126800", "0101", "N")).Accepted());
  EXPECT_TRUE(host_.Messages().empty());
  // One confirmation is sent for the entry and one for the withdrawal.
  EXPECT_EQ(ExecuteUrls().size(), 2u);
  EXPECT_EQ(BytesOf({TablePath("VAPR"), IndexPath("VAPR")}), before);
}

// Nothing Toris does not hold is confirmed, and nothing is written: every byte of the tables stays.
TEST_F(RidingApply, RefusedRequestsWriteNothingAndConfirmNothing) {
  // Rider 164456's place in competition 1 moves to competition 11: class "1" must not reach it.
  const uint32_t moved =
      FindRecord("VAPR", [](const auto& t) { return PlaceOf(t, "1", "", "164456", "XXXX"); });
  // The place is moved from competition 1 to 11 below, so the request for class "1" must not match
  // "11" by prefix.
  ASSERT_GT(moved, 0u);
  SetFields("VAPR", moved, {{"PRNUM", "11"}});

  struct Case {
    const char* what;
    Tentry_record entry;
    std::string message;
  };
  // Each request below fails for a different reason: the class does not match the moved place, the
  // place is already withdrawn, the horse belongs to another rider, or the rider has no place in
  // 3/2.
  const Tentry_record inEleven = Riding("1", "", "164456", "0118", "Y");
  const Tentry_record withdrawn = Riding("3", "2", "103603", "0102", "N");  // 3/2 place already "XXXX"
  const Tentry_record foreignHorse = Riding("3", "1", "164456", "0101", "Y");
  const Tentry_record noPlace = Riding("3", "2", "164456", "0118", "Y");
  const std::vector<Case> cases = {
      {"class 1 against PRNUM 11", inEleven, RidingEntryNotFoundMessage(inEleven)},
      {"already withdrawn", withdrawn, RidingWithdrawalNotFoundMessage(withdrawn)},
      {"horse of another rider", foreignHorse, RidingHorseNotFoundMessage(foreignHorse)},
      {"no place in the competition", noPlace, RidingEntryNotFoundMessage(noPlace)},
  };
  // The PF file is watched as well, to show that a horse lookup writes nothing either.
  const std::vector<fs::path> files = {TablePath("VAPR"), IndexPath("VAPR"), TablePath("PF")};
  const TableBytes before = BytesOf(files);
  for (const Case& c : cases) {
    // The host's record is cleared on each pass, so Messages holds only the current case's single
    // message.
    host_.ClearRecords();
    // IsStartEntry chooses, from the request's state, whether it is applied as an entry or as a
    // withdrawal.
    const ServiceReport report = IsStartEntry(c.entry) ? ApplyRidingEntry(Context(), c.entry)
                                                       : ApplyRidingWithdrawal(Context(), c.entry);
    EXPECT_FALSE(report.sent) << c.what;
    EXPECT_EQ(host_.Messages(), std::vector<std::string>{c.message}) << c.what;
    EXPECT_EQ(BytesOf(files), before) << c.what;
  }
  // This is checked after the loop: none of the four refusals produced a confirmation.
  EXPECT_TRUE(ExecuteUrls().empty());

  // The exact number still finds its place.
  EXPECT_TRUE(ApplyRidingEntry(Context(), Riding("11", "", "164456", "0118", "Y")).Accepted());
  // The same rider with class "11" fills the moved place, so the exact number is what matches.
  EXPECT_EQ(Stored("VAPR", moved, "KOPFNR"), "0118");
}

TEST_F(RidingApply, MessagesVerbatim) {
  const Tentry_record entry = Riding("3", "2", "103603", "0102", "N");
  // Both texts are pinned byte for byte, including where the withdrawal text has its "\n\r"
  // separators.
  EXPECT_EQ(RidingWithdrawalNotFoundMessage(entry),
            "Achtung: Die Streichung f\xFCr Testreiter, Kopfnummer '0102' in Pr\xFC"
            "fung '3' konnte in Toris nicht durchgef\xFChrt werden,\n\rda der zugeh\xF6rige Startplatz nicht "
            "gefunden wurde!\n\rBitte die \xC4nderung manuell in Toris vornehmen");
  EXPECT_EQ(RidingEntryNotFoundMessage(entry),
            "Achtung: Die Startmeldung f\xFCr Testreiter, Kopfnummer '0102' in Pr\xFC"
            "fung '3' konnte in Toris nicht durchgef\xFChrt werden, da der zugeh\xF6rige Startplatz nicht "
            "gefunden wurde!Bitte die \xC4nderung manuell in Toris vornehmen");
}

// A lock Toris holds on the place makes the engine refuse: the operator is told which competition and
// rider, the files stay as they were and the service hears nothing.
TEST_F(RidingApply, WriteRefusedByTheEngineIsToldAndNotConfirmed) {
  const uint32_t place =
      FindRecord("VAPR", [](const auto& t) { return PlaceOf(t, "1", "", "126800", "0101"); });
  const std::vector<fs::path> files = {TablePath("VAPR"), IndexPath("VAPR")};
  const TableBytes before = BytesOf(files);
  {
    base::os::SharedFile toris =
        base::os::SharedFile::Open(TablePath("VAPR"), base::os::SharedFile::Access::ReadWrite);
    // The one-byte lock is held on a separate handle only for the duration of this block; it is
    // released before the message and the files are checked.
    ASSERT_TRUE(toris.TryLock(0x7FFFFFFEu - place, 1));
    EXPECT_FALSE(ApplyRidingWithdrawal(Context(), Riding("1", "", "126800", "0101", "N")).sent);
  }
  ASSERT_EQ(host_.Messages().size(), 1u);
  const std::string message = host_.Messages()[0];
  // rfind with position 0 can only match at the start, so this checks that the message begins with
  // this prefix. The engine's reason follows after the colon.
  EXPECT_EQ(message.rfind("Achtung: Die Streichung f\xFCr Testreiter, Kopfnummer '0101' in Pr\xFC"
                          "fung '1' konnte in Toris nicht geschrieben werden:",
                          0),
            0u)
      << message;
  // The two fragments show that the reason given is a lock and that the operator is told nothing
  // was confirmed.
  EXPECT_NE(message.find("gesperrt"), std::string::npos) << message;
  EXPECT_NE(message.find("nicht best\xE4tigt"), std::string::npos) << message;
  EXPECT_EQ(BytesOf(files), before);
  EXPECT_TRUE(ExecuteUrls().empty());
}

// A table or index that cannot be opened: one message naming competition and rider, nothing sent.
TEST_F(RidingApply, MissingIndexIsOneMessageAndNoReport) {
  // Only the index is removed, so the table opens but the table and index pair cannot be opened
  // together.
  fs::remove(IndexPath("VAPR"));
  const TableBytes before = BytesOf({TablePath("VAPR")});
  EXPECT_FALSE(ApplyRidingEntry(Context(), Riding("1", "", "126800", "0101", "Y")).sent);
  ASSERT_EQ(host_.Messages().size(), 1u);
  EXPECT_EQ(
      host_.Messages()[0].rfind("Achtung: Die Startmeldung f\xFCr Testreiter, Kopfnummer '0101' in Pr\xFC"
                                "fung '1' konnte in Toris nicht geschrieben werden:",
                                0),
      0u);
  // The message names the missing file: event number, table name and the CDX extension.
  EXPECT_NE(host_.Messages()[0].find("791841011VAPR.CDX"), std::string::npos) << host_.Messages()[0];
  EXPECT_EQ(BytesOf({TablePath("VAPR")}), before);
  EXPECT_TRUE(ExecuteUrls().empty());
}

TEST_F(RidingApply, DeclineAsksAndSendsEveryServiceValueEncoded) {
  // Every field holds characters that have to be encoded in a query: "&", "=", a blank, "|" and
  // "#".
  Tentry_record entry = Riding("1&x=1", "a b", "12 34", "01|02", "N#");
  // The first answer is "no", so nothing is sent and the service receives no request at all.
  host_.QueueAnswer(false);
  EXPECT_FALSE(DeclineEntry(Context(), entry).sent);
  EXPECT_TRUE(service_.Requests().empty());

  host_.QueueAnswer(true);
  EXPECT_TRUE(DeclineEntry(Context(), entry).Accepted());
  // The question is asked once for each call, including the declined one.
  EXPECT_EQ(host_.Questions(), (std::vector<std::string>{kDeclineQuestion, kDeclineQuestion}));
  const std::vector<service::HttpRequest> requests = service_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // Each value is encoded on its own: "&" becomes %26, "=" becomes %3D, a blank becomes "+", "|"
  // becomes %7C and "#" becomes %23. This way "1&x=1" cannot add a parameter, and "N#" cannot cut
  // off the rest of the URL.
  EXPECT_EQ(requests[0].url,
            "http://127.0.0.1:8085/set_smo_execute.php?vnr=791841011&db=P7&applied=N&state=N%23"
            "&hash=0123456789abcdef0123456789abcdef01234567&class=1%26x%3D1&division=a+b&id_rider=12+34"
            "&cnr=01%7C02");
  // Long enough for the request to arrive; the reply is not needed.
  EXPECT_EQ(requests[0].timeoutMs, kReportTimeoutMs);
  EXPECT_EQ(requests[0].agent, service::UserAgent::Program);
  EXPECT_TRUE(requests[0].useProxy);
  EXPECT_TRUE(host_.Messages().empty());
}

TEST_F(RidingApply, DispatchByStateAndCarriage) {
  // Every question is answered "yes", so the decline below goes ahead.
  host_.SetDefaultAnswer(true);
  EntriesApplyContext context = Context();
  context.startSetToris = false;
  Tentry_record entry = Riding("1", "", "126800", "0101", "X");  // anything but "Y" withdraws
  // Accepting applies the request whatever its state. With startSetToris off it only confirms with
  // applied=Y, and it asks no question.
  AnswerRequest(context, entry, true);
  AnswerRequest(context, entry, false);
  // Only the decline asks its question.
  EXPECT_EQ(host_.Questions().size(), 1u);
  const std::vector<std::string> urls = ExecuteUrls();
  ASSERT_EQ(urls.size(), 2u);
  // The state is passed through unchanged; only "applied" tells the accept and the decline apart.
  EXPECT_NE(urls[0].find("applied=Y&state=X"), std::string::npos);
  EXPECT_NE(urls[1].find("applied=N&state=X"), std::string::npos);
}

TEST_F(RidingApply, TransportFailureOfTheConfirmationIsNoAcceptance) {
  // A null reply stands for a transport failure on the execute script.
  service_.Reply(kExecuteScript, std::nullopt);
  const ServiceReport report = ApplyRidingEntry(Context(), Riding("1", "", "126800", "0101", "Y"));
  // The report counts as sent once the request has been attempted, but without a reply it is not
  // an acceptance, and the operator gets no message about it.
  EXPECT_TRUE(report.sent);
  EXPECT_FALSE(report.Accepted());
  EXPECT_TRUE(host_.Messages().empty());
}

}  // namespace
}  // namespace entries::testing
