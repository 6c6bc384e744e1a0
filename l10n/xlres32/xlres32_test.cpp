// XlRes32 loaded the way the add-in loads it: by Windows name, every
// number the add-in shows, within the lengths the spreadsheet program shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/module.h"

namespace {

using LoadStringProc = int (*)(uint32_t, char*, int);

class XlRes32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = platform::LoadLibrary("XlRes32.dll");
    ASSERT_NE(module_, nullptr) << platform::LastLoadError();
    load_ = platform::GetProc<LoadStringProc>(module_, "NvLoadString");
    ASSERT_NE(load_, nullptr);
  }
  void TearDown() override {
    if (module_ != nullptr) platform::FreeLibrary(module_);
  }
  std::string text(uint32_t id) {
    char buffer[255];
    const int n = load_(id, buffer, sizeof buffer);
    EXPECT_EQ(static_cast<std::size_t>(n), std::string(buffer).size());
    return buffer;
  }

  platform::ModuleHandle module_ = nullptr;
  LoadStringProc load_ = nullptr;
};

TEST_F(XlRes32Test, EveryNumberTheAddinUsesHasAText) {
  std::vector<uint32_t> ids = {1, 2, 3, 4, 5, 7, 8, 9, 22, 24, 26, 27, 28, 29, 120, 121, 122, 123, 126, 127, 200};
  for (uint32_t id = 100; id <= 113; ++id) ids.push_back(id);
  for (uint32_t id = 210; id <= 218; ++id) ids.push_back(id);
  for (const uint32_t id : ids) EXPECT_FALSE(text(id).empty()) << id;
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
  EXPECT_EQ(progress.find('%'), progress.rfind('%'));
}

}  // namespace
