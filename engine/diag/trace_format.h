// The text of the internal trace: one entry per call, formatted from the
// call's entry and exit blocks, and the 89-column dumps (hex, ASCII and
// EBCDIC columns) of the data the blocks hold.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "diag/call_block.h"

namespace diag {

// EBCDIC-to-ASCII table for the dumps' EBCDIC column; all zero until the
// router gave one (the column then shows dots).
using DisplayTable = std::array<uint8_t, 256>;

inline constexpr std::size_t kDumpLineLength = 89;

// The dump of `length` bytes: nothing for 0, else a header line, one line
// per 16 bytes and a blank line.
std::string FormatDump(const uint8_t* data, std::size_t length, const DisplayTable& table);

// "Www Mmm dd hh:mm:ss.ms" in local time.
std::string FormatCallTime(uint32_t seconds, uint16_t millis);

// The whole trace entry of one call, ending in "\r\n\f".
std::string FormatTraceEntry(int32_t sequence, const CallBlock& entry, const CallBlock& exit,
                             const DisplayTable& table);

}  // namespace diag
