/*
 * Gives each thread a Windows-style message queue: a thread gets an id and a queue on first use,
 * kept in a process-wide registry so that other threads can post to it by id. Posts append to the
 * target queue under its mutex and wake its waiters. PeekMessage and GetMessage take the first
 * message that passes a window and range filter, after running an optional foreign event pump.
 * Window messages find their thread and procedure through an installed WindowRouter, and
 * DispatchMessage runs thread jobs and the per-thread handler for messages without a window.
 */
#include "platform/messages.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "text.h"

namespace platform {

namespace {

// Registered message ids are handed out from this range in order; once nextRegisteredMessage
// passes kLastRegisteredMessage, each new name gets 0.
constexpr uint32_t kFirstRegisteredMessage = 0xC000;
constexpr uint32_t kLastRegisteredMessage = 0xFFFF;

struct Queue {
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<MSG> messages;
};

struct Registry {
  std::mutex mutex;
  std::unordered_map<ThreadId, std::shared_ptr<Queue>> queues;
  std::unordered_map<std::string, uint32_t> registeredMessages;  // by case-folded name
  uint32_t nextRegisteredMessage = kFirstRegisteredMessage;
};

// Never destroyed: threads may end (and unregister) while the process exits.
Registry& Queues() {
  static auto* registry = new Registry;
  return *registry;
}

// Ids start at 1, so no thread is ever given 0.
std::atomic<ThreadId> nextThreadId{1};
std::atomic<ForeignEventPump> foreignPump{nullptr};
std::atomic<WindowRouter> windowRouter{nullptr};

// The calling thread's id and queue, registered on first use and removed
// when the thread ends.
struct ThreadQueue {
  // Member initialisers run before the constructor body, so the id and queue are set before the
  // body registers them.
  ThreadId id = nextThreadId++;
  std::shared_ptr<Queue> queue = std::make_shared<Queue>();
  ThreadMessageHandler handler = nullptr;
  void* handlerContext = nullptr;

  ThreadQueue() {
    std::lock_guard guard(Queues().mutex);
    // The registry holds a shared_ptr, so a poster that already fetched the queue keeps it alive
    // after the thread ends and its entry is erased.
    Queues().queues[id] = queue;
  }
  ~ThreadQueue() {
    std::lock_guard guard(Queues().mutex);
    Queues().queues.erase(id);
  }
};

ThreadQueue& Current() {
  // Built on the thread's first call into anything that reaches Current, and destroyed when the
  // thread exits, which unregisters it.
  thread_local ThreadQueue current;
  return current;
}

std::shared_ptr<Queue> QueueOf(ThreadId thread) {
  std::lock_guard guard(Queues().mutex);
  auto it = Queues().queues.find(thread);
  return it == Queues().queues.end() ? nullptr : it->second;
}

bool Post(ThreadId thread, const MSG& message) {
  // The registry lock is released before the queue lock is taken, so this path never holds both at
  // once.
  std::shared_ptr<Queue> queue = QueueOf(thread);
  if (!queue) return false;
  {
    std::lock_guard guard(queue->mutex);
    // A full queue refuses the message instead of blocking the sender.
    if (queue->messages.size() >= kMaxQueuedMessages) return false;
    queue->messages.push_back(message);
  }
  // Wakes every waiter; each one rechecks with its own filter, and one whose filter does not match
  // goes back to sleep.
  queue->arrived.notify_all();
  return true;
}

std::optional<WindowRoute> RouteOf(HWND window) {
  WindowRouter router = windowRouter.load();
  WindowRoute route;
  // With no router installed, or a router that does not know the window, posting to the window
  // fails.
  if (!router || !router(window, &route)) return std::nullopt;
  return route;
}

bool Matches(const MSG& message, HWND window, uint32_t filterMin, uint32_t filterMax) {
  // kThreadMessagesOnly keeps only messages without a window, a null window accepts all, and any
  // other window accepts only its own. WM_QUIT passes every range, and 0..0 means no range.
  if (window == kThreadMessagesOnly && message.hwnd) return false;
  if (window && window != kThreadMessagesOnly && message.hwnd != window) return false;
  if (message.message == WM_QUIT || (filterMin == 0 && filterMax == 0)) return true;
  return message.message >= filterMin && message.message <= filterMax;
}

// Takes (or copies) the first matching message; the caller holds the lock.
bool TakeMatching(Queue& queue, MSG* out, HWND window, uint32_t filterMin, uint32_t filterMax, bool remove) {
  auto it = std::find_if(queue.messages.begin(), queue.messages.end(),
                         [&](const MSG& m) { return Matches(m, window, filterMin, filterMax); });
  if (it == queue.messages.end()) return false;
  *out = *it;
  if (remove) queue.messages.erase(it);
  return true;
}

uint32_t CharacterOfKey(WPARAM key) {
  // Letters come out lower case: 'A' (0x41) gives 'a' (0x61). Digits, space and the four control
  // keys below pass through unchanged, and any other key gives 0, meaning no character.
  if (key >= 'A' && key <= 'Z') return static_cast<uint32_t>(key - 'A' + 'a');
  if ((key >= '0' && key <= '9') || key == ' ') return static_cast<uint32_t>(key);
  switch (key) {
    case 0x08:  // Backspace
    case 0x09:  // Tab
    case 0x0D:  // Enter
    case 0x1B:  // Esc
      return static_cast<uint32_t>(key);
    default: return 0;
  }
}

uint32_t ThreadJobMessage() {
  // Registered once per process, so every thread agrees on the id that PostThreadJob posts and
  // DispatchMessage recognises.
  static const uint32_t id = RegisterWindowMessage("Norvane.ThreadJob");
  return id;
}

}  // namespace

ThreadId GetCurrentThreadId() { return Current().id; }

uint32_t RegisterWindowMessage(std::string_view name) {
  if (name.empty()) return 0;
  std::lock_guard guard(Queues().mutex);
  // Names are folded before lookup, so two spellings that fold alike share one id, and a repeated
  // name gets its existing id back.
  auto [it, inserted] = Queues().registeredMessages.try_emplace(text::Folded(name), 0);
  if (inserted) {
    if (Queues().nextRegisteredMessage > kLastRegisteredMessage) {
      // When the range is used up, the placeholder entry is removed so that a later call does not
      // find 0 stored as if it were registered.
      Queues().registeredMessages.erase(it);
      return 0;
    }
    it->second = Queues().nextRegisteredMessage++;
  }
  return it->second;
}

bool PostThreadMessage(ThreadId thread, uint32_t message, WPARAM wParam, LPARAM lParam) {
  return Post(thread, MSG{nullptr, message, wParam, lParam});
}

bool PostMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  // A null window posts a thread message to the caller's own queue.
  if (!window) return Post(GetCurrentThreadId(), MSG{nullptr, message, wParam, lParam});
  std::optional<WindowRoute> route = RouteOf(window);
  return route && Post(route->thread, MSG{window, message, wParam, lParam});
}

