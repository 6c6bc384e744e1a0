// The APPC conversation core, both partners in one process over a socket
// pair: what-received, turn-around, request to send, send-error, ending,
// and malformed frames.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/byte_order.h"
#include "router/router_api.h"
#include "routerwire/conversation.h"
#include "routerwire/frame.h"

namespace {

using routerwire::Conversation;

// Builds a logical record: a big-endian length that counts its own two bytes, then the text.
// "HELLO" becomes 0x0007 followed by 5 bytes, 7 in all.
std::vector<uint8_t> Record(const std::string& text) {
  std::vector<uint8_t> record;
  byteorder::append16be(record, static_cast<uint16_t>(text.size() + 2));
  record.insert(record.end(), text.begin(), text.end());
  return record;
}

// Result, what-received code and the bytes actually delivered by one receive.
struct Received {
  uint32_t result;
  uint8_t what;
  std::string bytes;
};

// Defaults are a 32767-byte buffer and a 5 s wait, with the fourth receive argument false. Only
// r.count bytes are kept from the buffer.
Received Receive(Conversation& c, std::size_t capacity = 32767, int wait = 5000, bool turn = false) {
  std::vector<uint8_t> buffer(capacity);
  const auto r = c.receive(buffer.data(), capacity, wait, turn);
  return {r.result, r.whatReceived, std::string(buffer.begin(), buffer.begin() + static_cast<long>(r.count))};
}

std::string Text(const std::vector<uint8_t>& record) { return std::string(record.begin(), record.end()); }

// Each case gets a fresh connected socket pair: the side built with true is the client, which
// starts holding the right to send, and the one built with false is the host. The raw descriptors
// are kept so a case can poll beneath the conversation.
class ConversationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    rawClientFd = fds[0];
    rawHostFd = fds[1];
    client = std::make_unique<Conversation>(routerwire::Socket(fds[0]), true);
    host = std::make_unique<Conversation>(routerwire::Socket(fds[1]), false);
    client->setTurnWaitMillis(5000);
    host->setTurnWaitMillis(5000);
  }
  int rawClientFd = -1;
  int rawHostFd = -1;
  std::unique_ptr<Conversation> client;
  std::unique_ptr<Conversation> host;
};

// The reply record is 12 bytes; with a 6-byte buffer the first receive gets bytes 0-5 marked
// incomplete, and the next gets the other 6 marked complete.
TEST_F(ConversationTest, RecordsFlowBothWaysWithWhatReceivedAndTurnAround) {
  const auto first = Record("HELLO");
  const auto second = Record("SECOND RECORD");
  ASSERT_EQ(client->sendData(first.data(), first.size()), EHNAPPC_OK);
  // A record may be split over calls.
  ASSERT_EQ(client->sendData(second.data(), 3), EHNAPPC_OK);
  ASSERT_EQ(client->sendData(second.data() + 3, second.size() - 3), EHNAPPC_OK);
  ASSERT_EQ(client->prepareToReceive(), EHNAPPC_OK);
  EXPECT_FALSE(client->holdsSendRight());

  auto got = Receive(*host);
  EXPECT_EQ(got.result, EHNAPPC_OK);
  EXPECT_EQ(got.what, EHNAPPC_WR_DATA_COMPLETE);
  EXPECT_EQ(got.bytes, Text(first));
  EXPECT_EQ(Receive(*host).bytes, Text(second));
  got = Receive(*host);
  EXPECT_EQ(got.what, EHNAPPC_WR_SEND);
  EXPECT_TRUE(host->holdsSendRight());

  const auto reply = Record("0123456789");
  ASSERT_EQ(host->sendData(reply.data(), reply.size()), EHNAPPC_OK);
  ASSERT_EQ(host->prepareToReceive(), EHNAPPC_OK);
  // A buffer smaller than the record: data incomplete, then the rest.
  got = Receive(*client, 6);
  EXPECT_EQ(got.what, EHNAPPC_WR_DATA_INCOMPLETE);
  EXPECT_EQ(got.bytes, Text(reply).substr(0, 6));
  got = Receive(*client, 100);
  EXPECT_EQ(got.what, EHNAPPC_WR_DATA_COMPLETE);
  EXPECT_EQ(got.bytes, Text(reply).substr(6));
  EXPECT_EQ(Receive(*client).what, EHNAPPC_WR_SEND);
}

