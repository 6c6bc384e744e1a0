/*
 * Tests the setup list reader. ParseFileLine turns one comma-separated file line into a typed
 * record, or refuses it with a reason naming the broken field. ParseFileDate reads the date forms
 * those lines use. SetupList::Open reads the [Setup] keys of a source folder's list and serves its
 * file sections. The SetupList cases build a throwaway home and source folder through the
 * fixtures, write a list there and open it; fileSection reports the first line it could not read
 * through an optional.
 */
#include "installer/setup_list.h"

#include <gtest/gtest.h>

#include "fixtures.h"

namespace installer {
namespace {

using testing::InstallerHome;
using testing::SourceFolder;

TEST(FileLineTest, AcceptsEveryFieldForm) {
  std::string reason;
  // Every field carries surrounding spaces, which shows that each one is trimmed before it is
  // read; the tenth field, the version, is optional.
  const auto line = ParseFileLine(
      " 2 , x , SRC.DL_ , Q32TFW.DLL , $(WinSysPath)\\Sub , $(dllselfregister) , $(Shared) , 6/3/97 12:00:00 AM , 4096 "
      ", 1.2.3.44",
      &reason);
  ASSERT_TRUE(line) << reason;
  EXPECT_EQ(line->disk, 2u);
  // Text in the second field marks the file as split; here that text is "x".
  EXPECT_TRUE(line->split);
  EXPECT_EQ(line->sourceName, "SRC.DL_");
  EXPECT_EQ(line->destName, "Q32TFW.DLL");
  EXPECT_EQ(line->destFolder, "$(WinSysPath)\\Sub");
  EXPECT_EQ(line->registration, Registration::DllSelfRegister);
  EXPECT_TRUE(line->shared);
  EXPECT_EQ(line->size, 4096u);
  ASSERT_TRUE(line->version);
  EXPECT_EQ(line->version->text(), "1.2.3.44");

  // This line has nine fields with the optional ones empty. A plain name in the registration field
  // is kept as a registration file, "?" is an accepted destination folder, and 2024-02-29 is a
  // valid leap day.
  const auto plain = ParseFileLine("1,,a,b,?,REGFILE.REG,,2024-02-29,0", &reason);
  ASSERT_TRUE(plain) << reason;
  EXPECT_EQ(plain->registration, Registration::RegistrationFile);
  EXPECT_EQ(plain->registrationFile, "REGFILE.REG");
  EXPECT_FALSE(plain->version);
  EXPECT_FALSE(plain->shared);
}

TEST(FileLineTest, RefusesEachBrokenRule) {
  struct Case {
    const char* line;
    const char* reasonPart;
  };
  // Each line breaks one rule, and the reason must contain the given words, so a refusal blamed on
  // the wrong field fails the case. The date cases are a day past the month's end, 2023-02-29 in a
  // non-leap year, hour 25, 13:00 with PM, and free text. The lowercase $(winsyspathsysfile) and
  // $(shared) pair shows that the sharing check ignores case.
  const Case cases[] = {
      {"0,,a,b,$(AppPath),,,1/1/2000,1", "disk number"},
      {"-1,,a,b,$(AppPath),,,1/1/2000,1", "disk number"},
      {"x,,a,b,$(AppPath),,,1/1/2000,1", "disk number"},
      {"1,,,b,$(AppPath),,,1/1/2000,1", "source file name"},
      {"1,,a/b,b,$(AppPath),,,1/1/2000,1", "source file name"},
      {"1,,a,b*,$(AppPath),,,1/1/2000,1", "destination file name"},
      {"1,,a,..,$(AppPath),,,1/1/2000,1", "destination file name"},
      {"1,,a,b,,,,1/1/2000,1", "destination folder"},
      {"1,,a,b,$(NoSuchMacro),,,1/1/2000,1", "destination folder"},
      {"1,,a,b,C:\\Norvane,,,1/1/2000,1", "destination folder"},
      {"1,,a,b,$(AppPath)\\..\\..\\etc,,,1/1/2000,1", "destination folder"},
      {"1,,a,b,$(AppPath),$(SELFREG),,1/1/2000,1", "registration"},
      {"1,,a,b,$(WinSysPathSysFile),,$(Shared),1/1/2000,1", "cannot be shared"},
      {"1,,a,b,$(winsyspathsysfile)\\x,,$(shared),1/1/2000,1", "cannot be shared"},
      {"1,,a,b,$(AppPath),,shared,1/1/2000,1", "sharing"},
      {"1,,a,b,$(AppPath),,,2/30/2000,1", "date"},
      {"1,,a,b,$(AppPath),,,2023-02-29,1", "date"},
      {"1,,a,b,$(AppPath),,,1/1/2000 25:00,1", "date"},
      {"1,,a,b,$(AppPath),,,1/1/2000 13:00 PM,1", "date"},
      {"1,,a,b,$(AppPath),,,yesterday,1", "date"},
      {"1,,a,b,$(AppPath),,,1/1/2000,-5", "size"},
      {"1,,a,b,$(AppPath),,,1/1/2000,", "size"},
      {"1,,a,b,$(AppPath),,,1/1/2000,12kb", "size"},
      {"1,,a,b,$(AppPath),,,1/1/2000,1,1.2.3", "version"},
      {"1,,a,b,$(AppPath),,,1/1/2000,1,1.2.3.70000", "version"},
      {"1,,a,b,$(AppPath),,,1/1/2000", "nine or ten"},
      {"1,,a,b,$(AppPath),,,1/1/2000,1,1.0.0.0,extra", "nine or ten"},
  };
  for (const auto& c : cases) {
    std::string reason;
    // Both the empty result and the reason are checked, so a refusal that gives no explanation
    // also fails.
    EXPECT_FALSE(ParseFileLine(c.line, &reason)) << c.line;
    EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << c.line << ": " << reason;
  }
}

TEST(FileLineTest, DatesReadAsWritten) {
  const auto morning = ParseFileDate("5/1/2024 9:30");
  const auto evening = ParseFileDate("2024-05-01 9:30 PM");
  const auto midnight = ParseFileDate("05/01/24");
  ASSERT_TRUE(morning && evening && midnight);
  // 9:30 PM is 21:30, so evening minus morning is 12 hours. "05/01/24" reads as midnight of the
  // same day, so morning is 9 h 30 min after it. "12:00 AM" is midnight too.
  EXPECT_EQ(*evening - *morning, 12 * 3600);
  EXPECT_EQ(*morning - *midnight, 9 * 3600 + 30 * 60);
  EXPECT_EQ(*ParseFileDate("1/1/2000 12:00 AM"), *ParseFileDate("1/1/2000"));
}

TEST(SetupListTest, ReadsSetupKeysAndSectionsUpToTheFirstGap) {
  InstallerHome home;
  SourceFolder source(home.path() / "src");
  // File4 follows File2 with no File3, so FilesDev stops after two entries. [Empty] starts at
  // File2 rather than File1, so it yields nothing and does not count as a section.
  source.writeList(
      "[Setup]\nTitle=Norvane\nAppExe=nvquery\nDefaultDir=~/nv\nForceUseDefDir=1\nMainTitle=Big Title\nflag=1\n",
      "[FilesDev]\nFile1=1,,a,a,$(AppPath),,,1/1/2000,1\nFile2=1,,b,b,$(AppPath),,,1/1/2000,1\n"
      "File4=1,,d,d,$(AppPath),,,1/1/2000,1\n[Empty]\nFile2=1,,b,b,$(AppPath),,,1/1/2000,1\n");
  const auto list = SetupList::Open(source.path());
  ASSERT_TRUE(list);
  EXPECT_EQ(list->info().title, "Norvane");
  EXPECT_EQ(list->info().appExe, "nvquery");
  EXPECT_EQ(list->info().defaultDir, "~/nv");
  EXPECT_TRUE(list->info().forceUseDefDir);
  EXPECT_EQ(list->info().mainTitle, "Big Title");
  EXPECT_TRUE(list->info().flag);
  std::optional<BadFileLine> bad;
  const auto files = list->fileSection("FilesDev", &bad);
  EXPECT_FALSE(bad);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1].sourceName, "b");
  EXPECT_TRUE(list->fileSection("Empty", &bad).empty());
  EXPECT_FALSE(list->hasSection("Empty"));
}