void PostQuitMessage(int exitCode) {
  // Posted like any other message, so a full queue refuses it.
  Post(GetCurrentThreadId(), MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0});
}

bool PeekMessage(MSG* message, HWND window, uint32_t filterMin, uint32_t filterMax, uint32_t removeFlags) {
  if (!message) return false;
  // Never waits; the pump runs first so that host events it turns into posts are seen in this same
  // call.
  if (ForeignEventPump pump = foreignPump.load()) pump();
  Queue& queue = *Current().queue;
  std::lock_guard guard(queue.mutex);
  return TakeMatching(queue, message, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0);
}

bool GetMessage(MSG* message, HWND window, uint32_t filterMin, uint32_t filterMax) {
  if (!message) return false;
  Queue& queue = *Current().queue;
  for (;;) {
    ForeignEventPump pump = foreignPump.load();
    if (pump) pump();
    std::unique_lock lock(queue.mutex);
    // Returns false only for WM_QUIT, which is still removed and copied out, ending the caller's
    // loop.
    if (TakeMatching(queue, message, window, filterMin, filterMax, true)) return message->message != WM_QUIT;
    // With a host event loop to keep alive, wake up now and then to run it.
    if (pump) {
      // A post still wakes this at once, but the pump also runs about every 10 ms; spurious
      // wakeups are harmless because the loop rechecks.
      queue.arrived.wait_for(lock, std::chrono::milliseconds(10));
    } else {
      queue.arrived.wait(lock);
    }
  }
}

bool TranslateMessage(const MSG* message) {
  if (!message || message->message != WM_KEYDOWN) return false;
  uint32_t character = CharacterOfKey(message->wParam);
  if (character == 0) return false;
  // WM_CHAR goes to the same window, or to the caller's queue when hwnd is null, and keeps the
  // key's lParam.
  return PostMessage(message->hwnd, WM_CHAR, character, message->lParam);
}

LRESULT DispatchMessage(const MSG* message) {
  if (!message) return 0;
  if (message->hwnd) {
    std::optional<WindowRoute> route = RouteOf(message->hwnd);
    // A window the router does not know, or one without a procedure, is dropped with result 0.
    if (!route || !route->procedure) return 0;
    return route->procedure(message->hwnd, message->message, message->wParam, message->lParam);
  }
  if (message->message == ThreadJobMessage()) {
    // The job travels in wParam and its context in lParam, as PostThreadJob packed them; whichever
    // thread dispatches the message runs the job.
    reinterpret_cast<ThreadJob>(message->wParam)(reinterpret_cast<void*>(message->lParam));
    return 0;
  }
  ThreadQueue& current = Current();
  // Other messages without a window go to the handler this thread set with
  // SetThreadMessageHandler, if it set one.
  if (current.handler) current.handler(*message, current.handlerContext);
  return 0;
}

bool PostThreadJob(ThreadId thread, ThreadJob job, void* context) {
  if (!job) return false;
  return PostThreadMessage(thread, ThreadJobMessage(), reinterpret_cast<WPARAM>(job),
                           reinterpret_cast<LPARAM>(context));
}

void SetThreadMessageHandler(ThreadMessageHandler handler, void* context) {
  // Kept per thread: only dispatches on the calling thread use this handler.
  Current().handler = handler;
  Current().handlerContext = context;
}

void SetForeignEventPump(ForeignEventPump pump) { foreignPump.store(pump); }

void SetWindowRouter(WindowRouter router) { windowRouter.store(router); }

}  // namespace platform
