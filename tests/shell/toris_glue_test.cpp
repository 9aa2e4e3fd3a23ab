#include "shell/toris_glue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/date_time.h"
#include "shell/settings.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"
#include "toris/dbf/dbf_table.h"

namespace {

using toris::dbf::DbfWriter;
using toris::dbf::FieldSpec;
using Texts = std::vector<std::string>;

const std::vector<FieldSpec> kEventFields = {{"VNR", 'C', 9}, {"ORT", 'C', 30}, {"JJJJ", 'C', 4}};
const std::vector<FieldSpec> kPrFields = {{"VNR", 'C', 9},     {"PRNR", 'C', 3},   {"ABTLG", 'C', 2},
                                          {"PRFBEZ", 'C', 40}, {"REFNUM", 'C', 1}, {"STARTFOL", 'C', 1}};
const std::vector<FieldSpec> kPr1Fields = {{"VNR", 'C', 9},   {"PRNR", 'C', 3}, {"ABTLG", 'C', 2},
                                           {"PRART", 'C', 2}, {"DATUM", 'D'},   {"STARTDS", 'C', 5}};

void Write(const std::filesystem::path& path, const std::vector<FieldSpec>& fields,
           const std::vector<std::vector<std::string>>& records) {
  DbfWriter writer(fields);
  for (const auto& record : records) writer.AppendRecord(record);
  writer.WriteFile(path);
}

Texts Keys(const toris::CompetitionGrid& grid) {
  Texts keys;
  for (const auto& row : grid.rows) keys.push_back(row.Key());
  return keys;
}

class TorisGlueTest : public ::testing::Test {
 protected:
  TorisGlueTest() {
    context_.cacheFolder = dir_ / "velkaro";
    context_.host = &host_;
    context_.now = [] { return base::EncodeDate(2024, 5, 17); };
    context_.copyHooks.sleep = [](std::chrono::milliseconds) {};
    state_.TorisDataFolder = (dir_ / "toris").string();
    const auto toris = dir_ / "toris";
    std::filesystem::create_directories(toris);
    Write(toris / "VA.DBF", kEventFields,
          {{"791841011", "M\x81nster", "2018"}, {"790041011", "Hof", ""}, {"V12", "Vorlage", ""}});
    Write(toris / "VAA.DBF", kEventFields, {{"791841011", "M\x81nster", "2018"}});
    Write(toris / "PR.DBF", kPrFields,
          {{"791841011", "1", "", "Eins", "X", "A"},
           {"791841011", "2", "", "Zwei", "X", "B"},
           {"790041011", "7", "", "Sieben", "", "A"}});
    Write(toris / "PR1.DBF", kPr1Fields,
          {{"791841011", "1", "", "SP", "20240518", "08:00"},
           {"791841011", "2", "", "SP", "20240518", "09:00"},
           {"790041011", "7", "", "SP", "20240516", "09:00"}});
  }

