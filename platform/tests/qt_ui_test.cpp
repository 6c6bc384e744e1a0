// The Qt half under the offscreen platform: dialogs from templates as real
// widgets, message boxes, the help window, widgets bound to windows. Each
// window is grabbed into a PNG (NORVANE_SCREENSHOTS, else a folder below
// the temporary folder) so that a person can look at it.
#include "platform/qt_ui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/dialog_renderer.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "testsupport/temp_home.h"

namespace {

using namespace platform;

// An empty NORVANE_SCREENSHOTS counts as unset. The folder is made on every call, and a folder
// that can't be made shows up as the save in Grab failing.
QString ScreenshotFolder() {
  const char* folder = std::getenv("NORVANE_SCREENSHOTS");
  QString path = folder && *folder ? QString::fromLocal8Bit(folder) : QDir::tempPath() + "/norvane-screenshots";
  QDir().mkpath(path);
  return path;
}

void Grab(QWidget* widget, const QString& name) {
  // An ASSERT in a void helper returns only from this helper, not from the calling test, but the
  // failure is still recorded.
  ASSERT_TRUE(widget->grab().save(ScreenshotFolder() + "/" + name + ".png"));
}

// Runs work once the next modal window is up (the dialog's or a message
// box's own event loop is running then).
void WhenModal(std::function<void(QWidget*)> work) {
  // Work must run inside the modal's own event loop, which starts only after the caller's blocking
  // call begins. So a timer polls every 10 ms until that loop is up.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, work] {
    QWidget* modal = QApplication::activeModalWidget();
    // Ticks before a visible modal widget exists do nothing.
    if (!modal || !modal->isVisible()) return;
    // Stopping before work runs keeps a later tick from calling work again while work spins events
    // itself, for example with key clicks. deleteLater is used because the timer is still inside
    // its own signal.
    timer->stop();
    timer->deleteLater();
    work(modal);
  });
  timer->start();
}

