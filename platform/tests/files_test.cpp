/*
 * Tests the layer that shows Linux files under Windows-style paths, and FileReplacement, which
 * writes a new file beside its target and swaps it in on commit. The path, pattern and listing
 * checks compare results against fixed expectations, using a temporary home folder where real
 * files are needed. The replacement tests inject faults through SetFileReplacementFault, which is
 * one global setting, so each case puts it back to None before its replacement object is destroyed
 * and before the next case starts.
 */
#include "platform/files.h"
#include "platform/file_replacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testsupport/temp_home.h"

namespace {

using namespace platform;

TEST(Files, WindowsPathsMapToLinuxPathsAndBack) {
  // Drive C is listed first with "/" as its root, so a C: path just loses its drive prefix:
  // C:\home\ann\Q becomes /home/ann/Q.
  EXPECT_EQ(Drives().front().letter, 'c');
  EXPECT_EQ(Drives().front().root, "/");
  struct Case {
    const char* windows;
    const char* native;
  };
  // Backslashes become slashes and the drive letter ignores case. A bare "c:" or "C:\" is the
  // root, and relative or already-native paths keep their shape. A drive with no root, such as q,
  // goes under /nonexistent-drive-q, so nothing can be found there.
  const Case cases[] = {
      {"C:\\home\\ann\\Q", "/home/ann/Q"},
      {"c:/home/ann", "/home/ann"},
      {"c:", "/"},
      {"C:\\", "/"},
      {"sub\\SALES.QDX", "sub/SALES.QDX"},
      {".\\", "./"},
      {"/tmp/x", "/tmp/x"},
      {"q:\\x", "/nonexistent-drive-q/x"},
  };
  for (const Case& c : cases) EXPECT_EQ(NativePath(c.windows), c.native) << c.windows;
  EXPECT_EQ(WindowsPath("/home/ann/Q"), "C:\\home\\ann\\Q");
  EXPECT_EQ(WindowsPath("/"), "C:\\");
  EXPECT_EQ(WindowsPath("sub/x.qdx"), "sub\\x.qdx");
  // Converting to Windows form and back gives the same native path.
  EXPECT_EQ(NativePath(WindowsPath("/usr/share")), "/usr/share");
}

TEST(Files, PatternsMatchAsWindowsMatchesThem) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  // Matching ignores case and must cover the whole name, so abc fails a*b. "*." matches only names
  // without a dot, and ".." counts as one of them. "*.*" matches names with no dot too. "?" takes
  // exactly one character, as SALES against S?LES.* shows.
  const Case cases[] = {
      {"SALES.QDX", "*.QDX", true},   {"sales.qdx", "*.QDX", true},  {"SALES.QDX.bak", "*.QDX", false},
      {"SALES", "*.", true},          {"SALES.QDX", "*.", false},    {"..", "*.", true},
      {"anything", "*.*", true},      {"a.b", "S?LES.*", false},     {"SALES.QDX", "S?LES.*", true},
      {"", "*", true},                {"ab", "a*b*", true},          {"abc", "a*b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
}

TEST(Files, FindFilesListsMatchesWithDotsFirst) {
  testsupport::TempHome home;
  home.write("q/b.qdx", "");
  home.write("q/A.QDX", "");
  home.write("q/sub/x", "");
  std::string folder = WindowsPath(home.path() / "q");
  std::vector<FoundFile> found = FindFiles(folder + "\\*.*");
  std::vector<std::string> names;
  for (const FoundFile& file : found) names.push_back(file.name + (file.isDirectory ? "/" : ""));
  // "." and ".." come first, then the entries in name order, with folders listed alongside files.
  // The appended "/" marks isDirectory.
  EXPECT_EQ(names, (std::vector<std::string>{"./", "../", "A.QDX", "b.qdx", "sub/"}));
  // Both A.QDX and b.qdx match the lower-case pattern. The folder sub does not match, and the file
  // inside it is not listed.
  EXPECT_EQ(FindFiles(folder + "\\*.qdx").size(), 2u);
  // A folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(FindFiles(folder + "\\missing\\*.*").empty());
  // At a drive's root there is no "..".
  std::vector<FoundFile> root = FindFiles("c:\\*.");
  EXPECT_TRUE(std::none_of(root.begin(), root.end(), [](const FoundFile& f) { return f.name == ".."; }));
}

// Names in a folder, to see that no temporary file is left behind.
std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  // directory_iterator skips "." and "..", so any temporary file left beside the target shows up
  // as an extra name.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileReplacement, TheOldFileStaysUntilTheNewOneIsWhole) {
  testsupport::TempHome home;
  // The folder name has a space and an extra dot, so the temporary name must not be built by
  // splitting on the first dot or on whitespace.
  const std::filesystem::path target = home.write("out dir.v1/report.csv", "old");
  struct Case {
    const char* name;
    FileReplacementFault fault;
    bool commit;
  };
  // Each replacement is destroyed at the end of the inner block, before the checks run. When
  // commit is false, that destruction plays the part of a run that never finished.
  const Case cases[] = {
      {"dropped (a killed or failed run)", FileReplacementFault::None, false},
      {"disk full while writing", FileReplacementFault::Write, true},
      {"sync fails", FileReplacementFault::Sync, true},
      {"rename fails", FileReplacementFault::Rename, true},
  };
  for (const Case& c : cases) {
    {
      std::string error;
      auto replacement = FileReplacement::Begin(target, &error);
      ASSERT_TRUE(replacement) << error;
      // The fault is set after Begin, so Begin itself always succeeds.
      SetFileReplacementFault(c.fault);
      const bool written = replacement->write("new,whole\r\n", &error);
      // Commit is tried only when write succeeded. Under the Write fault, the failure shows up at
      // write instead.
      if (c.commit && written) {
        EXPECT_FALSE(replacement->commit(&error)) << c.name;
      }
      // Only the Write fault makes write fail. The Sync and Rename faults surface at commit.
      EXPECT_EQ(written, c.fault != FileReplacementFault::Write) << c.name;
      // Reset before the block closes, so the destructor and the next case run with no fault.
      SetFileReplacementFault(FileReplacementFault::None);
    }
    EXPECT_EQ(testsupport::ReadFile(target), "old") << c.name;
    // After every kind of failure, the old contents stay and report.csv is the only name in the
    // folder, so each failure path has removed its temporary file.
    EXPECT_EQ(Names(target.parent_path()), std::vector<std::string>{"report.csv"}) << c.name;
  }
  // The path with no fault: commit replaces the contents and still leaves no temporary file
  // behind.
  std::string error;
  auto replacement = FileReplacement::Begin(target, &error);
  ASSERT_TRUE(replacement->write("new", &error));
  ASSERT_TRUE(replacement->commit(&error)) << error;
  EXPECT_EQ(testsupport::ReadFile(target), "new");
  EXPECT_EQ(Names(target.parent_path()), std::vector<std::string>{"report.csv"});
}

TEST(FileReplacement, TwoWritersOfOneFileNeverShareATemporaryFile) {
  testsupport::TempHome home;
  const std::filesystem::path target = home.path() / "OUT.xlsx";
  // The name other programs used to write to, planted as a link.
  std::filesystem::create_symlink(home.write("victim", "keep"), home.path() / "OUT.xlsx.partial");
  std::string error;
  auto first = FileReplacement::Begin(target, &error);
  auto second = FileReplacement::Begin(target, &error);
  ASSERT_TRUE(first && second) << error;
  // Two Begin calls for one target get distinct temporary paths, both in the target's folder, so
  // the final rename stays within that folder.
  EXPECT_NE(first->temporaryPath(), second->temporaryPath());
  EXPECT_EQ(first->temporaryPath().parent_path(), target.parent_path());
  ASSERT_TRUE(first->write("first", &error) && second->write("second", &error));
  // Commits run in order, so the last one wins. The link's target still reads "keep", so neither
  // writer opened the planted name.
  ASSERT_TRUE(first->commit(&error) && second->commit(&error));
  EXPECT_EQ(testsupport::ReadFile(target), "second");
  EXPECT_EQ(testsupport::ReadFile(home.path() / "victim"), "keep");
}

TEST(FileReplacement, AFolderThatCannotBeWrittenIsSaidAtTheStart) {
  std::string error;
  // A missing folder makes Begin fail at once, and the error text contains the full target path.
  EXPECT_FALSE(FileReplacement::Begin("/nonexistent-folder/out.csv", &error));
  EXPECT_NE(error.find("/nonexistent-folder/out.csv"), std::string::npos) << error;
}

}  // namespace
