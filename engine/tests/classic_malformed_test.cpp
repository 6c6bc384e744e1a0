// Damaged or unusual replies of a transfer server, sent by a scripted
// server program behind the real router: the stream reports a protocol
// error (or the limit it hit) and never reads past what arrived. Also the
// varying-length fields that the stand-in's storage does not produce.
#include <gtest/gtest.h>

#include "classic_host.h"
#include "net/server_registry.h"
#include "platform/byte_order.h"
#include "storage/ebcdic.h"

using namespace classic_test;

namespace {

using Bytes = std::vector<uint8_t>;

// A data-stream message with its length and 0x14 0x08.
Bytes Message(const Bytes& content) {
  Bytes message;
  byteorder::append16be(message, static_cast<uint16_t>(content.size() + 4));
  message.insert(message.end(), {0x14, 0x08});
  message.insert(message.end(), content.begin(), content.end());
  return message;
}

Bytes Description(uint8_t type, uint8_t byte3, uint8_t byte4, uint8_t flags, const std::string& name) {
  const Bytes host = hostemu::storage::utf8ToEbcdic(name);
  Bytes record = {0, static_cast<uint8_t>(7 + host.size()), type, byte3, byte4, 0,
                  static_cast<uint8_t>(flags | host.size())};
  record.insert(record.end(), host.begin(), host.end());
  return record;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Registers a server program that answers the start-up with the given
// level bytes (byte 6 the low, byte 7 the high byte of the level) and then
// every request with the given messages and a turn-around.
void Script(ClassicHost& host, std::vector<Bytes> messages, uint8_t levelByte6 = 0x14, uint8_t levelByte7 = 0x14) {
  host.host().servers().registerProgram(
      hostemu::net::kTransferProgram, [messages, levelByte6, levelByte7](hostemu::net::AppcConversation& c) {
        using hostemu::net::AppcResult;
        if (c.receive().result != AppcResult::Ok) return;
        const Bytes startUp = {0x00, 0x0A, 0x14, 0x08, 0xFF, 0x83, levelByte6, levelByte7, 0x00, 0x10};
        c.sendData(startUp);
        c.prepareToReceive();
        for (;;) {
          const auto receipt = c.receive();
          if (receipt.result == AppcResult::Ended) return;
          if (receipt.result != AppcResult::Ok || receipt.what != hostemu::net::WhatReceived::DataComplete) continue;
          for (const Bytes& message : messages) c.sendData(message);
          c.prepareToReceive();
        }
      });
}

const Bytes kOneCharField = Description(2, 0, 3, 0, "F");

}  // namespace

TEST(ClassicMalformedTest, DamagedRepliesGiveProtocolErrorsOrLimits) {
  struct Case {
    const char* what;
    std::vector<Bytes> messages;
    uint32_t startRc, fieldRc, recordRc;
  };
  const Case cases[] = {
      {"reply without its field count", {Message({0x01, 0x00})}, TF_RC_PROTOCOL_ERROR, 0, 0},
      {"header bytes wrong", {Join({{0x00, 0x07, 0x99, 0x99, 0x01, 0x00, 0x00}})}, TF_RC_PROTOCOL_ERROR, 0, 0},
      {"first header byte wrong", {Join({{0x00, 0x07, 0x99, 0x08, 0x01, 0x00, 0x00}})}, TF_RC_PROTOCOL_ERROR, 0, 0},
      {"second header byte wrong", {Join({{0x00, 0x07, 0x14, 0x99, 0x01, 0x00, 0x00}})}, TF_RC_PROTOCOL_ERROR, 0, 0},
      {"description shorter than its head", {Message({0x01, 0x00, 0x01, 0x00, 0x03, 0x02})}, TF_RC_OK,
       TF_RC_PROTOCOL_ERROR, TF_RC_PROTOCOL_ERROR},
      {"fewer descriptions than announced", {Message(Join({{0x01, 0x00, 0x02}, kOneCharField}))}, TF_RC_OK, TF_RC_OK,
       TF_RC_PROTOCOL_ERROR},
      {"control byte of the invalid kind", {Message(Join({{0x01, 0x00, 0x01}, kOneCharField, {0x43, 1, 2, 3}}))},
       TF_RC_OK, TF_RC_OK, TF_RC_PROTOCOL_ERROR},
      {"record cut off by the turn-around", {Message(Join({{0x01, 0x00, 0x01}, kOneCharField, {0x02, 0xC1, 0xC2}}))},
       TF_RC_OK, TF_RC_OK, TF_RC_PROTOCOL_ERROR},
      {"literal run cut off", {Message(Join({{0x01, 0x00, 0x01}, kOneCharField, {0x05, 0xC1}}))}, TF_RC_OK, TF_RC_OK,
       TF_RC_PROTOCOL_ERROR},
      {"record longer than 4096 bytes", {Message(Join({{0x01, 0x00, 0x01}, Description(2, 0x13, 0x88, 0, "BIG")}))},
       TF_RC_OK, TF_RC_OK, TF_RC_RECORD_TOO_LONG},
      {"varying field shorter than its length prefix", {Message(Join({{0x01, 0x00, 0x01}, Description(2, 0, 1, 0x40, "V")}))},
       TF_RC_OK, TF_RC_PROTOCOL_ERROR, TF_RC_PROTOCOL_ERROR},
  };
  for (const Case& c : cases) {
    ClassicHost host;
    Script(host, c.messages);
    uint32_t conversation = 0;
    const CallResult started = host.start(conversation, "SELECT * FROM A/B");
    EXPECT_EQ(started.rc, c.startRc) << c.what;
    if (started.rc != TF_RC_OK) continue;
    EXPECT_EQ(host.call(conversation, TF_GET_FIELD).rc, c.fieldRc) << c.what;
    EXPECT_EQ(host.call(conversation, TF_GET_RECORD, 0, 0x81).rc, c.recordRc) << c.what;
    host.call(conversation, TF_END_CONVERSATION);
  }
}

TEST(ClassicMalformedTest, HostMessageTextNeverRunsPastItsMessage) {
  ClassicHost host;
  const Bytes text = hostemu::storage::utf8ToEbcdic("SHORT");
  Script(host, {Message(Join({{0x62, 0x04, 0, 0, 0, 0, 0x0F, 0xFF}, text}))});  // claims 4095 bytes of text
  uint32_t conversation = 0;
  const CallResult r = host.start(conversation, "SELECT * FROM A/B");
  EXPECT_EQ(r.rc, 0x6204u);
  EXPECT_EQ(r.text(), "SHORT");
  host.call(conversation, TF_END_CONVERSATION);
}

TEST(ClassicMalformedTest, VaryingLengthFieldsLoseOrKeepTheirLengthByFraming) {
  ClassicHost host;
  // VAR: character, 12 bytes in the host record (2-byte length + 10).
  const Bytes hello = hostemu::storage::utf8ToEbcdic("HELLO");
  const Bytes data = Join({{0x00, 0x05}, hello, {0x40, 0x40, 0x40, 0x40, 0x40}, {0xF0}});  // + indicator
  Bytes compressed = {static_cast<uint8_t>(data.size())};
  compressed.insert(compressed.end(), data.begin(), data.end());
  Script(host, {Message(Join({{0x01, 0x00, 0x01}, Description(2, 0, 12, 0xC0, "VAR"), compressed}))});
  for (uint8_t code : {0x01, 0x81}) {
    uint32_t conversation = 0;
    ASSERT_EQ(host.start(conversation, "SELECT * FROM A/B").rc, TF_RC_OK);
    const CallResult field = host.call(conversation, TF_GET_FIELD);
    ASSERT_EQ(field.rc, TF_RC_OK);
    EXPECT_EQ(field.data()[1], 10);  // the length without the prefix
    EXPECT_EQ(field.data()[34], 0xC0);
    const CallResult record = host.call(conversation, TF_GET_RECORD, 0, code);
    ASSERT_EQ(record.rc, TF_RC_OK);
    if (code == 0x01) {
      EXPECT_EQ(record.text(), "HELLO     ");
    } else {
      EXPECT_EQ(record.data(), Join({{14, 0}, {5, 0}, {'H', 'E', 'L', 'L', 'O', ' ', ' ', ' ', ' ', ' '}, {0xF0}}));
    }
    EXPECT_EQ(host.call(conversation, TF_GET_RECORD, 0, code).rc, TF_RC_NO_MORE_DATA);
    host.call(conversation, TF_END_CONVERSATION);
  }
}

TEST(ClassicMalformedTest, ControlBytesOfEveryKind) {
  ClassicHost host;
  // 0x85: five host blanks; 0xC3 0x40: three host blanks; 0x02 0xC1 0xC2: "AB".
  Script(host, {Message(Join({{0x01, 0x00, 0x01}, Description(2, 0, 10, 0, "F"), {0x85, 0xC3, 0x40, 0x02, 0xC1, 0xC2},
                              {0x01, 0xF0}}))});
  uint32_t conversation = 0;
  ASSERT_EQ(host.start(conversation, "SELECT * FROM A/B").rc, TF_RC_OK);
  const CallResult record = host.call(conversation, TF_GET_RECORD, 0, 0x01);
  ASSERT_EQ(record.rc, TF_RC_OK);
  EXPECT_EQ(record.text(), "        AB");
  host.call(conversation, TF_END_CONVERSATION);
}

TEST(ClassicServerLevelTest, StartUpReplyGivesTheLevelLowByteFirst) {
  // One character field of 3 bytes; from level 0x1414 on the record ends in
  // an indicator byte, and only then are framed conversion codes known.
  const Bytes reply = Message(Join({{0x01, 0x00, 0x01}, kOneCharField, {0x04, 0xC1, 0xC2, 0xC3, 0xF0}}));
  struct Case {
    uint8_t byte6, byte7;
    uint32_t framedRc;
  };
  const Case cases[] = {
      {0x00, 0x15, TF_RC_OK},              // level 0x1500: indicator bytes
      {0x15, 0x00, TF_RC_PROTOCOL_ERROR},  // level 0x0015: an old server
  };
  for (const Case& c : cases) {
    ClassicHost host;
    Script(host, {reply}, c.byte6, c.byte7);
    uint32_t conversation = 0;
    ASSERT_EQ(host.start(conversation, "SELECT * FROM A/B").rc, TF_RC_OK);
    const CallResult record = host.call(conversation, TF_GET_RECORD, 0, 0x81);
    EXPECT_EQ(record.rc, c.framedRc) << int(c.byte7);
    if (record.rc == TF_RC_OK) {
      EXPECT_EQ(record.data(), (Bytes{5, 0, 'A', 'B', 'C', 0xF0}));
    }
    host.call(conversation, TF_END_CONVERSATION);
  }
}
