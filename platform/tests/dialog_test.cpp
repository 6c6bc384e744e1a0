/*
 * Tests modal dialogs shown through a headless renderer that answers them from a text script.
 * Actions such as set, click, select and scroll become the notifications a real dialog would send,
 * the procedure sees them in order, and the renderer writes a transcript of the dialog, each
 * action, each refusal and what the program changed. TestProcedure records every message in the
 * global seen vector and calls the optional onInit and onOk hooks; the Dialogs fixture resets
 * these globals in SetUp and shows one dialog per run call. Further tests cover template checks,
 * script parse errors, directory listings in a list box and a separate process answering from
 * environment variables.
 */
#include "platform/dialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialog_renderer.h"
#include "platform/files.h"
#include "testsupport/temp_home.h"

namespace {

using namespace platform;

// Each control kind the renderer draws, once at least: radio 204 starts its own group, 500 is
// hidden, 501 is disabled, and 1 and 2 are the OK and Cancel ids the procedure ends on.
constexpr DialogControl kControls[] = {
    {100, ControlKind::Static, {4, 6, 40, 8}, "Name:", SS_RIGHT},
    {101, ControlKind::Edit, {48, 4, 80, 12}, "", WS_TABSTOP | WS_BORDER},
    {102, ControlKind::CheckBox, {4, 22, 80, 10}, "Upper case", WS_TABSTOP},
    {201, ControlKind::RadioButton, {4, 36, 40, 10}, "One", WS_GROUP | WS_TABSTOP},
    {202, ControlKind::RadioButton, {4, 48, 40, 10}, "Two", 0},
    {203, ControlKind::RadioButton, {4, 60, 40, 10}, "Three", 0},
    {204, ControlKind::RadioButton, {4, 72, 40, 10}, "Apart", WS_GROUP},
    {300, ControlKind::ListBox, {50, 36, 60, 40}, "", WS_BORDER | WS_TABSTOP},
    {301, ControlKind::ComboBox, {50, 80, 60, 40}, "", CBS_DROPDOWNLIST | CBS_SORT},
    {400, ControlKind::VScrollBar, {114, 36, 9, 40}, "", 0},
    {500, ControlKind::PushButton, {130, 60, 50, 14}, "Hidden", kHidden},
    {501, ControlKind::PushButton, {130, 76, 50, 14}, "Disabled", WS_DISABLED},
    {1, ControlKind::DefPushButton, {130, 4, 50, 14}, "OK", WS_TABSTOP},
    {2, ControlKind::PushButton, {130, 22, 50, 14}, "Cancel", WS_TABSTOP},
};

// The name TESTDLG is what a script's "dialog" line must match; the control count is taken from
// the array so the two cannot disagree.
constexpr DialogTemplate kTestDialog{"TESTDLG", "Test", "MS Sans Serif", 8, {10, 10, 190, 96},
                                     WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, kControls,
                                     sizeof kControls / sizeof kControls[0]};

// What the procedure saw: message, and for WM_COMMAND / WM_VSCROLL the id
// (or request) and notification.
struct Seen {
  // For WM_COMMAND low and high are the control id and notification; for WM_VSCROLL the request
  // and the thumb position; for WM_INITDIALOG high is lParam.
  uint32_t message;
  int low;
  int high;
  bool operator==(const Seen&) const = default;
};

// Globals because the procedure is a plain function pointer with no state of its own; SetUp resets
// them before each fixture test.
std::vector<Seen> seen;
std::function<void(HWND)> onInit;
std::function<void(HWND)> onOk;
// When false the procedure declines WM_CLOSE, so the renderer's own fallback can be tested.
bool handleClose = true;
bool destroyed = false;

// Behaves like the add-in's dialogs: a scroll bar moved by the procedure,
// WM_CLOSE posting Cancel, OK and Cancel ending the dialog.
intptr_t TestProcedure(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Records the param given to DialogBoxIndirectParam, then fills the controls before the
    // renderer acts. The combo box is sorted, so Gamma, Alpha, Beta are kept as Alpha, Beta,
    // Gamma; the edit takes at most 5 typed characters; the scroll bar runs 0 to 3.
    case WM_INITDIALOG:
      seen.push_back({message, 0, static_cast<int>(lParam)});
      SendDlgItemMessage(dialog, 300, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("first"));
      SendDlgItemMessage(dialog, 300, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("second"));
      SendDlgItemMessage(dialog, 301, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Gamma"));
      SendDlgItemMessage(dialog, 301, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Alpha"));
      SendDlgItemMessage(dialog, 301, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Beta"));
      SendDlgItemMessage(dialog, 101, EM_LIMITTEXT, 5, 0);
      SetScrollRange(GetDlgItem(dialog, 400), SB_CTL, 0, 3, false);
      // Checks 201 within 201..203 only; 204 is checked apart, as its own group.
      CheckRadioButton(dialog, 201, 203, 201);
      CheckDlgButton(dialog, 204, BST_CHECKED);
      if (onInit) onInit(dialog);
      return 1;
    case WM_COMMAND:
      seen.push_back({message, LOWORD(wParam), HIWORD(wParam)});
      // OK ends with 11, the result the tests expect for OK, and Cancel with 0.
      if (LOWORD(wParam) == IDOK) {
        if (onOk) onOk(dialog);
        EndDialog(dialog, 11);
      } else if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
      } else if (LOWORD(wParam) == 300 && HIWORD(wParam) == LBN_DBLCLK) {
        // A double-click ends with 100 plus the selected index, so item 1 gives 101.
        EndDialog(dialog, 100 + SendDlgItemMessage(dialog, 300, LB_GETCURSEL, 0, 0));
      }
      return 1;
    case WM_VSCROLL: {
      seen.push_back({message, LOWORD(wParam), HIWORD(wParam)});
      // lParam carries the handle of the scroll bar control.
      HWND bar = reinterpret_cast<HWND>(lParam);
      int position = GetScrollPos(bar, SB_CTL);
      switch (LOWORD(wParam)) {
        case SB_LINEDOWN: ++position; break;
        case SB_LINEUP: --position; break;
        case SB_TOP: position = 0; break;
        case SB_BOTTOM: position = 3; break;
        // The thumb position arrives in the high word of wParam.
        case SB_THUMBPOSITION: position = HIWORD(wParam); break;
        default: break;
      }
      // The position is kept within the range: 9 on a 0..3 bar ends at 3. In the scripted test 0
      // becomes 1, 2, 1, then the thumb sets 3.
      SetScrollPos(bar, SB_CTL, position, true);
      return 1;
    }
    case WM_CLOSE:
      seen.push_back({message, 0, 0});
      // Returning 0 leaves WM_CLOSE unhandled, and the renderer then sends the Cancel command with
      // BN_CLICKED itself.
      if (!handleClose) return 0;
      // IDCANCEL alone in wParam, so the high word and the notification seen are 0, unlike the
      // fallback's BN_CLICKED.
      PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
      return 1;
    case WM_DESTROY:
      destroyed = true;
      return 0;
    default: return 0;
  }
}

// Fails the current test with the parse error but gives an empty script, so the test can go on.
DialogScript Script(const std::string& text) {
  std::string error;
  std::optional<DialogScript> script = ParseDialogScript(text, &error);
  EXPECT_TRUE(script) << error;
  return script.value_or(DialogScript{});
}

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    seen.clear();
    onInit = nullptr;
    onOk = nullptr;
    handleClose = true;
    destroyed = false;
  }

