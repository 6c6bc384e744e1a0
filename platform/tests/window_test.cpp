/*
 * Tests the window emulation. Windows are kept in a list file under the data root, so lookups by
 * title or class, enumeration, handles and the foreground window also see the windows of other
 * processes. A procedure is called only in the process that owns its window. Requests from other
 * processes to show, activate or focus a window are carried out by its owner, and the Peer child
 * process reports these on its stdout. The WindowList tests drive parsing, formatting and handle
 * allocation directly, including a list filled to its limit and one with malformed lines.
 */
#include "platform/window.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "testsupport/temp_home.h"
#include "window_list.h"

// Passed to posix_spawn so the peer runs with the same environment as this test.
extern char** environ;

namespace {

using namespace platform;

// The messages a test window received, in order.
std::vector<uint32_t> received;

// Records each message, then leaves the rest to DefWindowProc, so default handling such as
// WM_CLOSE destroying the window still happens.
LRESULT RecordingProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  received.push_back(message);
  return DefWindowProc(window, message, wParam, lParam);
}

// Holds the procedure that ArrowHook replaced; ArrowHook forwards every message except
// WM_SETCURSOR to it.
WNDPROC savedProcedure = nullptr;

// What the add-in puts on the spreadsheet's window while a dialog is open.
LRESULT ArrowHook(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  // Sets the arrow cursor and returns 0; the test checks that 0 to see which procedure answered.
  if (message == WM_SETCURSOR) {
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    return 0;
  }
  return CallWindowProc(savedProcedure, window, message, wParam, lParam);
}

// Returns 1 on WM_SETCURSOR and 42 on WM_USER, so the tests can tell this procedure's answers from
// the hook's.
LRESULT WaitCursorProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETCURSOR) {
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    return 1;
  }
  if (message == WM_USER) return 42;
  return DefWindowProc(window, message, wParam, lParam);
}

