/*
 * Holds each thread's state for one host call: the timeouts read from the router's settings file,
 * whether the caller's callback points at code, and the first timeout message. BeginHostCall
 * resets all of it, so the settings are reread and the callback rechecked on each call.
 * HostDeadline measures against steady_clock, and TakeTimeoutNote hands the message over once.
 */
#include "links/host_wait.h"

#include <cstdio>

#include "platform/memory.h"
#include "platform/profile.h"

namespace engine {
namespace {

// The router's settings file and its defaults (seconds, 1 to 3600).
constexpr const char* kRouterSettings = "router.ini";
constexpr const char* kRouterSection = "Router";

// A value of 0, below 0 or above 3600 falls back to the default; for example, 5000 gives the
// fallback.
int RouterSeconds(const char* key, int fallback) {
  const auto value = static_cast<int32_t>(platform::GetPrivateProfileInt(kRouterSection, key, fallback, kRouterSettings));
  return value > 0 && value <= 3600 ? value : fallback;
}

struct CallState {
  WaitCallback checkedCallback = nullptr;
  bool callbackChecked = false;
  bool callbackCallable = false;
  int connectSeconds = 0;  // 0: not read yet in this call
  int receiveSeconds = 0;
  std::string timeoutNote;
};

// Calls come from the thread that owns the caller's window; each thread
// keeps its own.
thread_local CallState state;

int TimeoutSeconds(WaitKind kind) {
  // Both timeouts are read together on the first use in a call.
  if (state.connectSeconds == 0) {
    state.connectSeconds = RouterSeconds("ConnectTimeout", 10);
    state.receiveSeconds = RouterSeconds("ReceiveTimeout", 60);
  }
  return kind == WaitKind::Connect ? state.connectSeconds : state.receiveSeconds;
}

}  // namespace

void BeginHostCall() { state = CallState{}; }

bool IsCallableCallback(WaitCallback callback) {
  if (callback == nullptr) return false;
  // The check runs again only when a different callback is passed.
  if (!state.callbackChecked || state.checkedCallback != callback) {
    state.checkedCallback = callback;
    state.callbackChecked = true;
    state.callbackCallable = !platform::IsBadCodePtr(reinterpret_cast<const void*>(callback));
  }
  return state.callbackCallable;
}

HostDeadline::HostDeadline(WaitKind kind) : kind_(kind) { Restart(); }

void HostDeadline::Restart() { start_ = std::chrono::steady_clock::now(); }

int HostDeadline::Seconds() {
  // Each deadline reads its timeout once and keeps it.
  if (seconds_ == 0) seconds_ = TimeoutSeconds(kind_);
  return seconds_;
}

bool HostDeadline::Passed(const char* what) {
  if (std::chrono::steady_clock::now() < start_ + std::chrono::seconds(Seconds())) return false;
  NoteExpired(what);
  return true;
}

void HostDeadline::NoteExpired(const char* what) {
  // Only the first expiry in a call is noted.
  if (!state.timeoutNote.empty()) return;
  char text[256];
  std::snprintf(text, sizeof text, "No answer from the host within %d seconds (%s) while %s.", Seconds(),
                kind_ == WaitKind::Connect ? "ConnectTimeout" : "ReceiveTimeout", what);
  state.timeoutNote = text;
}

std::string TakeTimeoutNote() {
  std::string note;
  // The swap empties the note, so a second take returns "".
  note.swap(state.timeoutNote);
  return note;
}

}  // namespace engine