  // The renderer stays in the fixture so a test can read its transcript after the dialog ends;
  // ScopedDialogRenderer makes it the renderer for this call only.
  intptr_t run(const std::string& script, LPARAM param = 0) {
    renderer = std::make_unique<HeadlessDialogRenderer>(Script(script));
    ScopedDialogRenderer scoped(*renderer);
    return DialogBoxIndirectParam(kTestDialog, nullptr, TestProcedure, param);
  }

  // Requires the trailing newline, so a line only matches up to its end, not as the prefix of a
  // longer line.
  bool transcriptHas(const std::string& line) const {
    return renderer->transcript().find(line + "\n") != std::string::npos;
  }

  testsupport::TempHome home;
  std::unique_ptr<HeadlessDialogRenderer> renderer;
};

TEST_F(Dialogs, ScriptedUserOperationsReachTheProcedureAndTheControls) {
  struct {
    std::string text;
    unsigned upper = 0;
    std::vector<unsigned> radios;
    int listSelection = -1;
    std::string listText;
    std::string comboText;
    int scroll = -1;
  } result;
  // Reads every control while OK is handled, before EndDialog.
  onOk = [&](HWND dialog) {
    result.text = GetDlgItemText(dialog, 101);
    result.upper = IsDlgButtonChecked(dialog, 102);
    for (int id : {201, 202, 203, 204}) result.radios.push_back(IsDlgButtonChecked(dialog, id));
    result.listSelection = static_cast<int>(SendDlgItemMessage(dialog, 300, LB_GETCURSEL, 0, 0));
    char item[32] = {};
    SendDlgItemMessage(dialog, 300, LB_GETTEXT, static_cast<WPARAM>(result.listSelection), reinterpret_cast<LPARAM>(item));
    result.listText = item;
    result.comboText = GetDlgItemText(dialog, 301);
    result.scroll = GetScrollPos(GetDlgItem(dialog, 400), SB_CTL);
  };
  // 77 reaches WM_INITDIALOG as lParam; the lowercase "testdlg" still matches TESTDLG.
  intptr_t answer = run(
      "dialog testdlg\n"
      "  set 101 abcdefgh\n"
      "  check 102\n"
      "  click 203\n"
      "  select 300 1\n"
      "  select-text 301 beta\n"
      "  scroll 400 linedown\n"
      "  scroll 400 linedown\n"
      "  scroll 400 lineup\n"
      "  scroll 400 thumb 3\n"
      "  click 1\n",
      77);
  EXPECT_EQ(answer, 11);
  EXPECT_EQ(result.text, "abcde");  // cut to the length limit as typed
  EXPECT_EQ(result.upper, BST_CHECKED);
  // The radio group ends before 204, which keeps its own check.
  EXPECT_EQ(result.radios, (std::vector<unsigned>{BST_UNCHECKED, BST_UNCHECKED, BST_CHECKED, BST_CHECKED}));
  EXPECT_EQ(result.listSelection, 1);
  EXPECT_EQ(result.listText, "second");
  EXPECT_EQ(result.comboText, "Beta");
  // 0 down to 1, down to 2, up to 1, then the thumb sets 3.
  EXPECT_EQ(result.scroll, 3);
  // set gives EN_SETFOCUS then EN_CHANGE, check and click give BN_CLICKED, the selections their
  // change notifications, and only the thumb request carries a position.
  EXPECT_EQ(seen, (std::vector<Seen>{{WM_INITDIALOG, 0, 77},
                                     {WM_COMMAND, 101, EN_SETFOCUS},
                                     {WM_COMMAND, 101, EN_CHANGE},
                                     {WM_COMMAND, 102, BN_CLICKED},
                                     {WM_COMMAND, 203, BN_CLICKED},
                                     {WM_COMMAND, 300, LBN_SELCHANGE},
                                     {WM_COMMAND, 301, CBN_SELCHANGE},
                                     {WM_VSCROLL, SB_LINEDOWN, 0},
                                     {WM_VSCROLL, SB_LINEDOWN, 0},
                                     {WM_VSCROLL, SB_LINEUP, 0},
                                     {WM_VSCROLL, SB_THUMBPOSITION, 3},
                                     {WM_COMMAND, 1, BN_CLICKED}}));
  // The one answer in the script was used.
  EXPECT_EQ(renderer->unusedAnswers(), 0u);
  EXPECT_TRUE(transcriptHas("> scroll 400 linedown"));
  EXPECT_TRUE(transcriptHas("> scroll 400 thumb 3"));
  EXPECT_TRUE(destroyed);
}

