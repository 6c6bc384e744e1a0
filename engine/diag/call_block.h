// One EHNTF_STF call captured on entry or on exit: a fixed 4192-byte block,
// the same bytes the internal trace formats and the diagnostics record
// carries to the trace server. Integers are little-endian; bytes not
// written stay zero.
//
// Pointers are 64 bits wide here, but the block keeps the 4-byte slots the
// trace server reads: a pointer (and a pointer read from caller memory) is
// stored as its low 32 bits. That is enough to tell pointers apart in a
// trace; the block is never used to reach the memory again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "api/ehntf.h"

namespace diag {

inline constexpr std::size_t kCallBlockSize = 4192;
inline constexpr std::size_t kCallDataSize = 4096;
inline constexpr std::size_t kSystemTextMax = 16;

// Offsets of the block's fields.
namespace block {
inline constexpr std::size_t kSeconds = 0;
inline constexpr std::size_t kMillis = 4;
inline constexpr std::size_t kMinutesWest = 6;
inline constexpr std::size_t kDaylight = 8;
inline constexpr std::size_t kWindow = 12;
inline constexpr std::size_t kCallback = 16;
inline constexpr std::size_t kConvIdPointer = 20;
inline constexpr std::size_t kConvId = 24;
inline constexpr std::size_t kFunction = 28;
inline constexpr std::size_t kBuffer = 32;
inline constexpr std::size_t kBufferLength = 36;
inline constexpr std::size_t kRequestLength = 40;
inline constexpr std::size_t kSystemPointer = 44;
inline constexpr std::size_t kSystemText = 48;
inline constexpr std::size_t kConversion = 65;
inline constexpr std::size_t kReturnAddressPointer = 68;
inline constexpr std::size_t kReturnAddress = 72;
inline constexpr std::size_t kReturnLengthPointer = 76;
inline constexpr std::size_t kReturnLength = 80;
inline constexpr std::size_t kSecondCodePointer = 84;
inline constexpr std::size_t kSecondCode = 88;
inline constexpr std::size_t kResult = 92;
inline constexpr std::size_t kData = 96;
}  // namespace block

// The moment a call was captured, as the block stores it.
struct CallTime {
  uint32_t seconds = 0;     // since 1970-01-01 00:00 UTC
  uint16_t millis = 0;
  int16_t minutesWest = 0;  // local standard time zone
  int16_t daylight = 0;     // daylight saving time in effect
};
using Clock = CallTime (*)();
CallTime SystemClock();

enum class CallSide { kEntry, kExit };

class CallBlock {
 public:
  std::array<uint8_t, kCallBlockSize> bytes{};

  void Clear() { bytes.fill(0); }

  // Fills the block from the call's arguments and, through them, caller
  // memory. A pointer whose target cannot be read is kept as its address
  // only. Entry data are the request bytes; exit data the returned bytes.
  void Capture(const TfCall& call, CallSide side, uint32_t result, CallTime time);

  uint32_t U32(std::size_t offset) const;
  uint16_t U16(std::size_t offset) const;
  uint8_t U8(std::size_t offset) const { return bytes[offset]; }
  std::string SystemText() const;
  const uint8_t* Data() const { return bytes.data() + block::kData; }

 private:
  void PutU32(std::size_t offset, uint32_t value);
  void PutU16(std::size_t offset, uint16_t value);
  void PutPointer(std::size_t offset, const void* pointer);
  void CopyData(const uint8_t* source, uint32_t length);
};

}  // namespace diag