// Collects handles through the vector passed in LPARAM; returning true continues the enumeration.
std::vector<HWND> Enumerated() {
  std::vector<HWND> windows;
  EnumWindows([](HWND window, LPARAM param) {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
    return true;
  }, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

class Windows : public ::testing::Test {
 protected:
  // received is global, so it is cleared before every test.
  void SetUp() override { received.clear(); }
  testsupport::TempHome home;
};

TEST_F(Windows, RegisteredWindowsAreFoundByTitleClassAndEnumeration) {
  HWND sheet = CreateWindow("XLMAIN", "Spreadsheet - Book1", RecordingProcedure);
  HWND composer = CreateWindow("NvQueryMain", "Norvane", RecordingProcedure);
  ASSERT_TRUE(sheet && composer);
  // CreateWindow sends WM_CREATE to each new window's procedure before it returns.
  EXPECT_EQ(received, (std::vector<uint32_t>{WM_CREATE, WM_CREATE}));

  EXPECT_EQ(GetClassName(sheet), "XLMAIN");
  EXPECT_EQ(GetWindowText(composer), "Norvane");
  char small[4];
  // A 4-byte buffer takes 3 characters and the zero; the return value is the number copied.
  EXPECT_EQ(GetWindowText(sheet, small, sizeof small), 3);
  EXPECT_STREQ(small, "Spr");

  // Titles match exactly; classes without regard to case.
  EXPECT_EQ(FindWindow(nullptr, "Norvane"), composer);
  EXPECT_EQ(FindWindow(nullptr, "norvane"), nullptr);
  EXPECT_EQ(FindWindow(nullptr, "Norvane "), nullptr);
  EXPECT_EQ(FindWindow("xlmain", nullptr), sheet);
  // When both class and title are given, both must match.
  EXPECT_EQ(FindWindow("XLMAIN", "Norvane"), nullptr);

  // Newest first.
  EXPECT_EQ(Enumerated(), (std::vector<HWND>{composer, sheet}));

  EXPECT_TRUE(SetWindowText(composer, "Norvane - SALES"));
  EXPECT_EQ(FindWindow(nullptr, "Norvane - SALES"), composer);
  EXPECT_EQ(FindWindow(nullptr, "Norvane"), nullptr);

  EXPECT_TRUE(DestroyWindow(sheet));
  EXPECT_FALSE(IsWindow(sheet));
  EXPECT_EQ(Enumerated(), std::vector<HWND>{composer});
  // A destroyed window cannot be destroyed again.
  EXPECT_FALSE(DestroyWindow(sheet));
  DestroyWindow(composer);
}

TEST_F(Windows, HandlesAreUniqueInTheirLowHalfAndNotReused) {
  std::vector<HWND> windows;
  std::set<uint32_t> handles;
  std::set<uint16_t> lowHalves;
  for (int i = 0; i < 40; ++i) {
    HWND window = CreateWindow("Test", "w" + std::to_string(i), nullptr);
    ASSERT_TRUE(window);
    // The low 16 bits are never zero, and the full number stays below 0x80000000.
    EXPECT_NE(LOWORD(HandleNumber(window)), 0);
    EXPECT_LT(HandleNumber(window), 0x80000000u);
    handles.insert(HandleNumber(window));
    lowHalves.insert(LOWORD(HandleNumber(window)));
    windows.push_back(window);
  }
  EXPECT_EQ(handles.size(), 40u);
  // All 40 low halves are distinct, so a window can be found by its low 16 bits alone.
  EXPECT_EQ(lowHalves.size(), 40u);
  for (HWND window : windows) DestroyWindow(window);
  HWND later = CreateWindow("Test", "later", nullptr);
  // Handles of destroyed windows are not handed out again.
  EXPECT_EQ(handles.count(HandleNumber(later)), 0u);
  DestroyWindow(later);
}

TEST(WindowList, HandleAllocationSkipsTakenLowHalvesAndWraps) {
  windows::WindowList list;
  // Handles are allocated in steps of two. The planted window has a different high half but the
  // low half of kLastHandle - 2, so that candidate is skipped and kLastHandle is returned. The
  // step after that passes the end, so allocation wraps to kFirstHandle and leaves next at
  // kFirstHandle + 2.
  list.next = windows::kLastHandle - 2;
  list.windows.push_back({0x00020000 | ((windows::kLastHandle - 2) & 0xFFFF), 1, 1, false, 0, "A", ""});
  // The next candidate's low half is taken; the one after it is past the end.
  EXPECT_EQ(windows::AllocateHandle(list), windows::kLastHandle);
  EXPECT_EQ(windows::AllocateHandle(list), windows::kFirstHandle);
  EXPECT_EQ(list.next, windows::kFirstHandle + 2);
}

TEST(WindowList, MalformedLinesAreDroppedAndTheRestKept) {
  // Only the 65540 and 65542 lines are kept. Dropped are a line with no title field, bad escapes,
  // handle 12, process 0, a repeat of 65540, a negative process and an extra field. A title may be
  // empty, and %20 decodes to a space.
  const char* text =
      "Norvane windows 1\n"
      "next 70000\n"
      "foreground 65540\n"
      "W 65540 1 5 1 0 XLMAIN Book%201\n"
      "W 65542 1 5 1 0 Empty \n"
      "W 65544 1 5 1 0 TooFew\n"
      "W 65546 1 5 1 0 Bad%2 title\n"
      "W 65548 1 5 1 0 Bad %zz\n"
      "W 12 1 5 1 0 LowHandle x\n"
      "W 65550 0 5 1 0 NoProcess x\n"
      "W 65540 1 5 1 0 Twice x\n"
      "W 65552 -1 5 1 0 Negative x\n"
      "W 65554 1 5 1 0 A B C\n"
      "Q unknown line\n";
  windows::WindowList list = windows::ParseWindowList(text);
  EXPECT_EQ(list.next, 70000u);
  EXPECT_EQ(list.foreground, 65540u);
  ASSERT_EQ(list.windows.size(), 2u);
  EXPECT_EQ(list.windows[0].title, "Book 1");
  EXPECT_EQ(list.windows[1].className, "Empty");
  EXPECT_EQ(list.windows[1].title, "");
  EXPECT_EQ(windows::ParseWindowList(windows::FormatWindowList(list)).windows.size(), 2u);
  // A header with any other format version gives an empty list.
  EXPECT_TRUE(windows::ParseWindowList("Norvane windows 2\nW 65540 1 5 1 0 A B\n").windows.empty());
}

// A list filled with live windows, one for every low half of a handle (left
// by a runaway program, or planted), neither stops a new window nor grows
// without bound: the list keeps its newest windows. Showing a window
// twice or giving it the same title writes nothing the second time.
TEST_F(Windows, AFullListMakesRoomAndUnchangedWindowsAreNotWrittenAgain) {
  windows::WindowList planted;
  // With this process's id and start time the planted entries look alive and cannot be dropped as
  // stale.
  const uint64_t start = windows::ProcessStartTime(getpid()).value();
  // 32767 handles, two apart from kFirstHandle.
  for (uint32_t i = 0; i < 32767; ++i) {
    planted.windows.push_back({windows::kFirstHandle + 2 * i, getpid(), start, true, 0, "Planted", "x"});
  }
  const std::filesystem::path list = home.path() / "windows.txt";
  ASSERT_TRUE(std::ofstream(list) << windows::FormatWindowList(planted));

  HWND window = CreateWindow("XLMAIN", "Book1", RecordingProcedure);
  ASSERT_TRUE(window);
  std::ifstream in(list);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const windows::WindowList after = windows::ParseWindowList(text);
  // Creating a window trims the list to kMaxWindows and keeps the new window last.
  EXPECT_EQ(after.windows.size(), windows::kMaxWindows);
  EXPECT_EQ(after.windows.back().handle, HandleNumber(window));

  ShowWindow(window, SW_SHOW);
  SetWindowText(window, "Book2");
  const auto written = std::filesystem::last_write_time(list);
  // Replacing the file would give it a new inode, so an unchanged inode shows the file was not
  // rewritten.
  const auto inode = [&] {
    struct stat info {};
    ::stat(list.c_str(), &info);
    return info.st_ino;
  };
  const auto before = inode();
  ShowWindow(window, SW_SHOW);
  SetWindowText(window, "Book2");
  EXPECT_EQ(inode(), before) << "the list was replaced for nothing";
  EXPECT_EQ(std::filesystem::last_write_time(list), written);
  DestroyWindow(window);
}

TEST_F(Windows, ReplacedProcedureGetsMessagesUntilRestored) {
  HWND sheet = CreateWindow("XLMAIN", "Book1", WaitCursorProcedure);
  ASSERT_TRUE(sheet);
  SendMessage(sheet, WM_SETCURSOR, 0, 0);
  EXPECT_EQ(CursorId(GetCursor()), IDC_WAIT);

  // SetWindowLongPtr returns the previous procedure, which the hook needs in order to forward
  // messages.
  savedProcedure = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(sheet, GWLP_WNDPROC, reinterpret_cast<intptr_t>(ArrowHook)));
  EXPECT_EQ(savedProcedure, WaitCursorProcedure);
  EXPECT_EQ(GetWindowLongPtr(sheet, GWLP_WNDPROC), reinterpret_cast<intptr_t>(ArrowHook));
  EXPECT_EQ(SendMessage(sheet, WM_SETCURSOR, 0, 0), 0);
  EXPECT_EQ(CursorId(GetCursor()), IDC_ARROW);
  // Everything else still reaches the saved procedure.
  EXPECT_EQ(SendMessage(sheet, WM_USER, 0, 0), 42);

  // Putting the saved procedure back restores the wait cursor.
  SetWindowLongPtr(sheet, GWLP_WNDPROC, reinterpret_cast<intptr_t>(savedProcedure));
  SendMessage(sheet, WM_SETCURSOR, 0, 0);
  EXPECT_EQ(CursorId(GetCursor()), IDC_WAIT);
  DestroyWindow(sheet);
}

TEST_F(Windows, PostedMessagesReachTheWindowsProcedureThroughTheQueue) {
  HWND window = CreateWindow("Test", "queue", RecordingProcedure);
  // Drops the WM_CREATE recorded by CreateWindow.
  received.clear();
  ASSERT_TRUE(PostMessage(window, WM_USER + 7, 1, 2));
  MSG message;
  // PM_REMOVE takes the message off the queue; DispatchMessage then calls the window's procedure
  // with it.
  ASSERT_TRUE(PeekMessage(&message, window, 0, 0, PM_REMOVE));
  DispatchMessage(&message);
  EXPECT_EQ(received, std::vector<uint32_t>{WM_USER + 7});

  // WM_CLOSE left to DefWindowProc destroys the window.
  received.clear();
  SendMessage(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(received, (std::vector<uint32_t>{WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
  EXPECT_FALSE(IsWindow(window));
  // Posting to a destroyed window fails.
  EXPECT_FALSE(PostMessage(window, WM_USER, 0, 0));
}

TEST_F(Windows, ShowActivateAndFocusReachTheProcedure) {
  HWND first = CreateWindow("Test", "first", RecordingProcedure);
  HWND second = CreateWindow("Test", "second", RecordingProcedure);
  received.clear();
  // ShowWindow returns whether the window was visible before, false the first time and true the
  // second.
  EXPECT_FALSE(ShowWindow(first, SW_SHOWNORMAL));
  EXPECT_TRUE(IsWindowVisible(first));
  EXPECT_TRUE(ShowWindow(first, SW_SHOW));  // already visible: no second WM_SHOWWINDOW
  EXPECT_TRUE(SetForegroundWindow(first));
  EXPECT_EQ(GetForegroundWindow(), first);
  EXPECT_TRUE(SetForegroundWindow(second));
  EXPECT_EQ(GetForegroundWindow(), second);
  EXPECT_EQ(GetActiveWindow(), second);
  // One WM_SHOWWINDOW, one WM_ACTIVATE when first is activated, then two more when activation
  // moves to second.
  EXPECT_EQ(received,
            (std::vector<uint32_t>{WM_SHOWWINDOW, WM_ACTIVATE, WM_ACTIVATE, WM_ACTIVATE}));
  received.clear();
  SetFocus(first);
  // SetFocus returns the window that had the focus before.
  EXPECT_EQ(SetFocus(second), first);
  EXPECT_EQ(GetFocus(), second);
  EXPECT_EQ(received, (std::vector<uint32_t>{WM_SETFOCUS, WM_KILLFOCUS, WM_SETFOCUS}));
  // EnableWindow returns whether the window was disabled before: false when first is disabled,
  // true when it is enabled again.
  EXPECT_FALSE(EnableWindow(first, false));
  EXPECT_FALSE(IsWindowEnabled(first));
  EXPECT_TRUE(EnableWindow(first, true));
  DestroyWindow(first);
  DestroyWindow(second);
  // Destroying the foreground window leaves no foreground window.
  EXPECT_EQ(GetForegroundWindow(), nullptr);
}

// A window_peer process with a pipe from its stdout.
class Peer {
 public:
  // The child's stdout is joined to the write end of the pipe. The parent closes its own copy, so
  // a read sees the end once the child exits. The first line, "handle N", gives the peer's window;
  // if it is missing, handle_ stays null and the tests assert on that.
  Peer(const std::string& className, const std::string& title) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string program = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "platform_window_peer");
    std::vector<char*> argv{program.data(), const_cast<char*>(className.c_str()), const_cast<char*>(title.c_str()),
                            nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
    std::string line = readLine();
    // rfind with position 0 checks only for a prefix.
    if (line.rfind("handle ", 0) == 0) handle_ = HandleFromNumber(static_cast<uint32_t>(std::stoul(line.substr(7))));
  }
  // Kills and reaps a child still running; killNow and wait set pid_ to -1 so this does not happen
  // twice.
  ~Peer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  HWND handle() const { return handle_; }

  // The next line the peer printed ("" after 20 s or at its end).
  std::string readLine() {
    std::string line;
    char c = 0;
    while (true) {
      pollfd entry{out_, POLLIN, 0};
      // Waits up to 20000 ms for each byte and returns whatever was read so far on a timeout, an
      // error or the end of the pipe.
      if (poll(&entry, 1, 20000) <= 0 || read(out_, &c, 1) != 1) return line;
      if (c == '\n') return line;
      line += c;
    }
  }

  // Reads lines until one equals wanted; false when none does.
  bool waitFor(const std::string& wanted) {
    // An empty line ends the search, so a timeout or the end of the peer's output gives false.
    for (std::string line = readLine(); !line.empty(); line = readLine()) {
      if (line == wanted) return true;
    }
    return false;
  }

  void killNow() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  int wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // Returns the exit code, or -1 when the child did not exit normally, for example when it was
    // killed.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  HWND handle_ = nullptr;
};

struct LowHalfSearch {
  uint16_t low;
  HWND found;
};

TEST_F(Windows, AnotherProcessesWindowIsFoundAndBroughtForward) {
  Peer peer("XLMAIN", "Spreadsheet - Book1");
  ASSERT_TRUE(peer.handle());
  HWND mine = CreateWindow("NvQueryMain", "Norvane", nullptr);

  EXPECT_EQ(FindWindow(nullptr, "Spreadsheet - Book1"), peer.handle());
  EXPECT_EQ(GetClassName(peer.handle()), "XLMAIN");
  EXPECT_EQ(GetWindowText(peer.handle()), "Spreadsheet - Book1");
  uint32_t process = 0;
  GetWindowThreadProcessId(peer.handle(), &process);
  // The window belongs to the peer's process, not to this one.
  EXPECT_NE(process, static_cast<uint32_t>(getpid()));
  // Low halves differ across processes too, because both take their handles from the same list.
  EXPECT_NE(LOWORD(HandleNumber(peer.handle())), LOWORD(HandleNumber(mine)));

  // The add-in's way: the class and the low 16 bits of the handle.
  LowHalfSearch search{LOWORD(HandleNumber(peer.handle())), nullptr};
  EnumWindows([](HWND window, LPARAM param) {
    auto* wanted = reinterpret_cast<LowHalfSearch*>(param);
    if (LOWORD(HandleNumber(window)) != wanted->low || GetClassName(window) != "XLMAIN") return true;
    wanted->found = window;
    return false;
  }, reinterpret_cast<LPARAM>(&search));
  EXPECT_EQ(search.found, peer.handle());

  // Procedures are the owner's: nothing is delivered across processes.
  EXPECT_EQ(SendMessage(peer.handle(), WM_USER, 0, 0), 0);
  EXPECT_FALSE(PostMessage(peer.handle(), WM_USER, 0, 0));

  // Showing, activating and focusing are carried out by the owner.
  ShowWindow(peer.handle(), SW_RESTORE);
  // waitFor confirms that the peer's own procedure handled the request.
  EXPECT_TRUE(peer.waitFor("show 1"));
  EXPECT_TRUE(IsWindowVisible(peer.handle()));
  EXPECT_TRUE(SetForegroundWindow(peer.handle()));
  EXPECT_TRUE(peer.waitFor("activate 1"));
  EXPECT_EQ(GetForegroundWindow(), peer.handle());
  SetFocus(peer.handle());
  EXPECT_TRUE(peer.waitFor("focus"));
  DestroyWindow(mine);
}

TEST_F(Windows, WindowsOfAnEndedProcessDisappear) {
  HWND before = nullptr;
  {
    Peer peer("XLMAIN", "Doomed");
    ASSERT_TRUE(peer.handle());
    before = peer.handle();
    EXPECT_TRUE(IsWindow(before));
    // Kills the child while its window is still in the list.
    peer.killNow();
  }
  // The window of a process that has ended is no longer found by any lookup.
  EXPECT_FALSE(IsWindow(before));
  EXPECT_EQ(FindWindow(nullptr, "Doomed"), nullptr);
  EXPECT_FALSE(SetForegroundWindow(before));
  // Its handle is not given out again.
  HWND next = CreateWindow("Test", "next", nullptr);
  // The dead process's handle is not reused for a new window.
  EXPECT_NE(next, before);
  DestroyWindow(next);
}

}  // namespace