// The procedure posts Cancel, so WM_CLOSE comes just before the posted command, whose notification
// is 0.
TEST_F(Dialogs, ClosingPostsCancelOrFallsBackToTheCancelCommand) {
  EXPECT_EQ(run("dialog TESTDLG\nclose\n"), 0);
  EXPECT_EQ(seen.back(), (Seen{WM_COMMAND, IDCANCEL, 0}));
  EXPECT_EQ(seen[seen.size() - 2], (Seen{WM_CLOSE, 0, 0}));

  // A procedure that leaves WM_CLOSE alone gets the Cancel command at once.
  seen.clear();
  // With WM_CLOSE declined, the Cancel command carries BN_CLICKED instead.
  handleClose = false;
  EXPECT_EQ(run("dialog TESTDLG\nclose\n"), 0);
  EXPECT_EQ(seen.back(), (Seen{WM_COMMAND, IDCANCEL, BN_CLICKED}));
}

// enter acts as OK (11), escape as Cancel (0), and a double-click on item 1 of list 300 ends with
// 101.
TEST_F(Dialogs, EnterEscapeAndDoubleClickActAsTheirCommands) {
  EXPECT_EQ(run("dialog TESTDLG\nenter\n"), 11);
  EXPECT_EQ(run("dialog TESTDLG\nescape\n"), 0);
  EXPECT_EQ(run("dialog TESTDLG\ndblclick 300 1\n"), 101);
  EXPECT_EQ(seen.back(), (Seen{WM_COMMAND, 300, LBN_DBLCLK}));
}

