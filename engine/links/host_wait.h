// Waiting for the host. Every wait of the engine (a socket receive, an APPC
// receive, the classic stream's start-up and turn-around waits) has a
// deadline from the router's own settings: ConnectTimeout while a
// conversation is set up, ReceiveTimeout while a reply is awaited. A wait
// that runs out notes what timed out; the stream returns that text with its
// communication error.
//
// Also kept for one EHNTF_STF call: whether the caller's progress callback
// points at code. Asking costs a look at the process's mappings, so it is
// asked once per call, however often a wait calls the callback.
#pragma once

#include <chrono>
#include <string>

namespace engine {

using WaitCallback = void (*)();

// Starts a new call: forgets the callback check, the timeouts and the note.
void BeginHostCall();

// Whether the callback may be called (null, or not code: false).
bool IsCallableCallback(WaitCallback callback);

enum class WaitKind { Connect, Receive };

class HostDeadline {
 public:
  explicit HostDeadline(WaitKind kind);
  // True once the wait has lasted the router's timeout; the first time it
  // notes "No answer from the host within N seconds (...) while <what>."
  bool Passed(const char* what);
  // A wait with the same timeout ran out elsewhere (inside the router):
  // notes it as Passed would.
  void NoteExpired(const char* what);
  // Something arrived: the wait starts again.
  void Restart();

 private:
  // The router's timeout, read at the first look that finds nothing yet: a
  // deadline is made for every message, and most find their data there.
  int Seconds();

  WaitKind kind_;
  int seconds_ = 0;  // 0: not read yet
  std::chrono::steady_clock::time_point start_;
};

// The note of a wait of this call that ran out of time (cleared), or "".
std::string TakeTimeoutNote();

}  // namespace engine
