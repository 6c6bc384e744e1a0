// Named events over POSIX named semaphores whose value is kept at 0 or 1.
// The semaphore's name carries the user and a hash of the data root, so
// that tests with their own data roots, and other users, never meet.
#include "platform/named_event.h"

#include <fcntl.h>
#include <semaphore.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

#include "platform/data_root.h"

namespace platform {

// One record per open call; several records, in this or other processes, can share a semaphore
// through systemName. created marks the record whose call made the semaphore, and only that record
// unlinks the name on close.
struct NamedEvent {
  sem_t* semaphore = nullptr;
  std::string systemName;
  bool created = false;
};

namespace {

std::string SystemName(std::string_view name) {
  char prefix[64];
  const std::size_t root = std::hash<std::string>{}(DataRoot().string());
  // The prefix holds the user id and the root's hash as 16 hex digits; slashes and NULs in the
  // name become '_', so the name keeps just its leading slash.
  snprintf(prefix, sizeof prefix, "/nv%u-%016zx-", static_cast<unsigned>(getuid()), root);
  std::string result = prefix;
  for (char c : name) result += (c == '/' || c == '\0') ? '_' : c;
  return result;
}

bool ValidName(std::string_view name) { return !name.empty() && name.size() <= kMaxEventName; }

}  // namespace

EventHandle CreateEvent(std::string_view name, bool initiallySignalled) {
  if (!ValidName(name)) return nullptr;
  auto* event = new NamedEvent;
  event->systemName = SystemName(name);
  // O_EXCL reveals whether this call made the semaphore; if it already exists, it is opened as it
  // stands and initiallySignalled is ignored.
  event->semaphore = sem_open(event->systemName.c_str(), O_CREAT | O_EXCL, 0600, initiallySignalled ? 1u : 0u);
  event->created = event->semaphore != SEM_FAILED;
  if (!event->created) event->semaphore = sem_open(event->systemName.c_str(), 0);
  if (event->semaphore == SEM_FAILED) {
    delete event;
    return nullptr;
  }
  return event;
}

EventHandle OpenEvent(std::string_view name) {
  if (!ValidName(name)) return nullptr;
  auto* event = new NamedEvent;
  event->systemName = SystemName(name);
  event->semaphore = sem_open(event->systemName.c_str(), 0);
  if (event->semaphore == SEM_FAILED) {
    delete event;
    return nullptr;
  }
  return event;
}

bool SetEvent(EventHandle event) {
  if (event == nullptr) return false;
  int value = 0;
  if (sem_getvalue(event->semaphore, &value) != 0) return false;
  // Posts only when the value reads 0, so setting an already signalled event adds nothing, and a
  // single wait consumes the signal.
  return value > 0 || sem_post(event->semaphore) == 0;
}

bool ResetEvent(EventHandle event) {
  if (event == nullptr) return false;
  // Drains every pending count without blocking, and returns true even when nothing was taken.
  while (sem_trywait(event->semaphore) == 0) {
  }
  return true;
}

uint32_t WaitForSingleObject(EventHandle event, uint32_t milliseconds) {
  if (event == nullptr) return WAIT_FAILED;
  int status;
  if (milliseconds == INFINITE) {
    do status = sem_wait(event->semaphore);
    while (status != 0 && errno == EINTR);
  } else {
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    // sem_timedwait takes an absolute realtime deadline: 2500 ms from 10.9 s gives 12 s plus 1.4e9
    // ns, which is carried below to 13.4 s.
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
    do status = sem_timedwait(event->semaphore, &deadline);
    while (status != 0 && errno == EINTR);
  }
  if (status == 0) return WAIT_OBJECT_0;
  // errno is still the one from the last failed wait, since nothing in between sets it.
  return errno == ETIMEDOUT ? WAIT_TIMEOUT : WAIT_FAILED;
}

bool CloseEvent(EventHandle event) {
  if (event == nullptr) return false;
  sem_close(event->semaphore);
  // Unlinking removes the name: handles already open keep working, but later OpenEvent calls fail
  // until the event is created again.
  if (event->created) sem_unlink(event->systemName.c_str());
  delete event;
  return true;
}

}  // namespace platform
