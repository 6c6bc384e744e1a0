#include "platform/files.h"

#include <gtest/gtest.h>

#include "testsupport/temp_home.h"

namespace {

using namespace platform;

TEST(Files, WindowsPathsMapToLinuxPathsAndBack) {
  EXPECT_EQ(Drives().front().letter, 'c');
  EXPECT_EQ(Drives().front().root, "/");
  struct Case {
    const char* windows;
    const char* native;
  };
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
  EXPECT_EQ(NativePath(WindowsPath("/usr/share")), "/usr/share");
}

TEST(Files, PatternsMatchAsWindowsMatchesThem) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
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
  EXPECT_EQ(names, (std::vector<std::string>{"./", "../", "A.QDX", "b.qdx", "sub/"}));
  EXPECT_EQ(FindFiles(folder + "\\*.qdx").size(), 2u);
  EXPECT_TRUE(FindFiles(folder + "\\missing\\*.*").empty());
  // At a drive's root there is no "..".
  std::vector<FoundFile> root = FindFiles("c:\\*.");
  EXPECT_TRUE(std::none_of(root.begin(), root.end(), [](const FoundFile& f) { return f.name == ".."; }));
}

}  // namespace
