// The transfer server's record compression and message cutting.
#include "transfer/transfer_messages.h"

#include <gtest/gtest.h>

using hostemu::transfer::AppendCompressed;
using hostemu::transfer::MessageWriter;
using Bytes = std::vector<uint8_t>;

TEST(TransferCompressionTest, BlanksRepeatsAndLiterals) {
  struct Case {
    Bytes record;
    Bytes compressed;
  };
  const Case cases[] = {
      {Bytes(5, 0x40), {0x85}},
      {{0xF0, 0xF0, 0xF0}, {0xC3, 0xF0}},
      {{0xC1, 0xC2}, {0x02, 0xC1, 0xC2}},
      {{0xC1, 0x40, 0x40, 0xC2}, {0x04, 0xC1, 0x40, 0x40, 0xC2}},  // two blanks stay literal
      {Bytes(70, 0x40), {0xBF, 0x87}},                             // runs hold at most 63
      {{}, {}},
  };
  for (const Case& c : cases) {
    Bytes out;
    AppendCompressed(c.record, out);
    EXPECT_EQ(out, c.compressed);
  }
  // Bytes 0 to 99 hold no runs, so they go out as literal chunks of at most 63: a header of 63 at
  // out[0] with 63 bytes, then a header of 37 at out[1 + 63] = out[64] with 37 bytes, 102 bytes in
  // all.
  Bytes literal(100);
  for (std::size_t i = 0; i < literal.size(); ++i) literal[i] = static_cast<uint8_t>(i);
  Bytes out;
  AppendCompressed(literal, out);
  ASSERT_EQ(out.size(), 102u);
  EXPECT_EQ(out[0], 63);
  EXPECT_EQ(out[64], 37);
  // Appends after what the buffer holds.
  out = {0x99};
  AppendCompressed(Bytes{0xC1, 0x40, 0x40, 0x40}, out);
  EXPECT_EQ(out, (Bytes{0x99, 0x01, 0xC1, 0x83}));
}

TEST(TransferMessageWriterTest, CutsContentIntoMessagesOfTheGivenSize) {
  std::vector<Bytes> messages;
  MessageWriter writer(10, [&](std::span<const uint8_t> m) {
    messages.emplace_back(m.begin(), m.end());
    return true;
  });
  // With a message size of 10 and four header bytes (the length, then 0x14 0x08), each message
  // carries six content bytes: 13 bytes make 6 + 6 + 1, and the last message is 5 bytes long.
  const Bytes content = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  ASSERT_TRUE(writer.append(content));
  ASSERT_TRUE(writer.finish());
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], (Bytes{0, 10, 0x14, 0x08, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(messages[2], (Bytes{0, 5, 0x14, 0x08, 13}));
  // A sink that refuses stops the writer.
  MessageWriter refused(10, [](std::span<const uint8_t>) { return false; });
  EXPECT_FALSE(refused.append(content));
}
