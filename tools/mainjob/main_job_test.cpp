// The main job's own pieces: targets, and the scripted answers to the
// add-in's query selection and parameter prompt.
#include <gtest/gtest.h>

#include "main_job.h"
#include "testsupport/temp_home.h"

namespace mainjob {
namespace {

using Kind = DialogStep::Kind;

TEST(Target, LibraryFileAndMember) {
  // ok says whether parsing succeeds. For failing rows the expected parts are left empty and not
  // checked.
  struct Row { const char* text; bool ok; const char* library; const char* file; const char* member; };
  // Rejected forms: an empty or unclosed member, an empty library or file, a second slash, and an
  // overlong library or member name.
  const Row rows[] = {
      {"QGPL/CUSTOMER", true, "QGPL", "CUSTOMER", ""},
      {"QGPL/DATA(M1)", true, "QGPL", "DATA", "M1"},
      {"QGPL/DATA()", false, "", "", ""},
      {"QGPL/DATA(M1", false, "", "", ""},
      {"/DATA", false, "", "", ""},
      {"QGPL/", false, "", "", ""},
      {"QGPL", false, "", "", ""},
      {"QGPL/A/B", false, "", "", ""},
      {"TOOLONGLIBRARY/DATA", false, "", "", ""},
      {"QGPL/DATA(MEMBERTOOLONG)", false, "", "", ""},
  };
  for (const Row& r : rows) {
    std::string library, file, member;
    ASSERT_EQ(ParseTarget(r.text, library, file, member), r.ok) << r.text;
    // After a failed parse the outputs carry no promise, so they are not compared.
    if (!r.ok) continue;
    EXPECT_EQ(library, r.library);
    EXPECT_EQ(file, r.file);
    EXPECT_EQ(member, r.member);
  }
}

TEST(ParameterPrompt, EverySlotGetsItsValueAndRowsBeyondSixScrollIntoView) {
  // Eight slots and seven values. "E" gets an empty value, and "Year" fills two slots.
  std::vector<std::string> slots = {"Customer", "Year", "A", "B", "C", "D", "E", "Year"};
  std::vector<std::pair<std::string, std::string>> values = {
      {"customer", "4711"}, {"Year", "1997"}, {"A", "a"}, {"B", "b"}, {"C", "c"}, {"D", "d"}, {"E", ""}};
  std::string error;
  auto answer = ParameterAnswer(slots, values, &error);
  ASSERT_TRUE(answer) << error;
  EXPECT_EQ(answer->templateName, "PARAMTWODLG");
  const auto& a = answer->steps;
  // 8 field entries, 2 scrolls (for slots seven and eight), and 1 closing click.
  ASSERT_EQ(a.size(), 8u + 2u + 1u);
  EXPECT_EQ(a[0].id, 1008);
  EXPECT_EQ(a[0].text, "4711");  // names match without regard to case
  // The six visible rows are ids 1008 to 1013. The sixth slot goes to 1008 + 5.
  EXPECT_EQ(a[5].id, 1013);
  EXPECT_EQ(a[6].kind, Kind::ScrollDown);  // the seventh slot comes into the last row
  EXPECT_EQ(a[6].id, 1050);
  // After scrolling, the seventh slot is written into the last row, 1013.
  EXPECT_EQ(a[7].id, 1013);
  EXPECT_EQ(a[7].text, "");
  // a[8] is the second scroll and a[9] the eighth slot, again in the last row.
  EXPECT_EQ(a[9].text, "1997");  // a name used twice gets its value twice
  EXPECT_EQ(a[10].kind, Kind::Click);
  // The prompt is closed with a click on id 1.
  EXPECT_EQ(a[10].id, 1);
}

TEST(ParameterPrompt, MissingUnknownAndOverlongValuesAreNamed) {
  std::string error;
  EXPECT_FALSE(ParameterAnswer({"Customer", "Year"}, {{"Customer", "1"}}, &error));
  // A slot with no value is named, along with the flag that would supply it.
  EXPECT_NE(error.find("parameter Year (--param Year=VALUE)"), std::string::npos) << error;
  EXPECT_FALSE(ParameterAnswer({"Customer"}, {{"Customer", "1"}, {"Yaer", "2"}}, &error));
  // An unknown name is reported with the names the query does have.
  EXPECT_NE(error.find("no parameter Yaer (it has Customer)"), std::string::npos) << error;
  EXPECT_FALSE(ParameterAnswer({"Customer"}, {{"Customer", std::string(100, '9')}}, &error));
  // A 100-character value is refused against the 99 limit.
  EXPECT_NE(error.find("longer than 99"), std::string::npos) << error;
}

TEST(QuerySelection, WalksDownFromTheRootAndPicksTheFileByItsName) {
  testsupport::TempHome home;
  home.write("q/sub/C.QDX", "\"c\"\n");
  home.write("q/sub/notes.txt", "");
  std::string error;
  auto answer = SelectQueryAnswer(home.path() / "q/sub/C.QDX", &error);
  ASSERT_TRUE(answer) << error;
  EXPECT_EQ(answer->templateName, "SelectDlg");
  const auto& a = answer->steps;
  // The root drive, then each folder from the root down, then the file by its name.
  std::vector<std::string> expected = {"/"};
  // relative_path drops the root, so each part is a folder name below "/".
  for (const auto& part : (home.path() / "q/sub").relative_path()) expected.push_back(part.string());
  // Plus 2 for choosing the file and clicking id 1.
  ASSERT_EQ(a.size(), expected.size() + 2);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(a[i].kind, Kind::OpenItem);
    EXPECT_EQ(a[i].id, 1005);
    EXPECT_EQ(a[i].text, expected[i]);
  }
  EXPECT_EQ(a[expected.size()].kind, Kind::ChooseListedFile);
  EXPECT_EQ(a[expected.size()].id, 1006);
  EXPECT_EQ(a[expected.size()].namesId, 1008);
  EXPECT_EQ(a[expected.size()].text, "C.QDX");
  EXPECT_EQ(a.back().kind, Kind::Click);
  EXPECT_EQ(a.back().id, 1);

  // Both a file that does not exist and a file that is not a query fail, each with its own
  // message.
  EXPECT_FALSE(SelectQueryAnswer(home.path() / "q/sub/missing.QDX", &error));
  EXPECT_NE(error.find("cannot find"), std::string::npos);
  EXPECT_FALSE(SelectQueryAnswer(home.path() / "q/sub/notes.txt", &error));
  EXPECT_NE(error.find("not a query file"), std::string::npos);
  // Folders with a dot in their name are walked like any other.
  home.write("my.queries/.hidden/D.QDX", "\"d\"\n");
  answer = SelectQueryAnswer(home.path() / "my.queries/.hidden/D.QDX", &error);
  ASSERT_TRUE(answer) << error;
  // steps.size() - 3 is the last OpenItem, just before the choose and click steps.
  EXPECT_EQ(answer->steps[answer->steps.size() - 3].text, ".hidden");
}

}  // namespace
}  // namespace mainjob
