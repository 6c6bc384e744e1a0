// The router's modules as callers bind them: by Windows name through the
// platform loader, without a host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/version_info.h"
#include "router/router_api.h"
#include "routercore/config.h"
#include "routercore/setup.h"
#include "testsupport/temp_home.h"

namespace {

// Members are constructed before SetUp runs, so `home` exists before any module is loaded and is
// destroyed only after TearDown has freed them; each test therefore sees a fresh temporary home
// with nothing configured.
class RouterModulesTest : public ::testing::Test {
 protected:
  // All three loads happen before any assertion, so a failure on one still leaves the others
  // loaded; a fatal failure here skips the test body but TearDown still runs.
  void SetUp() override {
    appc = platform::LoadLibrary("Q32APPC.DLL");
    sock = platform::LoadLibrary("RLSOCK.DLL");
    path = platform::LoadLibrary("VLRGPATH.DLL");
    // The loader's last error text goes into the failure message, so an unresolved library or
    // symbol shows in the test output.
    ASSERT_NE(appc, nullptr) << platform::LastLoadError();
    ASSERT_NE(sock, nullptr) << platform::LastLoadError();
    ASSERT_NE(path, nullptr) << platform::LastLoadError();
  }
  void TearDown() override {
    // Only handles that actually loaded are freed, since SetUp may have stopped part way.
    for (auto module : {appc, sock, path}) {
      if (module != nullptr) platform::FreeLibrary(module);
    }
  }
  // Looks up an export as the function-pointer type Proc, in practice decltype(&Name) of the
  // prototype in router_api.h, so each call below is type-checked against that declaration; a
  // missing export records a non-fatal failure and returns null.
  template <typename Proc>
  Proc proc(platform::ModuleHandle module, const char* name) {
    auto found = platform::GetProc<Proc>(module, name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  testsupport::TempHome home;
  platform::ModuleHandle appc = nullptr, sock = nullptr, path = nullptr;
};

TEST_F(RouterModulesTest, EveryEntryPointCallersBindIsExported) {
  for (const char* name :
       {"EHNAPPC_Allocate", "EHNAPPC_ExtendedAllocate", "EHNAPPC_SendData", "EHNAPPC_ReceiveAndWait",
        "EHNAPPC_ReceiveImmediate", "EHNAPPC_Deallocate", "EHNAPPC_Confirm", "EHNAPPC_SendError",
        "EHNAPPC_PrepareToReceive", "EHNAPPC_Confirmed", "EHNAPPC_RqsToSend", "EHNAPPC_Flush",
        "EHNAPPC_GetCapabilities", "EHNAPPC_IsRouterLoaded", "EHNAPPC_QueryConvState", "EHNAPPC_QueryUserId",
        "EHNAPPC_GetAttributes", "EHNAPPC_GetDefaultSystem", "EHNAPPC_RemoteProgramStart", "EHNAPPC_PostOnReceipt",
        "EHNAPPC_PostOnRTS", "EHNAPPC_CancelPost", "EHNAPPC_QueryConfiguredSystems",
        "EHNAPPC_QueryFullConfiguredSystems", "EHNAPPC_QuerySystems", "EHNAPPC_QueryFullSystems", "EHNAPPC_Cleanup",
        "EHNAPPC_ReceiveAllocate", "EHNDT_GetASCIIToEBCDICTable", "EHNDT_GetEBCDICToASCIITable",
        "EHNDT_EBCDICToASCII", "EHNDT_ASCIIToEBCDIC", "EHNDT_EBCDICToANSI", "EHNDT_ANSIToEBCDIC"}) {
    // Only presence is checked here, by raw name; the prototypes are exercised by the tests that
    // follow.
    EXPECT_NE(platform::GetProcAddress(appc, name), nullptr) << name;
  }
  for (const char* name : {"GetConfigSystemListEx", "ConnectSystemEx", "SignonToServer", "Send", "Receive",
                           "GetStatus", "Disconnect", "GetXlateTable", "Xlate", "Cleanup", "Startup"}) {
    EXPECT_NE(platform::GetProcAddress(sock, name), nullptr) << name;
  }
  EXPECT_NE(platform::GetProcAddress(path, "GetInstallation"), nullptr);
}

TEST_F(RouterModulesTest, UnofferedVerbsAndBadArgumentsAnswerWithoutHarm) {
  // These verbs answer EHNAPPC_NOT_SUPPORTED even with null arguments, so the verb is refused
  // before any argument is examined.
  EXPECT_EQ(proc<decltype(&EHNAPPC_Confirmed)>(appc, "EHNAPPC_Confirmed")(nullptr, 1), EHNAPPC_NOT_SUPPORTED);
  EXPECT_EQ(proc<decltype(&EHNAPPC_ReceiveAllocate)>(appc, "EHNAPPC_ReceiveAllocate")(nullptr, "X", nullptr),
            EHNAPPC_NOT_SUPPORTED);
  // 12345 names no conversation allocated in this test, hence EHNAPPC_BAD_CONVERSATION.
  EXPECT_EQ(proc<decltype(&EHNAPPC_Flush)>(appc, "EHNAPPC_Flush")(nullptr, 12345), EHNAPPC_BAD_CONVERSATION);
  // Null count and name pointers are reported as EHNAPPC_PARAMETER_CHECK instead of being written
  // through.
  EXPECT_EQ(proc<decltype(&EHNAPPC_QuerySystems)>(appc, "EHNAPPC_QuerySystems")(nullptr, nullptr, nullptr),
            EHNAPPC_PARAMETER_CHECK);
  uint8_t buffer[8];
  uint8_t what = 0;
  uint16_t count = 0;
  EXPECT_EQ(proc<decltype(&EHNAPPC_ReceiveImmediate)>(appc, "EHNAPPC_ReceiveImmediate")(nullptr, 1, 0, 8, buffer,
                                                                                          &what, nullptr, &count),
            EHNAPPC_PARAMETER_CHECK);  // fill type 0 is not offered
  // Null pointers next to a 4-byte length are refused with EHNDT_BAD_ARGUMENT rather than read or
  // written.
  EXPECT_EQ(proc<decltype(&EHNDT_EBCDICToANSI)>(appc, "EHNDT_EBCDICToANSI")(nullptr, nullptr, buffer, 4, nullptr),
            EHNDT_BAD_ARGUMENT);
  uint32_t linkType = 0;
  EXPECT_EQ(proc<decltype(&ConnectSystemEx)>(sock, "ConnectSystemEx")("ANY", &linkType, nullptr),
            RLSOCK_UNKNOWN_SYSTEM);  // no router.ini: nothing is configured
  // Session 9 was never connected.
  EXPECT_EQ(proc<decltype(&GetStatus)>(sock, "GetStatus")(9, nullptr), RLSOCK_BAD_SESSION);
  // Selectors 1 and 2 are used further down; 3 is refused with the same EHNDT_BAD_ARGUMENT code
  // the APPC module returns.
  EXPECT_EQ(proc<decltype(&Xlate)>(sock, "Xlate")(3, buffer, buffer, 1), EHNDT_BAD_ARGUMENT);
}

// Forty systems are written, then both list calls must stop at the buffer they are given and never
// write past it.
TEST_F(RouterModulesTest, SystemListsStayWithinTheCallersBuffer) {
  // More systems than the callers' 320-character list holds, the first
  // with a name longer than its 10-character slot.
  ASSERT_TRUE(routercore::WriteSystem({"LONGSYSTEMNAME", "127.0.0.1:1", 16}, false));
  for (int i = 1; i < 40; ++i) ASSERT_TRUE(routercore::WriteSystem({"SYS" + std::to_string(i), "127.0.0.1:1", 1}, false));

  // Ten bytes beyond the 320-character list are filled with '#' so that any overrun can be
  // detected.
  std::string names(330, '#');
  uint32_t count = 0;
  ASSERT_EQ(proc<decltype(&EHNAPPC_QuerySystems)>(appc, "EHNAPPC_QuerySystems")(nullptr, &count, names.data()),
            EHNAPPC_OK);
  // 320 / 10 = 32 slots, so only the first 32 of the 40 systems are counted.
  EXPECT_EQ(count, 32u);
  // The 14-character name is cut to its first 10 with no padding; shorter names are blank-padded
  // to 10, and systems come out in the order they were written.
  EXPECT_EQ(names.substr(0, 30), "LONGSYSTEMSYS1      SYS2      ");
  // Offset 310 is slot 31, the 32nd entry: LONGSYSTEM plus SYS1 to SYS30 fill the first 31 slots.
  EXPECT_EQ(names.substr(310, 10), "SYS31     ");
  EXPECT_EQ(names.substr(320), std::string(10, '#'));

  // A 25-byte limit holds two whole slots; the partial third slot is left out, not cut, so bytes
  // 20 to 29 keep their '#'.
  std::string small(30, '#');
  ASSERT_EQ(proc<decltype(&GetConfigSystemListEx)>(sock, "GetConfigSystemListEx")(&count, small.data(), 25),
            RLSOCK_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(small, "LONGSYSTEMSYS1      ##########");
}

// With the default CCSID 37 the APPC table getters answer even with a null argument: 'A' goes to
// 0xC1 and host 0xF0 to '0'.
TEST_F(RouterModulesTest, TablesAreOfferedForCcsid37) {
  const auto* toHost = proc<decltype(&EHNDT_GetASCIIToEBCDICTable)>(appc, "EHNDT_GetASCIIToEBCDICTable")(nullptr);
  const auto* fromHost = proc<decltype(&EHNDT_GetEBCDICToASCIITable)>(appc, "EHNDT_GetEBCDICToASCIITable")(nullptr);
  ASSERT_NE(toHost, nullptr);
  ASSERT_NE(fromHost, nullptr);
  EXPECT_EQ(toHost[static_cast<uint8_t>('A')], 0xC1);
  EXPECT_EQ(fromHost[0xF0], '0');
  uint8_t table[256];
  // Selector 2 copies out the same 256-byte host-to-workstation table that the APPC getter
  // returns.
  ASSERT_EQ(proc<decltype(&GetXlateTable)>(sock, "GetXlateTable")(2, table), RLSOCK_OK);
  EXPECT_EQ(std::string(table, table + 256), std::string(fromHost, fromHost + 256));
  uint8_t text[] = {'S', 'Q', 'L'};
  // Selector 1 converts toward the host in place, source and destination being one buffer, and
  // returns 0 when every character had a counterpart; 'S' becomes 0xE2.
  ASSERT_EQ(proc<decltype(&Xlate)>(sock, "Xlate")(1, text, text, 3), 0u);
  EXPECT_EQ(text[0], 0xE2);
}

// A text that names its CCSID converts by it, whatever the configured one
// (37 here): a Polish name in CCSID 870 to OEM 852 and back; the configured
// CCSID and one without a single-byte table answer as the plain calls do.
TEST_F(RouterModulesTest, TextsConvertByTheCcsidTheyName) {
  // Only the workstation code pages change to 852 and 1250; the configured CCSID stays 37, so 870
  // is reached solely through the CCSID argument.
  ASSERT_TRUE(platform::SetWorkstationCodePages(852, 1250));
  const auto fromHost = proc<decltype(&EHNDT_EBCDICToASCIIForCCSID)>(appc, "EHNDT_EBCDICToASCIIForCCSID");
  const auto toHost = proc<decltype(&EHNDT_ASCIIToEBCDICForCCSID)>(appc, "EHNDT_ASCIIToEBCDICForCCSID");
  ASSERT_NE(fromHost, nullptr);
  ASSERT_NE(toHost, nullptr);
  // The expected text is built in UTF-8 and turned into OEM 852 bytes, so the test input follows
  // the code page set just above.
  const std::string oem = platform::Utf8ToOem("\u0141\u00f3d\u017a Dvo\u0159\u00e1k");
  std::vector<uint8_t> host(oem.size()), back(oem.size());
  const auto length = static_cast<uint32_t>(oem.size());
  // Seeded with a non-zero value to show that a clean conversion overwrites it with 0.
  uint32_t missing = 7;
  EXPECT_EQ(toHost(870, host.data(), reinterpret_cast<const uint8_t*>(oem.data()), length, &missing), 0u);
  EXPECT_EQ(missing, 0u);
  // The host bytes are checked independently by decoding them with the platform's own CCSID 870
  // code page.
  EXPECT_EQ(platform::CodePage::Find(870)->toUtf8(std::string(host.begin(), host.end())),
            "\u0141\u00f3d\u017a Dvo\u0159\u00e1k");
  EXPECT_EQ(fromHost(870, back.data(), host.data(), length, nullptr), 0u);
  EXPECT_EQ(std::string(back.begin(), back.end()), oem);
  // CCSID 37 has no L stroke: position 1, as the plain call answers.
  EXPECT_EQ(toHost(37, host.data(), reinterpret_cast<const uint8_t*>(oem.data()), length, &missing), 1u);
  // Ł, ź and ř have no CCSID 37 counterpart, so three characters are counted, and the return value
  // is the 1-based position of the first of them, Ł.
  EXPECT_EQ(missing, 3u);
  // CCSID 1208 has no single-byte table, so the call returns EHNDT_NO_TABLE instead of a position.
  EXPECT_EQ(toHost(1208, host.data(), reinterpret_cast<const uint8_t*>(oem.data()), length, nullptr), EHNDT_NO_TABLE);
  // A null destination is refused before any conversion.
  EXPECT_EQ(toHost(870, nullptr, reinterpret_cast<const uint8_t*>(oem.data()), length, nullptr), EHNDT_BAD_ARGUMENT);
}

TEST_F(RouterModulesTest, MakerInstallationKeyAndRegistrySetup) {
  // The version resource is read from the file the loaded APPC module actually came from.
  const auto info = platform::ReadFileVersionInfo(platform::GetModuleFileName(appc));
  ASSERT_TRUE(info.has_value());
  EXPECT_NE(info->companyName.find("Velmora"), std::string::npos);

  char key[260];
  uint32_t size = sizeof key;
  // On success the call returns non-zero and leaves in `size` the length the key needs, which the
  // next call is compared against.
  ASSERT_NE(proc<decltype(&GetInstallation)>(path, "GetInstallation")(key, &size), 0u);
  EXPECT_STREQ(key, "SOFTWARE\\Velmora\\VL/Ostra\\CurrentVersion");
  uint32_t small = 4;
  // A 4-byte buffer is too small: the call returns 0 and reports in `small` the same needed length
  // the successful call gave.
  EXPECT_EQ(proc<decltype(&GetInstallation)>(path, "GetInstallation")(key, &small), 0u);
  EXPECT_EQ(small, size);

  std::string error;
  ASSERT_TRUE(routercore::InstallRouter(testsupport::LibDir(), &error)) << error;
  EXPECT_EQ(platform::RegReadString(platform::HKEY_LOCAL_MACHINE, "Software\\Velmora\\VL/Ostra\\CurrentVersion",
                                    "ProductProvider"),
            "Velmora");
  const auto rlsock = platform::RegReadString(
      platform::HKEY_LOCAL_MACHINE, "Software\\Velmora\\VL/Ostra\\CurrentVersion\\VL/Router\\Modules", "RLSOCK");
  ASSERT_TRUE(rlsock.has_value());
  // The module is registered by its full path on disk; only the file name is compared.
  EXPECT_EQ(std::filesystem::path(*rlsock).filename(), "librlsock.so");
  // The temporary home holds no modules, so installing from it fails and registers nothing new.
  EXPECT_FALSE(routercore::InstallRouter(home.path(), &error));  // no modules there

  // Unregistering another folder's modules leaves this registration alone;
  // unregistering its own takes the values and the maker away.
  const char* modulesKey = "Software\\Velmora\\VL/Ostra\\CurrentVersion\\VL/Router\\Modules";
  // Uninstalling a folder whose modules are not registered still reports success.
  EXPECT_TRUE(routercore::UninstallRouter(home.path()));
  EXPECT_EQ(platform::RegReadString(platform::HKEY_LOCAL_MACHINE, modulesKey, "RLSOCK"), rlsock);
  EXPECT_TRUE(routercore::UninstallRouter(testsupport::LibDir()));
  for (const char* module : {"RLSOCK", "Q32APPC", "VLRGPATH"})
    EXPECT_FALSE(platform::RegReadString(platform::HKEY_LOCAL_MACHINE, modulesKey, module).has_value()) << module;
  EXPECT_FALSE(platform::RegReadString(platform::HKEY_LOCAL_MACHINE, "Software\\Velmora\\VL/Ostra\\CurrentVersion",
                                       "ProductProvider")
                   .has_value());
  // Once everything is gone, a second uninstall still returns true.
  EXPECT_TRUE(routercore::UninstallRouter(testsupport::LibDir()));  // nothing left to remove
}

}  // namespace
