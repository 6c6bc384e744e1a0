/*
 * Tests the router check and the product settings written at install time. Version strings are
 * classified against a fixed table, once with the flag true and once with it false. CheckRouter is
 * driven through registry values added step by step, with a callback that sums its waits instead
 * of sleeping. Each negative result is then matched to its message text. WriteProductSettings is
 * checked for the exact INI text it writes and for which user changes a second call overwrites.
 */
#include "installer/product.h"
#include "installer/strings.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "platform/data_root.h"
#include "platform/registry.h"
#include "settings/settings.h"
#include "testsupport/temp_home.h"

namespace installer {
namespace {

namespace fs = std::filesystem;

TEST(RouterCheckTest, VersionsAreClassified) {
  const struct {
    const char* version;
    int16_t windows95, other;
  } cases[] = {
      {"2.0.0.30", 1, 1}, {"2.0.0.3", 1, 1},   {"2.0.0.37", 2, 2}, {"2.0.0.42", 4, 3}, {"2.0.0.44", 4, 3},
      {"2.0.0.4", 4, 4},  {"3.0.0.30", 3, 3},  {"3.0.0.3", 3, 3},  {"2.0.0.31", 4, 4}, {"4.1.0.12", 4, 4},
      {"2.0.0.300", 4, 4}, {"1", -4, -4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClassifyRouterVersion(c.version, true), c.windows95) << c.version;
    EXPECT_EQ(ClassifyRouterVersion(c.version, false), c.other) << c.version;
  }
}

class RouterCheckWithRegistry : public ::testing::Test {
 protected:
  // The lambda only adds up the requested waits in waited_, so a test can check how long
  // CheckRouter would have waited without actually sleeping.
  int16_t check() {
    return CheckRouter([this](int milliseconds) { waited_ += milliseconds; });
  }
  void setProvider(const std::string& value) {
    ASSERT_TRUE(platform::RegWriteString(platform::HKEY_LOCAL_MACHINE, kRouterKey, "ProductProvider", value));
  }
  void setModule(const fs::path& path) {
    const std::string key = std::string(kRouterKey) + "\\VL/Router\\Modules";
    ASSERT_TRUE(platform::RegWriteString(platform::HKEY_LOCAL_MACHINE, key.c_str(), "Q32APPC", path.string()));
  }
  testing::InstallerHome home_;
  int waited_ = 0;
};

TEST_F(RouterCheckWithRegistry, EachResultAndItsMessage) {
  // With no router key at all the check gives -1 after waits totalling 3000 ms.
  EXPECT_EQ(check(), -1);
  EXPECT_EQ(waited_, 3000);
  ASSERT_TRUE(platform::RegWriteString(platform::HKEY_LOCAL_MACHINE, kRouterKey, "Other", "x"));
  // The key exists but has no ProductProvider value, which gives -2.
  EXPECT_EQ(check(), -2);
  setProvider("Another Maker");
  EXPECT_EQ(check(), 1);  // another maker's router: the library is not looked at
  setProvider("velmora");
  EXPECT_EQ(check(), 1);  // the comparison is exact
  setProvider("Velmora");
  EXPECT_EQ(check(), -3);  // no library anywhere
  setModule(testsupport::LibDir() / "libnvplatform.so");
  EXPECT_EQ(check(), -3);  // a library without version information
  setModule(testsupport::LibDir() / "libq32appc.so");
  EXPECT_EQ(check(), 3);  // the router stand-in is 3.0.0.30
  // A library in the system folder is preferred to the registered one.
  fs::copy_file(testsupport::LibDir() / "libq32tfw.so", platform::SystemDirectory() / "libq32appc.so");
  EXPECT_EQ(check(), 4);  // 1.0.0.0
  const std::pair<int16_t, const char*> messages[] = {
      {-1, "Cannot open registry to retrieve Router configuration."},
      {-2, "Cannot find APPC product provider router's information."},
      {-3, "Cannot find Q32APPC.DLL version informations."},
      {-4, "An internal error has occured. Transfer interface will not be updated."},
  };
  for (const auto& [result, text] : messages) EXPECT_EQ(Str(RouterCheckMessage(result)), text);
}

// The first call must write the five keys in exactly this order.
TEST(ProductSettingsTest, FiveKeysInTheirOrderAndReinstallResets) {
  testing::InstallerHome home;
  ActionLog log;
  ASSERT_TRUE(log.EnableLogging(home.path() / "NVSETUP.LOG"));
  const ProductFolders folders{"/opt/nv/bin", "/opt/nv/help", "/home/u/queries"};
  ASSERT_TRUE(WriteProductSettings(folders, &log));
  EXPECT_EQ(testsupport::ReadFile(home.path() / "NVD.INI"),
            "[Norvane]\nuserlib=*USRLIBL\nConvOptions=0,1,1,1,1\nAppPath=/opt/nv/bin\nHelpPath=/opt/nv/help\n"
            "QdxPath=/home/u/queries\n");
  ASSERT_TRUE(settings::Write(settings::Key::ConvOptions, "1,2,3,4,5"));
  ASSERT_TRUE(settings::Write(settings::Key::userlib, "MYLIB,QGPL"));
  ASSERT_TRUE(settings::Write(settings::Key::QdxName, "ORDERS"));
  // A second call resets ConvOptions and userlib to their defaults but leaves QdxName untouched,
  // because it never writes that key.
  ASSERT_TRUE(WriteProductSettings(folders, &log));
  EXPECT_EQ(settings::Read(settings::Key::ConvOptions), "0,1,1,1,1");
  EXPECT_EQ(settings::Read(settings::Key::userlib), "*USRLIBL");
  EXPECT_EQ(settings::Read(settings::Key::QdxName), "ORDERS");
}

}  // namespace
}  // namespace installer
