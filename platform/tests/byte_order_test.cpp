/*
 * Checks the byteorder helpers on one fixed eight-byte pattern: each width read in both orders,
 * writes checked by reading back or byte by byte, and appends that grow a vector in the order of
 * the calls.
 */
#include "platform/byte_order.h"

#include <gtest/gtest.h>

namespace {

using namespace byteorder;

TEST(ByteOrder, ReadsAndWritesEachOrder) {
  const uint8_t bytes[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  EXPECT_EQ(read16be(bytes), 0x1234);
  EXPECT_EQ(read16le(bytes), 0x3412);
  EXPECT_EQ(read32be(bytes), 0x12345678u);
  EXPECT_EQ(read32le(bytes), 0x78563412u);
  EXPECT_EQ(read64be(bytes), 0x123456789ABCDEF0u);
  // Little-endian reverses all eight bytes, so the last byte 0xF0 becomes the top byte.
  EXPECT_EQ(read64le(bytes), 0xF0DEBC9A78563412u);

  uint8_t out[8] = {};
  write32be(out, 0x12345678u);
  EXPECT_EQ(read32be(out), 0x12345678u);
  write16le(out, 0xFFFE);
  EXPECT_EQ(out[0], 0xFE);
  EXPECT_EQ(out[1], 0xFF);
  write64le(out, 0x0102030405060708u);
  EXPECT_EQ(out[0], 0x08);
  EXPECT_EQ(out[7], 0x01);

  std::vector<uint8_t> message;
  append16be(message, 0x0102);
  append32le(message, 0x03040506u);
  EXPECT_EQ(message, (std::vector<uint8_t>{0x01, 0x02, 0x06, 0x05, 0x04, 0x03}));
}

}  // namespace
