/*
 * Tests a per-thread message queue with a Windows-style interface. It covers registered message
 * ids, posting and peeking with window and message-range filters, posting between threads, a size
 * limit, and dispatch to a thread handler or, through a window router, to a window procedure. It
 * also checks a foreign event pump that PeekMessage runs. Every test shares the one test thread's
 * queue, so each starts by draining it. The handler, the router and the pump are global settings
 * that a test sets and then clears.
 */
#include "platform/messages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace platform;

// Empties the calling thread's queue so that each test starts clean (the
// test thread is the same for every test).
void Drain() {
  MSG message;
  // PM_REMOVE takes one message per call, and the loop ends when PeekMessage finds none.
  while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
  }
}

// Waits (bounded) for a message from another thread.
bool WaitForMessage(MSG* message) {
  // The 30-second deadline turns a lost reply into a failure instead of a hang. Yielding lets the
  // other thread run between polls.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (PeekMessage(message, nullptr, 0, 0, PM_REMOVE)) return true;
    std::this_thread::yield();
  }
  return false;
}

TEST(Messages, RegisteredIdsAreSharedByNameAndInTheirRange) {
  uint32_t start = RegisterWindowMessage("Velmora.Diag.Start");
  // Registered ids fall in 0xC000 to 0xFFFF.
  EXPECT_GE(start, 0xC000u);
  EXPECT_LE(start, 0xFFFFu);
  // Names are compared ignoring case, so a different casing gets the same id. An empty name gives
  // 0.
  EXPECT_EQ(RegisterWindowMessage("velmora.diag.START"), start);
  EXPECT_NE(RegisterWindowMessage("Velmora.Diag.Stop"), start);
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST(Messages, PeekTakesTheOldestMatchingMessage) {
  Drain();
  ASSERT_TRUE(PostMessage(nullptr, WM_USER + 1, 1, 0));
  // PostMessage with no window and PostThreadMessage to the current thread both land in this
  // thread's queue.
  ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_USER + 2, 2, 0));
  ASSERT_TRUE(PostMessage(nullptr, WM_USER + 1, 3, 0));

  MSG message;
  // PM_NOREMOVE leaves the message queued, so the following PM_REMOVE sees the same one.
  ASSERT_TRUE(PeekMessage(&message, nullptr, WM_USER + 2, WM_USER + 2, PM_NOREMOVE));
  EXPECT_EQ(message.wParam, 2u);
  // The range 2 to 5 leaves out WM_USER + 1, so the message with wParam 2 is taken even though the
  // one with wParam 1 is older.
  ASSERT_TRUE(PeekMessage(&message, nullptr, WM_USER + 2, WM_USER + 5, PM_REMOVE));
  EXPECT_EQ(message.wParam, 2u);
  EXPECT_FALSE(PeekMessage(&message, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
  PostQuitMessage(9);
  ASSERT_TRUE(PeekMessage(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) << "WM_QUIT matches every range";
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.wParam, 9u);
  // kThreadMessagesOnly matches messages with no window, and the oldest of those has wParam 1.
  ASSERT_TRUE(PeekMessage(&message, kThreadMessagesOnly, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.wParam, 1u);
  ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.wParam, 3u);
  EXPECT_FALSE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
  // A null output pointer makes PeekMessage return false.
  EXPECT_FALSE(PeekMessage(nullptr, nullptr, 0, 0, PM_REMOVE));
}

TEST(Messages, ThreadsPostToEachOther) {
  Drain();
  ThreadId main = GetCurrentThreadId();
  std::promise<ThreadId> workerId;
  // The worker publishes its id through the promise, so the main thread never posts to a thread
  // whose queue does not exist yet.
  std::thread worker([&] {
    workerId.set_value(GetCurrentThreadId());
    MSG message;
    // Echo every message back, doubled, until WM_QUIT.
    while (GetMessage(&message, nullptr, 0, 0)) {
      PostThreadMessage(main, message.message, message.wParam * 2, message.lParam);
    }
    PostThreadMessage(main, WM_QUIT, message.wParam, 0);
  });
  ThreadId other = workerId.get_future().get();
  EXPECT_NE(other, main);
  ASSERT_TRUE(PostThreadMessage(other, WM_USER, 21, 0));
  MSG reply;
  ASSERT_TRUE(WaitForMessage(&reply));
  EXPECT_EQ(reply.message, WM_USER);
  // 21 doubled by the worker is 42.
  EXPECT_EQ(reply.wParam, 42u);
  ASSERT_TRUE(PostThreadMessage(other, WM_QUIT, 5, 0));
  ASSERT_TRUE(WaitForMessage(&reply));
  EXPECT_EQ(reply.message, WM_QUIT);
  worker.join();
  // After join, the worker's id no longer accepts posts. Id 0 never does.
  EXPECT_FALSE(PostThreadMessage(other, WM_USER, 0, 0)) << "the thread and its queue are gone";
  EXPECT_FALSE(PostThreadMessage(0, WM_USER, 0, 0));
}

TEST(Messages, AFullQueueRefusesMore) {
  Drain();
  // Exactly kMaxQueuedMessages posts fit, and one more is refused until draining frees room.
  for (std::size_t i = 0; i < kMaxQueuedMessages; ++i) ASSERT_TRUE(PostMessage(nullptr, WM_USER, i, 0));
  EXPECT_FALSE(PostMessage(nullptr, WM_USER, 0, 0));
  Drain();
  EXPECT_TRUE(PostMessage(nullptr, WM_USER, 0, 0));
  // Draining again keeps the full queue from leaking into later tests.
  Drain();
}

std::vector<MSG> handled;
void Handle(const MSG& message, void* context) {
  handled.push_back(message);
  // context is the test's int counter, so each call adds one to it.
  ++*static_cast<int*>(context);
}

TEST(Messages, DispatchHandsThreadMessagesToTheThreadsHandler) {
  Drain();
  handled.clear();
  int calls = 0;
  MSG message{nullptr, WM_USER + 7, 1, 2};
  // Only the middle dispatch, made while the handler is set, reaches Handle. That is why both
  // handled and calls show exactly one call.
  EXPECT_EQ(DispatchMessage(&message), 0) << "no handler yet: nothing happens";
  SetThreadMessageHandler(&Handle, &calls);
  EXPECT_EQ(DispatchMessage(&message), 0);
  SetThreadMessageHandler(nullptr, nullptr);
  EXPECT_EQ(DispatchMessage(&message), 0);
  ASSERT_EQ(handled.size(), 1u);
  EXPECT_EQ(handled[0].message, WM_USER + 7u);
  EXPECT_EQ(calls, 1);
}

// A stand-in for the window registry: one window owned by the test thread.
HWND const kWindow = reinterpret_cast<HWND>(0x1234);
ThreadId windowThread = 0;
std::vector<uint32_t> windowMessages;

LRESULT WindowProcedure(HWND, uint32_t message, WPARAM wParam, LPARAM) {
  // For WM_CHAR the character is recorded in place of the message id, so the expected list shows
  // what translation produced.
  windowMessages.push_back(message == WM_CHAR ? static_cast<uint32_t>(wParam) : message);
  // 77 is the value DispatchMessage must pass back from the window procedure.
  return 77;
}

bool Route(HWND window, WindowRoute* route) {
  // Any other window is unknown, so posting to it fails.
  if (window != kWindow) return false;
  *route = WindowRoute{windowThread, &WindowProcedure};
  return true;
}

TEST(Messages, WindowMessagesGoThroughTheWindowRouter) {
  Drain();
  MSG message{kWindow, WM_CLOSE, 0, 0};
  // With no router set, posting to a window fails and dispatching to it returns 0.
  EXPECT_FALSE(PostMessage(kWindow, WM_CLOSE, 0, 0)) << "no window registry yet";
  EXPECT_EQ(DispatchMessage(&message), 0);

  windowThread = GetCurrentThreadId();
  windowMessages.clear();
  SetWindowRouter(&Route);
  ASSERT_TRUE(PostMessage(kWindow, WM_KEYDOWN, 'Q', 0));
  ASSERT_TRUE(PostMessage(nullptr, WM_USER, 0, 0));
  // The router rejects an unknown window, so nothing is queued for it.
  EXPECT_FALSE(PostMessage(reinterpret_cast<HWND>(0x9999), WM_CLOSE, 0, 0));

  // The window filter skips the WM_USER message, which has no window.
  ASSERT_TRUE(PeekMessage(&message, kWindow, 0, 0, PM_REMOVE)) << "filter by window";
  EXPECT_EQ(message.hwnd, kWindow);
  // Translating a key-down queues a WM_CHAR, which arrives as lower-case 'q', and returns true.
  // Translating a WM_CHAR returns false.
  EXPECT_TRUE(TranslateMessage(&message));
  EXPECT_EQ(DispatchMessage(&message), 77);
  ASSERT_TRUE(PeekMessage(&message, kWindow, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, WM_CHAR);
  EXPECT_FALSE(TranslateMessage(&message));
  DispatchMessage(&message);
  EXPECT_EQ(windowMessages, (std::vector<uint32_t>{WM_KEYDOWN, 'q'}));
  SetWindowRouter(nullptr);
  // Draining removes the leftover WM_USER message.
  Drain();
}

int pumped = 0;
TEST(Messages, PeekRunsTheForeignEventPump) {
  pumped = 0;
  SetForeignEventPump([] { ++pumped; });
  MSG message;
  PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE);
  SetForeignEventPump(nullptr);
  PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE);
  // The pump ran only for the first PeekMessage, because it was cleared before the second.
  EXPECT_EQ(pumped, 1);
}

}  // namespace
