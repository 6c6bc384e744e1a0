/*
 * Builds the text of the internal trace. Each traced call becomes a header, one row per call-block
 * field with its entry and exit values, and, for the functions that move data, hex dumps of the
 * block's data. FormatTraceEntry collects its rows through Append, which cuts each row to the
 * trace's line limit. FormatDump builds a dump from fixed-width lines made by DumpLine, with the
 * hex, ASCII and EBCDIC columns at fixed offsets. The display table is only read here.
 */
#include "diag/trace_format.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "api/tf_codes.h"
#include "platform/os.h"

namespace diag {

namespace {

// Column layout of a dump line.
constexpr std::size_t kAsciiBar = 50;
// With 16 bytes per line, the hex pairs fill columns 0 to 47 and the ASCII characters fill 51 to
// 66, with a closing bar at 67. The EBCDIC characters fill 71 to 86, with a bar at 87, which
// leaves column 88 of the 89-column line for the newline.
constexpr std::size_t kAsciiColumn = 51;
constexpr std::size_t kEbcdicBar = 70;
constexpr std::size_t kEbcdicColumn = 71;
constexpr std::size_t kBytesPerLine = 16;

// Every trace line fits the 259 characters the trace allows for one line.
constexpr std::size_t kLineMax = 260;

// Only control bytes below 0x20 and DEL become dots; bytes from 0x80 up are printed unchanged.
char Shown(uint8_t byte) {
  return (byte < 0x20 || byte == 0x7F) ? '.' : static_cast<char>(byte);
}

// The ASCII and EBCDIC headings start on the columns where the data lines draw their opening bars.
std::string DumpHeader() {
  std::string line(kDumpLineLength, ' ');
  line.replace(0, 8, "Hex Data");
  line.replace(kAsciiBar, 5, "ASCII");
  line.replace(kEbcdicBar, 6, "EBCDIC");
  line.back() = '\n';
  return line;
}

// count is at most 16. A short last line keeps blanks in its unused positions but still draws all
// four bars, so the columns stay aligned. The EBCDIC column looks each byte up in the table and
// then applies the same dot rule as ASCII.
std::string DumpLine(const uint8_t* data, std::size_t count, const DisplayTable& table) {
  static const char kHex[] = "0123456789abcdef";
  std::string line(kDumpLineLength, ' ');
  line[kAsciiBar] = '|';
  line[kAsciiColumn + kBytesPerLine] = '|';
  line[kEbcdicBar] = '|';
  line[kEbcdicColumn + kBytesPerLine] = '|';
  line.back() = '\n';
  for (std::size_t i = 0; i < count; ++i) {
    // Byte 0xC1 gives 'c' and '1' at columns 3i and 3i+1; column 3i+2 stays blank as the
    // separator.
    line[3 * i] = kHex[data[i] >> 4];
    line[3 * i + 1] = kHex[data[i] & 0xF];
    line[kAsciiColumn + i] = Shown(data[i]);
    line[kEbcdicColumn + i] = Shown(table[data[i]]);
  }
  return line;
}

// printf into one trace line.
__attribute__((format(printf, 2, 3))) void Append(std::string& out, const char* format, ...) {
  // vsnprintf returns the length the full text would have. A longer text is therefore cut to the
  // 259 characters that fit before the terminator, and a zero or negative result appends nothing.
  char line[kLineMax];
  va_list arguments;
  va_start(arguments, format);
  const int length = vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  if (length > 0) out.append(line, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof line - 1));
}

std::string BlockTime(const CallBlock& block) {
  return FormatCallTime(block.U32(block::kSeconds), block.U16(block::kMillis));
}

// The length is clamped to the block's data size, so a length field larger than the data cannot
// make the dump read past it.
void AppendDump(std::string& out, const char* heading, const CallBlock& block, uint32_t length,
                const DisplayTable& table) {
  out += heading;
  out += FormatDump(block.Data(), std::min<std::size_t>(length, kCallDataSize), table);
}

}  // namespace

// For example, length 20 gives the header, a 16-byte line, a 4-byte line and then the extra
// newlines.
std::string FormatDump(const uint8_t* data, std::size_t length, const DisplayTable& table) {
  if (length == 0) return {};
  std::string out = DumpHeader();
  for (std::size_t offset = 0; offset < length; offset += kBytesPerLine) {
    out += DumpLine(data + offset, std::min(kBytesPerLine, length - offset), table);
  }
  out += "\n\n";
  return out;
}

