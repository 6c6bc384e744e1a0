/*
 * Checks where the data root lies: NORVANE_HOME as TempHome sets it, else .local/share/norvane
 * below HOME, with the windows and system folders under it, made on first use.
 */
#include "platform/data_root.h"

#include <gtest/gtest.h>

#include "test_env.h"
#include "testsupport/temp_home.h"

namespace {

using platformtest::ScopedEnv;

TEST(DataRoot, IsNorvaneHomeElseBelowTheUsersHome) {
  testsupport::TempHome home;
  EXPECT_EQ(platform::DataRoot(), home.path());
  EXPECT_EQ(platform::WindowsDirectory(), home.path() / "windows");
  EXPECT_EQ(platform::SystemDirectory(), home.path() / "windows" / "system");
  EXPECT_TRUE(std::filesystem::is_directory(home.path() / "windows" / "system"));

  ScopedEnv user("HOME", home.path().c_str());
  // An unset and an empty NORVANE_HOME both count as absent.
  for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
    ScopedEnv noHome("NORVANE_HOME", unset);
    std::filesystem::path expected = home.path() / ".local" / "share" / "norvane";
    EXPECT_EQ(platform::DataRoot(), expected);
    EXPECT_TRUE(std::filesystem::is_directory(expected)) << "made on first use";
  }
}

}  // namespace