TEST_F(Dialogs, RefusedAndLeftoverActionsAreInTheTranscript) {
  intptr_t answer = run(
      "dialog TESTDLG\n"
      "click 500\n"      // hidden
      "click 501\n"      // disabled
      "set 999 x\n"      // no such control
      "set 102 x\n"      // not an edit
      "select 300 5\n"   // no such item
      "uncheck 201\n"    // a radio button is not unchecked by itself
      "scroll 101 top\n" // not a scroll bar
      "escape\n"
      "click 1\n");
  EXPECT_EQ(answer, 0);
  std::string transcript = renderer->transcript();
  for (int line = 2; line <= 8; ++line) {
    EXPECT_TRUE(transcriptHas("  ! refused (line " + std::to_string(line) + ")")) << transcript;
  }
  EXPECT_TRUE(transcriptHas("  (line 10 and after: the dialog had ended)")) << transcript;
}

// A script with no answer for the template does not show the dialog: the result is -1 and the
// answer stays unused. An answer whose actions run out while the dialog is open closes it, which
// becomes Cancel and 0.
TEST_F(Dialogs, DialogsWithoutAnAnswerAreNotShownAndUsedUpAnswersClose) {
  EXPECT_EQ(run("dialog OTHERDLG\nclick 1\n"), -1);
  EXPECT_TRUE(transcriptHas("  (no answer in the script)"));
  EXPECT_EQ(renderer->unusedAnswers(), 1u);

  EXPECT_EQ(run("dialog TESTDLG\ncheck 102\n"), 0);
  EXPECT_TRUE(transcriptHas("  (answers used up: close)"));

  // A dialog that will not close ends with -1.
  HeadlessDialogRenderer headless(Script("dialog TESTDLG\nclick 1\n"));
  ScopedDialogRenderer scoped(headless);
  // Ignores every message, so neither click 1 nor the close fallback ends the dialog.
  auto stubborn = [](HWND, uint32_t, WPARAM, LPARAM) -> intptr_t { return 0; };
  EXPECT_EQ(DialogBoxIndirectParam(kTestDialog, nullptr, stubborn, 0), -1);
  // The renderer gives up, notes the dialog as still open and ends it with -1.
  EXPECT_NE(headless.transcript().find("  (still open)\nend -1\n"), std::string::npos);
}

// EndDialog inside WM_INITDIALOG ends the dialog before the renderer acts: no transcript, the
// answer unused, and the value given to EndDialog as the result.
TEST_F(Dialogs, EndDialogDuringInitialisationSkipsTheRenderer) {
  onInit = [](HWND dialog) { EndDialog(dialog, 5); };
  EXPECT_EQ(run("dialog TESTDLG\nclick 1\n"), 5);
  EXPECT_EQ(renderer->transcript(), "");
  EXPECT_EQ(renderer->unusedAnswers(), 1u);
}

