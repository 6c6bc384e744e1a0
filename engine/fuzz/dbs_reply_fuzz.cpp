// Arbitrary host replies into the database-server stream: a SELECT, an
// EXTRACT or a REPLACE is started over a link that plays the fuzzer's bytes
// back as replies (cut into pieces), then field descriptions and records
// are read until the stream stops. Nothing may read or write past a buffer.
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "dbserver/cdbserver.h"
#include "dbserver/reply.h"
#include "streams/dbs_stream.h"

namespace {

// Plays the fuzzer's bytes back as host replies. Sends succeed and are discarded, and each Receive
// hands over at most piece_ bytes, so a reply arrives split at arbitrary points.
class PlaybackLink : public engine::CLink {
 public:
  // A piece size of 0 is raised to 1, so each Receive that has bytes left moves forward.
  PlaybackLink(const uint8_t* data, std::size_t size, uint32_t piece)
      : bytes_(data, data + size), piece_(piece == 0 ? 1 : piece) {}

  // Type 16 is one of the socket link types of CLink::IsSocketLinkType.
  uint32_t GetLinkType(char*, uint32_t* type) override {
    if (type) *type = 16;
    return m_dwLinkType = 16;
  }
  uint32_t Connect(platform::HWND, char*, uint32_t*, uint32_t* session) override {
    m_dwLinkType = 16;
    *session = 1;
    return kOk;
  }
  uint32_t SignOn(const char*, uint8_t, uint32_t* session) override {
    *session = 1;
    return kOk;
  }
  uint32_t Disconnect() override { return kOk; }
  uint32_t SendData(uint32_t, uint32_t, const uint8_t*) override { return kOk; }
  // This replaces CLink's framing entirely. It fails once every byte has been played, which ends
  // the stream's reading, and it reports kMoreToCome until the last byte has been handed over.
  uint32_t Receive(uint32_t, uint8_t* buffer, uint32_t* length, void*, uint8_t* what) override {
    if (bytes_.empty()) return kFailed;
    const std::size_t n = std::min<std::size_t>({*length, piece_, bytes_.size()});
    std::copy_n(bytes_.begin(), n, buffer);
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n));
    *length = static_cast<uint32_t>(n);
    *what = bytes_.empty() ? kComplete : kMoreToCome;
    return kOk;
  }
  // Text conversions copy the bytes unchanged in both directions.
  bool TextToHost(const char* s, uint8_t* t, uint32_t n) override {
    std::memcpy(t, s, n);
    return true;
  }
  bool TextFromHost(const uint8_t* s, char* t, uint32_t n) override {
    std::memcpy(t, s, n);
    return true;
  }

 private:
  std::deque<uint8_t> bytes_;
  std::size_t piece_;
};

const char* const kRequests[] = {
    "SELECT * FROM L/F(M)",
    "EXTRACT TABLES L/F",
    "EXTRACT TABLES L/F(M)",
    "EXTRACT COLUMNS L/F,L/G",
    "REPLACE * INTO L/F(M) CRTFILE(YES) CRTMBR(YES) REFFILE(L/R)",
    "REPLACE * INTO L/F(M) CRTFILE(YES) CRTMBR(YES) FILETYPE(SOURCE)",
};

}  // namespace

// The first three bytes steer the run: data[0] picks the request, the top bit of data[1] sets the
// conversion flag, and data[2] sets the piece size. The rest is the reply stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  engine::dbs::Reply reply;
  // The reply bytes are also parsed directly, apart from the stream.
  engine::dbs::ParseReply({data + 3, size - 3}, reply);

  const char* request = kRequests[data[0] % (sizeof kRequests / sizeof kRequests[0])];
  const uint8_t conversion = data[1] & 0x80;  // field conversions need the router's tables
  // The piece size ranges from 1 byte (data[2] = 0) to 16321 bytes (data[2] = 255).
  auto link = std::make_unique<PlaybackLink>(data + 3, size - 3, uint32_t{data[2]} * 64 + 1);
  engine::CDBSStream stream(nullptr, true, std::make_unique<engine::CDBServer>(std::move(link)));
  stream.AllocateBuffers();

  // Every call shares this buffer and the output variables below, just as one caller's TfCall
  // would.
  static uint8_t buffer[4096];
  uint32_t conversation = 0;
  uint8_t* returned = nullptr;
  int32_t length = 0;
  int32_t second = 0;
  const auto call = [&](uint8_t function, std::size_t requestLength) {
    TfCall c;
    c.lpdwRtrConvId = &conversation;
    c.bFunction = function;
    c.lpachBufferAddress = buffer;
    c.nBufferLength = sizeof buffer;
    c.nRequestLength = static_cast<int32_t>(requestLength);
    c.lpachSystemAddress = "SYSTEM(AS1)";
    // The conversion flag is only passed after the start request.
    c.bConversion = function == TF_START_REQUEST ? 0 : conversion;
    c.lplpachReturnAddress = &returned;
    c.lpnReturnLength = &length;
    c.lpnReturnCodeSecond = &second;
    stream.Accept(c);
    stream.Process();
    return stream.ReturnCode();
  };
  std::memcpy(buffer, request, std::strlen(request));
  if (call(TF_START_REQUEST, std::strlen(request)) != TF_RC_OK) return 0;
  // At most 64 field descriptions are read, stopping at the first call that does not return OK.
  for (int i = 0; i < 64 && call(TF_GET_FIELD, 0) == TF_RC_OK; ++i) {
  }
  for (int i = 0; i < 256; ++i) {
    const uint32_t rc = call(TF_GET_RECORD, 0);
    // A text-conversion warning still counts as a record, so reading goes on.
    if (rc != TF_RC_OK && rc != TF_RC_TEXT_CONVERSION_WARNING) break;
  }
  // A final 64-byte zeroed record drives the send path, which the REPLACE requests accept.
  std::memset(buffer, 0, 64);
  call(TF_SEND_RECORD, 64);
  return 0;
}
