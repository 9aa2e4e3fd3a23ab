// Driving start entries and withdrawals on a copy of the fixture show: the carriage's slots in VAFA
// and its start place in VAPR, both indexes kept, both records changed or neither, and a confirmation
// only for what Toris holds.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apply_fixture.h"
#include "base/os/shared_file.h"
#include "entries/apply_driving.h"

namespace entries::testing {
namespace {

// Every request is for class "4" by rider "Testfahrer". The tests pass state "Y" to
// ApplyDrivingEntry and "N" to ApplyDrivingWithdrawal; cnr lists the requested head numbers.
Tentry_record Driving(const std::string& division, const std::string& idRider, const std::string& carriage,
                      const std::string& cnr, const std::string& state) {
  Tentry_record entry;
  entry.id = 5;
  entry.classNumber = "4";
  entry.division = division;
  entry.rider = "Testfahrer";
  entry.idRider = idRider;
  entry.carriage = carriage;
  entry.cnr = cnr;
  entry.state = state;
  return entry;
}

// Carriage finds the VAFA record by GESPANN, and Place finds the competition-4 VAPR record by
// RUENUM. Both return 0 when no undeleted record matches.
class DrivingApply : public FixtureShow {
 protected:
  uint32_t Carriage(const std::string& gespann) {
    return FindRecord("VAFA", [&](const auto& t) { return t.TrimmedStoredText("GESPANN") == gespann; });
  }
  uint32_t Place(const std::string& gespann) {
    return FindRecord("VAPR", [&](const auto& t) {
      return t.TrimmedStoredText("PRNUM") == "4" && t.TrimmedStoredText("RUENUM") == gespann;
    });
  }
  // These are the four files a driving apply may touch, so comparing their bytes shows whether
  // anything at all was written.
  std::vector<fs::path> Files() const {
    return {TablePath("VAFA"), IndexPath("VAFA"), TablePath("VAPR"), IndexPath("VAPR")};
  }
};

// Items split at '|' or a blank and are trimmed. Empty items between or after bars are kept
// ("12||7" gives three items), but blanks around a bar do not make extra items. Any item past the
// sixth is dropped.
TEST(CarriageHeads, ItemsByBarOrBlankFirstSixKept) {
  using Heads = std::vector<std::string>;
  EXPECT_EQ(CarriageHeads("12|7"), (Heads{"12", "7"}));
  EXPECT_EQ(CarriageHeads("12"), (Heads{"12"}));
  EXPECT_EQ(CarriageHeads(""), Heads{});
  EXPECT_EQ(CarriageHeads("12||7"), (Heads{"12", "", "7"}));
  EXPECT_EQ(CarriageHeads("12 7"), (Heads{"12", "7"}));
  EXPECT_EQ(CarriageHeads(" 12 | 7 "), (Heads{"12", "7"}));
  EXPECT_EQ(CarriageHeads("12|"), (Heads{"12", ""}));
  EXPECT_EQ(CarriageHeads("1|2|3|4|5|6|7"), (Heads{"1", "2", "3", "4", "5", "6"}));
}

// Carina Franke's horses stand in PF as 0505, 0521; the request names them 0521|0505: the slots follow
// the request. The pony fields come from the last horse taken in table order (0521).
TEST_F(DrivingApply, EntryFillsSlotsInRequestOrder) {
  const uint32_t carriage = Carriage("0705");
  const uint32_t place = Place("0705");
  ASSERT_GT(carriage, 0u);
  ASSERT_GT(place, 0u);
  // Whole-record snapshots let ExpectOnlyFieldsWritten prove that no other record or field
  // changed.
  const std::vector<std::string> carriagesBefore = Records("VAFA");
  const std::vector<std::string> placesBefore = Records("VAPR");

  const Tentry_record entry = Driving("2", "156805", "0705", "0521|0505", "Y");
  const ServiceReport report = ApplyDrivingEntry(Context(), entry);

  EXPECT_TRUE(report.Accepted());
  EXPECT_TRUE(host_.Messages().empty());
  ExpectOnlyFieldsWritten("VAFA", carriagesBefore, carriage,
                          {{"KOPFNR1", "0521"},
                           {"PFSCHL1", "DE33767144"},
                           {"PFWECH1", "DE33767144"},
                           {"PFNAM1", "Umberto"},
                           {"GALPHA1", "A"},
                           {"KOPFNR2", "0505"},
                           {"PFSCHL2", "DE58667756"},
                           {"PFWECH2", "DE58667756"},
                           {"PFNAM2", "Elvis"},
                           {"GALPHA2", "B"},
                           {"STARTNAM", "VFRANKE, CARINA"},
                           {"GRKLAPON", "G"},
                           {"GRCMPON", ""},
                           {"SBEREIT", "\x11"}});
  // The start place gets only its readiness mark; all carriage details go to VAFA.
  ExpectOnlyFieldsWritten("VAPR", placesBefore, place, {{"SBEREIT", "\x11"}});
  ExpectIndexIntact("VAFA");
  ExpectIndexIntact("VAPR");
  ASSERT_EQ(ExecuteUrls().size(), 1u);
  // The confirmation repeats the request's head list, with '|' URL-encoded as %7C.
  EXPECT_NE(ExecuteUrls()[0].find("&class=4&division=2&id_rider=156805&cnr=0521%7C0505"), std::string::npos);
}

TEST_F(DrivingApply, HeadWithoutHorseKeepsItsSlot) {
  const uint32_t carriage = Carriage("0705");
  const std::vector<std::string> before = Records("VAFA");
  // Head 0599 matches no horse, so only slot 1 is filled from 0521.
  ASSERT_TRUE(ApplyDrivingEntry(Context(), Driving("2", "156805", "0705", "0521|0599", "Y")).Accepted());
  ExpectOnlyFieldsWritten("VAFA", before, carriage,
                          {{"KOPFNR1", "0521"},
                           {"PFSCHL1", "DE33767144"},
                           {"PFWECH1", "DE33767144"},
                           {"PFNAM1", "Umberto"},
                           {"GALPHA1", "A"},
                           {"STARTNAM", "VFRANKE, CARINA"},
                           {"GRKLAPON", "G"},
                           {"GRCMPON", ""},
                           {"SBEREIT", "\x11"}});
  // Slot 2 keeps the head number it already held in the fixture, rather than being blanked.
  EXPECT_EQ(Stored("VAFA", carriage, "KOPFNR2"), "0513");
}

TEST_F(DrivingApply, SixHorseWithdrawalKeepsSlotSix) {
  const uint32_t carriage = Carriage("0710");
  const uint32_t place = Place("0710");
  const std::vector<std::string> carriagesBefore = Records("VAFA");
  const std::vector<std::string> placesBefore = Records("VAPR");
  ASSERT_TRUE(ApplyDrivingWithdrawal(Context(), Driving("2", "195575", "0710", "0510|0518", "N")).Accepted());

  // The expected map lists every field the withdrawal may touch: the name and pony fields, the
  // readiness mark, and slots 1 to 5. Any change elsewhere fails.
  std::map<std::string, std::string> expected = {
      {"STARTNAM", ""}, {"GRKLAPON", ""}, {"GRCMPON", ""}, {"SBEREIT", "-"}};
  for (int slot = 1; slot <= 5; ++slot) {
    for (const char* field : {"KOPFNR", "PFSCHL", "PFWECH", "PFNAM", "GALPHA"}) {
      expected[field + std::to_string(slot)] = "";
    }
  }
  ExpectOnlyFieldsWritten("VAFA", carriagesBefore, carriage, expected);
  // Slot 6 keeps its head number and letter after the withdrawal.
  EXPECT_EQ(Stored("VAFA", carriage, "KOPFNR6"), "0520");
  EXPECT_EQ(Stored("VAFA", carriage, "GALPHA6"), "F");
  ExpectOnlyFieldsWritten("VAPR", placesBefore, place, {{"SBEREIT", "-"}});
  ExpectIndexIntact("VAFA");
  ExpectIndexIntact("VAPR");
}

// Either record alone is enough for a withdrawal; an entry needs its start place, a carriage record is
// optional.
TEST_F(DrivingApply, OneOfTheTwoRecordsMissing) {
  // The start place of 0705 moves to carriage 0795, which has no carriage record.
  const uint32_t place = Place("0705");
  // After this change, Place("0705") finds nothing, and the former place of 0705 now belongs to
  // 0795.
  SetFields("VAPR", place, {{"RUENUM", "0795"}});

  EXPECT_TRUE(ApplyDrivingWithdrawal(Context(), Driving("2", "156805", "0705", "0505", "N")).Accepted());
  // The withdrawal finds only the carriage record and still marks it withdrawn.
  EXPECT_EQ(Stored("VAFA", Carriage("0705"), "SBEREIT"), "-");

  const std::vector<std::string> carriagesBefore = Records("VAFA");
  // Carriage 0795 has a start place but no VAFA record, and the entry is still accepted.
  EXPECT_TRUE(ApplyDrivingEntry(Context(), Driving("2", "156805", "0795", "0505", "Y")).Accepted());
  EXPECT_EQ(Stored("VAPR", place, "SBEREIT"), "\x11");
  EXPECT_EQ(Records("VAFA"), carriagesBefore);
  EXPECT_TRUE(host_.Messages().empty());
  // Each of the two requests sent its own confirmation.
  EXPECT_EQ(ExecuteUrls().size(), 2u);
}

// A one-horse request may find its place under the horse's head number instead of "XXXX".
TEST_F(DrivingApply, SingleHeadMayStandInThePlace) {
  const uint32_t place = Place("0702");
  // Blanking SBEREIT first makes the later write visible. KOPFNR now holds the request's single
  // head number.
  SetFields("VAPR", place, {{"KOPFNR", "0502"}, {"SBEREIT", ""}});
  EXPECT_TRUE(ApplyDrivingEntry(Context(), Driving("1", "195575", "0702", "0502", "Y")).Accepted());
  EXPECT_EQ(Stored("VAPR", place, "SBEREIT"), "\x11");
}

// Without its start place an entry writes nothing at all, not even the carriage; a withdrawal with
// neither record neither. Every byte stays, nothing is confirmed.
TEST_F(DrivingApply, NotFoundWritesNothing) {
  // The entry loses its start place, and carriage 0799 of the withdrawal has neither record.
  SetFields("VAPR", Place("0705"), {{"RUENUM", "0795"}});
  const Tentry_record entry = Driving("2", "156805", "0705", "0521|0505", "Y");
  const Tentry_record withdrawal = Driving("1", "156805", "0799", "0505", "N");
  const TableBytes before = BytesOf(Files());

  EXPECT_FALSE(ApplyDrivingEntry(Context(), entry).sent);
  EXPECT_FALSE(ApplyDrivingWithdrawal(Context(), withdrawal).sent);

  EXPECT_EQ(host_.Messages(), (std::vector<std::string>{DrivingEntryNotFoundMessage(entry),
                                                        DrivingWithdrawalNotFoundMessage(withdrawal)}));
  // Not one byte of either table or index changed.
  EXPECT_EQ(BytesOf(Files()), before);
  EXPECT_TRUE(ExecuteUrls().empty());
  // Both texts are pinned byte for byte, including the withdrawal's "\n\r" breaks, so any wording
  // change in either builder fails here.
  EXPECT_EQ(DrivingWithdrawalNotFoundMessage(withdrawal),
            "Achtung: Die Streichung f\xFCr Testfahrer, Gepann '0799' in Pr\xFC"
            "fung '4' konnte in Toris nicht durchgef\xFChrt werden,\n\rda der zugeh\xF6rige Startplatz nicht "
            "gefunden wurde!\n\rBitte die \xC4nderung manuell in Toris vornehmen");
  EXPECT_EQ(DrivingEntryNotFoundMessage(entry),
            "Achtung: Die Startmeldung f\xFCr Testfahrer, Gespann '0705' in Pr\xFC"
            "fung '4' konnte in Toris nicht durchgef\xFChrt werden, da der zugeh\xF6rige Startplatz nicht "
            "gefunden wurde!Bitte die \xC4nderung manuell in Toris vornehmen");
}

// Toris holds the lock of the start place: the carriage, already written, goes back to what it held;
// the operator is told, nothing is confirmed, and both indexes are intact.
TEST_F(DrivingApply, RefusedStartPlacePutsTheCarriageBack) {
  const uint32_t place = Place("0705");
  const std::vector<std::string> carriagesBefore = Records("VAFA");
  const TableBytes placesBefore = BytesOf({TablePath("VAPR"), IndexPath("VAPR")});
  {
    // A separate read-write open of VAPR holds the one-byte lock at 0x7FFFFFFE minus the record
    // number. Since the context waits only 200 ms for a lock, the entry gives up. The inner scope
    // ends this open before the checks below.
    base::os::SharedFile toris =
        base::os::SharedFile::Open(TablePath("VAPR"), base::os::SharedFile::Access::ReadWrite);
    ASSERT_TRUE(toris.TryLock(0x7FFFFFFEu - place, 1));
    EXPECT_FALSE(ApplyDrivingEntry(Context(), Driving("2", "156805", "0705", "0521|0505", "Y")).sent);
  }
  // The carriage record equals its snapshot, so the VAFA write that came first was undone.
  EXPECT_EQ(Records("VAFA"), carriagesBefore);
  EXPECT_EQ(BytesOf({TablePath("VAPR"), IndexPath("VAPR")}), placesBefore);
  ExpectIndexIntact("VAFA");
  ASSERT_EQ(host_.Messages().size(), 1u);
  // rfind with start position 0 is a prefix test. The message names competition "4/2" and
  // continues with the reason, which the test does not pin.
  EXPECT_EQ(host_.Messages()[0].rfind("Achtung: Die Startmeldung f\xFCr Testfahrer, Gespann '0705' in Pr\xFC"
                                      "fung '4/2' konnte in Toris nicht geschrieben werden:",
                                      0),
            0u)
      << host_.Messages()[0];
  // Nothing is confirmed when Toris could not be written.
  EXPECT_TRUE(ExecuteUrls().empty());
}

TEST_F(DrivingApply, TorisWritingOffOnlyConfirms) {
  EntriesApplyContext context = Context();
  // With Toris writing off, both requests are confirmed, yet no file byte changes and no message
  // is shown.
  context.startSetToris = false;
  const TableBytes before = BytesOf(Files());
  EXPECT_TRUE(ApplyDrivingEntry(context, Driving("2", "156805", "0705", "0505", "Y")).Accepted());
  EXPECT_TRUE(ApplyDrivingWithdrawal(context, Driving("2", "156805", "0705", "0505", "N")).Accepted());
  EXPECT_EQ(BytesOf(Files()), before);
  EXPECT_TRUE(host_.Messages().empty());
  EXPECT_EQ(ExecuteUrls().size(), 2u);
}

}  // namespace
}  // namespace entries::testing
