// NvdQryRes loaded the way the composer loads it: by Windows name through
// the platform loader, strings read through its exported entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/module.h"
#include "string_module_test.h"

namespace {

// The base class loads NvdQryRes.dll in SetUp and gives each test load_ and text(). The 256 passed
// here is the size of the buffer that text() allocates for every read.
class NvdQryResTest : public l10ntest::StringModuleTest {
 protected:
  NvdQryResTest() : StringModuleTest("NvdQryRes.dll", 256) {}
};

// Both ends are included, so Range(1, 7) gives the seven ids 1 to 7. When first is greater than
// last, the result is empty.
std::vector<uint32_t> Range(uint32_t first, uint32_t last) {
  std::vector<uint32_t> ids;
  for (uint32_t id = first; id <= last; ++id) ids.push_back(id);
  return ids;
}

// Every number the composer asks for: captions, titles, messages, hints.
std::vector<uint32_t> ComposerStringNumbers() {
  std::vector<uint32_t> ids;
  // Each pair is an inclusive range. The numbers left out between ranges, such as 1514 and 1602,
  // are the ones MissingNumberGivesEmptyText expects to come back empty.
  for (auto [first, last] : std::vector<std::pair<uint32_t, uint32_t>>{
           {1, 7}, {101, 110}, {201, 207}, {301, 308}, {401, 405}, {501, 505}, {601, 605}, {701, 705},
           {901, 912}, {1001, 1008}, {1501, 1513}, {1515, 1529}, {1600, 1601}, {1603, 1610}, {1700, 1719},
           {3001, 3001}}) {
    auto part = Range(first, last);
    ids.insert(ids.end(), part.begin(), part.end());
  }
  return ids;
}

TEST_F(NvdQryResTest, EveryComposerNumberHasAText) {
  // Besides checking for a non-empty result, text() checks that the count returned equals the
  // length of the string in the buffer.
  for (uint32_t id : ComposerStringNumbers()) EXPECT_FALSE(text(id).empty()) << "string " << id;
}

TEST_F(NvdQryResTest, DesignedCaptionsAreKept) {
  EXPECT_EQ(text(4), "&Next >");
  EXPECT_EQ(text(105), "&Automatic Cell Width Adjustment");
  EXPECT_EQ(text(904), " &Not");
}

TEST_F(NvdQryResTest, MissingNumberGivesEmptyText) {
  for (uint32_t id : {0u, 8u, 1514u, 1602u, 2000u, 0xFFFFFFFFu}) {
    // The buffer starts as "junk", so the test can show that a missing number still gets a
    // terminator written at the front.
    char buffer[8] = "junk";
    EXPECT_EQ(load_(id, buffer, sizeof buffer), 0) << id;
    EXPECT_STREQ(buffer, "") << id;
  }
}

TEST_F(NvdQryResTest, CopiesNoMoreThanTheBufferHolds) {
  char buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), 'x');
  // With size 4, string 1 is cut to three characters plus the terminator, giving "&He" and a
  // return of 3. The 'x' left at index 4 shows nothing is written past size.
  EXPECT_EQ(load_(1, buffer, 4), 3);
  EXPECT_STREQ(buffer, "&He");
  EXPECT_EQ(buffer[4], 'x');

  // Size 1 leaves room only for the terminator, so the call returns 0 and the buffer holds the
  // empty string.
  EXPECT_EQ(load_(1, buffer, 1), 0);
  EXPECT_STREQ(buffer, "");

  buffer[0] = 'x';
  // Size 0 writes nothing at all, as the 'x' kept in buffer[0] shows. A null buffer also returns
  // 0.
  EXPECT_EQ(load_(1, buffer, 0), 0);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(load_(1, nullptr, 10), 0);
}

}  // namespace
