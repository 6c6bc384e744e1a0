/*
 * Answers whether a whole address range lies in this process's mappings with a given permission,
 * by reading /proc/self/maps as text. ReadMaps loads the file into one string, ParseMapping splits
 * each line into start, end and the four permission letters, and MappedWith walks the lines with a
 * cursor that moves forward through adjoining mappings. The permissions field is a view into the
 * string ReadMaps returned, so that string must outlive every Mapping.
 */
#include "memory_maps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::maps {

namespace {

// Returns an empty string if the file cannot be opened; MappedWith then finds no lines and answers
// false for any range of non-zero size.
std::string ReadMaps() {
  std::string maps;
  int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return maps;
  char chunk[16384];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    // A read cut short by a signal is retried; end of file or any other error ends the loop,
    // keeping whatever was read so far.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    maps.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return maps;
}

struct Mapping {
  uintptr_t start = 0;
  uintptr_t end = 0;
  std::string_view permissions;
};

bool ParseMapping(std::string_view line, Mapping& mapping) {
  std::size_t dash = line.find('-');
  std::size_t space = line.find(' ');
  if (dash == std::string_view::npos || space == std::string_view::npos || dash > space) return false;
  auto hex = [](std::string_view digits, uintptr_t& value) {
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    return error == std::errc() && end == digits.data() + digits.size();
  };
  // For a line like "7f00-7f10 r-xp ...", dash is 4 and space is 9, so start is 0x7f00, end is
  // 0x7f10 and permissions is "r-xp"; a line with fewer than four letters after the space fails
  // the size check.
  mapping.permissions = line.substr(space + 1, 4);
  return hex(line.substr(0, dash), mapping.start) && hex(line.substr(dash + 1, space - dash - 1), mapping.end) &&
         mapping.permissions.size() == 4;
}

}  // namespace

// The maps list is sorted by address, so one pass finds a gap or a mapping
// without the permission.
bool MappedWith(const void* pointer, std::size_t size, Permission permission) {
  auto index = static_cast<std::size_t>(permission);
  const char letter = "rwx"[index];
  uintptr_t cursor = reinterpret_cast<uintptr_t>(pointer);
  uintptr_t last = cursor + size;
  std::string maps = ReadMaps();
  std::string_view rest = maps;
  while (!rest.empty() && cursor < last) {
    std::size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    Mapping mapping;
    // Mappings that end at or below the cursor are skipped; the first one reaching past it must
    // start at or before the cursor, or there is a gap.
    if (!ParseMapping(line, mapping) || mapping.end <= cursor) continue;
    if (mapping.start > cursor || mapping.permissions[index] != letter) return false;
    cursor = mapping.end;
  }
  return cursor >= last;
}

}  // namespace platform::maps
