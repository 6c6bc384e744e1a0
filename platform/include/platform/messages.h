// Thread message queues: post, peek (and remove), registered message ids,
// translate and dispatch. Windows receive messages through a procedure
// registered with the window registry; a thread without windows still has
// a queue for thread messages (hwnd null).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ui.h"

namespace platform {

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

struct MSG {
  HWND hwnd = nullptr;
  uint32_t message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_INITDIALOG = 0x0110;
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_VSCROLL = 0x0115;
constexpr uint32_t WM_USER = 0x0400;

constexpr uint32_t PM_NOREMOVE = 0;
constexpr uint32_t PM_REMOVE = 1;

using ThreadId = uint64_t;
// Ids are unique for the life of the process (never 0). A thread's queue
// exists from its first call of a function here until the thread ends;
// posting to a thread without a queue fails.
ThreadId GetCurrentThreadId();

// A queue holds at most this many messages; posting to a full one fails
// (as on Windows), so a stalled receiver cannot exhaust memory.
constexpr std::size_t kMaxQueuedMessages = 10000;

// Filter window for PeekMessage/GetMessage: thread messages only.
inline const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

// Process-wide unique ids in 0xC000..0xFFFF; the same name gives the same id.
uint32_t RegisterWindowMessage(std::string_view name);

bool PostThreadMessage(ThreadId thread, uint32_t message, WPARAM wParam, LPARAM lParam);
// Posts to the queue of the thread that owns the window (the caller's
// thread for a null window).
bool PostMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// Posts WM_QUIT (wParam = exit code) to the calling thread.
void PostQuitMessage(int exitCode);

// Takes the oldest message of the calling thread's queue that matches the
// window (null: any; kThreadMessagesOnly: those without a window) and the
// range (0, 0: any). WM_QUIT matches every range. Never blocks.
bool PeekMessage(MSG* message, HWND window, uint32_t filterMin, uint32_t filterMax, uint32_t removeFlags);
// Blocks until a message arrives; false for WM_QUIT.
bool GetMessage(MSG* message, HWND window, uint32_t filterMin, uint32_t filterMax);
// Turns a WM_KEYDOWN of a character key (letters, digits, space, Enter,
// Backspace, Tab, Esc) into a WM_CHAR posted to the same window; true when
// it did.
bool TranslateMessage(const MSG* message);
// Hands the message to its window's procedure; thread messages go to the
// thread's handler when one is set.
LRESULT DispatchMessage(const MSG* message);

// Runs job(context) on the thread when it next dispatches its messages
// (DispatchMessage of a private thread message); false when the thread has
// no queue or it is full, and then the job does not run.
using ThreadJob = void (*)(void* context);
bool PostThreadJob(ThreadId thread, ThreadJob job, void* context);

// The calling thread's handler for thread messages (null: none).
using ThreadMessageHandler = void (*)(const MSG& message, void* context);
void SetThreadMessageHandler(ThreadMessageHandler handler, void* context);

// Windows. The window registry (it comes with the dialog runtime) tells the
// queues which thread owns a window and which procedure receives its
// messages. Until a router is installed, messages for windows cannot be
// posted or dispatched (both fail).
using WNDPROC = LRESULT (*)(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
struct WindowRoute {
  ThreadId thread = 0;
  WNDPROC procedure = nullptr;
};
using WindowRouter = bool (*)(HWND window, WindowRoute* route);
void SetWindowRouter(WindowRouter router);

// Lets a host event loop (Qt) run while a caller pumps messages; set by the
// GUI programs, called by PeekMessage.
using ForeignEventPump = void (*)();
void SetForeignEventPump(ForeignEventPump pump);

}  // namespace platform
