/*
 * Formats the header, entry, exit and trailer blocks of the trace as strings, and ApiTrace writes
 * them to a file descriptor. Open truncates the file and writes a separator line, the header and
 * another separator. Write sends each block, and Close writes the trailer before closing. Open
 * closes any trace already open first, and Write does nothing while fd_ is negative.
 */
#include "transform/api_trace.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace transform {
namespace {

constexpr char kBlockRule[] = "*-*-*-*-*-*-*-*-*-*-*-*-*-*-*\n";

// The trace must read the same whatever the user's language, so the names
// are fixed rather than taken from the locale.
constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A first snprintf with no buffer measures the text, and a second formats into a string of that
// size. Passing size + 1 lets it put its terminator in the string's own trailing zero.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  const int size = std::snprintf(nullptr, 0, format, args...);
  std::string text(static_cast<std::size_t>(size), '\0');
  std::snprintf(text.data(), text.size() + 1, format, args...);
  return text;
}

const char* NameAt(const char* const* names, int count, int index) {
  return index >= 0 && index < count ? names[index] : "???";
}

}  // namespace

TraceTime CurrentTraceTime() {
  const platform::WallTime now = platform::Now();
  return {platform::LocalTimeOf(now.seconds), now.millis};
}

uint32_t TraceAddress(const void* pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

std::string TraceDump(std::span<const uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  // Three characters per byte plus one line feed per full 16 bytes, so 20 bytes reserve 61.
  text.reserve(bytes.size() * 3 + bytes.size() / 16);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
    text += ' ';
    // Breaks after indexes 15, 31 and so on, so a 16-byte dump ends with a line feed and a 17-byte
    // dump does not.
    if (i % 16 == 15) text += '\n';
  }
  return text;
}

std::string TraceSeparatorLine() {
  return "*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*\n\n";
}

// "Q32DTW API TRACE", two tabs, "Www Mmm dd hh:mm:ss", '.', the milliseconds,
// a blank and the year; the year is followed by two line feeds.
std::string TraceHeader(const TraceTime& now) {
  const platform::LocalTime& t = now.local;
  // The weekday is used as an index from Sunday; the month is 1-based, hence the minus one.
  const std::string stamp = Format("%s %s %02d %02d:%02d:%02d", NameAt(kWeekdays, 7, t.weekday),
                                   NameAt(kMonths, 12, t.month - 1), t.day, t.hour, t.minute, t.second);
  const std::string year = Format("%d\n", t.year);
  // %.19s caps the stamp at the 19 characters of its layout. The milliseconds are printed without
  // zero padding, so 7 ms shows as ".7".
  return Format("Q32DTW API TRACE\t\t%.19s.%hu %s\n", stamp.c_str(),
                static_cast<unsigned short>(now.milliseconds), year.c_str());
}

std::string TraceEntryBlock(std::string_view function, const void* hWnd, const void* source,
                            std::span<const uint8_t> sourceBytes) {
  std::string block = "Function: ";
  block += function;
  block += "\n";
  block += kBlockRule;
  block += "On Entry:\n";
  block += kBlockRule;
  block += Format("hWnd:       0x%08X\nlpSource:   0x%08X\n*lpSource:\n%s\n\n", TraceAddress(hWnd),
                  TraceAddress(source), TraceDump(sourceBytes).c_str());
  return block;
}

std::string TraceExitBlock(const void* target, std::span<const uint8_t> targetBytes, uint32_t result) {
  std::string block = kBlockRule;
  block += "On Exit:\n";
  block += kBlockRule;
  block += Format("lpTarget:   0x%08X\n*lpTarget:\n%s\n\nReturn Value: 0x%08X\n\n\n", TraceAddress(target),
                  TraceDump(targetBytes).c_str(), result);
  return block;
}

std::string TraceTrailer() { return "\n\nEND Q32DTW API TRACE\n"; }

ApiTrace::~ApiTrace() { Close(); }

bool ApiTrace::Open(const std::filesystem::path& file, const TraceTime& now) {
  // Closing first writes the trailer to any trace already open.
  Close();
  // O_SYNC: every block reaches the disk before the call returns, so a trace
  // survives a crash of the caller. Other processes may read it meanwhile.
  fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_SYNC | O_CLOEXEC, 0666);
  if (fd_ < 0) return false;
  Write(TraceSeparatorLine());
  Write(TraceHeader(now));
  Write(TraceSeparatorLine());
  return true;
}

void ApiTrace::Write(std::string_view block) const {
  if (fd_ < 0) return;
  while (!block.empty()) {
    const ssize_t written = ::write(fd_, block.data(), block.size());
    // A call interrupted by a signal is retried, and a short write goes on with the remaining
    // bytes. An error or a write of zero bytes drops the rest of the block.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    block.remove_prefix(static_cast<std::size_t>(written));
  }
}

void ApiTrace::Close() {
  if (fd_ < 0) return;
  Write(TraceTrailer());
  ::close(fd_);
  // Marking the trace off makes a second Close, or the destructor, do nothing.
  fd_ = -1;
}

}  // namespace transform
