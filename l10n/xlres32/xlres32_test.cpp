// XlRes32 loaded the way the add-in loads it: by Windows name, every
// number the add-in shows, within the lengths the spreadsheet program shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/module.h"
#include "platform/resource.h"
#include "string_module_test.h"

namespace {

class XlRes32Test : public l10ntest::StringModuleTest {
 protected:
  // 255 is the size of the buffer text() uses for every read of this module.
  XlRes32Test() : StringModuleTest("XlRes32.dll", 255) {}
};

TEST_F(XlRes32Test, EveryNumberTheAddinUsesHasAText) {
  // These numbers, together with the ranges 100 to 115 and 210 to 223, are the ones required to be
  // non-empty. Entries such as 116, 117 and 224 to 230 are present in the table but are not
  // checked here.
  std::vector<uint32_t> ids = {1, 2, 3, 4, 5, 7, 8, 9, 22, 24, 26, 27, 28, 29, 120, 121, 122, 123, 126, 127, 200};
  for (uint32_t id = 100; id <= 115; ++id) ids.push_back(id);
  for (uint32_t id = 210; id <= 223; ++id) ids.push_back(id);
  for (const uint32_t id : ids) EXPECT_FALSE(text(id).empty()) << id;
  // The table has no entry numbered 6, so its text must be empty.
  EXPECT_EQ(text(6), "");
}

TEST_F(XlRes32Test, TextsKeepToWhatTheSpreadsheetShows) {
  // Menu names and tool tips: 19 characters; status-bar texts: 49.
  for (const uint32_t id : {22u, 24u, 100u, 102u, 104u, 106u, 108u, 110u, 112u, 121u, 123u, 127u}) {
    EXPECT_LE(text(id).size(), 19u) << id;
  }
  for (const uint32_t id : {101u, 103u, 105u, 107u, 109u, 111u, 113u, 120u, 122u, 126u}) {
    EXPECT_LE(text(id).size(), 49u) << id;
  }
  // The menu is found again under the name it was added with.
  EXPECT_EQ(text(22), text(100));
}

TEST_F(XlRes32Test, ProgressTextHasOneDecimalPlaceholder) {
  const std::string progress = text(4);
  ASSERT_NE(progress.find("%d"), std::string::npos);
  // The first and last '%' being at the same position means there is exactly one '%'. "Rows
  // transferred: %d" passes, and a second placeholder would fail.
  EXPECT_EQ(progress.find('%'), progress.rfind('%'));
}

using TemplatesProc = const platform::DialogTemplate* (*)(uint32_t*);

// The control ids the add-in addresses, per template.
TEST_F(XlRes32Test, DialogTemplatesCarryTheAddinsControls) {
  const auto templates = platform::GetProc<TemplatesProc>(module_, "NvDialogTemplates");
  ASSERT_NE(templates, nullptr);
  uint32_t count = 0;
  // count starts at 0 and is filled in by the export, so an export that wrote nothing would leave
  // the loop with no passes.
  const platform::DialogTemplate* all = templates(&count);
  std::map<std::string, std::set<int>> ids;
  for (uint32_t i = 0; i < count; ++i) {
    // An empty string from CheckDialogTemplate means the template is valid; otherwise the failure
    // message names the template.
    EXPECT_EQ(platform::CheckDialogTemplate(all[i]), "") << all[i].name;
    for (uint32_t c = 0; c < all[i].controlCount; ++c) ids[all[i].name].insert(all[i].controls[c].id);
  }
  auto range = [](int first, int last) {
    std::set<int> s;
    for (int id = first; id <= last; ++id) s.insert(id);
    return s;
  };
  std::map<std::string, std::set<int>> wanted = {
      {"SelectDlg", {1, 2, 1004, 1005, 1006, 1008, 4000}},
      {"ExportDlg", {1, 2, 1009, 1010, 1011, 1012, 1014, 1015}},
      {"AboutDlg", {1}},
  };
  wanted["OptionsDlg"] = range(1017, 1023);
  // The options set is built from the radio ranges plus OK, Cancel, 1015 and 1024. Ids 1025, 1031
  // and 1042 are not expected, which matches kOptions. Only presence is checked, so extra controls
  // such as 1051 to 1054 are allowed.
  for (const auto& set : {range(1026, 1030), range(1032, 1041), range(1043, 1049), std::set<int>{1, 2, 1015, 1024}}) {
    wanted["OptionsDlg"].insert(set.begin(), set.end());
  }
  wanted["PARAMTWODLG"] = range(1002, 1013);
  wanted["PARAMTWODLG"].insert({1, 2, 1050});
  for (const auto& [name, expected] : wanted) {
    // ASSERT stops the test when a whole template is missing, and the per-id EXPECTs then list
    // every id that is absent.
    ASSERT_TRUE(ids.count(name)) << name;
    for (const int id : expected) EXPECT_TRUE(ids[name].count(id)) << name << " lacks " << id;
  }
}

}  // namespace
