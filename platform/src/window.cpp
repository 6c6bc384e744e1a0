// The window registry. This process's windows (top-level and controls) are
// kept in a local table with their procedures; top-level windows are also
// written to the data root's shared list (window_list.h), which is how
// other processes see them. Requests for another process's window go to a
// listener socket of that process ("windows-<pid>.sock" in the ipc folder):
// one frame of operation, handle and argument, answered by one byte.
#include "platform/window.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "file_store.h"
#include "local_socket.h"
#include "platform/data_root.h"
#include "platform/debug.h"
#include "text.h"
#include "window_internal.h"
#include "window_list.h"

namespace platform {

// LoadCursor hands out pointers to one of the static instances in CursorOf, and CursorId reads
// back the IDC_ value stored in id.
struct CursorShape {
  uintptr_t id;
};

namespace {

// Child handles come from a per-process counter starting here, not from the shared list, so they
// never appear in other processes' view.
constexpr uint32_t kFirstChildHandle = 0x80000000;
// Bounds reading a request frame on the listener side and waiting for the one-byte answer on the
// sender side, so an unresponsive peer stalls a call for at most about two seconds per step.
constexpr int kIoTimeoutMs = 2000;

// Everything this process keeps about one of its windows. thread is the creating thread, where
// requests from other processes run; parent holds the owner for top-level windows and the parent
// for children; presenter is only stored and called here, never deleted.
struct LocalWindow {
  bool topLevel = true;
  std::string className;
  std::string title;
  WNDPROC procedure = nullptr;
  ThreadId thread = 0;
  uint32_t parent = 0;
  int id = 0;
  intptr_t userData = 0;
  bool visible = false;
  bool enabled = true;
  WindowPresenter* presenter = nullptr;
};

// One mutex guards every field. order exists because the map iterates by handle number, not
// creation; focus and active hold handle numbers, 0 meaning none.
struct LocalTable {
  std::mutex mutex;
  std::map<uint32_t, LocalWindow> windows;
  std::vector<uint32_t> order;  // creation order, for children
  uint32_t nextChild = kFirstChildHandle;
  uint32_t focus = 0;
  uint32_t active = 0;
};

// Never destroyed: windows may be destroyed from static destructors.
LocalTable& Local() {
  static auto* table = new LocalTable;
  return *table;
}

// When set, requests from other processes go to this executor instead of PostThreadJob.
std::atomic<WindowJobExecutor> jobExecutor{nullptr};

// Returns a copy so the lock is released before the caller sends messages; a procedure calling
// back into this registry would otherwise block on the non-recursive mutex.
std::optional<LocalWindow> LocalCopy(HWND window) {
  std::lock_guard guard(Local().mutex);
  auto it = Local().windows.find(HandleNumber(window));
  if (it == Local().windows.end()) return std::nullopt;
  return it->second;
}

// Changes a local window under the lock; false when it is not ours.
bool WithLocal(HWND window, const std::function<void(LocalWindow&)>& change) {
  // change runs with the mutex held, so it must not call SendMessage or anything else that locks
  // the table; callers copy out what they need and act afterwards.
  std::lock_guard guard(Local().mutex);
  auto it = Local().windows.find(HandleNumber(window));
  if (it == Local().windows.end()) return false;
  change(it->second);
  return true;
}

// ---- the shared list ----

std::filesystem::path ListFile() { return DataRoot() / "windows.txt"; }

// Read once; with the pid it identifies this process's entries, so entries left by an ended
// process whose pid was reused are dropped. If /proc cannot be read it is 0, and since a drop pass
// keeps only entries whose start time reads back equal, such entries do not survive.
uint64_t OwnStartTime() {
  static const uint64_t start = windows::ProcessStartTime(getpid()).value_or(0);
  return start;
}

// Reads without the folder lock and rewrites nothing; a missing file parses as an empty list,
// since the header line does not match.
windows::WindowList ReadShared() {
  windows::WindowList list = windows::ParseWindowList(files::ReadAll(ListFile()).value_or(""));
  windows::DropWindowsOfEndedProcesses(list);
  return list;
}

// Read-modify-write under the folder lock, so concurrent processes do not lose each other's
// updates. change returns false to skip the write, and the result is then false; stale entries
// dropped before change are written only along with a change.
bool UpdateShared(const std::function<bool(windows::WindowList&)>& change) {
  std::filesystem::path file = ListFile();
  files::FolderLock lock(file.parent_path());
  windows::WindowList list = windows::ParseWindowList(files::ReadAll(file).value_or(""));
  windows::DropWindowsOfEndedProcesses(list);
  if (!change(list)) return false;
  return files::ReplaceAll(file, windows::FormatWindowList(list), files::Durability::RuntimeOnly);
}

// Each call reads and parses the whole file, so every lookup of another process's window costs a
// file read.
std::optional<windows::SharedWindow> SharedCopy(HWND window) {
  windows::WindowList list = ReadShared();
  if (windows::SharedWindow* found = list.find(HandleNumber(window))) return *found;
  return std::nullopt;
}

// Does nothing when the handle is no longer listed, for example after its process's entries were
// dropped.
void UpdateSharedWindow(uint32_t handle, const std::function<void(windows::SharedWindow&)>& change) {
  UpdateShared([&](windows::WindowList& list) {
    windows::SharedWindow* found = list.find(handle);
    if (!found) return false;
    const windows::SharedWindow before = *found;
    change(*found);
    return !(*found == before);  // the list is written only when it changes
  });
}

// ---- requests from other processes ----

enum class Request : uint8_t { Show = 1, Activate = 2, Focus = 3 };

// Allocated in accept; Execute hands it on to RunRequest, which frees it through unique_ptr, or
// frees it itself when it cannot be queued.
struct PendingRequest {
  uint32_t handle;
  Request request;
  uint32_t argument;
};

void ApplyShow(HWND window, int command);
void ApplyActivate(HWND window);
void ApplyFocus(HWND window);

// Runs on the window's own thread; the window may have been destroyed between accept and now, in
// which case the request is dropped.
void RunRequest(void* context) {
  std::unique_ptr<PendingRequest> pending(static_cast<PendingRequest*>(context));
  HWND window = HandleFromNumber(pending->handle);
  if (!IsWindow(window)) return;
  switch (pending->request) {
    case Request::Show: ApplyShow(window, static_cast<int>(pending->argument)); break;
    case Request::Activate: ApplyActivate(window); break;
    case Request::Focus: ApplyFocus(window); break;
  }
}

// With an executor installed the request counts as accepted once handed over; otherwise it is
// posted to the thread, and on failure freed here and reported false so the sender is answered 0.
bool Execute(ThreadId thread, PendingRequest* pending) {
  if (WindowJobExecutor executor = jobExecutor.load()) {
    executor(thread, RunRequest, pending);
    return true;
  }
  if (PostThreadJob(thread, RunRequest, pending)) return true;
  delete pending;
  return false;
}

// Keyed by pid, so a sender derives the path from the process field of a shared entry.
std::filesystem::path ListenerPath(int32_t process) {
  return ipc::Folder() / ("windows-" + std::to_string(process) + ".sock");
}

// A thread that accepts connections on the listening socket one at a time; writing to the stop
// pipe wakes its poll for shutdown.
class RequestListener {
 public:
  // On failure the half-built listener is destroyed: no thread runs yet, so the destructor only
  // closes what opened and removes the path. The thread's raw pointer stays valid because the
  // destructor joins before members go.
  static std::unique_ptr<RequestListener> Open(const std::filesystem::path& path) {
    std::unique_ptr<RequestListener> listener(new RequestListener);
    listener->path_ = path;
    listener->socket_ = ipc::Listen(path);
    if (listener->socket_ < 0 || pipe2(listener->stop_, O_CLOEXEC) != 0) return nullptr;
    listener->thread_ = std::thread([raw = listener.get()] { raw->serve(); });
    return listener;
  }