// A parameter prompt laid out as the system's own, with one check box,
// radio group, list and combo box more, so that every kind is drawn.
constexpr DialogControl kControls[] = {
    {1002, ControlKind::Static, {3, 6, 73, 8}, "Customer number", SS_RIGHT},
    {1008, ControlKind::Edit, {80, 4, 77, 12}, "", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
    {1003, ControlKind::Static, {3, 20, 73, 8}, "Country", SS_RIGHT},
    {1009, ControlKind::Edit, {80, 18, 77, 12}, "", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
    {1050, ControlKind::VScrollBar, {163, 4, 9, 26}, "", 0},
    {1015, ControlKind::CheckBox, {8, 36, 120, 10}, "&Ignore decimal errors", WS_TABSTOP},
    {1016, ControlKind::GroupBox, {4, 50, 80, 50}, "Date separator", 0},
    {1043, ControlKind::RadioButton, {10, 62, 60, 10}, "&Slash /", WS_GROUP | WS_TABSTOP},
    {1044, ControlKind::RadioButton, {10, 74, 60, 10}, "&Dash -", 0},
    {1045, ControlKind::RadioButton, {10, 86, 60, 10}, "D&ot .", 0},
    {1005, ControlKind::ListBox, {90, 52, 82, 48}, "", WS_BORDER | WS_TABSTOP | WS_GROUP},
    {1006, ControlKind::ComboBox, {90, 104, 82, 60}, "", CBS_DROPDOWNLIST | WS_TABSTOP},
    {1, ControlKind::DefPushButton, {179, 4, 50, 14}, "&Execute", WS_TABSTOP},
    {2, ControlKind::PushButton, {179, 23, 50, 14}, "&Cancel", WS_TABSTOP},
};

// The count is computed from the array, so adding a control keeps the template consistent.
constexpr DialogTemplate kTestDialog{"QTTESTDLG", "Parameter Entry", "MS Sans Serif", 8, {50, 80, 234, 122},
                                     WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, kControls,
                                     sizeof kControls / sizeof kControls[0]};

// One message recorded by Procedure: the message plus the low and high words of wParam, compared
// by value.
struct Seen {
  uint32_t message;
  int low;
  int high;
  bool operator==(const Seen&) const = default;
};
// Shared by Procedure and the tests, and cleared in SetUp before each test.
std::vector<Seen> seen;
std::string typed;

intptr_t Procedure(HWND dialog, uint32_t message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      // A range of 0..2 gives three rows, and WM_VSCROLL below keeps the position within it.
      SetScrollRange(GetDlgItem(dialog, 1050), SB_CTL, 0, 2, false);
      // Checks 1044 in the group 1043–1045 and clears the others; the test expects 1044 checked at
      // first.
      CheckRadioButton(dialog, 1043, 1045, 1044);
      for (const char* folder : {"[..]", "[Archive]", "[-c-]"}) {
        SendDlgItemMessage(dialog, 1005, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(folder));
      }
      for (const char* format : {"ISO", "USA", "EUR", "JIS"}) {
        SendDlgItemMessage(dialog, 1006, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(format));
      }
      SendDlgItemMessage(dialog, 1006, CB_SETCURSEL, 0, 0);
      // Limits the customer number edit to 6 characters, which the test proves by typing 8.
      SendDlgItemMessage(dialog, 1008, EM_LIMITTEXT, 6, 0);
      return 1;
    case WM_COMMAND:
      // Every command is recorded, including edit change and focus notifications, which the tests
      // count or filter out.
      seen.push_back({message, LOWORD(wParam), HIWORD(wParam)});
      if (LOWORD(wParam) == IDOK) {
        typed = GetDlgItemText(dialog, 1008);
        // OK ends with 1 and Cancel with 0, and that is the value DialogBoxIndirectParam returns.
        EndDialog(dialog, 1);
      } else if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
      }
      return 1;
    case WM_VSCROLL: {
      seen.push_back({message, LOWORD(wParam), HIWORD(wParam)});
      HWND bar = GetDlgItem(dialog, 1050);
      int position = GetScrollPos(bar, SB_CTL);
      // Only line down and line up move the position, clamped to 0..2. The label counts from 1, so
      // one step down from 0 reads "Row 2".
      if (LOWORD(wParam) == SB_LINEDOWN && position < 2) ++position;
      if (LOWORD(wParam) == SB_LINEUP && position > 0) --position;
      SetScrollPos(bar, SB_CTL, position, true);
      SetDlgItemText(dialog, 1002, ("Row " + std::to_string(position + 1)).c_str());
      return 1;
    }
    case WM_CLOSE:
      seen.push_back({message, 0, 0});
      // Close becomes a posted Cancel command with high word 0, so the dialog ends through the
      // same path as the Cancel button.
      PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
      return 1;
    default: return 0;
  }
}

class QtUi : public ::testing::Test {
 protected:
  // Installed once for the suite, after main has made the QApplication and before any test shows a
  // dialog.
  static void SetUpTestSuite() { InstallQtUi(); }
  void SetUp() override {
    seen.clear();
    typed.clear();
  }
  // Each test gets a fresh temporary home, which the help and checker tests write their files
  // into.
  testsupport::TempHome home;
};

TEST_F(QtUi, DialogUnitsFollowTheFontsAverageCharacter) {
  QSize base = DialogBaseUnits(QFont("MS Sans Serif", 8));
  EXPECT_GT(base.width(), 3);
  EXPECT_GT(base.height(), 8);
  // Dialog units scale x by base width / 4 and y by base height / 8. With base 6×13, x 4 becomes
  // 6, width 40 becomes 60, y 8 becomes 13 and height 16 becomes 26. A height of 92 gives 149.5,
  // rounded to 150.
  EXPECT_EQ(DialogUnitsToPixels({4, 8, 40, 16}, QSize(6, 13)), QRect(6, 13, 60, 26));
  EXPECT_EQ(DialogUnitsToPixels({0, 0, 234, 92}, QSize(6, 13)).size(), QSize(351, 150));
}

