// Registered messages posted to a thread of another process
// (PostThreadMessage across processes). A thread that wants to receive
// them opens an endpoint; its system-wide thread id is what the other
// process needs, and travels to it by whatever means the two agree on.
// Registered message ids differ between processes, so the message travels
// by name and arrives under the receiver's own id for that name.
//
// Only processes of the same user and the same data root reach each other.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/messages.h"

namespace platform {

// The kernel's id of the calling thread: unique across processes, 32 bits.
uint32_t SystemThreadId();

constexpr std::size_t kMaxRemoteMessageName = 255;

class RemoteMessageEndpoint {
 public:
  // Opens the endpoint of the calling thread; null when it cannot listen.
  // Messages that arrive are posted to the calling thread's queue.
  static std::unique_ptr<RemoteMessageEndpoint> Open();
  ~RemoteMessageEndpoint();
  RemoteMessageEndpoint(const RemoteMessageEndpoint&) = delete;
  RemoteMessageEndpoint& operator=(const RemoteMessageEndpoint&) = delete;

  uint32_t threadId() const { return systemThread_; }

 private:
  RemoteMessageEndpoint() = default;
  struct Listener;
  std::unique_ptr<Listener> listener_;
  uint32_t systemThread_ = 0;
};

// Posts RegisterWindowMessage(name) with the two parameters to the thread's
// queue. False when the thread has no open endpoint or refused the message.
bool PostRemoteThreadMessage(uint32_t systemThreadId, std::string_view registeredName, WPARAM wParam,
                             LPARAM lParam);

}  // namespace platform