// With a zero wait and nothing sent, a receiving side gets NO_DATA_YET at once instead of
// blocking.
TEST_F(ConversationTest, ReceiveImmediateNeverWaitsAndRefusesWhileSending) {
  EXPECT_EQ(Receive(*client, 100, 0).result, EHNAPPC_STATE_CHECK);  // client holds the right to send
  ASSERT_EQ(client->prepareToReceive(), EHNAPPC_OK);
  EXPECT_EQ(Receive(*host).what, EHNAPPC_WR_SEND);
  EXPECT_EQ(Receive(*client, 100, 0).result, EHNAPPC_NO_DATA_YET);
}

// The final send must succeed and leave the client holding the right even though the host's
// turn-around is still unread.
TEST_F(ConversationTest, SendingWithoutTheRightTakesTheTurnAroundThatFollows) {
  // The client flushes its request and turns around in a separate frame;
  // the host replies as soon as it has the request.
  const auto request = Record("REQUEST");
  ASSERT_EQ(client->sendData(request.data(), request.size()), EHNAPPC_OK);
  ASSERT_EQ(client->flush(), EHNAPPC_OK);
  EXPECT_EQ(Receive(*host).bytes, Text(request));
  ASSERT_EQ(client->prepareToReceive(), EHNAPPC_OK);
  const auto reply = Record("REPLY");
  ASSERT_EQ(host->sendData(reply.data(), reply.size()), EHNAPPC_OK);
  ASSERT_EQ(host->prepareToReceive(), EHNAPPC_OK);
  EXPECT_EQ(Receive(*client).bytes, Text(reply));
  // The client sends its next request without reading the turn-around first.
  ASSERT_EQ(client->sendData(request.data(), request.size()), EHNAPPC_OK);
  EXPECT_TRUE(client->holdsSendRight());
}

TEST_F(ConversationTest, RequestToSendReachesTheSender) {
  ASSERT_EQ(client->prepareToReceive(), EHNAPPC_OK);
  ASSERT_EQ(Receive(*host).what, EHNAPPC_WR_SEND);
  // takeRequestToSend clears the flag, so it is false before the request and false again after
  // being taken once.
  EXPECT_FALSE(host->takeRequestToSend());
  ASSERT_EQ(client->requestToSend(), EHNAPPC_OK);
  const auto record = Record("DATA");
  ASSERT_EQ(host->sendData(record.data(), record.size()), EHNAPPC_OK);
  EXPECT_TRUE(host->takeRequestToSend());
  EXPECT_FALSE(host->takeRequestToSend());
  ASSERT_EQ(host->prepareToReceive(), EHNAPPC_OK);
  EXPECT_EQ(Receive(*client).bytes, Text(record));
  EXPECT_EQ(Receive(*client).what, EHNAPPC_WR_SEND);
}

// After a send-error the receiver gets the right to send. The sender's next send fails with
// PROGRAM_ERROR and leaves it receiving.
TEST_F(ConversationTest, SendErrorWhileReceivingPurgesAndTakesTheRightToSend) {
  ASSERT_EQ(client->prepareToReceive(), EHNAPPC_OK);
  ASSERT_EQ(Receive(*host).what, EHNAPPC_WR_SEND);
  for (const char* text : {"ONE", "TWO", "THREE"}) {
    const auto record = Record(text);
    ASSERT_EQ(host->sendData(record.data(), record.size()), EHNAPPC_OK);
  }
  ASSERT_EQ(host->flush(), EHNAPPC_OK);
  EXPECT_EQ(Receive(*client).bytes, Text(Record("ONE")));
  ASSERT_EQ(client->sendError(), EHNAPPC_OK);
  EXPECT_TRUE(client->holdsSendRight());

  // The host learns of it on its next send and must now receive.
  const auto more = Record("FOUR");
  EXPECT_EQ(host->sendData(more.data(), more.size()), EHNAPPC_PROGRAM_ERROR);
  EXPECT_FALSE(host->holdsSendRight());
  const auto message = Record("STOP");
  ASSERT_EQ(client->sendData(message.data(), message.size()), EHNAPPC_OK);
  ASSERT_EQ(client->prepareToReceive(), EHNAPPC_OK);
  EXPECT_EQ(Receive(*host).bytes, Text(message));
  EXPECT_EQ(Receive(*host).what, EHNAPPC_WR_SEND);
  // "TWO" and "THREE" were purged: the client next sees only new data.
  const auto fresh = Record("FRESH");
  ASSERT_EQ(host->sendData(fresh.data(), fresh.size()), EHNAPPC_OK);
  ASSERT_EQ(host->prepareToReceive(), EHNAPPC_OK);
  EXPECT_EQ(Receive(*client).bytes, Text(fresh));
}