TEST_F(QtUi, TemplateDialogRunsAsWidgetsAndReportsWhatTheUserDid) {
  QString failure;
  // These checks run inside the dialog's loop. DialogBoxIndirectParam below blocks until the click
  // on Execute ends the dialog.
  WhenModal([&](QWidget* dialog) {
    Grab(dialog, "qt_test_dialog");
    EXPECT_EQ(dialog->windowTitle(), "Parameter Entry");
    // Each control's widget carries the object name "control" followed by its template id.
    auto* edit = dialog->findChild<QLineEdit*>("control1008");
    auto* bar = dialog->findChild<QScrollBar*>("control1050");
    auto* radio = dialog->findChild<QRadioButton*>("control1044");
    auto* list = dialog->findChild<QListWidget*>("control1005");
    auto* label = dialog->findChild<QLabel*>("control1002");
    auto* execute = dialog->findChild<QPushButton*>("control1");
    // Closing instead of asserting lets the modal loop end so the test cannot hang. The failure is
    // reported after the dialog returns.
    if (!edit || !bar || !radio || !list || !label || !execute) {
      failure = "a control is missing";
      dialog->close();
      return;
    }
    EXPECT_TRUE(radio->isChecked());
    EXPECT_EQ(list->count(), 3);
    // Controls sit where their dialog units say, inside the dialog.
    EXPECT_TRUE(dialog->rect().contains(execute->geometry()));
    EXPECT_LT(label->geometry().right(), edit->geometry().left());
    edit->setFocus();
    // Eight keys against a limit of six land six characters, which is why six EN_CHANGE entries
    // are expected.
    QTest::keyClicks(edit, "12345678");
    EXPECT_EQ(edit->text(), "123456");  // the limit the procedure set
    // One single-step add arrives as SB_LINEDOWN, moving the position to 1 and relabelling 1002.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(bar->value(), 1);
    EXPECT_EQ(label->text(), "Row 2");
    dialog->findChild<QRadioButton*>("control1045")->click();
    EXPECT_FALSE(radio->isChecked());
    // Selecting row 1 yields the LBN_SELCHANGE entry that follows the radio click.
    list->setCurrentRow(1);
    QTest::mouseClick(execute, Qt::LeftButton);
  });
  EXPECT_EQ(DialogBoxIndirectParam(kTestDialog, nullptr, Procedure, 0), 1);
  EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
  EXPECT_EQ(typed, "123456");
  std::vector<Seen> expected;
  // The expected order is six edit changes, the scroll, the radio, the list, then Execute. The
  // messages sent during WM_INITDIALOG must add no recorded commands, or the comparison fails.
  for (int i = 0; i < 6; ++i) expected.push_back({WM_COMMAND, 1008, EN_CHANGE});
  expected.push_back({WM_VSCROLL, SB_LINEDOWN, 1});
  expected.push_back({WM_COMMAND, 1045, BN_CLICKED});
  expected.push_back({WM_COMMAND, 1005, LBN_SELCHANGE});
  expected.push_back({WM_COMMAND, 1, BN_CLICKED});
  // Focus notifications come as the widgets get the focus; leave them out.
  std::erase_if(seen, [](const Seen& s) { return s.high == EN_SETFOCUS || s.high == EN_KILLFOCUS; });
  EXPECT_EQ(seen, expected);
}