// Runs inside WM_INITDIALOG, after the procedure has put "first" and "second" into list 300.
TEST_F(Dialogs, ControlOperationsKeepWindowsRules) {
  onInit = [](HWND dialog) {
    // List boxes: unsorted keeps order, insert, delete, find, bad indexes.
    EXPECT_EQ(SendDlgItemMessage(dialog, 300, LB_GETCOUNT, 0, 0), 2);
    // Insert at 0 gives zero, first, second; selecting 2 picks "second"; deleting item 0 returns
    // the 2 items left, and the selection follows its item to 1.
    EXPECT_EQ(SendDlgItemMessage(dialog, 300, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("zero")), 0);
    EXPECT_EQ(SendDlgItemMessage(dialog, 300, LB_SETCURSEL, 2, 0), 2);
    EXPECT_EQ(SendDlgItemMessage(dialog, 300, LB_DELETESTRING, 0, 0), 2);
    EXPECT_EQ(SendDlgItemMessage(dialog, 300, LB_GETCURSEL, 0, 0), 1);  // the selection moved with its item
    // LB_FINDSTRING matches a prefix without regard to case; LB_FINDSTRINGEXACT wants the whole
    // text, so "sec" fails.
    EXPECT_EQ(SendDlgItemMessage(dialog, 300, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("SEC")), 1);
    EXPECT_EQ(SendDlgItemMessage(dialog, 300, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("sec")), LB_ERR);
    // "second" has 6 characters.
    EXPECT_EQ(SendDlgItemMessage(dialog, 300, LB_GETTEXTLEN, 1, 0), 6);
    EXPECT_EQ(SendDlgItemMessage(dialog, 300, LB_GETTEXTLEN, 9, 0), LB_ERR);
    // An index past the end fails with LB_ERR and also clears the selection.
    EXPECT_EQ(SendDlgItemMessage(dialog, 300, LB_SETCURSEL, 9, 0), LB_ERR);
    EXPECT_EQ(SendDlgItemMessage(dialog, 300, LB_GETCURSEL, 0, 0), LB_ERR);
    SendDlgItemMessage(dialog, 300, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendDlgItemMessage(dialog, 300, LB_GETCOUNT, 0, 0), 0);
    // A sorted combo box sorts without regard to case.
    char item[16] = {};
    SendDlgItemMessage(dialog, 301, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, "Alpha");
    // The sorted items are Alpha, Beta, Gamma, so index 2 shows Gamma as the combo box's text.
    EXPECT_EQ(SendDlgItemMessage(dialog, 301, CB_SETCURSEL, 2, 0), 2);
    EXPECT_EQ(GetDlgItemText(dialog, 301), "Gamma");
    // Scroll positions stay in the range.
    HWND bar = GetDlgItem(dialog, 400);
    // Returns the previous position 0 and keeps the new one at the top of the range, 3.
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, 9, true), 0);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 3);
    // Shrinking the range to 0..1 pulls the position 3 down to 1.
    SetScrollRange(bar, SB_CTL, 0, 1, true);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 1);
    int low = -1, high = -1;
    EXPECT_TRUE(GetScrollRange(bar, SB_CTL, &low, &high));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 1);
    EXPECT_EQ(SetScrollPos(bar, SB_VERT, 1, true), 0);  // no window scroll bars here
    // Texts: program-set texts are not cut to the limit; small buffers are.
    SetDlgItemText(dialog, 101, "longer than five");
    EXPECT_EQ(GetDlgItemText(dialog, 101), "longer than five");
    char small[5];
    // A 5-byte buffer takes 4 characters and the terminating zero; the count returned excludes the
    // zero.
    EXPECT_EQ(GetDlgItemText(dialog, 101, small, sizeof small), 4);
    EXPECT_STREQ(small, "long");
    EXPECT_EQ(GetWindowTextLength(GetDlgItem(dialog, 101)), 16);
    // Controls are windows of their dialog.
    HWND edit = GetDlgItem(dialog, 101);
    // Controls answer the window calls: id, parent dialog and class name.
    EXPECT_EQ(GetDlgCtrlID(edit), 101);
    EXPECT_EQ(GetParent(edit), dialog);
    EXPECT_EQ(GetClassName(edit), "Edit");
    EXPECT_EQ(GetDlgItem(dialog, 999), nullptr);
    EXPECT_FALSE(SetDlgItemText(dialog, 999, "x"));
    // Changes made during initialisation: showing 500 lets the script click it, disabling 102
    // makes "check 102" refused, and the new title appears in the transcript's header.
    ShowWindow(GetDlgItem(dialog, 500), SW_SHOW);
    EnableWindow(GetDlgItem(dialog, 102), false);
    SetWindowText(dialog, "Retitled");
  };
  EXPECT_EQ(run("dialog TESTDLG\nclick 500\ncheck 102\nescape\n"), 0);
  // The shown hidden button is clicked; the disabled check box refuses.
  EXPECT_EQ(seen[seen.size() - 2], (Seen{WM_COMMAND, 500, BN_CLICKED}));
  EXPECT_TRUE(transcriptHas("  ! refused (line 3)"));
  EXPECT_TRUE(transcriptHas("dialog TESTDLG \"Retitled\""));
}

