// Top-level windows: a registry of handle, class, title, owning process and
// thread, and window procedure, shared by every process of the same user
// and data root. A second program finds the first one's window by title,
// the add-in finds the spreadsheet's main window by class, and both bring
// windows of other processes forward.
//
// Handles are numbers carried in an HWND (never dereferenced). Top-level
// windows have numbers below 2^31, unique per data root and never reused
// while their window is alive; no two live windows share the low 16 bits
// of their handles, so a window is found again from those 16 bits alone. Dialogs and their
// controls are windows too (see dialog.h): a dialog is listed like any
// top-level window, controls are local to their process (numbers from
// 2^31 up).
//
// Procedures are per process: a message sent to a window of another
// process is not delivered (SendMessage returns 0, PostMessage fails);
// showing, activating and focusing such a window become requests that its
// process carries out on the window's own thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/messages.h"
#include "platform/ui.h"

namespace platform {

constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_ENABLE = 0x000A;
constexpr uint32_t WM_SETTEXT = 0x000C;
constexpr uint32_t WM_GETTEXT = 0x000D;
constexpr uint32_t WM_GETTEXTLENGTH = 0x000E;
constexpr uint32_t WM_SHOWWINDOW = 0x0018;
constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
constexpr uint32_t WM_SETCURSOR = 0x0020;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_NCDESTROY = 0x0082;

// WM_ACTIVATE's low word.
constexpr uint16_t WA_INACTIVE = 0;
constexpr uint16_t WA_ACTIVE = 1;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

// SetWindowLongPtr / GetWindowLongPtr indexes.
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_ID = -12;
constexpr int GWLP_USERDATA = -21;

constexpr uint16_t LOWORD(uintptr_t value) { return static_cast<uint16_t>(value & 0xFFFF); }
constexpr uint16_t HIWORD(uintptr_t value) { return static_cast<uint16_t>((value >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(uint16_t low, uint16_t high) { return (static_cast<WPARAM>(high) << 16) | low; }

// The number a handle carries, and the handle of a number (no check that
// a window has it: see IsWindow).
inline uint32_t HandleNumber(HWND window) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
}
inline HWND HandleFromNumber(uint32_t number) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(number)); }

// Registers a top-level window owned by the calling thread, with its class
// name, title and procedure (which may be null: DefWindowProc answers).
// The procedure receives WM_CREATE before this returns. The window starts
// hidden. Null when the data root's window list cannot be written.
HWND CreateWindow(std::string_view className, std::string_view title, WNDPROC procedure, HWND owner = nullptr);

// Sends WM_DESTROY and WM_NCDESTROY and removes the window. Only the
// owning process can destroy a window.
bool DestroyWindow(HWND window);

// True while the window exists, in this process or another.
bool IsWindow(HWND window);

// Calls the procedure for each live top-level window, newest first (as the
// Z order after creation), until it returns false. Windows of processes
// that ended are not listed.
using WNDENUMPROC = bool (*)(HWND window, LPARAM param);
bool EnumWindows(WNDENUMPROC procedure, LPARAM param);

// Copies the class name (at most size - 1 characters and a zero); returns
// the characters copied, 0 for an unknown window.
int GetClassName(HWND window, char* buffer, int size);
std::string GetClassName(HWND window);

int GetWindowText(HWND window, char* buffer, int size);
std::string GetWindowText(HWND window);
int GetWindowTextLength(HWND window);
// Also sends WM_SETTEXT when the window is this process's. A control's
// text is set as SetDlgItemText would.
bool SetWindowText(HWND window, std::string_view text);

// First live window whose class (when className is not null) and title
// (when title is not null) are equal: class without regard to case, title
// exactly. Null when none is.
HWND FindWindow(const char* className, const char* title);

// The process id of the window's owner; its thread id (this process's ids,
// see GetCurrentThreadId) when the window is this process's, else 0.
ThreadId GetWindowThreadProcessId(HWND window, uint32_t* processId);

// Returns whether the window was visible before.
bool ShowWindow(HWND window, int command);
bool IsWindowVisible(HWND window);
bool EnableWindow(HWND window, bool enable);  // returns whether it was disabled
bool IsWindowEnabled(HWND window);

// Makes the window the active one of the data root's desktop and brings it
// forward; for another process's window that process does the showing.
bool SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
// Keyboard focus within this process; a window of another process is asked
// to take the focus. Returns the window that had it.
HWND SetFocus(HWND window);
HWND GetFocus();
HWND GetActiveWindow();
HWND GetParent(HWND window);  // a control's dialog, a window's owner

// Window procedure replacement (subclassing) and the window's user value.
// GWLP_WNDPROC returns the previous procedure; restore it the same way.
// Only windows of this process.
intptr_t SetWindowLongPtr(HWND window, int index, intptr_t value);
intptr_t GetWindowLongPtr(HWND window, int index);
LRESULT CallWindowProc(WNDPROC procedure, HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// Calls the window's current procedure on the calling thread and returns
// its answer; 0 for windows of other processes and unknown windows.
LRESULT SendMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// What a procedure hands on for messages it does not handle: WM_CLOSE
// destroys the window, WM_SETTEXT/WM_GETTEXT keep the title, WM_SETCURSOR
// sets the arrow, the rest answers 0.
LRESULT DefWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// Cursors: the process's current cursor. A window that shows a cursor
// (the Qt binding) asks its procedure with WM_SETCURSOR and shows what is
// current afterwards.
using HCURSOR = struct CursorShape*;
constexpr uintptr_t IDC_ARROW = 32512;
constexpr uintptr_t IDC_IBEAM = 32513;
constexpr uintptr_t IDC_WAIT = 32514;
// The module must be null (system cursors only); null for other ids.
HCURSOR LoadCursor(void* module, uintptr_t cursorId);
HCURSOR SetCursor(HCURSOR cursor);  // returns the previous cursor
HCURSOR GetCursor();
// The id LoadCursor gave the cursor (IDC_ARROW...), 0 for none.
uintptr_t CursorId(HCURSOR cursor);

// How a window appears on screen, for windows shown by a toolkit (the Qt
// binding in qt_ui.h attaches one). Called on the window's own thread.
// Without a presenter the registry only records the state.
class WindowPresenter {
 public:
  virtual ~WindowPresenter() = default;
  virtual void show(int command) = 0;
  virtual void activate() = 0;  // raise and make active
  virtual void focus() = 0;
  virtual void setTitle(std::string_view title) = 0;
};
// Not owned; null detaches. Only windows of this process.
bool SetWindowPresenter(HWND window, WindowPresenter* presenter);

// Requests from other processes (show, activate, focus) arrive on a
// listener thread and must be carried out on the window's thread. By
// default they are posted to that thread's queue and carried out when the
// thread dispatches them (any message loop does). A toolkit with its own
// loop installs an executor that runs the job on its GUI thread instead.
using WindowJob = void (*)(void* context);
using WindowJobExecutor = void (*)(ThreadId thread, WindowJob job, void* context);
void SetWindowJobExecutor(WindowJobExecutor executor);

}  // namespace platform