  // The stop byte makes serve return; joining before closing keeps serve from polling descriptors
  // that are already closed.
  ~RequestListener() {
    if (thread_.joinable()) {
      const uint8_t stop = 1;
      (void)!write(stop_[1], &stop, 1);
      thread_.join();
    }
    for (int fd : {socket_, stop_[0], stop_[1]}) {
      if (fd >= 0) close(fd);
    }
    unlink(path_.c_str());
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  RequestListener() = default;

  // A failed poll, such as one interrupted by a signal, is retried. Stop is checked first, so
  // shutdown wins even with a connection pending.
  void serve() {
    for (;;) {
      pollfd entries[2] = {{socket_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(entries, 2, -1) < 0) continue;
      if (entries[1].revents != 0) return;
      if (entries[0].revents & POLLIN) receive();
    }
  }

  // Only peers of the same user are accepted; a frame is at most 9 bytes (operation plus two
  // 32-bit values). An answer byte is sent even when reading fails, as 0.
  void receive() {
    const int connection = ipc::AcceptSameUser(socket_);
    if (connection < 0) return;
    std::vector<uint8_t> frame;
    uint8_t accepted = 0;
    if (ipc::ReadFrame(connection, frame, 9, kIoTimeoutMs)) accepted = accept(frame) ? 1 : 0;
    ipc::WriteAll(connection, &accepted, 1);
    close(connection);
  }

  // Rejects trailing bytes, unknown operations, children and handles this process does not hold.
  // True means queued on the window's thread, not carried out.
  static bool accept(const std::vector<uint8_t>& frame) {
    ipc::Reader reader(frame.data(), frame.size());
    uint8_t request = 0;
    uint32_t handle = 0;
    uint32_t argument = 0;
    if (!reader.U8(request) || !reader.U32(handle) || !reader.U32(argument) || !reader.AtEnd()) return false;
    if (request < 1 || request > 3) return false;
    std::optional<LocalWindow> window = LocalCopy(HandleFromNumber(handle));
    if (!window || !window->topLevel) return false;
    return Execute(window->thread, new PendingRequest{handle, static_cast<Request>(request), argument});
  }

  std::filesystem::path path_;
  int socket_ = -1;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

// One listener per process, moved along when the data root changes (tests
// give each case a root of its own). Never destroyed at exit (a thread may
// still use it), but its socket file is removed then, so that no process
// leaves one behind in the data root.
std::atomic<RequestListener*> g_listener{nullptr};

// At exit only the socket file is removed; the listener object and its thread stay.
void RemoveListenerSocket() {
  if (RequestListener* listener = g_listener.load()) unlink(listener->path().c_str());
}

// Runs for each new top-level window. Nothing changes while the pid and ipc folder give the same
// path; otherwise the old listener is joined and its socket removed before a new one opens. If
// opening fails, windows are still created but other processes' requests to them fail.
void EnsureListener() {
  static std::mutex mutex;
  std::lock_guard guard(mutex);
  std::filesystem::path path = ListenerPath(getpid());
  RequestListener* listener = g_listener.load();
  if (listener && listener->path() == path) return;
  g_listener = nullptr;
  delete listener;
  g_listener = RequestListener::Open(path).release();
  if (!g_listener.load()) OutputDebugString("[platform] windows of this process cannot be reached from others\n");
  static const bool removedAtExit = std::atexit(RemoveListenerSocket) == 0;
  (void)removedAtExit;
}

// Frame: operation byte, then handle and argument as 32-bit little-endian values. True only when
// the owner answers 1, meaning it queued the request; an ended owner or one without a listener
// fails at Connect.
bool SendRequest(const windows::SharedWindow& window, Request request, uint32_t argument) {
  const int connection = ipc::Connect(ListenerPath(window.process));
  if (connection < 0) return false;
  std::vector<uint8_t> frame{static_cast<uint8_t>(request)};
  byteorder::append32le(frame, window.handle);
  byteorder::append32le(frame, argument);
  uint8_t accepted = 0;
  const bool sent = ipc::WriteFrame(connection, frame) && ipc::ReadExact(connection, &accepted, 1, kIoTimeoutMs);
  close(connection);
  return sent && accepted == 1;
}

// For a window of another process: the request; false when there is no such window.
bool RequestOfOwner(HWND window, Request request, uint32_t argument) {
  std::optional<windows::SharedWindow> shared = SharedCopy(window);
  return shared && SendRequest(*shared, request, argument);
}

// ---- local state changes ----

bool RouteWindow(HWND window, WindowRoute* route) {
  std::optional<LocalWindow> local = LocalCopy(window);
  if (!local) return false;
  route->thread = local->thread;
  route->procedure = local->procedure ? local->procedure : DefWindowProc;
  return true;
}

// Every command other than SW_HIDE counts as showing. The shared entry and WM_SHOWWINDOW follow
// only a real change, and only top-level windows are listed; the presenter gets the raw command on
// every call. An unknown window is left alone.
void ApplyShow(HWND window, int command) {
  bool show = command != SW_HIDE;
  bool changed = false;
  bool topLevel = false;
  WindowPresenter* presenter = nullptr;
  WithLocal(window, [&](LocalWindow& local) {
    changed = local.visible != show;
    local.visible = show;
    topLevel = local.topLevel;
    presenter = local.presenter;
  });
  if (changed && topLevel) {
    UpdateSharedWindow(HandleNumber(window), [&](windows::SharedWindow& shared) { shared.visible = show; });
  }
  if (changed) SendMessage(window, WM_SHOWWINDOW, show ? 1 : 0, 0);
  if (presenter) presenter->show(command);
}

// Makes `window` the process's active or focus window (`slot`) under the
// lock; answers the window it replaces, and the window's presenter.
uint32_t TakeSlot(uint32_t LocalTable::*slot, HWND window, WindowPresenter** presenter) {
  // The member pointer lets one function serve both the focus and active slots. A null window
  // clears the slot and gives no presenter.
  std::lock_guard guard(Local().mutex);
  const uint32_t previous = Local().*slot;
  Local().*slot = HandleNumber(window);
  auto it = Local().windows.find(HandleNumber(window));
  *presenter = it == Local().windows.end() ? nullptr : it->second.presenter;
  return previous;
}

// Sets the local active window and the shared foreground, writing the list only if it differs.
// Switching from A to B: A gets WM_ACTIVATE WA_INACTIVE with B, then B gets WA_ACTIVE with A.
// Activating the active window again skips the first message but repeats WA_ACTIVE.
void ApplyActivate(HWND window) {
  WindowPresenter* presenter = nullptr;
  const uint32_t previous = TakeSlot(&LocalTable::active, window, &presenter);
  UpdateShared([&](windows::WindowList& list) {
    if (list.foreground == HandleNumber(window)) return false;
    list.foreground = HandleNumber(window);
    return true;
  });
  if (previous && previous != HandleNumber(window)) {
    SendMessage(HandleFromNumber(previous), WM_ACTIVATE, WA_INACTIVE, static_cast<LPARAM>(HandleNumber(window)));
  }
  SendMessage(window, WM_ACTIVATE, WA_ACTIVE, static_cast<LPARAM>(previous));
  if (presenter) presenter->activate();
}

// Focusing the focused window does nothing. From A to B: A gets WM_KILLFOCUS with B, then B gets
// WM_SETFOCUS with A. A null window clears focus: A gets WM_KILLFOCUS with 0 and no window gets
// WM_SETFOCUS.
void ApplyFocus(HWND window) {
  WindowPresenter* presenter = nullptr;
  const uint32_t previous = TakeSlot(&LocalTable::focus, window, &presenter);
  if (previous == HandleNumber(window)) return;
  if (previous) SendMessage(HandleFromNumber(previous), WM_KILLFOCUS, HandleNumber(window), 0);
  if (window) SendMessage(window, WM_SETFOCUS, previous, 0);
  if (presenter) presenter->focus();
}

// Installed again with each new window: whoever replaced the router (a
// test with a router of its own) gave up routing for windows made since.
void InstallRouter() { SetWindowRouter(RouteWindow); }


// Static shapes give stable addresses, so equal ids give equal handles; ids other than these three
// give nullptr.
HCURSOR CursorOf(uintptr_t id) {
  static CursorShape arrow{IDC_ARROW};
  static CursorShape beam{IDC_IBEAM};
  static CursorShape wait{IDC_WAIT};
  switch (id) {
    case IDC_ARROW: return &arrow;
    case IDC_IBEAM: return &beam;
    case IDC_WAIT: return &wait;
    default: return nullptr;
  }
}

// One cursor for the whole process, not per window; SetCursor swaps it atomically and returns the
// old one.
std::atomic<HCURSOR> currentCursor{nullptr};

}  // namespace

namespace windows {

// The parent may be any window of this process, children included. The counter wraps from
// 0xFFFFFFFF back to 2^31. Handle allocation and the parent check share one lock, and the child
// runs on the calling thread.
HWND CreateChildWindow(HWND parent, int id, std::string_view className, WNDPROC procedure, bool visible,
                       bool enabled) {
  InstallRouter();
  std::lock_guard guard(Local().mutex);
  if (!Local().windows.count(HandleNumber(parent))) return nullptr;
  uint32_t handle = Local().nextChild++;
  if (Local().nextChild == 0) Local().nextChild = kFirstChildHandle;
  LocalWindow child;
  child.topLevel = false;
  child.className = std::string(className);
  child.procedure = procedure;
  child.thread = GetCurrentThreadId();
  child.parent = HandleNumber(parent);
  child.id = id;
  child.visible = visible;
  child.enabled = enabled;
  Local().windows[handle] = std::move(child);
  Local().order.push_back(handle);
  return HandleFromNumber(handle);
}

// Direct children only, matched by parent number; top-level windows owned by parent are excluded
// by the topLevel check.
std::vector<HWND> ChildWindows(HWND parent) {
  std::lock_guard guard(Local().mutex);
  std::vector<HWND> children;
  for (uint32_t handle : Local().order) {
    auto it = Local().windows.find(handle);
    if (it != Local().windows.end() && it->second.parent == HandleNumber(parent) && !it->second.topLevel) {
      children.push_back(HandleFromNumber(handle));
    }
  }
  return children;
}

}  // namespace windows

// The handle comes from the shared list under its folder lock, unique across processes;
// MakeRoomForOne may first evict the oldest entries. The entry is listed, not visible, before the
// local entry exists, so requests arriving in between are refused. WM_CREATE is sent after the
// lock is released; null when no handle is free or the list cannot be written.
HWND CreateWindow(std::string_view className, std::string_view title, WNDPROC procedure, HWND owner) {
  InstallRouter();
  uint32_t handle = 0;
  bool written = UpdateShared([&](windows::WindowList& list) {
    windows::MakeRoomForOne(list);
    handle = windows::AllocateHandle(list);
    if (!handle) return false;
    list.windows.push_back(windows::SharedWindow{handle, getpid(), OwnStartTime(), false, HandleNumber(owner),
                                                 std::string(className), std::string(title)});
    return true;
  });
  if (!written || !handle) return nullptr;
  EnsureListener();
  {
    std::lock_guard guard(Local().mutex);
    LocalWindow window;
    window.className = std::string(className);
    window.title = std::string(title);
    window.procedure = procedure;
    window.thread = GetCurrentThreadId();
    window.parent = HandleNumber(owner);
    Local().windows[handle] = std::move(window);
    Local().order.push_back(handle);
  }
  HWND window = HandleFromNumber(handle);
  SendMessage(window, WM_CREATE, 0, 0);
  return window;
}

// WM_DESTROY goes first, then each child is destroyed recursively, then WM_NCDESTROY, and only
// then is the entry removed, so procedures can still query the window during both messages. Focus
// and active slots are cleared without WM_KILLFOCUS; windows of other processes cannot be
// destroyed.
bool DestroyWindow(HWND window) {
  std::optional<LocalWindow> local = LocalCopy(window);
  if (!local) return false;
  SendMessage(window, WM_DESTROY, 0, 0);
  for (HWND child : windows::ChildWindows(window)) DestroyWindow(child);
  SendMessage(window, WM_NCDESTROY, 0, 0);
  {
    std::lock_guard guard(Local().mutex);
    uint32_t handle = HandleNumber(window);
    Local().windows.erase(handle);
    std::erase(Local().order, handle);
    if (Local().focus == handle) Local().focus = 0;
    if (Local().active == handle) Local().active = 0;
  }
  if (local->topLevel) {
    UpdateShared([&](windows::WindowList& list) {
      std::erase_if(list.windows, [&](const windows::SharedWindow& w) { return w.handle == HandleNumber(window); });
      if (list.foreground == HandleNumber(window)) list.foreground = 0;
      return true;
    });
  }
  return true;
}

// This process's table first, then the shared list.
bool IsWindow(HWND window) {
  if (!window) return false;
  if (LocalCopy(window)) return true;
  return SharedCopy(window).has_value();
}

// Only top-level windows of every process, newest first, since new entries are appended. A
// procedure returning false stops the walk and makes the result false.
bool EnumWindows(WNDENUMPROC procedure, LPARAM param) {
  if (!procedure) return false;
  windows::WindowList list = ReadShared();
  for (auto it = list.windows.rbegin(); it != list.windows.rend(); ++it) {
    if (!procedure(HandleFromNumber(it->handle), param)) return false;
  }
  return true;
}

std::string GetClassName(HWND window) {
  if (std::optional<LocalWindow> local = LocalCopy(window)) return local->className;
  if (std::optional<windows::SharedWindow> shared = SharedCopy(window)) return shared->className;
  return {};
}

int GetClassName(HWND window, char* buffer, int size) { return text::CopyToBuffer(GetClassName(window), buffer, size); }

// Local windows answer through WM_GETTEXTLENGTH, so a procedure can override it; for another
// process the listed title's byte length is used.
int GetWindowTextLength(HWND window) {
  if (LocalCopy(window)) return static_cast<int>(SendMessage(window, WM_GETTEXTLENGTH, 0, 0));
  std::optional<windows::SharedWindow> shared = SharedCopy(window);
  return shared ? static_cast<int>(shared->title.size()) : 0;
}

// The buffer is emptied first so every failure leaves an empty string.
int GetWindowText(HWND window, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  if (LocalCopy(window)) {
    return static_cast<int>(SendMessage(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
  }
  std::optional<windows::SharedWindow> shared = SharedCopy(window);
  return shared ? text::CopyToBuffer(shared->title, buffer, size) : 0;
}

// One byte more than the reported length leaves room for the terminator; the string is then cut to
// the count actually copied.
std::string GetWindowText(HWND window) {
  std::string text(static_cast<std::size_t>(std::max(GetWindowTextLength(window), 0)) + 1, '\0');
  int copied = GetWindowText(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return text;
}

// Only for local windows; the copy gives the procedure a zero-terminated string, and a nonzero
// answer means success.
bool SetWindowText(HWND window, std::string_view text) {
  if (!LocalCopy(window)) return false;
  std::string zeroTerminated(text);
  return SendMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(zeroTerminated.c_str())) != 0;
}

// Newest top-level window first; the class compares case-insensitively, the title exactly, and a
// null argument matches anything.
HWND FindWindow(const char* className, const char* title) {
  windows::WindowList list = ReadShared();
  for (auto it = list.windows.rbegin(); it != list.windows.rend(); ++it) {
    if (className && !text::EqualsNoCase(it->className, className)) continue;
    if (title && it->title != title) continue;
    return HandleFromNumber(it->handle);
  }
  return nullptr;
}

// The thread id is known only for local windows; for another process's window the result is 0 with
// the process id filled in. Unknown windows give 0 and process 0.
ThreadId GetWindowThreadProcessId(HWND window, uint32_t* processId) {
  if (processId) *processId = 0;
  if (std::optional<LocalWindow> local = LocalCopy(window)) {
    if (processId) *processId = static_cast<uint32_t>(getpid());
    return local->thread;
  }
  if (std::optional<windows::SharedWindow> shared = SharedCopy(window); shared && processId) {
    *processId = static_cast<uint32_t>(shared->process);
  }
  return 0;
}

// Returns visibility before the call: the copy is taken before ApplyShow. For another process the
// request's outcome is ignored and the listed flag, read before sending, is returned.
bool ShowWindow(HWND window, int command) {
  if (std::optional<LocalWindow> local = LocalCopy(window)) {
    ApplyShow(window, command);
    return local->visible;
  }
  std::optional<windows::SharedWindow> shared = SharedCopy(window);
  if (!shared) return false;
  SendRequest(*shared, Request::Show, static_cast<uint32_t>(command));
  return shared->visible;
}

bool IsWindowVisible(HWND window) {
  if (std::optional<LocalWindow> local = LocalCopy(window)) return local->visible;
  std::optional<windows::SharedWindow> shared = SharedCopy(window);
  return shared && shared->visible;
}

// Returns whether the window was disabled before; false also for windows not in this process.
// WM_ENABLE is sent only on a change.
bool EnableWindow(HWND window, bool enable) {
  bool wasDisabled = false;
  bool changed = false;
  if (!WithLocal(window, [&](LocalWindow& local) {
        wasDisabled = !local.enabled;
        changed = local.enabled != enable;
        local.enabled = enable;
      })) {
    return false;
  }
  if (changed) SendMessage(window, WM_ENABLE, enable ? 1 : 0, 0);
  return wasDisabled;
}

// The shared list carries no enabled flag, so any listed window of another process counts as
// enabled.
bool IsWindowEnabled(HWND window) {
  std::optional<LocalWindow> local = LocalCopy(window);
  if (local) return local->enabled;
  return SharedCopy(window).has_value();
}

// Children cannot become foreground; for another process's window the result is whether its owner
// queued the request.
bool SetForegroundWindow(HWND window) {
  if (std::optional<LocalWindow> local = LocalCopy(window)) {
    if (!local->topLevel) return false;
    ApplyActivate(window);
    return true;
  }
  return RequestOfOwner(window, Request::Activate, 0);
}

// Comes from the shared list, so it reflects every process.
HWND GetForegroundWindow() { return HandleFromNumber(ReadShared().foreground); }

// Returns this process's previous focus, even when the window belongs to another process; nullptr
// when that process refuses.
HWND SetFocus(HWND window) {
  HWND previous = GetFocus();
  if (!window || LocalCopy(window)) {
    ApplyFocus(window);
    return previous;
  }
  return RequestOfOwner(window, Request::Focus, 0) ? previous : nullptr;
}

// Focus and active windows are per process, read from the local table.
HWND GetFocus() {
  std::lock_guard guard(Local().mutex);
  return HandleFromNumber(Local().focus);
}

HWND GetActiveWindow() {
  std::lock_guard guard(Local().mutex);
  return HandleFromNumber(Local().active);
}

// Top-level windows report their owner, children their parent.
HWND GetParent(HWND window) {
  if (std::optional<LocalWindow> local = LocalCopy(window)) return HandleFromNumber(local->parent);
  std::optional<windows::SharedWindow> shared = SharedCopy(window);
  return shared ? HandleFromNumber(shared->owner) : nullptr;
}

// Returns the previous value; an unknown index or a window of another process changes nothing and
// gives 0. A new GWLP_WNDPROC takes effect from the next SendMessage.
intptr_t SetWindowLongPtr(HWND window, int index, intptr_t value) {
  intptr_t previous = 0;
  WithLocal(window, [&](LocalWindow& local) {
    switch (index) {
      case GWLP_WNDPROC:
        previous = reinterpret_cast<intptr_t>(local.procedure);
        local.procedure = reinterpret_cast<WNDPROC>(value);
        break;
      case GWLP_USERDATA:
        previous = local.userData;
        local.userData = value;
        break;
      case GWLP_ID:
        previous = local.id;
        local.id = static_cast<int>(value);
        break;
      default: break;
    }
  });
  return previous;
}

intptr_t GetWindowLongPtr(HWND window, int index) {
  std::optional<LocalWindow> local = LocalCopy(window);
  if (!local) return 0;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<intptr_t>(local->procedure);
    case GWLP_USERDATA: return local->userData;
    case GWLP_ID: return local->id;
    default: return 0;
  }
}

LRESULT CallWindowProc(WNDPROC procedure, HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  return procedure ? procedure(window, message, wParam, lParam) : DefWindowProc(window, message, wParam, lParam);
}

// Calls the procedure directly on the calling thread, whatever thread created the window; windows
// of other processes give 0. The procedure comes from a copy, so replacing it mid-call affects
// only later messages.
LRESULT SendMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  std::optional<LocalWindow> local = LocalCopy(window);
  if (!local) return 0;
  return CallWindowProc(local->procedure, window, message, wParam, lParam);
}

// WM_SETTEXT stores the title, empty for a null pointer, updates the shared entry only for
// top-level windows and only if it differs, and answers 1. WM_GETTEXT takes the buffer size from
// wParam.
LRESULT DefWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SETTEXT: {
      std::string title = lParam ? reinterpret_cast<const char*>(lParam) : "";
      bool topLevel = false;
      WindowPresenter* presenter = nullptr;
      if (!WithLocal(window, [&](LocalWindow& local) {
            local.title = title;
            topLevel = local.topLevel;
            presenter = local.presenter;
          })) {
        return 0;
      }
      if (topLevel) UpdateSharedWindow(HandleNumber(window), [&](windows::SharedWindow& w) { w.title = title; });
      if (presenter) presenter->setTitle(title);
      return 1;
    }
    case WM_GETTEXT: {
      std::optional<LocalWindow> local = LocalCopy(window);
      return local ? text::CopyToBuffer(local->title, reinterpret_cast<char*>(lParam), static_cast<int>(wParam)) : 0;
    }
    case WM_GETTEXTLENGTH: {
      std::optional<LocalWindow> local = LocalCopy(window);
      return local ? static_cast<LRESULT>(local->title.size()) : 0;
    }
    case WM_SETCURSOR: SetCursor(LoadCursor(nullptr, IDC_ARROW)); return 0;
    default: return 0;
  }
}

// Only the built-in cursors: any module yields nullptr.
HCURSOR LoadCursor(void* module, uintptr_t cursorId) { return module ? nullptr : CursorOf(cursorId); }

HCURSOR SetCursor(HCURSOR cursor) { return currentCursor.exchange(cursor); }

HCURSOR GetCursor() { return currentCursor.load(); }

uintptr_t CursorId(HCURSOR cursor) { return cursor ? cursor->id : 0; }

// False for windows of other processes; the presenter is stored, not owned.
bool SetWindowPresenter(HWND window, WindowPresenter* presenter) {
  return WithLocal(window, [&](LocalWindow& local) { local.presenter = presenter; });
}

void SetWindowJobExecutor(WindowJobExecutor executor) { jobExecutor.store(executor); }

}  // namespace platform