// The transcript lists the dialog with its title, each control with its state when shown, each
// action after "> " with texts quoted and quotes escaped, each change the program made while
// handling it after "~", and the result after "end".
TEST_F(Dialogs, TranscriptShowsTheDialogAndWhatTheProgramChanged) {
  onOk = [](HWND dialog) {
    ShowWindow(GetDlgItem(dialog, 100), SW_HIDE);
    SetDlgItemText(dialog, 100, "Gone \"now\"");
  };
  run("dialog TESTDLG\nset 101 x\nclick 1\n");
  EXPECT_EQ(renderer->transcript(),
            "dialog TESTDLG \"Test\"\n"
            "  static 100 \"Name:\"\n"
            "  edit 101 \"\"\n"
            "  checkbox 102 \"Upper case\" unchecked\n"
            "  radio 201 \"One\" checked\n"
            "  radio 202 \"Two\" unchecked\n"
            "  radio 203 \"Three\" unchecked\n"
            "  radio 204 \"Apart\" checked\n"
            "  listbox 300 [\"first\", \"second\"] selected -1\n"
            "  combobox 301 \"\" [\"Alpha\", \"Beta\", \"Gamma\"] selected -1\n"
            "  vscroll 400 0..3 at 0\n"
            "  button 500 hidden \"Hidden\"\n"
            "  button 501 disabled \"Disabled\"\n"
            "  default-button 1 \"OK\"\n"
            "  button 2 \"Cancel\"\n"
            "> set 101 \"x\"\n"
            "> click 1\n"
            "  ~ hide 100\n"
            "  ~ text 100 \"Gone \\\"now\\\"\"\n"
            "end 11\n");
}

// CheckDialogTemplate gives an empty message for a sound template. The cases refuse a repeated id,
// a null text, a negative size, an id above 65535, an unknown kind, a null control array with a
// count, a font size of 0, an empty name, a null caption, a negative dialog size and more than
// kMaxDialogControls controls; only -1 may repeat.
TEST_F(Dialogs, TemplatesAreCheckedBeforeUse) {
  constexpr DialogControl kTwice[] = {{1, ControlKind::PushButton, {0, 0, 10, 10}, "A", 0},
                                      {1, ControlKind::PushButton, {0, 0, 10, 10}, "B", 0}};
  constexpr DialogControl kNullText[] = {{1, ControlKind::PushButton, {0, 0, 10, 10}, nullptr, 0}};
  constexpr DialogControl kNegative[] = {{1, ControlKind::PushButton, {0, 0, -1, 10}, "A", 0}};
  constexpr DialogControl kBadId[] = {{70000, ControlKind::PushButton, {0, 0, 1, 10}, "A", 0}};
  constexpr DialogControl kBadKind[] = {{1, static_cast<ControlKind>(99), {0, 0, 1, 10}, "A", 0}};
  constexpr DialogControl kStatics[] = {{-1, ControlKind::Static, {0, 0, 1, 10}, "A", 0},
                                        {-1, ControlKind::Static, {0, 0, 1, 10}, "B", 0}};
  struct Case {
    DialogTemplate dialog;
    bool sound;
  };
  const Case cases[] = {
      {{"T", "C", "F", 8, {0, 0, 10, 10}, 0, kTwice, 2}, false},
      {{"T", "C", "F", 8, {0, 0, 10, 10}, 0, kNullText, 1}, false},
      {{"T", "C", "F", 8, {0, 0, 10, 10}, 0, kNegative, 1}, false},
      {{"T", "C", "F", 8, {0, 0, 10, 10}, 0, kBadId, 1}, false},
      {{"T", "C", "F", 8, {0, 0, 10, 10}, 0, kBadKind, 1}, false},
      {{"T", "C", "F", 8, {0, 0, 10, 10}, 0, nullptr, 1}, false},
      {{"T", "C", "F", 0, {0, 0, 10, 10}, 0, nullptr, 0}, false},
      {{"", "C", "F", 8, {0, 0, 10, 10}, 0, nullptr, 0}, false},
      {{"T", nullptr, "F", 8, {0, 0, 10, 10}, 0, nullptr, 0}, false},
      {{"T", "C", "F", 8, {0, 0, 10, -10}, 0, nullptr, 0}, false},
      {{"T", "C", "F", 8, {0, 0, 10, 10}, 0, kStatics, 2}, true},  // -1 may repeat
      {{"T", "C", "F", 8, {0, 0, 10, 10}, 0, kTwice, kMaxDialogControls + 1}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckDialogTemplate(c.dialog).empty(), c.sound) << CheckDialogTemplate(c.dialog);
  }
  // A refused template is never shown: the result is -1 and the procedure gets no message.
  HeadlessDialogRenderer headless(Script("dialog T\nclick 1\n"));
  ScopedDialogRenderer scoped(headless);
  EXPECT_EQ(DialogBoxIndirectParam(cases[0].dialog, nullptr, TestProcedure, 0), -1);
  EXPECT_TRUE(seen.empty());
}

