/*
 * Checks QueryFileName's text rules for several QdxPath values, then finding files on disk by any
 * case and either separator in a TempHome.
 */
#include "settings/query_files.h"

#include <gtest/gtest.h>

#include "settings/settings.h"
#include "testsupport/temp_home.h"

namespace {

TEST(QueryFilesTest, NamesGetTheExtensionAndTheQueryFolder) {
  testsupport::TempHome home;
  struct Case {
    const char* qdxPath;
    const char* name;
    const char* path;
  };
  // A trailing separator is not doubled, a name holding ".qdx" in any case gets no second one, and
  // a name with a separator gets no folder.
  const Case cases[] = {
      {"C:\\Q", "SALES", "C:\\Q\\SALES.qdx"},
      {"C:\\Q\\", "SALES", "C:\\Q\\SALES.qdx"},
      {"/srv/q/", "SALES.QDX", "/srv/q/SALES.QDX"},
      {"/srv/q", "SALES.QDX", "/srv/q\\SALES.QDX"},
      {"/srv/q", "sales.Qdx", "/srv/q\\sales.Qdx"},
      {"/srv/q", "C:\\other\\SALES", "C:\\other\\SALES.qdx"},
      {"/srv/q", "sub/SALES", "sub/SALES.qdx"},
      {"", "SALES", "SALES.qdx"},
  };
  // QdxPath is written again for each case, since QueryFileName reads it on every call.
  for (const Case& c : cases) {
    ASSERT_TRUE(settings::Write(settings::Key::QdxPath, c.qdxPath));
    EXPECT_EQ(settings::QueryFileName(c.name), c.path) << c.qdxPath << " " << c.name;
  }
}

TEST(QueryFilesTest, FilesAreFoundWithoutRegardToCaseAndEitherSeparator) {
  testsupport::TempHome home;
  home.write("Queries/Sub/SALES.QDX", "x");
  const std::filesystem::path expected = home.path() / "Queries" / "Sub" / "SALES.QDX";
  const std::string root = home.path().string();
  // All lower case with "/", upper case with "\", and the two separators mixed.
  for (const std::string& asked : {root + "/queries/sub/sales.qdx", root + "\\QUERIES\\SUB\\Sales.Qdx",
                                   root + "/Queries\\Sub/SALES.QDX"}) {
    EXPECT_EQ(settings::FindPathIgnoringCase(asked), expected) << asked;
  }
  // What does not exist is kept as written below the part that does.
  EXPECT_EQ(settings::FindPathIgnoringCase(root + "/queries/NEW/x.qdx"), home.path() / "Queries" / "NEW" / "x.qdx");

  ASSERT_TRUE(settings::Write(settings::Key::QdxPath, root + "\\queries\\sub"));
  // "sales" becomes "sales.qdx" under the differently cased QdxPath, then resolves to SALES.QDX.
  EXPECT_EQ(settings::QueryFilePath("sales"), expected);
  EXPECT_EQ(settings::QueryFilePath("Sales.qdx"), expected);
}

}  // namespace
