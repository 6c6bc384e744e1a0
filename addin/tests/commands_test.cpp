// The smaller commands in the spreadsheet host: conversion options, the
// parameter prompt with more rows than it shows, the composer, help, About,
// and the arrow cursor over the spreadsheet window while a dialog runs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/profile.h"
#include "platform/module.h"
#include "settings/settings.h"
#include "support/sheet_session.h"

namespace {

using addintest::SheetSession;

// The stored string is read back in the dialog's state and must survive a plain OK unchanged.
TEST(OptionsCommand, OpensWithTheStoredValuesAndWritesThemBack) {
  testsupport::TempHome home;
  settings::Write(settings::Key::ConvOptions, "1,0,3,9,6");
  SheetSession session;
  ASSERT_TRUE(session.open());
  auto result = session.run("OptionsDlg", "dialog OptionsDlg\nclick 1\n");
  EXPECT_EQ(result.value, 1);
  // Check box on, USA times, blank separator, DFT dates and separator.
  const std::string& shown = session.transcript();
  for (const char* line : {"checkbox 1015 \"&Ignore decimal data errors\" checked", "radio 1017 \"USA\" checked",
                           "radio 1028 \"blank\" checked", "radio 1041 \"DFT\" checked", "radio 1049 \"DFT\" checked"}) {
    EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
  }
  EXPECT_EQ(settings::Read(settings::Key::ConvOptions), "1,0,3,9,6");

  struct Case {
    std::string actions;
    std::string stored;
  };
  // Each case runs the dialog once more on the same settings. The Cancel case expects the value
  // written by the case before it.
  for (const Case& c : {Case{"uncheck 1015\ncheck 1024\ncheck 1036\nclick 1\n", "0,0,0,4,6"},
                        Case{"check 1026\ncheck 1023\nclick 1\n", "0,6,1,4,6"},
                        Case{"check 1030\nclick 2\n", "0,6,1,4,6"}}) {  // Cancel writes nothing
    session.run("OptionsDlg", "dialog OptionsDlg\n" + c.actions);
    EXPECT_EQ(settings::Read(settings::Key::ConvOptions), c.stored) << c.actions;
  }
}

// A plain OK leaves the output options key absent, while the checkboxes show as unchecked.
TEST(OptionsCommand, HowResultsArePlacedBelowTheConversionOptions) {
  testsupport::TempHome home;
  SheetSession session;
  ASSERT_TRUE(session.open());
  session.run("OptionsDlg", "dialog OptionsDlg\nclick 1\n");
  EXPECT_EQ(settings::ReadIfPresent(settings::Key::OutputOptions), std::nullopt) << "unchanged: not written";
  for (const char* line : {"checkbox 1051 \"&Trim trailing blanks\" unchecked", "checkbox 1054 \"Numbers with their &decimals\" unchecked"})
    EXPECT_NE(session.transcript().find(line), std::string::npos) << line << "\n" << session.transcript();

  // The expected values show OK writing the conversion options too; with no stored key they are
  // written as "0,1,1,1,1".
  session.run("OptionsDlg", "dialog OptionsDlg\ncheck 1051\ncheck 1053\ncheck 1054\nclick 1\n");
  EXPECT_EQ(settings::Read(settings::Key::OutputOptions), "1,0,1,1");
  EXPECT_EQ(settings::Read(settings::Key::ConvOptions), "0,1,1,1,1") << "the conversion options as they were";
  // Cancel after changes keeps "1,0,1,1". The same changes with OK then give "0,1,1,1".
  session.run("OptionsDlg", "dialog OptionsDlg\nuncheck 1051\ncheck 1052\nclick 2\n");
  EXPECT_EQ(settings::Read(settings::Key::OutputOptions), "1,0,1,1") << "Cancel writes nothing";
  session.run("OptionsDlg", "dialog OptionsDlg\nuncheck 1051\ncheck 1052\nclick 1\n");
  EXPECT_EQ(settings::Read(settings::Key::OutputOptions), "0,1,1,1");
}

// With no main window, the command returns 0 and its one scripted dialog answer is left unused, so
// no dialog was opened.
TEST(OptionsCommand, NoMainWindowNoDialog) {
  testsupport::TempHome home;
  SheetSession session;
  ASSERT_TRUE(session.open());
  session.host().setMainWindow(0);
  const auto result = session.run("OptionsDlg", "dialog OptionsDlg\nclick 1\n");
  EXPECT_EQ(result.value, 0);
  EXPECT_EQ(session.unusedAnswers(), 1u);
}

// The prompt as the query run calls it, through the exported entry.
TEST(ParameterPrompt, SevenParametersScrollAndSubstitute) {
  testsupport::TempHome home;
  SheetSession session;
  ASSERT_TRUE(session.open());
  // The prompt is called through the add-in's exported function, which rewrites the statement
  // buffer in place. It returns 1 on OK and 0 on Cancel.
  const auto prompt = platform::GetProc<int32_t (*)(char*)>(
      platform::GetModuleHandle(addintest::AddinPath().string()), "fShowTwoParam");
  ASSERT_NE(prompt, nullptr);
  std::string error;
  // The dialog shows fewer edit fields than seven parameters. The script scrolls down to fill the
  // sixth and seventh and back up for the second. The second dialog block answers the later Cancel
  // call.
  auto script = platform::ParseDialogScript(
      "dialog PARAMTWODLG\nset 1008 one\nscroll 1050 linedown\nset 1013 seven\nset 1012 six\nscroll 1050 lineup\n"
      "set 1009 two\nclick 1\n"
      "dialog PARAMTWODLG\nset 1008 changed\nclick 2\n",
      &error);
  ASSERT_TRUE(script) << error;
  platform::HeadlessDialogRenderer renderer(*script);
  platform::ScopedDialogRenderer scoped(renderer);

  char statement[4096] = "SELECT * FROM L/F WHERE A=[P1] AND B=[P2] AND C=[P3] AND D=[P4] AND E=[P5] AND F='[P6]' AND G=[P7]";
  ASSERT_EQ(prompt(statement), 1);
  // Parameters left blank (P3 to P5) lose their bracketed names and leave nothing.
  EXPECT_STREQ(statement, "SELECT * FROM L/F WHERE A=one AND B=two AND C= AND D= AND E= AND F='six' AND G=seven");
  // The scroll bar has range 0..1 and ends at position 0 after scrolling back up.
  EXPECT_NE(renderer.transcript().find("vscroll 1050 0..1 at 0"), std::string::npos) << renderer.transcript();

  char unchanged[4096] = "WHERE A=[P1]";
  EXPECT_EQ(prompt(unchanged), 0);
  EXPECT_STREQ(unchanged, "WHERE A=[P1]") << "Cancel leaves the statement";
}

// With two parameters, the labels and edits past them and the scroll bar are hidden.
TEST(ParameterPrompt, FewParametersHideTheRestAndTheScrollBar) {
  testsupport::TempHome home;
  SheetSession session;
  ASSERT_TRUE(session.open());
  const auto prompt = platform::GetProc<int32_t (*)(char*)>(
      platform::GetModuleHandle(addintest::AddinPath().string()), "fShowTwoParam");
  std::string error;
  platform::HeadlessDialogRenderer renderer(*platform::ParseDialogScript("dialog PARAMTWODLG\nclick 1\n", &error));
  platform::ScopedDialogRenderer scoped(renderer);
  char statement[4096] = "WHERE A=[First] AND B=[Second]";
  ASSERT_EQ(prompt(statement), 1);
  EXPECT_STREQ(statement, "WHERE A= AND B=") << "empty values remove the bracketed names";
  const std::string& shown = renderer.transcript();
  EXPECT_NE(shown.find("static 1002 \"First\""), std::string::npos) << shown;
  EXPECT_NE(shown.find("static 1004 hidden"), std::string::npos) << shown;
  EXPECT_NE(shown.find("edit 1013 hidden"), std::string::npos) << shown;
  EXPECT_NE(shown.find("vscroll 1050 hidden"), std::string::npos) << shown;
}

TEST(ComposeCommand, StartsTheComposerOrSaysItCannot) {
  testsupport::TempHome home;
  SheetSession session;
  ASSERT_TRUE(session.open());
  // With no AppPath setting, the command shows one message saying the composer cannot be started.
  session.run("fCompose");
  ASSERT_EQ(session.messages().size(), 1u) << "no AppPath";
  EXPECT_NE(session.messages()[0].find("cannot be started"), std::string::npos);

  // A composer stand-in that leaves a mark.
  const auto app = home.path() / "app";
  std::filesystem::create_directories(app);
  const auto mark = home.path() / "started";
  // The script touches the mark file when run, which proves the command started it.
  std::ofstream(app / "nvquery") << "#!/bin/sh\ntouch '" << mark.string() << "'\n";
  chmod((app / "nvquery").c_str(), 0755);
  settings::Write(settings::Key::AppPath, app.string());
  session.ui().clear();
  EXPECT_EQ(session.run("fCompose").value, 1);
  EXPECT_TRUE(session.messages().empty());
  // The composer starts asynchronously, so the test polls for the mark for up to 200 × 10 ms, two
  // seconds.
  for (int i = 0; i < 200 && !std::filesystem::exists(mark); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(std::filesystem::exists(mark));
}

TEST(HelpCommands, OpenTheirFilesAtContextOneFromHelpPathElseBesideThePrograms) {
  testsupport::TempHome home;
  SheetSession session;
  ASSERT_TRUE(session.open());
  // No HelpPath (a build from source): the help folder beside the programs.
  session.run("fWizardHelp");
  ASSERT_EQ(session.ui().helps().size(), 1u);
  EXPECT_EQ(session.ui().helps()[0].file, (platform::ExecutableFolder().parent_path() / "help" / "NVQUERY.HLP").string());
  session.ui().clear();
  // Once HelpPath is set, both help commands open their files under it, at context 1.
  settings::Write(settings::Key::HelpPath, "/opt/norvane/help");
  session.run("fWizardHelp");
  session.run("fWriteHelp");
  const auto helps = session.ui().helps();
  ASSERT_EQ(helps.size(), 2u);
  EXPECT_EQ(helps[0].file, "/opt/norvane/help/NVQUERY.HLP");
  EXPECT_EQ(helps[0].command, "context");
  EXPECT_EQ(helps[0].context, 1u);
  EXPECT_EQ(helps[1].file, "/opt/norvane/help/NVWRITE.HLP");
}

// A renderer that looks at the cursor over the owner while the dialog runs.
class CursorProbe : public platform::DialogRenderer {
 public:
  // The owner is asked for its cursor while the dialog is still open. Clicking OK ends the dialog.
  void run(platform::DialogSession& session) override {
    platform::SendMessage(session.owner(), platform::WM_SETCURSOR, 0, 0);
    cursorDuringDialog = platform::CursorId(platform::GetCursor());
    session.click(platform::IDOK);
  }
  void changed(platform::DialogSession&, platform::DialogChange, int) override {}
  uintptr_t cursorDuringDialog = 0;
};

// A window procedure that always asks for the wait cursor. It shows whether the owner's own
// procedure handles WM_SETCURSOR.
platform::LRESULT BusyWindow(platform::HWND window, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam) {
  if (message == platform::WM_SETCURSOR) {
    platform::SetCursor(platform::LoadCursor(nullptr, platform::IDC_WAIT));
    return 1;
  }
  return platform::DefWindowProc(window, message, wParam, lParam);
}

TEST(DialogFrame, ArrowOverTheSpreadsheetWhileADialogRunsAndTheWindowsOwnProcedureAfter) {
  testsupport::TempHome home;
  SheetSession session;
  ASSERT_TRUE(session.open());
  // BusyWindow becomes the main window's procedure, so without the dialog's handling the owner
  // would show the wait cursor.
  platform::SetWindowLongPtr(session.mainWindow(), platform::GWLP_WNDPROC, reinterpret_cast<intptr_t>(&BusyWindow));
  CursorProbe probe;
  {
    platform::ScopedDialogRenderer scoped(probe);
    EXPECT_EQ(session.host().runCommand("fShowDialog").value, 1);
  }
  // During the dialog the arrow is shown. Afterwards BusyWindow is again the procedure and gives
  // the wait cursor once more.
  EXPECT_EQ(probe.cursorDuringDialog, platform::IDC_ARROW);
  EXPECT_EQ(platform::GetWindowLongPtr(session.mainWindow(), platform::GWLP_WNDPROC),
            reinterpret_cast<intptr_t>(&BusyWindow));
  platform::SendMessage(session.mainWindow(), platform::WM_SETCURSOR, 0, 0);
  EXPECT_EQ(platform::CursorId(platform::GetCursor()), platform::IDC_WAIT);
}

}  // namespace