// Each parse error names its 1-based script line; only the start of the message is compared.
TEST(DialogScripts, MalformedScriptsAreRefusedWithTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"click 1\n", "line 1: an action before the first \"dialog NAME\" line"},
      {"dialog\n", "line 1: dialog needs a template name"},
      {"dialog A\npress 1\n", "line 2: unknown action \"press\""},
      {"dialog A\nclick\n", "line 2: a control id (0 to 65535) must follow click"},
      {"dialog A\nclick x\n", "line 2: a control id (0 to 65535) must follow click"},
      {"dialog A\nclick 70000\n", "line 2: a control id (0 to 65535) must follow click"},
      {"dialog A\nclick 1 2\n", "line 2: click takes only a control id"},
      {"dialog A\nselect 300\n", "line 2: select needs an item index (0 for the first, -1 for none)"},
      {"dialog A\nselect 300 -2\n", "line 2: select needs an item index (0 for the first, -1 for none)"},
      {"dialog A\nscroll 4 sideways\n", "line 2: unknown scroll request \"sideways\""},
      {"dialog A\nscroll 4 thumb\n", "line 2: thumb and track need a position (0 to 65535)"},
      {"dialog A\nscroll 4 top 3\n", "line 2: only thumb and track take a position"},
      {"dialog A\nset 4 a\\qb\n", "line 2: unknown escape \\q"},
      {"dialog A\nset 4 ab\\\n", "line 2: a text ends with a lone backslash"},
      {"dialog A\nset 4 \\x4\n", "line 2: unknown escape \\x"},
      {"dialog A\nclose now\n", "line 2: close takes nothing after it"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseDialogScript(c.text, &error)) << c.text;
    EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << c.text;
  }
}

TEST(DialogScripts, TextsKeepTheirBlanksAndEscapes) {
  std::string error;
  std::optional<DialogScript> script =
      ParseDialogScript("# a comment\r\n\r\ndialog PARAMTWODLG\r\n  set 1008 X;Y \\x41\\\\\\n\r\n  set 1009 \r\n", &error);
  ASSERT_TRUE(script) << error;
  ASSERT_EQ(script->answers.size(), 1u);
  EXPECT_EQ(script->answers[0].templateName, "PARAMTWODLG");
  ASSERT_EQ(script->answers[0].actions.size(), 2u);
  EXPECT_EQ(script->answers[0].actions[0].text, "X;Y A\\\n");
  EXPECT_EQ(script->answers[0].actions[0].line, 4);
  EXPECT_EQ(script->answers[0].actions[1].text, "");
}