// A send-error from the sender reaches the partner as a PROGRAM_ERROR result between the data sent
// before it and the message sent after it.
TEST_F(ConversationTest, SendErrorWhileSendingIsReportedBeforeTheMessage) {
  ASSERT_EQ(client->prepareToReceive(), EHNAPPC_OK);
  ASSERT_EQ(Receive(*host).what, EHNAPPC_WR_SEND);
  const auto data = Record("PARTIAL RESULT");
  ASSERT_EQ(host->sendData(data.data(), data.size()), EHNAPPC_OK);
  ASSERT_EQ(host->sendError(), EHNAPPC_OK);
  const auto message = Record("CPF9812 FILE NOT FOUND");
  ASSERT_EQ(host->sendData(message.data(), message.size()), EHNAPPC_OK);
  ASSERT_EQ(host->prepareToReceive(), EHNAPPC_OK);

  EXPECT_EQ(Receive(*client).bytes, Text(data));
  EXPECT_EQ(Receive(*client).result, EHNAPPC_PROGRAM_ERROR);
  EXPECT_EQ(Receive(*client).bytes, Text(message));
  EXPECT_EQ(Receive(*client).what, EHNAPPC_WR_SEND);
}

TEST_F(ConversationTest, EitherSideEndingIsSeenByTheOther) {
  const auto last = Record("LAST");
  ASSERT_EQ(client->sendData(last.data(), last.size()), EHNAPPC_OK);
  ASSERT_EQ(client->deallocate(false), EHNAPPC_OK);
  EXPECT_EQ(Receive(*host).bytes, Text(last));  // data sent before the end still arrives
  EXPECT_EQ(Receive(*host).result, EHNAPPC_DEALLOCATED_NORMAL);
  EXPECT_TRUE(host->partnerEnded());
  EXPECT_EQ(host->sendData(last.data(), last.size()), EHNAPPC_DEALLOCATED_NORMAL);
}

TEST_F(ConversationTest, AbendAndVanishingPartnerEndAbnormally) {
  ASSERT_EQ(client->prepareToReceive(), EHNAPPC_OK);
  ASSERT_EQ(Receive(*host).what, EHNAPPC_WR_SEND);
  host->deallocate(true);
  EXPECT_EQ(Receive(*client).result, EHNAPPC_DEALLOCATED_ABEND);

  // SetUp runs again for a fresh pair; the old client and host are replaced.
  SetUp();
  host.reset();  // destroyed without deallocating: the connection just closes
  EXPECT_EQ(Receive(*client).result, EHNAPPC_DEALLOCATED_ABEND);
  EXPECT_EQ(client->flush(), EHNAPPC_DEALLOCATED_ABEND);
}

// Each record is kMaxRecordLength - 2 bytes of text plus its 2-byte header, the largest allowed.
TEST_F(ConversationTest, ManyRecordsInOneSendStayWithinThePartnersFrameLimit) {
  // Six records of the largest length in one call: more than one frame
  // may carry, so the sender must cut at record boundaries.
  std::vector<uint8_t> bytes;
  std::vector<std::string> sent;
  for (int i = 0; i < 6; ++i) {
    sent.push_back(Text(Record(std::string(routerwire::kMaxRecordLength - 2, static_cast<char>('A' + i)))));
    bytes.insert(bytes.end(), sent.back().begin(), sent.back().end());
  }
  std::vector<std::string> received;
  uint8_t lastWhat = 0;
  // The reader runs on its own thread because a send this large can fill the socket buffer and
  // block until the host reads.
  std::thread reader([&] {
    for (;;) {
      const auto got = Receive(*host, 32767, 10000);
      lastWhat = got.what;
      if (got.result != EHNAPPC_OK || got.what != EHNAPPC_WR_DATA_COMPLETE) return;
      received.push_back(got.bytes);
    }
  });
  const uint32_t sentResult = client->sendData(bytes.data(), bytes.size());
  const uint32_t turned = client->prepareToReceive();
  reader.join();
  EXPECT_EQ(sentResult, EHNAPPC_OK);
  EXPECT_EQ(turned, EHNAPPC_OK);
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent);
  EXPECT_EQ(lastWhat, EHNAPPC_WR_SEND);
}

