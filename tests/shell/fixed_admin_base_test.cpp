/*
 * Checks that LoadFixedAdminBase returns a stored value only when it is a non-empty text, falling
 * back to kProductionAdminBase for a missing key, an empty text or an integer, and that the /debug
 * switch changes ProcessOptions::AdminBase without changing what is loaded.
 */
#include "shell/fixed_admin_base.h"

#include <gtest/gtest.h>

#include "shell/process_start.h"
#include "shell/settings.h"
#include "support/temp_dir.h"

namespace shell {
namespace {

using base::os::Access;
using base::os::Hive;

TEST(FixedAdminBaseTest, ProductionUnlessAUsableTextIsStored) {
  testsupport::TempDir dir;
  auto store = base::os::OpenFileSettingsStore(dir / "brantel");
  EXPECT_EQ(LoadFixedAdminBase(*store), kProductionAdminBase);  // no key at all

  auto key = store->OpenKey(Hive::CurrentUser, kSettingsKey, Access::Write);
  key->WriteText(kFixedAdminBaseValue, "127.0.0.1:8085/ajax");
  EXPECT_EQ(LoadFixedAdminBase(*store), "127.0.0.1:8085/ajax");

  key->WriteText(kFixedAdminBaseValue, "");
  EXPECT_EQ(LoadFixedAdminBase(*store), kProductionAdminBase);
  key->WriteInteger(kFixedAdminBaseValue, 5);
  EXPECT_EQ(LoadFixedAdminBase(*store), kProductionAdminBase);
}

TEST(FixedAdminBaseTest, DebugSwitchDoesNotMoveIt) {
  const ProcessOptions options = ParseSwitches({"/debug"});
  EXPECT_EQ(options.AdminBase, kDebugAdminBase);
  testsupport::TempDir dir;
  auto store = base::os::OpenFileSettingsStore(dir / "brantel");
  EXPECT_EQ(LoadFixedAdminBase(*store), kProductionAdminBase);
}

}  // namespace
}  // namespace shell
