/*
 * Reads and writes the text form of the shared window list and keeps it in bounds. ParseWindowList
 * accepts only text starting with the header line and keeps the next counter, the foreground
 * handle and one entry per W line, skipping malformed lines and repeated handles; FormatWindowList
 * writes the same layout back with blanks in class names and titles escaped. AllocateHandle picks
 * even handles with unused low halves and advances next, and the parse and MakeRoomForOne cap the
 * list at kMaxWindows by dropping the oldest entries. Every step that removes entries also clears
 * a foreground that no longer matches one.
 */
#include "window_list.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "platform/percent_escape.h"
#include "text.h"

namespace platform::windows {

namespace {

// The first line must equal this exactly; any other text parses as an empty list.
constexpr std::string_view kHeader = "Norvane windows 1";

// Fields between single blanks; an empty last field (an empty title) counts.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    std::size_t space = line.find(' ');
    fields.push_back(line.substr(0, space));
    if (space == std::string_view::npos) return fields;
    line.remove_prefix(space + 1);
  }
}

template <typename Number>
bool ParseNumber(std::string_view field, Number& out) {
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), out);
  return error == std::errc() && end == field.data() + field.size();
}

// Fields in order: marker, handle, process, process start, visible, owner, class, title. Any
// nonzero visible value counts as true, and both escaped texts must decode.
std::optional<SharedWindow> ParseWindow(const std::vector<std::string_view>& fields) {
  if (fields.size() != 8) return std::nullopt;
  SharedWindow window;
  int visible = 0;
  if (!ParseNumber(fields[1], window.handle) || !ParseNumber(fields[2], window.process) ||
      !ParseNumber(fields[3], window.processStart) || !ParseNumber(fields[4], visible) ||
      !ParseNumber(fields[5], window.owner)) {
    return std::nullopt;
  }
  if (window.handle < kFirstHandle || window.handle > kLastHandle || window.process <= 0) return std::nullopt;
  std::optional<std::string> className = PercentUnescape(fields[6]);
  std::optional<std::string> title = PercentUnescape(fields[7]);
  if (!className || !title) return std::nullopt;
  window.visible = visible != 0;
  window.className = std::move(*className);
  window.title = std::move(*title);
  return window;
}

}  // namespace

// Linear search, first match; the pointer is invalidated by any change to the vector.
SharedWindow* WindowList::find(uint32_t handle) {
  for (SharedWindow& window : windows) {
    if (window.handle == handle) return &window;
  }
  return nullptr;
}

// Unknown or malformed lines are ignored, and a repeated handle keeps its first entry. Over the
// cap, the last kMaxWindows entries, the most recently appended, are kept.
WindowList ParseWindowList(std::string_view text) {
  WindowList list;
  std::vector<std::string_view> lines = text::Lines(text);
  if (lines.empty() || lines.front() != kHeader) return list;
  std::set<uint32_t> seen;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string_view> fields = Fields(lines[i]);
    if (fields.empty()) continue;
    if (fields[0] == "next" && fields.size() == 2) {
      ParseNumber(fields[1], list.next);
    } else if (fields[0] == "foreground" && fields.size() == 2) {
      ParseNumber(fields[1], list.foreground);
    } else if (fields[0] == "W") {
      std::optional<SharedWindow> window = ParseWindow(fields);
      if (window && seen.insert(window->handle).second) list.windows.push_back(std::move(*window));
    }
  }
  if (list.windows.size() > kMaxWindows) {
    list.windows.erase(list.windows.begin(), list.windows.end() - static_cast<std::ptrdiff_t>(kMaxWindows));
  }
  if (list.foreground && !list.find(list.foreground)) list.foreground = 0;
  return list;
}

// Leaves at most kMaxWindows - 1 entries, so one append stays within the cap: at exactly the cap,
// one oldest entry goes.
void MakeRoomForOne(WindowList& list) {
  if (list.windows.size() < kMaxWindows) return;
  list.windows.erase(list.windows.begin(),
                     list.windows.begin() + static_cast<std::ptrdiff_t>(list.windows.size() - kMaxWindows + 1));
  if (list.foreground && !list.find(list.foreground)) list.foreground = 0;
}

std::string FormatWindowList(const WindowList& list) {
  std::ostringstream out;
  out << kHeader << "\nnext " << list.next << "\nforeground " << list.foreground << "\n";
  for (const SharedWindow& window : list.windows) {
    out << "W " << window.handle << ' ' << window.process << ' ' << window.processStart << ' '
        << (window.visible ? 1 : 0) << ' ' << window.owner << ' ' << PercentEscape(window.className, " ") << ' '
        << PercentEscape(window.title, " ") << "\n";
  }
  return out.str();
}

// Handles collide on their low 16 bits alone. From next = 0x10007 the search starts at 0x10006 and
// steps by 2, wrapping to kFirstHandle; after 0x10000 tries without a free value the result is 0.
uint32_t AllocateHandle(WindowList& list) {
  std::set<uint16_t> taken;
  for (const SharedWindow& window : list.windows) taken.insert(static_cast<uint16_t>(window.handle & 0xFFFF));
  uint32_t candidate = list.next < kFirstHandle || list.next > kLastHandle ? kFirstHandle : list.next & ~1u;
  // Even handles with a nonzero low half: 32767 low halves to choose from.
  for (uint32_t tries = 0; tries < 0x10000; ++tries) {
    uint16_t low = static_cast<uint16_t>(candidate & 0xFFFF);
    if (low != 0 && !taken.count(low)) {
      list.next = candidate + 2 > kLastHandle ? kFirstHandle : candidate + 2;
      return candidate;
    }
    candidate = candidate + 2 > kLastHandle ? kFirstHandle : candidate + 2;
  }
  return 0;
}

// Field 22 of /proc/<pid>/stat is the process start time; the count starts at 3 because the first
// token after ')' is field 3. A missing process reads as empty text, with no ')', so the result is
// empty.
std::optional<uint64_t> ProcessStartTime(int32_t process) {
  if (process <= 0) return std::nullopt;
  std::ifstream file("/proc/" + std::to_string(process) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The command name (field 2) is in parentheses and may hold blanks: count
  // from the last ')'.
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(stat.substr(close + 1));
  std::string field;
  for (int index = 3; rest >> field; ++index) {
    if (index == 22) {
      uint64_t start = 0;
      if (!ParseNumber(std::string_view(field), start)) return std::nullopt;
      return start;
    }
  }
  return std::nullopt;
}

// Drops entries whose process cannot be read or whose start time differs, as when a pid was
// reused; one file read per entry. True when anything was removed.
bool DropWindowsOfEndedProcesses(WindowList& list) {
  std::size_t before = list.windows.size();
  std::erase_if(list.windows, [](const SharedWindow& window) {
    std::optional<uint64_t> start = ProcessStartTime(window.process);
    return !start || *start != window.processStart;
  });
  if (list.foreground && !list.find(list.foreground)) list.foreground = 0;
  return list.windows.size() != before;
}

}  // namespace platform::windows
