// The transfer server's start-up and OPTIONS exchange, with the client's
// messages written byte by byte from the classic protocol's description
// and the server's answers read at the offsets it gives: the start-up reply
// carries the server level with its low byte at byte 6 and its high byte at
// byte 7, and only a level from 0x1414 on takes OPTIONS.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "storage/database.h"
#include "storage/ebcdic.h"
#include "transfer/transfer_server.h"

namespace {

using Bytes = std::vector<uint8_t>;
using hostemu::net::AppcReceipt;
using hostemu::net::AppcResult;
using hostemu::net::WhatReceived;

// The client's side, played from a list: each receive() takes the next
// receipt; what the server sends is kept message by message.
class ScriptedConversation : public hostemu::net::AppcConversation {
 public:
  explicit ScriptedConversation(std::deque<AppcReceipt> receipts) : receipts_(std::move(receipts)) {}
  const std::string& user() const override { return user_; }
  const std::string& programName() const override { return program_; }
  AppcReceipt receive() override {
    if (receipts_.empty()) return {};
    AppcReceipt next = std::move(receipts_.front());
    receipts_.pop_front();
    return next;
  }
  AppcResult sendData(std::span<const uint8_t> bytes) override {
    sent.emplace_back(bytes.begin(), bytes.end());
    return AppcResult::Ok;
  }
  AppcResult flush() override { return AppcResult::Ok; }
  AppcResult prepareToReceive() override { return AppcResult::Ok; }
  bool requestToSendReceived() override { return false; }
  AppcResult sendError() override { return AppcResult::Ok; }
  void deallocate(bool) override {}
  bool partnerEnded() const override { return receipts_.empty(); }

  std::vector<Bytes> sent;

 private:
  std::string user_ = "DEMO";
  std::string program_;
  std::deque<AppcReceipt> receipts_;
};

AppcReceipt Data(Bytes message) { return {AppcResult::Ok, WhatReceived::DataComplete, std::move(message)}; }
AppcReceipt TurnAround() { return {AppcResult::Ok, WhatReceived::Send, {}}; }

// A request message: length (counting itself), 0x14 0x08, the text in host code.
Bytes RequestMessage(const std::string& text) {
  const Bytes host = hostemu::storage::utf8ToEbcdic(text);
  Bytes message;
  byteorder::append16be(message, static_cast<uint16_t>(host.size() + 4));
  message.insert(message.end(), {0x14, 0x08});
  message.insert(message.end(), host.begin(), host.end());
  return message;
}

TEST(TransferServerWire, StartUpGivesTheLevelLowByteFirstAndOptionsFollowIt) {
  const Bytes startUp = {0x00, 0x0A, 0x14, 0x08, 0xFF, 0x03, 0x14, 0x14, 0x00, 0x10};
  const std::string options = " OPTIONS IGNDECERR(Y) TIMFMT(ISO) TIMSEP('.') DATFMT(ISO) DATSEP('-')";
  struct Case {
    uint16_t level;
    uint8_t byte6, byte7;
    bool optionsTaken;
  };
  const Case cases[] = {
      {0x1500, 0x00, 0x15, true},
      {0x1414, 0x14, 0x14, true},
      {0x1300, 0x00, 0x13, false},
  };
  auto db = hostemu::storage::Database::openInMemory();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    ScriptedConversation conversation(
        {Data(startUp), TurnAround(), Data(RequestMessage(options)), TurnAround()});
    hostemu::transfer::RunTransferServer(conversation, *db, {c.level, 8192});
    ASSERT_EQ(conversation.sent.size(), 2u);
    EXPECT_EQ(conversation.sent[0], (Bytes{0x00, 0x0A, 0x14, 0x08, 0xFF, 0x83, c.byte6, c.byte7, 0x00, 0x10}));
    const Bytes& reply = conversation.sent[1];
    ASSERT_GE(reply.size(), 7u);
    EXPECT_EQ(byteorder::read16be(reply.data()), reply.size());
    EXPECT_EQ(reply[2], 0x14);
    EXPECT_EQ(reply[3], 0x08);
    if (c.optionsTaken) {
      EXPECT_EQ(reply.size(), 11u);  // status 0x00, then seven bytes in all after the header
      EXPECT_EQ(reply[4], 0x00);
    } else {
      EXPECT_NE(reply[4], 0x00);  // a host message: its code in bytes 4 and 5, then its text
      ASSERT_GT(reply.size(), 12u);
      EXPECT_EQ(byteorder::read16be(reply.data() + 10), reply.size() - 12);
    }
  }
}

}  // namespace
