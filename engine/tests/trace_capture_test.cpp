// Capturing a call into a call block: argument values, the values behind
// the pointers, the system specification and the data, with unreadable
// memory captured as its address only.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "api/tf_codes.h"
#include "diag/call_block.h"

namespace diag {
namespace {

// Keeps only the low 32 bits of an address, the width of every pointer slot in the block, so the
// tests can compare against what Capture stores. For example, 0x7F0012345678 becomes 0x12345678.
uint32_t Low32(const void* pointer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)); }

// A call's arguments backed by real memory.
struct CallFixture {
  // The array is 5000 bytes, more than the 4096 that the block's data area and nBufferLength
  // allow. The 4500-byte request case can then be capped at 4096 without its source running past
  // the array.
  uint8_t buffer[5000] = {};
  uint32_t convId = 0x1234;
  uint8_t* returnAddress = nullptr;
  int32_t returnLength = 0;
  int32_t second = 7;
  const char* system = "SYSTEM(AS400)";

  // Points each pointer argument of the call at a field of this fixture, so the fixture must
  // outlive the returned TfCall. Only the function code and nRequestLength vary between tests.
  TfCall Call(uint8_t function, int32_t requestLength) {
    TfCall call;
    // The handle has bits above bit 31 set, so the window slot shows that only the low half is
    // kept.
    call.hWindowHandle = reinterpret_cast<platform::HWND>(uintptr_t{0x7F0012345678});
    call.lpdwRtrConvId = &convId;
    call.bFunction = function;
    call.lpachBufferAddress = buffer;
    call.nBufferLength = 4096;
    call.nRequestLength = requestLength;
    call.lpachSystemAddress = system;
    call.bConversion = 0x81;
    call.lplpachReturnAddress = &returnAddress;
    call.lpnReturnLength = &returnLength;
    call.lpnReturnCodeSecond = &second;
    return call;
  }
};

