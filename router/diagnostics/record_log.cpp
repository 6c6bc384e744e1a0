/*
 * Turns one fixed-size diagnostics record into readable text. The record holds an 8-byte header
 * (version and kind), a 256-byte table area, and then two 4192-byte blocks captured at entry to
 * and exit from one call. DescribeRecord checks the size and header and reads the function from
 * the exit block. It then hands each block to a describer that reads little-endian fields at fixed
 * offsets and hex-dumps at most 4096 data bytes.
 */
#include "record_log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "platform/byte_order.h"
#include "platform/os.h"

namespace vldiag {

namespace {

constexpr std::size_t kTableOffset = 8;
constexpr std::size_t kEntryOffset = 264;
constexpr std::size_t kExitOffset = 4456;
// 264 + 4192 = 4456 and 4456 + 4192 = 8648, the record size, so the two blocks fill the record
// after the table.
constexpr std::size_t kBlockSize = 4192;
constexpr std::size_t kDataOffset = 96;
constexpr std::size_t kDataSize = 4096;
constexpr std::size_t kSystemOffset = 48;
constexpr std::size_t kSystemSize = 16;
constexpr std::size_t kBytesPerLine = 16;

// A call block inside the record; every read stays inside its 4192 bytes.
struct Block {
  const uint8_t* bytes;

  uint32_t U32(std::size_t offset) const { return byteorder::read32le(bytes + offset); }
  uint16_t U16(std::size_t offset) const { return byteorder::read16le(bytes + offset); }
  bool Clear() const { return std::all_of(bytes, bytes + kBlockSize, [](uint8_t b) { return b == 0; }); }
  std::string SystemText() const {
    std::string text;
    // The text stops at the first NUL or after 16 bytes. Bytes outside 0x20..0x7E print as '.'.
    for (std::size_t i = 0; i < kSystemSize && bytes[kSystemOffset + i] != 0; ++i) {
      const char c = static_cast<char>(bytes[kSystemOffset + i]);
      text += (c >= 0x20 && c < 0x7F) ? c : '.';
    }
    return text;
  }
};

// The attribute lets the compiler check each call's arguments against its format string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char line[512];
  va_list arguments;
  va_start(arguments, format);
  // Output longer than 511 characters is cut off, and vsnprintf still terminates it.
  vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  return line;
}

std::string Time(const Block& block) {
  const platform::LocalTime local = platform::LocalTimeOf(block.U32(0));
  // Bytes 0..3 go to LocalTimeOf. Bytes 4..5 give the milliseconds, taken modulo 1000 so the field
  // keeps three digits.
  return Format("%04d-%02d-%02d %02d:%02d:%02d.%03u", local.year, local.month, local.day, local.hour, local.minute,
                local.second, static_cast<unsigned>(block.U16(4) % 1000));
}

std::string Dump(const char* title, const uint8_t* data, uint32_t length) {
  // The length read from the record is capped at the data area. A length of 5000 shows 4096 bytes
  // in 256 lines with a note, and 0 prints nothing.
  const std::size_t count = std::min<std::size_t>(length, kDataSize);
  if (count == 0) return {};
  std::string out = Format("%s (%u bytes%s)\n", title, length, length > kDataSize ? ", first 4096 shown" : "");
  for (std::size_t offset = 0; offset < count; offset += kBytesPerLine) {
    const std::size_t n = std::min(kBytesPerLine, count - offset);
    std::string hex;
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
      const uint8_t byte = data[offset + i];
      hex += Format("%02x ", byte);
      text += (byte >= 0x20 && byte < 0x7F) ? static_cast<char>(byte) : '.';
    }
    // The hex column is padded to 48 characters (16 times "xx "), so the text column lines up even
    // on a short last line.
    out += Format("  %04zx  %-48s %s\n", offset, hex.c_str(), text.c_str());
  }
  return out;
}

std::string DescribeEntry(const Block& entry) {
  // An all-zero entry block is a call the trace caught only at exit.
  if (entry.Clear()) return "  entry not captured: the trace started during this call\n";
  std::string out = Format("  entry      %s\n", Time(entry).c_str());
  out += Format("  arguments  window %08X callback %08X conversation id at %08X\n", entry.U32(12), entry.U32(16),
                entry.U32(20));
  out += Format("             buffer %08X length %d request length %d system %08X \"%s\" conversion %02X\n",
                entry.U32(32), static_cast<int32_t>(entry.U32(36)), static_cast<int32_t>(entry.U32(40)),
                entry.U32(44), entry.SystemText().c_str(), entry.bytes[65]);
  out += Format("             outputs at %08X %08X %08X\n", entry.U32(68), entry.U32(76), entry.U32(84));
  out += Dump("  request data", entry.bytes + kDataOffset, entry.U32(40));
  return out;
}

std::string DescribeExit(const Block& exit) {
  std::string out = Format("  exit       %s\n", Time(exit).c_str());
  out += Format("  result     %08X\n", exit.U32(92));
  out += Format("  returned   address %08X length %d second code %d\n", exit.U32(72),
                static_cast<int32_t>(exit.U32(80)), static_cast<int32_t>(exit.U32(88)));
  // Returned data is dumped only for a non-zero returned address, and it comes from the exit
  // block's own data area.
  if (exit.U32(72) != 0) out += Dump("  returned data", exit.bytes + kDataOffset, exit.U32(80));
  return out;
}

}  // namespace

std::string FunctionName(uint8_t code) {
  static const char* const kNames[] = {"TF_START_REQUEST", "TF_GET_FIELD",   "TF_GET_RECORD",
                                       "TF_END_REQUEST",   "TF_END_WINDOW",  "TF_SEND_RECORD",
                                       "TF_END_CONVERSATION"};
  // Codes 1 to 7 index the table from 1. A 0 or anything above 7 gives "function N".
  if (code >= 1 && code <= 7) return kNames[code - 1];
  return Format("function %u", code);
}

std::optional<std::string> DescribeRecord(const uint8_t* record, std::size_t size, uint32_t callNumber) {
  if (record == nullptr || size != kRecordSize) return std::nullopt;
  const Block header{record};
  if (header.U32(0) != kRecordVersion || header.U32(4) != kRecordKind) return std::nullopt;
  const Block entry{record + kEntryOffset};
  const Block exit{record + kExitOffset};
  // The exit block always holds the call's arguments; the entry block may be clear.
  const uint8_t function = exit.bytes[28];
  std::string out = Format("=== call %u: %s (%u)\n", callNumber, FunctionName(function).c_str(), function);
  out += Format("  conversation %08X -> %08X\n", entry.U32(24), exit.U32(24));
  out += DescribeEntry(entry);
  out += DescribeExit(exit);
  // Any non-zero byte in 8..263 counts as a given table, and its contents are not shown.
  const bool tableGiven = std::any_of(record + kTableOffset, record + kEntryOffset, [](uint8_t b) { return b != 0; });
  out += tableGiven ? "  record table given\n" : "  record table not given\n";
  return out + "\n";
}

}  // namespace vldiag
