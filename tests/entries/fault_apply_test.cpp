// "JA" on an online request while Toris's start places are left half written by a write that was cut
// off (the program or the machine gone between the record and its index pages): the operator is told in
// German, nothing is written on top and the service hears nothing, so the request comes back.

#include <gtest/gtest.h>

#include "apply_fixture.h"
#include "base/os/shared_file.h"
#include "entries/apply_riding.h"

namespace entries::testing {
namespace {

class FaultApply : public FixtureShow {};

TEST_F(FaultApply, RecordWithoutItsIndexStopsTheEntryAndIsNotConfirmed) {
  // Another start place of competition 1 whose head number was written without its index entries.
  const uint32_t cut = FindRecord("VAPR", [](const toris::dbf::DbfTable& t) {
    return t.TrimmedStoredText("PRNUM") == "1" && t.TrimmedStoredText("KOPFNR") != "0101";
  });
  ASSERT_NE(cut, 0u);
  {
    toris::dbf::DbfTable table = Open("VAPR");
    table.GoTo(cut);
    const toris::dbf::FieldDef& head = table.Def(table.Field("KOPFNR"));
    const uint64_t offset = table.Header().headerLength +
                            static_cast<uint64_t>(cut - 1) * table.Layout().recordLength + head.offset;
    base::os::SharedFile file =
        base::os::SharedFile::Open(TablePath("VAPR"), base::os::SharedFile::Access::ReadWrite);
    const std::string written = "9999";
    file.WriteAt(offset, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(written.data()), 4));
  }
  const std::vector<fs::path> files = {TablePath("VAPR"), IndexPath("VAPR")};
  const TableBytes before = BytesOf(files);

  Tentry_record entry;
  entry.classNumber = "1";
  entry.rider = "Testreiter";
  entry.idRider = "126800";
  entry.cnr = "0101";
  entry.state = "N";
  EXPECT_FALSE(ApplyRidingWithdrawal(Context(), entry).sent);
  ASSERT_EQ(host_.Messages().size(), 1u);
  EXPECT_EQ(
      host_.Messages()[0],
      "Achtung: Die Streichung f\xFCr Testreiter, Kopfnummer '0101' in Pr\xFC"
      "fung '1' konnte in Toris nicht geschrieben werden:\n\r791841011VAPR.DBF: Tabelle und Indexdatei "
      "791841011VAPR.CDX passen nicht zusammen (Tag KOPFNR: die Schl\xFCssel passen nicht zu den "
      "Datens\xE4tzen); nichts geschrieben. Bitte die Tabelle in Toris reindizieren\n\rToris wurde nicht "
      "ge\xE4ndert und die Meldung nicht best\xE4tigt. Bitte die \xC4nderung manuell in Toris vornehmen");
  EXPECT_EQ(BytesOf(files), before);
  EXPECT_TRUE(ExecuteUrls().empty());
}

}  // namespace
}  // namespace entries::testing
