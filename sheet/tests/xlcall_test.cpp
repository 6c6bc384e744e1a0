// The call library outside and inside a host.
#include "xlcall32_host.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Stands in for a host: keeps the last function number and argument pointers, and answers with the
// argument count as an integer so the caller can see the result was written.
struct Recorder {
  int xlfn = -1;
  std::vector<LPXLOPER> args;
  static int Dispatch(void* context, int xlfn, LPXLOPER result, int count, LPXLOPER opers[]) {
    auto* self = static_cast<Recorder*>(context);
    self->xlfn = xlfn;
    self->args.assign(opers, opers + count);
    if (result) {
      result->xltype = xltypeInt;
      result->val.w = static_cast<int16_t>(count);
    }
    return xlretSuccess;
  }
};

class XlcallTest : public ::testing::Test {
 protected:
  // Clears the host after each test so the next one starts outside a host.
  void TearDown() override { XlcallSetHost(nullptr, nullptr); }
};

// With no host set, every entry returns xlretFailed and the result keeps the type it had before
// the call.
TEST_F(XlcallTest, OutsideAHostEveryCallFailsAndLeavesTheResult) {
  XLOPER result{};
  result.xltype = xltypeNil;
  XLOPER arg{};
  arg.xltype = xltypeBool;
  EXPECT_EQ(Excel4(xlcMessage, &result, 1, &arg), xlretFailed);
  LPXLOPER args[] = {&arg};
  EXPECT_EQ(Excel4v(xlSheetId, &result, 1, args), xlretFailed);
  EXPECT_EQ(Excel4(xlFree, nullptr, 99), xlretFailed);
  EXPECT_EQ(result.xltype, xltypeNil);
}

TEST_F(XlcallTest, BothEntriesForwardNumberAndArgumentsInOrder) {
  Recorder host;
  XlcallSetHost(&Recorder::Dispatch, &host);
  XLOPER a{}, b{}, result{};
  // The variadic entry hands the host the same pointers in call order, not copies.
  ASSERT_EQ(Excel4(xlcAlert, &result, 2, &a, &b), xlretSuccess);
  EXPECT_EQ(host.xlfn, 32886);
  EXPECT_EQ(host.args, (std::vector<LPXLOPER>{&a, &b}));
  EXPECT_EQ(result.val.w, 2);

  LPXLOPER args[] = {&b};
  ASSERT_EQ(Excel4v(xlfRegister, nullptr, 1, args), xlretSuccess);
  EXPECT_EQ(host.xlfn, 149);
  EXPECT_EQ(host.args, (std::vector<LPXLOPER>{&b}));
}

// The counts 31 and -1 and a null argument array or element are turned away before dispatch, which
// the untouched xlfn of -1 confirms.
TEST_F(XlcallTest, BadCountsAndNullArgumentsNeverReachTheHost) {
  Recorder host;
  XlcallSetHost(&Recorder::Dispatch, &host);
  XLOPER a{};
  EXPECT_EQ(Excel4(xlSet, nullptr, 31), xlretInvCount);
  EXPECT_EQ(Excel4(xlSet, nullptr, -1), xlretInvCount);
  EXPECT_EQ(Excel4v(xlSet, nullptr, 2, nullptr), xlretInvXloper);
  LPXLOPER withNull[] = {&a, nullptr};
  EXPECT_EQ(Excel4v(xlSet, nullptr, 2, withNull), xlretInvXloper);
  EXPECT_EQ(host.xlfn, -1);
}

// Checks the named constants against their fixed numbers.
TEST(XlcallNumbers, PublishedFunctionNumbers) {
  struct Row { int value; int published; };
  const Row rows[] = {
      {xlFree, 16384},        {xlCoerce, 16386},      {xlSet, 16387},
      {xlSheetId, 16388},     {xlAbort, 16390},       {xlGetHwnd, 16392},
      {xlGetName, 16393},     {xlEnableXLMsgs, 16394}, {xlDisableXLMsgs, 16395},
      {xlcColumnWidth, 32815}, {xlcAlert, 32886},     {xlcMessage, 32890},
      {xlcShowToolbar, 32988},
  };
  for (const Row& row : rows) EXPECT_EQ(row.value, row.published);
}

}  // namespace