std::string FormatCallTime(uint32_t seconds, uint16_t millis) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The weekday is counted from Sunday as 0 and the month from 1. Millis is printed without
  // padding, so 5 ms shows as ".5".
  const platform::LocalTime local = platform::LocalTimeOf(seconds);
  char text[40];
  snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d.%hu", kDays[local.weekday % 7], kMonths[(local.month - 1) % 12],
           local.day, local.hour, local.minute, local.second, millis);
  return text;
}

std::string FormatTraceEntry(int32_t sequence, const CallBlock& entry, const CallBlock& exit,
                             const DisplayTable& table) {
  using namespace block;
  std::string out;
  Append(out, "Q32TFW INTERNAL TRACE\t\t\tCall Sequence Number =\t%d\n\n", sequence);
  out += "VALUE\t\t\t\tON ENTRY\t\t\tON EXIT\n";
  out += "-----\t\t\t\t--------\t\t\t-------\n";
  Append(out, "Time\t\t\t\t%s", BlockTime(entry).c_str());
  Append(out, "\t\t%s\n", BlockTime(exit).c_str());
  Append(out, "hWindowHandle\t\t\t%08X\n", entry.U32(kWindow));
  Append(out, "lpProcCallBack\t\t\t%08X\n", entry.U32(kCallback));
  Append(out, "lpdwRtrConvId\t\t\t%08X\n", entry.U32(kConvIdPointer));
  // Rows that show both an entry and an exit value are written by two Append calls, with the exit
  // value tabbed into the ON EXIT column.
  Append(out, "*lpdwRtrConvId\t\t\t%08X", entry.U32(kConvId));
  Append(out, "\t\t\t%08X\n", exit.U32(kConvId));
  Append(out, "bFunction\t\t\t%02X\n", entry.U8(kFunction));
  Append(out, "lpachBufferAddress\t\t%08X\n", entry.U32(kBuffer));
  Append(out, "nBufferLength\t\t\t%08X\n", entry.U32(kBufferLength));
  Append(out, "nRequestLength\t\t\t%08X\n", entry.U32(kRequestLength));
  Append(out, "lpachSystemAddress\t\t%08X\n", entry.U32(kSystemPointer));
  Append(out, "*lpachSystemAddress\t\t%s\n", entry.SystemText().c_str());
  Append(out, "bConversion\t\t\t%02X\n", entry.U8(kConversion));
  Append(out, "lplpachReturnAddress\t\t%08X\n", entry.U32(kReturnAddressPointer));
  // The extra tabs push this row's only value, which is taken from the exit block, out to the ON
  // EXIT column.
  Append(out, "*lplpachReturnAddress\t\t\t\t\t\t%08X\n", exit.U32(kReturnAddress));
  Append(out, "lpnReturnLength\t\t\t%08X\n", entry.U32(kReturnLengthPointer));
  Append(out, "*lpnReturnLength\t\t%08X\n", exit.U32(kReturnLength));
  Append(out, "lpnReturnCodeSecond\t\t%08X\n", entry.U32(kSecondCodePointer));
  Append(out, "*lpnReturnCodeSecond\t\t%08X\n\n", exit.U32(kSecondCode));
  Append(out, "Return Value\t\t\t%08X\n\n", exit.U32(kResult));

  // Start and send calls dump the request buffer as it was on entry, and also dump the exit buffer
  // when the call did not return OK. Get-field and get-record calls dump only what came back.
  // Every other function gets no dump.
  const uint32_t result = exit.U32(kResult);
  switch (entry.U8(kFunction)) {
    case TF_START_REQUEST:
    case TF_SEND_RECORD:
      AppendDump(out, "Transfer Request Buffer on Entry\n", entry, entry.U32(kRequestLength), table);
      if (result != TF_RC_OK) {
        AppendDump(out, "Transfer Request Buffer on Exit\n", exit, exit.U32(kReturnLength), table);
      }
      break;
    case TF_GET_FIELD:
    case TF_GET_RECORD:
      AppendDump(out, "Transfer Request Buffer on Exit\n", exit, exit.U32(kReturnLength), table);
      break;
    default:
      break;
  }
  out += "\r\n\f";
  return out;
}

}  // namespace diag
