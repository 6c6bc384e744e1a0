/*
 * Tests how ExpandDestinationFolder turns SETUP.LST folder macros into paths, with and without
 * registry values for the shared folders. It also tests how CheckFolder and CreateFolders judge
 * and make folders the user types.
 */
#include "installer/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixtures.h"
#include "platform/data_root.h"
#include "platform/registry.h"

namespace installer {
namespace {

namespace fs = std::filesystem;

TEST(FoldersTest, MacrosMapToFoldersUnderTheDataRoot) {
  testing::InstallerHome home;
  const fs::path app = "/opt/norvane";
  const fs::path windows = platform::WindowsDirectory(), system = platform::SystemDirectory();
  // With no registry values, ProgramFiles falls under the data root and CommonFiles under the
  // Windows folder. "?" and a relative folder mean the application folder, backslashes become
  // separators, macro names match in any case, and $(AppPath)bin needs no separator.
  const std::pair<const char*, fs::path> cases[] = {
      {"$(AppPath)", app},
      {"$(apppath)\\bin", app / "bin"},
      {"$(AppPath)bin\\x", app / "bin" / "x"},
      {"?", app},
      {"lib", app / "lib"},
      {"\\usr\\share\\norvane", "/usr/share/norvane"},
      {"$(WinPath)", windows},
      {"$(WinSysPath)\\Sub", system / "Sub"},
      {"$(WinSysPathSysFile)", system},
      {"$(ProgramFiles)\\Norvane", home.path() / "Program Files" / "Norvane"},
      {"$(CommonFiles)\\Shared", windows / "Shared"},
      {"$(CommonFilesSys)", system},
      {"$(MSDAOPath)", windows / "Microsoft Shared" / "DAO"},
  };
  for (const auto& [folder, expected] : cases) EXPECT_EQ(ExpandDestinationFolder(folder, app), expected) << folder;

  const char* key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  ASSERT_TRUE(platform::RegWriteString(platform::HKEY_LOCAL_MACHINE, key, "ProgramFilesDir", "/srv/programs"));
  ASSERT_TRUE(platform::RegWriteString(platform::HKEY_LOCAL_MACHINE, key, "CommonFilesDir", "/srv/common"));
  ASSERT_TRUE(platform::RegWriteString(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\DAO", "Path",
                                       "/srv/dao/dao350.dll"));
  // Once written, registry values win: CommonFilesSys adds System to CommonFilesDir, and MSDAOPath
  // is the folder of the DAO library's path.
  EXPECT_EQ(ExpandDestinationFolder("$(ProgramFiles)\\N", app), fs::path("/srv/programs/N"));
  EXPECT_EQ(ExpandDestinationFolder("$(CommonFiles)", app), fs::path("/srv/common"));
  EXPECT_EQ(ExpandDestinationFolder("$(CommonFilesSys)", app), fs::path("/srv/common/System"));
  EXPECT_EQ(ExpandDestinationFolder("$(MSDAOPath)", app), fs::path("/srv/dao"));
}

TEST(FoldersTest, TypedFoldersAreCheckedForValidityExistenceAndWriting) {
  testing::InstallerHome home;
  EXPECT_EQ(CheckFolder(""), FolderCheck::Invalid);
  EXPECT_EQ(CheckFolder("relative/path"), FolderCheck::Invalid);
  // 241 characters in all is refused.
  EXPECT_EQ(CheckFolder("/" + std::string(240, 'a')), FolderCheck::Invalid);
  EXPECT_EQ(CheckFolder("/tmp/a\nb"), FolderCheck::Invalid);
  home.home().write("file", "x");
  EXPECT_EQ(CheckFolder((home.path() / "file").string()), FolderCheck::Invalid);
  EXPECT_EQ(CheckFolder((home.path() / "missing").string()), FolderCheck::Missing);
  EXPECT_EQ(CheckFolder(home.path().string()), FolderCheck::Ok);

  const fs::path locked = home.path() / "locked";
  std::vector<fs::path> created;
  ASSERT_TRUE(CreateFolders(locked / "inner", &created));
  // Lists each folder made, outermost first.
  EXPECT_EQ(created, (std::vector<fs::path>{locked, locked / "inner"}));
  chmod(locked.c_str(), 0555);
  // root can write into a 0555 folder, so the check is skipped for it; the mode is then restored
  // so the temporary folder can be deleted.
  if (geteuid() != 0) {
    EXPECT_EQ(CheckFolder(locked.string()), FolderCheck::NotWritable);
  }
  chmod(locked.c_str(), 0755);
}

}  // namespace
}  // namespace installer
