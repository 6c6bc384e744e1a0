#include "platform/debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

struct SinkState {
  std::mutex mutex;
  DebugSink sink;
};

SinkState& State() {
  static auto* state = new SinkState;
  return *state;
}

// Read on every call, so that a test or a user can switch it on at any time.
bool DebugToStderr() {
  const char* setting = std::getenv("NORVANE_DEBUG");
  return setting && std::strcmp(setting, "1") == 0;
}

}  // namespace

void OutputDebugString(std::string_view text) {
  DebugSink sink;
  {
    std::lock_guard guard(State().mutex);
    sink = State().sink;
  }
  // Called outside the lock: a sink may itself write debug output.
  if (sink) {
    sink(text);
  } else if (DebugToStderr()) {
    std::fwrite(text.data(), 1, text.size(), stderr);
  }
}

DebugSink SetDebugSink(DebugSink sink) {
  std::lock_guard guard(State().mutex);
  std::swap(State().sink, sink);
  return sink;
}

}  // namespace platform