  testsupport::TempDir dir_;
  testsupport::RecordingHost host_;
  shell::MainState state_;
  shell::TorisContext context_;
};

TEST_F(TorisGlueTest, DelayedStartShowsHiddenCompetitionsThroughTheLink) {
  ASSERT_TRUE(shell::RefreshCache(state_, context_));
  shell::TorisView view;
  state_.LastVnr = "V12";
  EXPECT_EQ(shell::LoadEventsAndGrid(state_, view, context_), " Aktuelle Veranstaltung: M\xFCnster ");
  EXPECT_EQ(state_.CurrentVnr, "791841011");
  EXPECT_EQ(state_.CurrentYear, "2018");
  EXPECT_EQ(state_.LastEventName, "Vorlage");
  EXPECT_EQ(view.selector.entries.size(), 2u);
  EXPECT_EQ(view.selector.selected, 0);
  EXPECT_FALSE(state_.UpdatingControls);

  // Both competitions are hidden: the message with the link; the link lists them.
  ASSERT_EQ(view.grid.rows.size(), 1u);
  EXPECT_NE(view.grid.rows[0].cells[1].find("<A HREF=\"showall\">"), std::string::npos);
  EXPECT_FALSE(shell::ClassGridAnchorClick(state_, view.grid, "other", context_));
  EXPECT_TRUE(shell::ClassGridAnchorClick(state_, view.grid, "showall", context_));
  EXPECT_FALSE(state_.HookTorisOnline);
  EXPECT_EQ(Keys(view.grid), (Texts{"1", "2"}));
  EXPECT_EQ(state_.Schedule.size(), 2u);
  EXPECT_FALSE(state_.Schedule[0].handled);
}

TEST_F(TorisGlueTest, PickingAnEventAndSwitchingTorisActiveBack) {
  // The event's own tables do not exist here; the shared ones are cached all the same.
  state_.CurrentVnr = "790041011";
  EXPECT_FALSE(shell::RefreshCache(state_, context_));
  shell::TorisView view;
  shell::LoadEventList(state_, view.selector, context_);

  std::string caption;
  state_.UpdatingControls = true;
  EXPECT_FALSE(shell::Combo_TorisVAChange(state_, view, 1, context_, caption));
  state_.UpdatingControls = false;
  EXPECT_TRUE(shell::Combo_TorisVAChange(state_, view, 1, context_, caption));
  EXPECT_EQ(state_.CurrentVnr, "790041011");
  EXPECT_EQ(state_.CurrentYear, "");  // "00" in the number
  EXPECT_EQ(state_.CurrentEventName, "Hof");
  EXPECT_EQ(state_.LastVnr, "790041011");
  EXPECT_EQ(caption, " Aktuelle Veranstaltung: Hof ");
  EXPECT_EQ(Keys(view.grid), Texts{"7"});
  // Its start has passed: never started by the schedule.
  ASSERT_EQ(state_.Schedule.size(), 1u);
  EXPECT_TRUE(state_.Schedule[0].handled);

  state_.TorisActive = false;
  EXPECT_TRUE(shell::CheckBox_TorisActiveClick(state_, view, true, context_, caption));
  EXPECT_TRUE(state_.TorisActive);
  EXPECT_EQ(state_.CurrentVnr, "791841011");
  EXPECT_EQ(state_.CurrentYear, "2018");
  EXPECT_EQ(view.selector.selected, 0);
  EXPECT_EQ(caption, " Aktuelle Veranstaltung: M\xFCnster ");
}

TEST_F(TorisGlueTest, UnreadableGridTableIsLoggedAndShownAsEmpty) {
  state_.CurrentVnr = "791841011";
  toris::CompetitionGrid grid;
  EXPECT_FALSE(shell::FillCompetitionGrid(state_, grid, context_));  // nothing cached yet
  ASSERT_EQ(grid.rows.size(), 1u);
  EXPECT_EQ(grid.rows[0].cells[1], toris::kNoCompetitionsMessage);
  EXPECT_EQ(host_.Log().size(), 1u);
  EXPECT_EQ(host_.Log()[0].rfind("<FONT COLOR=\"#FF0000\">", 0), 0u);
}

TEST_F(TorisGlueTest, LocatingUsesTheModeTheRunningSettingsGive) {
  auto store = base::os::OpenFileSettingsStore(dir_ / "registry", true);
  const auto key = store->OpenKey(base::os::Hive::CurrentUser, shell::kSettingsKey, base::os::Access::Write);
  key->WriteInteger("source", 3);
  key->WriteText("toris_export", (dir_ / "export").string());

  const std::string defaultIni = (dir_ / "TORISWIN.INI").string();
  std::ofstream(defaultIni) << "[Datei]\nVA_AKTIVDB=" << (dir_ / "toris" / "VA.DBF").string() << "\n";
  EXPECT_EQ(shell::LocateTorisDatabase(state_, defaultIni, *store, host_, defaultIni),
            (dir_ / "toris" / "").string());
  EXPECT_EQ(state_.DataSourceMode, shell::DataSourceMode::ExportFolder);
  EXPECT_EQ(host_.Log(), (Texts{"Import-Config:", (dir_ / "export").string()}));
  EXPECT_EQ(host_.Messages(), Texts{"Der Pfad zum Importverzeichnis wurde nicht gefunden!"});
  EXPECT_EQ(state_.TorisDataFolder, (dir_ / "toris" / "").string());
}

}  // namespace
