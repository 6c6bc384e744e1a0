// The shared list of top-level windows, one file per data root
// ("windows.txt"), read and replaced under the data root's folder lock:
//
//   Norvane windows 1
//   next 65554
//   foreground 65552
//   W 65552 4711 123456789 1 0 XLMAIN Book1%20-%20Sheet
//
// "W" lines: handle, owner's process id, that process's start time (clock
// ticks since boot, so that a reused pid is not taken for the owner),
// visible (0/1), owner window, class and title (percent-escaped: '%',
// blanks, control bytes and DEL as %XX). Lines in creation order. Reading
// never fails: a line that does not parse is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::windows {

struct SharedWindow {
  uint32_t handle = 0;
  int32_t process = 0;
  uint64_t processStart = 0;
  bool visible = false;
  uint32_t owner = 0;
  std::string className;
  std::string title;
  bool operator==(const SharedWindow&) const = default;
};

struct WindowList {
  uint32_t next = 0;
  uint32_t foreground = 0;
  std::vector<SharedWindow> windows;

  SharedWindow* find(uint32_t handle);
};

// The most windows the list holds. Far more than people open, and bounded
// so that a list filled by someone else (or left by a runaway program) can
// neither use up the handles nor slow every reader down: the list keeps
// its newest windows.
constexpr std::size_t kMaxWindows = 1024;

// At most kMaxWindows windows, the newest of the text.
WindowList ParseWindowList(std::string_view text);
// Drops the oldest windows until one more fits within kMaxWindows.
void MakeRoomForOne(WindowList& list);
std::string FormatWindowList(const WindowList& list);

// Handles live in [kFirstHandle, kLastHandle]; controls use numbers above.
constexpr uint32_t kFirstHandle = 0x00010002;
constexpr uint32_t kLastHandle = 0x7FFFFFFE;

// The next handle from list.next on: even, never 0 in its low 16 bits, and
// not sharing its low 16 bits with a window of the list. Advances
// list.next. Zero when every low half is taken.
uint32_t AllocateHandle(WindowList& list);

// The start time of a process (field 22 of /proc/<pid>/stat), nullopt when
// it does not run.
std::optional<uint64_t> ProcessStartTime(int32_t process);

// Drops windows of processes that ended (or whose pid now names another
// process). Returns whether any were dropped.
bool DropWindowsOfEndedProcesses(WindowList& list);

}  // namespace platform::windows