TEST_F(ConversationTest, MemoryHeldStaysBoundedHoweverMuchThePartnerSends) {
  // 40 MiB of records, far more than the receiver may hold: the receiver
  // first lets them pile up, then reads them all. What it holds never goes
  // above its limit plus a frame and the decoder's buffer, and what it has
  // read is released as it goes.
  constexpr std::size_t kRecords = 2560;
  // 2560 records of 16 KiB make 40 MiB.
  const std::vector<uint8_t> record = Record(std::string(16 * 1024 - 2, 'x'));
  const std::size_t bound = Conversation::kReceiveLimit + 3 * routerwire::kMaxFrameBody;
  std::thread sender([&] {
    for (std::size_t i = 0; i < kRecords; ++i) {
      if (client->sendData(record.data(), record.size()) != EHNAPPC_OK) return;
    }
    client->prepareToReceive();
  });
  std::size_t most = 0;
  // First phase: on each readable wake-up, a call that reads nothing out lets bytes pile up inside
  // the conversation until kReceiveLimit is reached. A poll timeout means the receiver stopped
  // reading early.
  while (most < Conversation::kReceiveLimit) {
    pollfd readable{rawHostFd, POLLIN, 0};
    ASSERT_EQ(::poll(&readable, 1, 10000), 1) << "the receiver stopped reading below its limit";
    host->takeRequestToSend();  // reads what arrived, as any call does
    most = std::max(most, host->heldBytes());
  }
  std::size_t records = 0;
  for (;;) {
    const Received got = Receive(*host, 32767, 10000);
    most = std::max(most, host->heldBytes());
    if (got.result != EHNAPPC_OK || got.what != EHNAPPC_WR_DATA_COMPLETE) {
      EXPECT_EQ(got.what, EHNAPPC_WR_SEND);
      break;
    }
    ASSERT_EQ(got.bytes.size(), record.size());
    ++records;
  }
  sender.join();
  EXPECT_EQ(records, kRecords);
  EXPECT_LE(most, bound);
  // Once everything is delivered, at most the decoder's leftover buffer may still be held.
  EXPECT_LE(host->heldBytes(), 2 * routerwire::kMaxFrameBody) << "everything was read";
}

// Lengths count the 2-byte header. A length of 1 is refused outright, as is a continuation-marked
// header. A declared 8 with only 1 byte given is accepted by the send, but turning around with the
// record unfinished is a state check.
TEST_F(ConversationTest, RecordLengthsAreChecked) {
  const uint8_t tooShort[] = {0x00, 0x01, 0x41};
  EXPECT_EQ(client->sendData(tooShort, sizeof tooShort), EHNAPPC_PARAMETER_CHECK);
  const uint8_t continuation[] = {0x80, 0x04, 0x41, 0x42};
  EXPECT_EQ(client->sendData(continuation, sizeof continuation), EHNAPPC_PARAMETER_CHECK);
  const uint8_t unfinished[] = {0x00, 0x08, 0x41};
  ASSERT_EQ(client->sendData(unfinished, sizeof unfinished), EHNAPPC_OK);
  EXPECT_EQ(client->prepareToReceive(), EHNAPPC_STATE_CHECK);
}

// Each case gets its own pair. The receiver must end abnormally and must report a reason through
// its callback; the first byte is printed on failure to show which case it was.
TEST(ConversationFramesTest, MalformedBytesEndTheConversation) {
  const std::vector<std::vector<uint8_t>> cases{
      {0x7F, 0, 0, 0, 0},                        // unknown frame type
      {0x01, 0x7F, 0xFF, 0xFF, 0xFF},            // length above the limit
      {0x01, 0, 0, 0, 3, 0x00, 0x00, 0x05},      // record longer than the frame
      {0x01, 0, 0, 0, 3, 0x80, 0x00, 0x02},      // unknown flag
      {0x01, 0, 0, 0, 0},                        // data frame without flags
      {0x10, 0, 0, 0, 0},                        // sign-on frame inside a conversation
  };
  for (const auto& bytes : cases) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    std::string logged;
    Conversation receiver(routerwire::Socket(fds[0]), false, [&](std::string_view why) { logged = why; });
    ASSERT_TRUE(routerwire::SendAll(fds[1], bytes.data(), bytes.size()));
    EXPECT_EQ(Receive(receiver, 100, 5000).result, EHNAPPC_DEALLOCATED_ABEND) << bytes[0];
    EXPECT_FALSE(logged.empty());
    ::close(fds[1]);
  }
}

// The frame is fed one byte at a time. next() must stay empty until the last byte arrives, then
// yield the whole frame with the decoder not broken.
TEST(FrameDecoderTest, ReassemblesFramesFromPieces) {
  const auto frame = routerwire::EncodeFrame(routerwire::FrameType::Data, std::string("\x00\x00\x03Z", 4));
  routerwire::FrameDecoder decoder;
  for (uint8_t byte : frame) {
    EXPECT_FALSE(decoder.next().has_value());
    decoder.append(&byte, 1);
  }
  const auto decoded = decoder.next();
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->type, routerwire::FrameType::Data);
  EXPECT_EQ(decoded->body.size(), 4u);
  EXPECT_FALSE(decoder.broken());
}

}  // namespace