// One page that can be neither read nor written.
class NoAccessPage {
 public:
  NoAccessPage() {
    // PROT_NONE makes any read of the page fault, which gives Capture pointers it cannot follow.
    page_ = mmap(nullptr, static_cast<std::size_t>(getpagesize()), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }
  ~NoAccessPage() { munmap(page_, static_cast<std::size_t>(getpagesize())); }
  // Returns the page address typed as T, so the same page can be assigned to each typed pointer
  // argument.
  template <typename T>
  T* As() const { return static_cast<T*>(page_); }

 private:
  void* page_;
};

// At entry, the four time values land in their slots as given. Minutes west is read back through
// an int16_t cast, so -60 survives in the 16-bit slot.
TEST(TraceCapture, EntryKeepsArgumentsTargetsAndRequestBytes) {
  CallFixture f;
  std::memcpy(f.buffer, "SELECT X", 8);
  CallBlock b;
  // The CallTime fields go, in order, to kSeconds, kMillis, kMinutesWest and kDaylight, as the
  // asserts below check.
  b.Capture(f.Call(TF_START_REQUEST, 8), CallSide::kEntry, 0, CallTime{946684800, 12, -60, 1});

  EXPECT_EQ(b.U32(block::kSeconds), 946684800u);
  EXPECT_EQ(b.U16(block::kMillis), 12);
  EXPECT_EQ(static_cast<int16_t>(b.U16(block::kMinutesWest)), -60);
  EXPECT_EQ(b.U16(block::kDaylight), 1);
  // 64-bit pointers keep their low 32 bits.
  EXPECT_EQ(b.U32(block::kWindow), 0x12345678u);
  EXPECT_EQ(b.U32(block::kConvIdPointer), Low32(&f.convId));
  EXPECT_EQ(b.U32(block::kConvId), 0x1234u);
  EXPECT_EQ(b.U8(block::kFunction), TF_START_REQUEST);
  EXPECT_EQ(b.U32(block::kBuffer), Low32(f.buffer));
  EXPECT_EQ(b.U32(block::kBufferLength), 4096u);
  EXPECT_EQ(b.U32(block::kRequestLength), 8u);
  EXPECT_EQ(b.U32(block::kSystemPointer), Low32(f.system));
  EXPECT_EQ(b.SystemText(), "SYSTEM(AS400)");
  EXPECT_EQ(b.U8(block::kConversion), 0x81);
  EXPECT_EQ(b.U32(block::kSecondCode), 7u);
  EXPECT_EQ(b.U32(block::kResult), 0u);
  // Only nRequestLength (8) bytes of the buffer are copied at entry.
  EXPECT_EQ(std::memcmp(b.Data(), "SELECT X", 8), 0);
  EXPECT_EQ(b.Data()[8], 0);
  // The zero gaps of the layout stay zero.
  for (std::size_t offset : {10, 11, 29, 30, 31, 66, 67}) EXPECT_EQ(b.U8(offset), 0) << offset;
}

// The 18-character specification keeps its first 16 characters, "SYSTEM(ABCDEFGHI". The byte after
// them stays zero, so SystemText ends there.
TEST(TraceCapture, SystemSpecificationIsCutToSixteenCharacters) {
  CallFixture f;
  f.system = "SYSTEM(ABCDEFGHIJ)";
  CallBlock b;
  b.Capture(f.Call(TF_START_REQUEST, 0), CallSide::kEntry, 0, {});
  EXPECT_EQ(b.SystemText(), "SYSTEM(ABCDEFGHI");
  EXPECT_EQ(b.U8(block::kSystemText + 16), 0);
}

// At exit, the return address is read through lplpachReturnAddress and the length through
// lpnReturnLength. The 7 bytes at that address become the data, and the result passed to Capture
// goes to kResult.
TEST(TraceCapture, ExitKeepsReturnedDataAndResult) {
  CallFixture f;
  std::memcpy(f.buffer, "ROWDATA", 7);
  f.returnAddress = f.buffer;
  f.returnLength = 7;
  CallBlock b;
  b.Capture(f.Call(TF_GET_RECORD, 0), CallSide::kExit, TF_RC_TEXT_CONVERSION_WARNING, {});
  EXPECT_EQ(b.U32(block::kReturnAddress), Low32(f.buffer));
  EXPECT_EQ(b.U32(block::kReturnLength), 7u);
  EXPECT_EQ(b.U32(block::kResult), TF_RC_TEXT_CONVERSION_WARNING);
  EXPECT_EQ(std::memcmp(b.Data(), "ROWDATA", 7), 0);
}

// The entry side copies according to nRequestLength and ignores the return address and length, as
// the first case shows. A negative request length copies the whole 4096-byte area. The exit side
// copies only when the return address is non-null and the return length is positive. Both sides
// cap the copy at 4096.
TEST(TraceCapture, DataIsCopiedOnlyWhenThereIsSomeAndAtMost4096Bytes) {
  struct Case {
    const char* name;
    CallSide side;
    int32_t requestLength;
    bool returnAddress;
    int32_t returnLength;
    std::size_t copied;
  } cases[] = {
      {"entry without request", CallSide::kEntry, 0, true, 10, 0},
      {"entry with request", CallSide::kEntry, 10, false, 0, 10},
      {"entry longer than the block", CallSide::kEntry, 4500, false, 0, 4096},
      {"negative request length", CallSide::kEntry, -1, false, 0, 4096},
      {"exit without address", CallSide::kExit, 10, false, 10, 0},
      {"exit without length", CallSide::kExit, 10, true, 0, 0},
      {"exit longer than the block", CallSide::kExit, 0, true, 70000, 4096},
  };
  for (const Case& c : cases) {
    CallFixture f;
    // Filling the source with 0xAB lets the run of leading 0xAB bytes in Data measure how many
    // bytes were copied.
    std::memset(f.buffer, 0xAB, sizeof f.buffer);
    f.returnAddress = c.returnAddress ? f.buffer : nullptr;
    f.returnLength = c.returnLength;
    CallBlock b;
    b.Capture(f.Call(TF_SEND_RECORD, c.requestLength), c.side, 0, {});
    std::size_t copied = 0;
    while (copied < kCallDataSize && b.Data()[copied] == 0xAB) ++copied;
    EXPECT_EQ(copied, c.copied) << c.name;
  }
}

// Every pointer argument points into the no-access page. On both sides the conversation id pointer
// slot still holds the address, while each value read through a pointer is zero. The system text
// is empty, and even with a request length of 100 the first data byte stays zero.
TEST(TraceCapture, UnreadablePointersKeepTheirAddressOnly) {
  NoAccessPage page;
  CallFixture f;
  TfCall call = f.Call(TF_START_REQUEST, 100);
  call.lpdwRtrConvId = page.As<uint32_t>();
  call.lpachBufferAddress = page.As<uint8_t>();
  call.lpachSystemAddress = page.As<char>();
  call.lplpachReturnAddress = page.As<uint8_t*>();
  call.lpnReturnLength = page.As<int32_t>();
  call.lpnReturnCodeSecond = page.As<int32_t>();
  for (CallSide side : {CallSide::kEntry, CallSide::kExit}) {
    CallBlock b;
    b.Capture(call, side, 0, {});
    EXPECT_EQ(b.U32(block::kConvIdPointer), Low32(page.As<void>()));
    for (std::size_t offset : {block::kConvId, block::kReturnAddress, block::kReturnLength, block::kSecondCode}) {
      EXPECT_EQ(b.U32(offset), 0u) << offset;
    }
    EXPECT_EQ(b.SystemText(), "");
    EXPECT_EQ(b.Data()[0], 0);
  }
}

// With all pointers null on the exit side, nothing can be read, yet the result passed in is still
// stored.
TEST(TraceCapture, NullPointersCountAsZero) {
  CallBlock b;
  b.Capture(TfCall{}, CallSide::kExit, 0x2019, {});
  // Steps through the range in 4-byte words, so single-byte fields and layout gaps inside it must
  // be zero as well.
  for (std::size_t offset = block::kWindow; offset < block::kResult; offset += 4) {
    EXPECT_EQ(b.U32(offset), 0u) << offset;
  }
  EXPECT_EQ(b.U32(block::kResult), 0x2019u);
}

}  // namespace
}  // namespace diag
