// The API trace of the data transform library: a text file with a header,
// one entry and one exit block per traced call, and a trailer. Each block is
// composed in memory and written with a single write, so blocks of calls
// from several threads may interleave in the file but never mix.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/os.h"

namespace transform {

// Local time of the trace header.
struct TraceTime {
  platform::LocalTime local;
  unsigned milliseconds = 0;
};
TraceTime CurrentTraceTime();

// The layout prints handles and addresses as eight hexadecimal digits, the
// width of a pointer on the platform the format was made for. Here they are
// wider: the trace shows their low 32 bits.
uint32_t TraceAddress(const void* pointer);

// Each byte as two upper-case hexadecimal digits and a blank, a line feed
// after every 16th byte.
std::string TraceDump(std::span<const uint8_t> bytes);

std::string TraceSeparatorLine();
std::string TraceHeader(const TraceTime& now);
std::string TraceEntryBlock(std::string_view function, const void* hWnd, const void* source,
                            std::span<const uint8_t> sourceBytes);
std::string TraceExitBlock(const void* target, std::span<const uint8_t> targetBytes, uint32_t result);
std::string TraceTrailer();

class ApiTrace {
 public:
  ApiTrace() = default;
  ~ApiTrace();
  ApiTrace(const ApiTrace&) = delete;
  ApiTrace& operator=(const ApiTrace&) = delete;

  // Creates the file anew (write-through) and writes the header. On failure
  // the trace stays off.
  bool Open(const std::filesystem::path& file, const TraceTime& now);
  bool IsOn() const { return fd_ >= 0; }
  // One block, one write; a failed write is ignored.
  void Write(std::string_view block) const;
  // Writes the trailer and closes the file; nothing when the trace is off.
  void Close();

 private:
  int fd_ = -1;
};

}  // namespace transform
