// Named events shared between the processes of one user and one data root
// (CreateEvent / OpenEvent / SetEvent / WaitForSingleObject). Events reset
// automatically: a wait that succeeds takes the signal, and signalling an
// event that is already signalled changes nothing.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

using EventHandle = struct NamedEvent*;

constexpr uint32_t WAIT_OBJECT_0 = 0;
constexpr uint32_t WAIT_TIMEOUT = 258;
constexpr uint32_t WAIT_FAILED = 0xFFFFFFFF;
constexpr uint32_t INFINITE = 0xFFFFFFFF;

// Creates the event, or opens it when one of that name exists. Null when
// the name is empty, longer than kMaxEventName, or the system refuses.
constexpr std::size_t kMaxEventName = 200;
EventHandle CreateEvent(std::string_view name, bool initiallySignalled);
// Null when no event of that name exists.
EventHandle OpenEvent(std::string_view name);
bool SetEvent(EventHandle event);
bool ResetEvent(EventHandle event);
uint32_t WaitForSingleObject(EventHandle event, uint32_t milliseconds);
// The name disappears when the handle that created it is closed.
bool CloseEvent(EventHandle event);

}  // namespace platform