// DlgDirList fills list 300 with the matching files, sorted without regard to case, puts the
// folder into control 100 and leaves only the pattern in the spec buffer. With DDL_DIRECTORY,
// DDL_DRIVES and DDL_EXCLUSIVE it lists only folders in brackets, ".." included, and drives as
// "[-x-]"; DlgDirSelectEx returns a folder with a trailing backslash, a drive as "x:", and true
// for both.
TEST_F(Dialogs, DirectoryListingsNameFoldersDrivesAndFiles) {
  home.write("q/SALES.QDX", "x");
  home.write("q/costs.qdx", "x");
  home.write("q/notes.txt", "x");
  home.write("q/Archive/old.qdx", "x");
  std::string folder = WindowsPath(home.path() / "q");
  std::vector<std::string> lists[3];
  std::string shown;
  std::string patternLeft;
  std::vector<std::pair<std::string, bool>> selections;
  onInit = [&](HWND dialog) {
    auto items = [&] {
      std::vector<std::string> out;
      LRESULT count = SendDlgItemMessage(dialog, 300, LB_GETCOUNT, 0, 0);
      for (LRESULT i = 0; i < count; ++i) {
        char item[256] = {};
        SendDlgItemMessage(dialog, 300, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
        out.push_back(item);
      }
      return out;
    };
    std::string spec = folder + "\\*.QDX";
    // Padded to 300 bytes, the size passed to DlgDirList, which writes the pattern back into the
    // buffer.
    spec.resize(300, '\0');
    EXPECT_TRUE(DlgDirList(dialog, spec.data(), 300, 100, DDL_READWRITE));
    lists[0] = items();
    shown = GetDlgItemText(dialog, 100);
    patternLeft = spec.c_str();
    std::string dirs = folder + "\\*.*";
    dirs.resize(300, '\0');
    EXPECT_TRUE(DlgDirList(dialog, dirs.data(), 300, 0, DDL_DIRECTORY | DDL_DRIVES | DDL_EXCLUSIVE));
    lists[1] = items();
    for (int index : {0, 1, static_cast<int>(lists[1].size()) - 1}) {
      SendDlgItemMessage(dialog, 300, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
      char selected[64];
      bool isFolder = DlgDirSelectEx(dialog, selected, sizeof selected, 300);
      selections.emplace_back(selected, isFolder);
    }
    std::string missing = folder + "\\nowhere\\*.*";
    missing.resize(300, '\0');
    // A folder that does not exist makes DlgDirList fail and leaves the list empty.
    EXPECT_FALSE(DlgDirList(dialog, missing.data(), 300, 0, DDL_DIRECTORY));
    lists[2] = items();
  };
  run("dialog TESTDLG\nescape\n");
  EXPECT_EQ(lists[0], (std::vector<std::string>{"costs.qdx", "SALES.QDX"}));
  EXPECT_EQ(shown, folder);
  EXPECT_EQ(patternLeft, "*.QDX");
  std::vector<std::string> expected{"[..]", "[Archive]"};
  for (const Drive& drive : Drives()) expected.push_back(std::string("[-") + drive.letter + "-]");
  EXPECT_EQ(lists[1], expected);
  ASSERT_EQ(selections.size(), 3u);
  EXPECT_EQ(selections[0], (std::pair<std::string, bool>{"..\\", true}));
  EXPECT_EQ(selections[1], (std::pair<std::string, bool>{"Archive\\", true}));
  EXPECT_EQ(selections[2].second, true);
  EXPECT_EQ(selections[2].first.size(), 2u);
  EXPECT_EQ(selections[2].first[1], ':');
  EXPECT_TRUE(lists[2].empty());
}

// A batch run: the process answers its dialogs from NORVANE_DIALOG_SCRIPT
// and appends the transcript to NORVANE_DIALOG_TRANSCRIPT.
TEST(ProcessDialogs, TheEnvironmentsScriptAnswersAndTheTranscriptIsWritten) {
  testsupport::TempHome home;
  std::filesystem::path script = home.write("answers.txt", "dialog ASKDLG\nset 101 Ann\nclick 1\n");
  std::filesystem::path transcript = home.path() / "transcript.txt";
  // The peer program is built next to this test executable.
  std::string peer = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "platform_dialog_peer").string();
  std::string command = "NORVANE_DIALOG_SCRIPT=" + script.string() + " NORVANE_DIALOG_TRANSCRIPT=" +
                        transcript.string() + " " + peer;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  char line[128] = {};
  ASSERT_TRUE(fgets(line, sizeof line, pipe));
  pclose(pipe);
  // The second showing had no answer left.
  EXPECT_STREQ(line, "1 -1 Ann\n");
  // The transcript holds both showings: the answered one ending with 1 and the unanswered one with
  // -1.
  std::string written = home.read("transcript.txt");
  EXPECT_NE(written.find("> set 101 \"Ann\"\n> click 1\nend 1\n"), std::string::npos) << written;
  EXPECT_NE(written.find("  (no answer in the script)\nend -1\n"), std::string::npos) << written;

  // A malformed script is reported, and no dialog is answered.
  home.write("answers.txt", "dialog ASKDLG\npress 1\n");
  // stderr is merged so the parse error can be read; with the script refused, both showings end
  // with -1.
  pipe = popen((command + " 2>&1").c_str(), "r");
  ASSERT_TRUE(pipe);
  std::string output;
  while (fgets(line, sizeof line, pipe)) output += line;
  pclose(pipe);
  EXPECT_NE(output.find("line 2: unknown action \"press\""), std::string::npos) << output;
  EXPECT_NE(output.find("-1 -1"), std::string::npos) << output;
}

}  // namespace
