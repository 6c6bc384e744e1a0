/*
 * Fills and reads the fixed little-endian call block. Capture stamps the time, then stores the
 * call's arguments in 32-bit slots, then values read through the caller's pointers, and finally up
 * to 4096 bytes of request or returned data. Caller memory is only read through ReadTarget and
 * CopyData, which check readability first. An unreadable target leaves its value slot at zero,
 * while its address is still recorded. U32, U16 and SystemText read back the same offsets that
 * Capture writes.
 */
#include "diag/call_block.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/memory.h"
#include "platform/os.h"

namespace diag {

// Narrows the platform time into CallTime: seconds are cut to 32 bits, the zone offset to 16, and
// the daylight flag becomes exactly 0 or 1.
CallTime SystemClock() {
  const platform::WallTime now = platform::Now();
  CallTime time;
  time.seconds = static_cast<uint32_t>(now.seconds);
  time.millis = now.millis;
  time.minutesWest = static_cast<int16_t>(now.minutesWest);
  time.daylight = now.daylight ? 1 : 0;
  return time;
}

namespace {

// The value behind a caller's pointer, or 0 when it cannot be read.
template <typename T>
T ReadTarget(const T* pointer) {
  // A null or unreadable target yields a value-initialised T (0 for the integers, nullptr for the
  // pointer read in Capture), so Capture records the slot without touching bad memory.
  if (pointer == nullptr || platform::IsBadReadPtr(pointer, sizeof(T))) return T{};
  T value;
  std::memcpy(&value, pointer, sizeof(T));
  return value;
}

}  // namespace

void CallBlock::PutU32(std::size_t offset, uint32_t value) { byteorder::write32le(bytes.data() + offset, value); }

void CallBlock::PutU16(std::size_t offset, uint16_t value) { byteorder::write16le(bytes.data() + offset, value); }

// Only the low 32 bits of a pointer fit the block's 4-byte slots.
void CallBlock::PutPointer(std::size_t offset, const void* pointer) {
  // For example, a pointer 0x00007FF612345678 is stored as 0x12345678; the upper half is dropped,
  // so the slot can tell calls apart but cannot restore the address.
  PutU32(offset, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)));
}

uint32_t CallBlock::U32(std::size_t offset) const { return byteorder::read32le(bytes.data() + offset); }

uint16_t CallBlock::U16(std::size_t offset) const { return byteorder::read16le(bytes.data() + offset); }

std::string CallBlock::SystemText() const {
  const char* text = reinterpret_cast<const char*>(bytes.data() + block::kSystemText);
  // strnlen stops at 16 bytes, so a system text filling its whole field without a NUL still yields
  // at most 16 characters.
  return std::string(text, strnlen(text, kSystemTextMax));
}

void CallBlock::CopyData(const uint8_t* source, uint32_t length) {
  // Data is clipped to kCallDataSize: a 5000-byte request copies 4096 bytes, ending at 96 + 4096 =
  // 4192, exactly the block's size.
  const std::size_t count = std::min<std::size_t>(length, kCallDataSize);
  // Only the clipped count is checked for readability; a null source, zero length or unreadable
  // range leaves the data area as it was (zero in a fresh block).
  if (source == nullptr || count == 0 || platform::IsBadReadPtr(source, count)) return;
  std::memcpy(bytes.data() + block::kData, source, count);
}

void CallBlock::Capture(const TfCall& call, CallSide side, uint32_t result, CallTime time) {
  PutU32(block::kSeconds, time.seconds);
  PutU16(block::kMillis, time.millis);
  PutU16(block::kMinutesWest, static_cast<uint16_t>(time.minutesWest));
  PutU16(block::kDaylight, static_cast<uint16_t>(time.daylight));

  PutPointer(block::kWindow, call.hWindowHandle);
  PutPointer(block::kCallback, reinterpret_cast<const void*>(call.lpProcCallBack));
  PutPointer(block::kConvIdPointer, call.lpdwRtrConvId);
  // The slot holds the value read through lpdwRtrConvId, or 0 when that pointer is null or
  // unreadable.
  PutU32(block::kConvId, ReadTarget(call.lpdwRtrConvId));
  bytes[block::kFunction] = call.bFunction;
  PutPointer(block::kBuffer, call.lpachBufferAddress);
  PutU32(block::kBufferLength, static_cast<uint32_t>(call.nBufferLength));
  PutU32(block::kRequestLength, static_cast<uint32_t>(call.nRequestLength));
  PutPointer(block::kSystemPointer, call.lpachSystemAddress);
  // The system name is copied only when the platform reports it readable as a string within 16
  // characters, and never more than 16 bytes, so it stays inside offsets 48 to 63.
  if (call.lpachSystemAddress != nullptr &&
      !platform::IsBadStringPtr(call.lpachSystemAddress, kSystemTextMax)) {
    std::memcpy(bytes.data() + block::kSystemText, call.lpachSystemAddress,
                strnlen(call.lpachSystemAddress, kSystemTextMax));
  }
  bytes[block::kConversion] = call.bConversion;

  // The return address is read from caller memory once and reused below, so the recorded address
  // and the address the exit data is copied from agree.
  uint8_t* returnAddress = ReadTarget(call.lplpachReturnAddress);
  const int32_t returnLength = ReadTarget(call.lpnReturnLength);
  PutPointer(block::kReturnAddressPointer, call.lplpachReturnAddress);
  PutPointer(block::kReturnAddress, returnAddress);
  PutPointer(block::kReturnLengthPointer, call.lpnReturnLength);
  PutU32(block::kReturnLength, static_cast<uint32_t>(returnLength));
  PutPointer(block::kSecondCodePointer, call.lpnReturnCodeSecond);
  PutU32(block::kSecondCode, static_cast<uint32_t>(ReadTarget(call.lpnReturnCodeSecond)));
  PutU32(block::kResult, result);

  // Entry copies the request bytes; exit copies the returned bytes. A negative return length, cast
  // to uint32_t, becomes huge and is clipped to 4096 by CopyData.
  if (side == CallSide::kEntry) {
    if (call.nRequestLength != 0) CopyData(call.lpachBufferAddress, static_cast<uint32_t>(call.nRequestLength));
  } else if (returnLength != 0 && returnAddress != nullptr) {
    CopyData(returnAddress, static_cast<uint32_t>(returnLength));
  }
}

}  // namespace diag
