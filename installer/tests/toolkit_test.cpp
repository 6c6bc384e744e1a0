/*
 * Tests the installer's platform layer. It covers the action log, which records an installation as
 * ACTION/COMMIT pairs that ReadActionLog gives back, and desktop-entry shortcuts. It also covers
 * running a program and waiting for it, module self-registration, and version blocks read from
 * built modules together with the install-by-version rule that uses them. Files live under a
 * temporary installer home from the fixtures, and the modules come from the build's library
 * folder.
 */
#include "installer/toolkit.h"

#include <fstream>
#include <gtest/gtest.h>

#include "fixtures.h"
#include "installer/version.h"
#include "testsupport/temp_home.h"

namespace installer {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;

TEST(ActionLogTest, CommittedActionsComeBackWithTheirNotesAndAbortedOnesDoNot) {
  testing::InstallerHome home;
  const fs::path file = home.path() / "NVSETUP.LOG";
  ActionLog log;
  ASSERT_TRUE(log.EnableLogging(file));
  // The data holds the log's separator, a percent sign and a newline; all must come back unchanged
  // after being written and read.
  EXPECT_TRUE(log.NewAction("File", "/a|b%c\nd"));
  // A second NewAction before a commit or abort is refused, so actions do not nest.
  EXPECT_FALSE(log.NewAction("File", "nested"));
  log.AddActionNote("note one");
  EXPECT_TRUE(log.fWithinAction());
  EXPECT_TRUE(log.CommitAction());
  // Committing with no open action is refused.
  EXPECT_FALSE(log.CommitAction());
  EXPECT_TRUE(log.NewAction("File", "/ignored"));
  // An aborted action leaves nothing that ReadActionLog returns.
  EXPECT_TRUE(log.AbortAction());
  EXPECT_TRUE(log.NewAction("Old", "/renamed"));
  // ChangeActionKey renames the open action, so it is read back under "File" rather than "Old".
  EXPECT_TRUE(log.ChangeActionKey("File"));
  log.LogError("an error outside");
  EXPECT_TRUE(log.CommitAction());
  log.DisableLogging();

  // A second installation appends to the same log.
  ASSERT_TRUE(log.EnableLogging(file));
  log.NewAction("Folder", "/x");
  log.CommitAction();
  log.DisableLogging();

  // It starts true so that the test sees ReadActionLog clear it.
  bool unpaired = true;
  const auto actions = ReadActionLog(file, &unpaired);
  ASSERT_TRUE(actions);
  EXPECT_FALSE(unpaired);
  // The first session commits two actions and the second appends one; the aborted action is
  // absent.
  ASSERT_EQ(actions->size(), 3u);
  EXPECT_EQ((*actions)[0].data, "/a|b%c\nd");
  EXPECT_EQ((*actions)[0].notes, std::vector<std::string>{"note one"});
  EXPECT_EQ((*actions)[1].key, "File");
  EXPECT_EQ((*actions)[1].data, "/renamed");
  EXPECT_EQ((*actions)[2].key, "Folder");
}

TEST(ActionLogTest, UnpairedActionsAreNoticed) {
  // Each of these texts must set the unpaired flag: an action with no commit, a commit with no
  // action, and two actions before one commit.
  const char* logs[] = {"ACTION|File|/a\n", "COMMIT\n", "ACTION|File|/a\nACTION|File|/b\nCOMMIT\n"};
  for (const char* text : logs) {
    bool unpaired = false;
    ParseActionLog(text, &unpaired);
    EXPECT_TRUE(unpaired) << text;
  }
  bool unpaired = true;
  // Lines that are neither ACTION nor COMMIT are skipped, and "%zz%4", which is not a valid
  // escape, is kept as written.
  EXPECT_EQ(ParseActionLog("garbage\nACTION|File|%zz%4\nCOMMIT\n", &unpaired).front().data, "%zz%4");
  EXPECT_FALSE(unpaired);
}

TEST(ShellLinkTest, ItemsAreDesktopEntriesThatRunTheirProgram) {
  testing::InstallerHome home;
  const auto folder = fCreateShellFolder("Norvane");
  ASSERT_TRUE(folder);
  // The folder's name is lowercased and placed under the home's applications folder.
  EXPECT_EQ(*folder, home.applications() / "norvane");
  const auto link = fCreateShellLink(*folder, "Norvane 32", "/opt/my apps/nv\"query", {"50%", "a\\b"});
  ASSERT_TRUE(link);
  // The file name is the item's name lowercased, with its space turned into a hyphen.
  EXPECT_EQ(link->filename(), "norvane-32.desktop");
  const std::string entry = ReadFile(*link);
  EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
  EXPECT_NE(entry.find("Name=Norvane 32\n"), std::string::npos);
  // Each argument is quoted. A quote or backslash is escaped, and the result is escaped again for
  // the entry's string syntax, so one backslash becomes four. A percent sign is doubled.
  EXPECT_NE(entry.find("Exec=\"/opt/my apps/nv\\\\\"query\" \"50%%\" \"a\\\\\\\\b\"\n"), std::string::npos) << entry;
  EXPECT_TRUE(fRemoveShellLink(*link));
  EXPECT_FALSE(fs::exists(*link));
}

TEST(ToolkitTest, RunsAProgramAndWaitsForItsExitCode) {
  EXPECT_EQ(SyncShell("/bin/sh", {"-c", "exit 7"}), 7);
  // A program that cannot be started gives no exit code at all, unlike one that exits nonzero.
  EXPECT_EQ(SyncShell("/nonexistent/program", {}), std::nullopt);
  EXPECT_EQ(GetWinPlatform(), WinPlatform::WindowsNT);
  // Even a path that does not exist gets a positive free-space figure.
  EXPECT_GT(DiskSpaceFree("/tmp/surely/not/there"), 0u);
  EXPECT_GT(AllocUnit("/tmp"), 0u);
}

TEST(ToolkitTest, SelfRegistrationCallsTheModulesEntry) {
  testing::InstallerHome home;
  const fs::path module = testsupport::BinDir().parent_path() / "tests" / "libinstaller_selfreg_module.so";
  EXPECT_EQ(DLLSelfRegister(module), SelfRegisterResult::Ok);
  // A loadable module without the entry gives NoEntry, and a file that cannot be loaded gives
  // NotLoaded.
  EXPECT_EQ(DLLSelfRegister(testsupport::LibDir() / "libnvplatform.so"), SelfRegisterResult::NoEntry);
  home.home().write("notamodule.so", "text");
  EXPECT_EQ(DLLSelfRegister(home.path() / "notamodule.so"), SelfRegisterResult::NotLoaded);
}

TEST(VersionTest, VersionBlocksOfOurModules) {
  const fs::path appc = testsupport::LibDir() / "libq32appc.so";
  const uint32_t size = GetFileVersionInfoSize(appc);
  ASSERT_GT(size, sizeof(FixedFileInfo));
  std::string block(size, '\0');
  // A buffer one byte short of the reported size is refused.
  EXPECT_FALSE(GetFileVersionInfo(appc, size - 1, block.data()));
  ASSERT_TRUE(GetFileVersionInfo(appc, size, block.data()));
  const void* value = nullptr;
  uint32_t length = 0;
  ASSERT_TRUE(VerQueryValue(block.data(), "\\StringFileInfo\\040904E4\\CompanyName", &value, &length));
  EXPECT_STREQ(static_cast<const char*>(value), "Velmora Software");
  // The root path returns the fixed block.
  ASSERT_TRUE(VerQueryValue(block.data(), "\\", &value, &length));
  EXPECT_EQ(static_cast<const FixedFileInfo*>(value)->fileVersionMS, 0x00030000u);
  EXPECT_EQ(static_cast<const FixedFileInfo*>(value)->fileVersionLS, 30u);
  EXPECT_FALSE(VerQueryValue(block.data(), "\\StringFileInfo\\040904E4\\Comments", &value, &length));
  EXPECT_EQ(ReadFileVersion(appc)->text(), "3.0.0.30");
  // A module with no version block reports size 0.
  EXPECT_EQ(GetFileVersionInfoSize(testsupport::LibDir() / "libnvplatform.so"), 0u);
}

TEST(VersionTest, InstallFileKeepsNewerFilesAndReportsOtherKinds) {
  testing::InstallerHome home;
  const fs::path src = home.path() / "src", dst = home.path() / "dst";
  fs::create_directories(src);
  fs::create_directories(dst);
  fs::copy_file(testsupport::LibDir() / "libq32tfw.so", src / "engine.so");   // 1.0.0.0
  fs::copy_file(testsupport::LibDir() / "libq32appc.so", dst / "engine.so");  // 3.0.0.30: newer
  std::string temporary;
  // The source is older than the installed file, so it is left beside that file under a temporary
  // name, returned through temporary, and the result flags say so.
  EXPECT_EQ(VerInstallFile(0, "engine.so", "engine.so", src, dst, &temporary), VIF_TEMPFILE | VIF_SRCOLD);
  EXPECT_TRUE(fs::exists(dst / temporary));
  // Forcing replaces the newer file and clears the temporary name.
  EXPECT_EQ(VerInstallFile(VIFF_FORCEINSTALL, "engine.so", "engine.so", src, dst, &temporary), 0u);
  EXPECT_EQ(ReadFileVersion(dst / "engine.so")->text(), "1.0.0.0");
  EXPECT_TRUE(temporary.empty());

  std::ofstream(src / "plain.txt") << "no version";
  fs::copy_file(src / "engine.so", dst / "plain.txt");
  // A plain file over a module is reported as a different type as well as a mismatch.
  EXPECT_EQ(VerInstallFile(0, "plain.txt", "plain.txt", src, dst, &temporary),
            VIF_TEMPFILE | VIF_MISMATCH | VIF_DIFFTYPE);
  fs::remove(dst / temporary);
  temporary.clear();
  EXPECT_EQ(VerInstallFile(0, "missing", "missing", src, dst, &temporary), VIF_CANNOTREADSRC);
  // Only the cannot-create bit is checked, because other bits may be set with it.
  EXPECT_EQ(VerInstallFile(0, "plain.txt", "x", src, home.path() / "no-such-folder", &temporary) & VIF_CANNOTCREATE,
            VIF_CANNOTCREATE);
}

}  // namespace
}  // namespace installer