TEST(SetupListTest, ABadLineEndsTheSectionAndIsReportedWithItsSection) {
  InstallerHome home;
  SourceFolder source(home.path() / "src");
  // File2 puts a $(Shared) file in the system-file folder, which the parser refuses. The entry
  // before it is still returned, and the bad line comes back whole, key included, with its
  // section's name.
  source.writeList(testing::kSetupKeys,
                   "[FilesRt]\nFile1=1,,a,a,$(AppPath),,,1/1/2000,1\nFile2=1,,b,b,$(WinSysPathSysFile),,$(Shared),1/1/2000,1\n");
  const auto list = SetupList::Open(source.path());
  ASSERT_TRUE(list);
  std::optional<BadFileLine> bad;
  EXPECT_EQ(list->fileSection("FilesRt", &bad).size(), 1u);
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->section, "FilesRt");
  EXPECT_EQ(bad->line, "File2=1,,b,b,$(WinSysPathSysFile),,$(Shared),1/1/2000,1");
}

TEST(SetupListTest, MissingOrHeadlessListsAreRefused) {
  InstallerHome home;
  SourceFolder source(home.path() / "src");
  // Both are refused: a source folder with no list written yet, and a folder that does not exist.
  EXPECT_FALSE(SetupList::Open(source.path()));
  EXPECT_FALSE(SetupList::Open(home.path() / "nowhere"));
  // A list with an empty [Setup] part is refused even though its file section is well formed.
  source.writeList("", "[FilesDev]\nFile1=1,,a,a,$(AppPath),,,1/1/2000,1\n");
  EXPECT_FALSE(SetupList::Open(source.path()));
  // The name is matched without regard to case, as on the original media.
  std::filesystem::rename(source.path() / "SETUP.LST", source.path() / "setup.lst");
  source.addFile("setup.lst", testing::kSetupKeys);
  EXPECT_TRUE(SetupList::Open(source.path()));
}

}  // namespace
}  // namespace installer
