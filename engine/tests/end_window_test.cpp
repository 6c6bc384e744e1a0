// Ending a window closes conversations that were last used by calls whose
// buffers may long be gone; a stream that has something to report while it
// closes (a host message met on the final flush) must not write through
// those old pointers, and the ending call itself returns nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "api/dispatcher.h"
#include "api/engine_state.h"
#include "streams/transfer_stream.h"

namespace {

const auto kWindow = reinterpret_cast<platform::HWND>(0x4711);

// Reports a host message while closing, as the classic stream does when the
// host refused records that were still in its data buffer.
class ReportingStream : public CTransferStream {
 public:
  using CTransferStream::CTransferStream;
  uint32_t CloseRequest() override {
    static constexpr char kText[] = "CPF5035 A record does not have the length of its fields.";
    std::memcpy(m_lpachBufferAddress, kText, sizeof kText - 1);
    SetReturnAddress(m_lpachBufferAddress);
    SetReturnLength(static_cast<int32_t>(sizeof kText - 1));
    SetReturnCodeSecond(7);
    return 0x6302;
  }
  int AllocateBuffers() override { return 1; }
  int Deallocate() override { return 1; }
  void Process() override { SetBusy(false); }
};

// The buffer and outputs of one call, on the heap so that the sanitizer
// sees any use after the caller released them.
struct CallArea {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(TF_BUFFER_SIZE, 0xA5);
  uint32_t conversation = 1;
  uint8_t* address = nullptr;
  int32_t length = -1;
  int32_t second = -1;

  TfCall call(uint8_t function) {
    TfCall c;
    c.hWindowHandle = kWindow;
    c.lpdwRtrConvId = &conversation;
    c.bFunction = function;
    c.lpachBufferAddress = buffer.data();
    c.nBufferLength = static_cast<int32_t>(buffer.size());
    c.lplpachReturnAddress = &address;
    c.lpnReturnLength = &length;
    c.lpnReturnCodeSecond = &second;
    return c;
  }
};

}  // namespace

TEST(EndWindowTest, ClosingWritesNeitherThroughAnEarlierCallNorIntoTheEndingCall) {
  CTransferStream* stream = Engine().streams.AddFirst(std::make_unique<ReportingStream>(kWindow));
  {
    auto earlier = std::make_unique<CallArea>();
    stream->Accept(earlier->call(TF_SEND_RECORD));
    stream->Process();
  }  // the caller of that call has released its buffer and outputs

  CallArea ending;
  ending.length = 123;
  ending.second = 456;
  EXPECT_EQ(TransferFunction(ending.call(TF_END_WINDOW)), TF_RC_OK);

  EXPECT_TRUE(Engine().streams.Empty());
  EXPECT_EQ(ending.address, nullptr);
  EXPECT_EQ(ending.length, 123);
  EXPECT_EQ(ending.second, 456);
  EXPECT_EQ(ending.buffer, std::vector<uint8_t>(TF_BUFFER_SIZE, 0xA5));
}