TEST_F(QtUi, ClosingTheDialogWindowSendsCloseAndEscapeCancels) {
  // Closing the window sends WM_CLOSE. The procedure posts IDCANCEL, so the dialog returns 0.
  WhenModal([](QWidget* dialog) { dialog->close(); });
  EXPECT_EQ(DialogBoxIndirectParam(kTestDialog, nullptr, Procedure, 0), 0);
  ASSERT_GE(seen.size(), 2u);
  // The last two entries must be the close and then the posted command with high word 0.
  EXPECT_EQ(seen[seen.size() - 2], (Seen{WM_CLOSE, 0, 0}));
  EXPECT_EQ(seen.back(), (Seen{WM_COMMAND, IDCANCEL, 0}));

  seen.clear();
  // Escape arrives as IDCANCEL with BN_CLICKED, as if the Cancel button had been pressed.
  WhenModal([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
  EXPECT_EQ(DialogBoxIndirectParam(kTestDialog, nullptr, Procedure, 0), 0);
  EXPECT_EQ(seen.back(), (Seen{WM_COMMAND, IDCANCEL, BN_CLICKED}));
}

TEST_F(QtUi, MessageBoxesShowCaptionIconAndButtonsAsked) {
  struct Case {
    uint32_t style;
    QMessageBox::Icon icon;
    int buttons;
    QMessageBox::StandardButton press;
    int answer;
  };
  // Each case pairs a style with its expected icon and button count, the button to press, and the
  // ID constant MessageBox must return.
  const Case cases[] = {
      {MB_YESNO | MB_ICONHAND, QMessageBox::Critical, 2, QMessageBox::No, IDNO},
      {MB_OK | MB_ICONEXCLAMATION, QMessageBox::Warning, 1, QMessageBox::Ok, IDOK},
      {MB_YESNOCANCEL | MB_ICONQUESTION, QMessageBox::Question, 3, QMessageBox::Cancel, IDCANCEL},
      {MB_RETRYCANCEL | MB_ICONINFORMATION, QMessageBox::Information, 2, QMessageBox::Retry, IDRETRY},
  };
  for (const Case& c : cases) {
    WhenModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_TRUE(box);
      // Only the first case is grabbed, giving one message box screenshot per run.
      if (c.style == cases[0].style) Grab(box, "qt_message_box");
      EXPECT_EQ(box->windowTitle(), "Norvane");
      EXPECT_EQ(box->text(), QString::fromUtf8("Save the changes to Café?"));
      EXPECT_EQ(box->icon(), c.icon);
      EXPECT_EQ(box->buttons().size(), c.buttons);
      box->button(c.press)->click();
    });
    // The text is passed as Latin-1 bytes but must show as "Café", so the caller's bytes are
    // converted, not shown raw.
    EXPECT_EQ(MessageBox(nullptr, "Save the changes to Caf\xE9?", "Norvane", c.style), c.answer);
  }
}

TEST_F(QtUi, HelpOpensAtItsContextAndQuits) {
  // A help file is a folder of HTML pages. contents.html is its start, and context n opens n.html.
  home.write("help/Test.hlp/contents.html",
             "<html><head><title>Contents</title></head><body><h2>Contents</h2>"
             "<p><a href=\"1.html\">Running a query</a></p></body></html>");
  home.write("help/Test.hlp/1.html",
             "<html><head><title>Running a query</title></head><body><h2>Running a query</h2>"
             "<p>Choose <b>Run Query</b> in the Norvane menu, pick a query file and press OK. The rows arrive in "
             "the active sheet, starting at the selected cell.</p><p><a href=\"contents.html\">Contents</a></p>"
             "</body></html>");
  // The path uses the Windows form and upper-case TEST.HLP while the folder on disk is Test.hlp,
  // so the lookup must ignore case.
  std::string file = WindowsPath(home.path() / "help" / "TEST.HLP");
  EXPECT_TRUE(WinHelp(nullptr, file, HELP_CONTEXT, 1));
  QWidget* help = HelpWindow();
  ASSERT_TRUE(help);
  EXPECT_TRUE(help->isVisible());
  // The title is the fixed prefix plus the page's <title>.
  EXPECT_EQ(help->windowTitle(), "Norvane Help - Running a query");
  Grab(help, "qt_help_window");
  // An unknown context shows the contents.
  EXPECT_TRUE(WinHelp(nullptr, file, HELP_CONTEXT, 99));
  EXPECT_EQ(help->windowTitle(), "Norvane Help - Contents");
  EXPECT_TRUE(WinHelp(nullptr, file, HELP_QUIT, 0));
  EXPECT_FALSE(help->isVisible());

  // A help file that is not there: the user is told, and the caller too.
  WhenModal([](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->text().contains("NOWHERE.HLP"));
    box->accept();
  });
  EXPECT_FALSE(WinHelp(nullptr, "NOWHERE.HLP", HELP_CONTEXT, 1));
}

