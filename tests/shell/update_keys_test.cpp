// The keys an update must be signed with: the release key always; the test key of the settings only in
// builds that carry the test route (Debug).

#include "shell/update_keys.h"

#include <gtest/gtest.h>

#include "shell/settings.h"
#include "support/temp_dir.h"

namespace {

TEST(TrustedUpdateKeys, ReleaseKeyAlwaysTestKeyOnlyWhereTheRouteIsBuilt) {
  testsupport::TempDir temp;
  const auto store = base::os::OpenFileSettingsStore(temp.Path());
  const auto release = service::ParseUpdatePublicKey(shell::kReleaseUpdateKey);
  ASSERT_TRUE(release.has_value());
  EXPECT_EQ(shell::TrustedUpdateKeys(*store), std::vector<service::UpdatePublicKey>{*release});

  const std::string testHex(64, 'a');
  store->OpenKey(base::os::Hive::CurrentUser, shell::kSettingsKey, base::os::Access::Write)
      ->WriteText(shell::kUpdateTestKeyValue, testHex);
  std::vector<service::UpdatePublicKey> expected{*release};
  if (shell::UpdateTestKeyRouteBuilt()) expected.push_back(*service::ParseUpdatePublicKey(testHex));
  EXPECT_EQ(shell::TrustedUpdateKeys(*store), expected);

  // A malformed test key adds nothing.
  store->OpenKey(base::os::Hive::CurrentUser, shell::kSettingsKey, base::os::Access::Write)
      ->WriteText(shell::kUpdateTestKeyValue, "abc");
  EXPECT_EQ(shell::TrustedUpdateKeys(*store), std::vector<service::UpdatePublicKey>{*release});
}

}  // namespace
