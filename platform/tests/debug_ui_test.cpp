/*
 * Tests the debug output channel and the message box providers. OutputDebugString stays silent
 * unless NORVANE_DEBUG is set, and goes to a sink instead of stderr while one is installed. The
 * scripted provider records message boxes, beeps and help calls and answers first from its queue,
 * then with its default; the console provider is the default and answers with the first button.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/debug.h"
#include "platform/ui.h"
#include "test_env.h"

namespace {

using namespace platform;
using platformtest::ScopedEnv;

TEST(DebugOutput, QuietByDefaultStderrOnRequestSinkForTests) {
  {
    // A null value unsets the variable for this scope.
    ScopedEnv env("NORVANE_DEBUG", nullptr);
    testing::internal::CaptureStderr();
    OutputDebugString("[Q32TFW] quiet\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  {
    ScopedEnv env("NORVANE_DEBUG", "1");
    testing::internal::CaptureStderr();
    OutputDebugString("[Q32TFW] loud\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Q32TFW] loud\n");

    // A sink takes the output instead of stderr, until it is removed.
    std::string seen;
    // Returns the sink it replaces, empty here since none was set.
    DebugSink previous = SetDebugSink([&](std::string_view text) { seen += text; });
    EXPECT_FALSE(previous);
    testing::internal::CaptureStderr();
    OutputDebugString("one");
    OutputDebugString("two");
    // Clearing returns the lambda just installed, which is non-empty.
    EXPECT_TRUE(SetDebugSink({}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(seen, "onetwo");
  }
}

TEST(ScriptedUi, RecordsWhatWasShownAndAnswersAsTold) {
  ScriptedUiProvider ui;
  ScopedUiProvider scope(ui);
  // The queued answer serves only the first box; after it the default answers.
  ui.answerNext(IDNO);
  ui.setDefaultAnswer(IDCANCEL);
  EXPECT_EQ(MessageBox(nullptr, "Replace the member?", "Norvane", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(MessageBox(nullptr, "Error loading Q32TFW.DLL", "Q32TFW.DLL", MB_OK | MB_ICONERROR), IDCANCEL);
  EXPECT_TRUE(MessageBeep(MB_ICONEXCLAMATION));
  EXPECT_TRUE(WinHelp(nullptr, "C:\\Help\\NVQUERY.HLP", "context", 1));

  auto shown = ui.messageBoxes();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "Replace the member?");
  EXPECT_EQ(shown[0].caption, "Norvane");
  // buttons() and icon() split the style into its button and icon parts.
  EXPECT_EQ(shown[0].buttons(), MB_YESNO);
  EXPECT_EQ(shown[0].icon(), MB_ICONQUESTION);
  EXPECT_EQ(shown[1].icon(), MB_ICONERROR);
  EXPECT_EQ(ui.beeps(), std::vector<uint32_t>{MB_ICONEXCLAMATION});
  ASSERT_EQ(ui.helps().size(), 1u);
  EXPECT_EQ(ui.helps()[0].file, "C:\\Help\\NVQUERY.HLP");
  EXPECT_EQ(ui.helps()[0].context, 1u);
  // clear() forgets everything recorded so far.
  ui.clear();
  EXPECT_TRUE(ui.messageBoxes().empty());
}

TEST(ConsoleUi, IsTheDefaultAndAnswersWithTheFirstButton) {
  EXPECT_NE(dynamic_cast<ConsoleUiProvider*>(&CurrentUiProvider()), nullptr);
  struct Case {
    uint32_t style;
    int answer;
  };
  const Case cases[] = {{MB_OK, IDOK},           {MB_OKCANCEL, IDOK},    {MB_ABORTRETRYIGNORE, IDABORT},
                        {MB_YESNOCANCEL, IDYES}, {MB_YESNO | MB_ICONSTOP, IDYES}, {MB_RETRYCANCEL, IDRETRY}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(nullptr, "text", "Norvane", c.style), c.answer);
    // The console provider prints the text, with the caption in brackets, to stderr.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Norvane] text\n");
  }
  // Help cannot be shown on the console, so WinHelp fails.
  EXPECT_FALSE(WinHelp(nullptr, "NVQUERY.HLP", "", 0));
}

}  // namespace