// Sets the wait cursor on WM_SETCURSOR. The test sees it only if a bound widget passes its Enter
// event to this procedure.
LRESULT WaitingProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETCURSOR) {
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    return 1;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

TEST_F(QtUi, WidgetsBoundToWindowsFollowTheRegistry) {
  auto* widget = new QWidget;
  widget->setWindowTitle("Spreadsheet - Book1");
  // The widget is registered under a class name, so FindWindow finds it by class and title. Titles
  // and visibility set on either side show on the other.
  HWND window = RegisterWidgetWindow(widget, "XLMAIN", WaitingProcedure);
  ASSERT_TRUE(window);
  EXPECT_EQ(FindWindow("XLMAIN", "Spreadsheet - Book1"), window);
  EXPECT_EQ(WidgetOfWindow(window), widget);

  ShowWindow(window, SW_SHOWNORMAL);
  EXPECT_TRUE(widget->isVisible());
  widget->setWindowTitle("Spreadsheet - Book2");
  EXPECT_EQ(GetWindowText(window), "Spreadsheet - Book2");
  SetWindowText(window, "Renamed");
  EXPECT_EQ(widget->windowTitle(), "Renamed");
  SetForegroundWindow(window);
  EXPECT_EQ(GetForegroundWindow(), window);

  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(widget, &enter);
  EXPECT_EQ(widget->cursor().shape(), Qt::WaitCursor);

  ShowWindow(window, SW_HIDE);
  EXPECT_FALSE(widget->isVisible());
  EXPECT_FALSE(IsWindowVisible(window));
  delete widget;
  // Deleting the widget removes its handle from the registry, so IsWindow turns false.
  EXPECT_FALSE(IsWindow(window));
}

// A second copy of a program brings the first one's window forward: the
// request arrives on the listener thread and is carried out on the GUI
// thread.
TEST_F(QtUi, AnotherProcessBringsAWidgetWindowForward) {
  auto* widget = new QWidget;
  widget->setWindowTitle("Norvane - SALES");
  // A null procedure is accepted for a bound widget.
  HWND window = RegisterWidgetWindow(widget, "NvQueryMain", nullptr);
  ASSERT_TRUE(window);
  EXPECT_FALSE(widget->isVisible());
  // The peer is found in a tests folder beside the parent of the bin folder.
  std::string peer = (testsupport::BinDir().parent_path() / "tests" / "platform_window_peer").string();
  // The title is single-quoted for the shell because it has spaces, and the peer exits 0 only when
  // it found the window.
  EXPECT_EQ(std::system((peer + " --bring-forward 'Norvane - SALES'").c_str()), 0);
  // Showing and foregrounding run later on the GUI thread, so the check polls for up to 20
  // seconds.
  QTRY_VERIFY_WITH_TIMEOUT(widget->isVisible() && GetForegroundWindow() == window, 20000);
  delete widget;
}

// The checker help files go through before they ship.
TEST_F(QtUi, HelpCheckerFindsWhatWouldBreakAHelpFile) {
  // BAD.HLP lacks contents.html and has a page without a title, a link to a missing page and an
  // image outside the folder. 2.html is sound despite its fragment link and external link, and
  // must not be reported.
  home.write("BAD.HLP/1.html", "<html><body><p>No title. <a href=\"7.html\">gone</a> "
                               "<img src=\"../secret.png\"></p></body></html>");
  home.write("BAD.HLP/2.html", "<html><head><title>Fine</title></head><body><a href=\"1.html#top\">one</a>"
                               "<a href=\"https://example.org/\">web</a></body></html>");
  std::string command = (testsupport::BinDir() / "nvhelp-check").string() + " " +
                        (home.path() / "BAD.HLP").string() + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  std::string output;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  int status = pclose(pipe);
  // The checker reports problems with a nonzero status.
  EXPECT_NE(status, 0);
  for (const char* problem : {"has no contents.html", "1.html: has no <title>", "refers to a missing file: 7.html",
                              "refers outside its help file: ../secret.png"}) {
    EXPECT_NE(output.find(problem), std::string::npos) << problem << "\n" << output;
  }
  EXPECT_EQ(output.find("2.html"), std::string::npos) << output;
}

}  // namespace

int main(int argc, char** argv) {
  // The QApplication must exist before SetUpTestSuite installs the UI and before any widget is
  // made, so it is created here ahead of the gtest run.
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
