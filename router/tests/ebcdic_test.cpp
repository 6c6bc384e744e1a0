// CCSID 37 tables: known characters, round trips, and characters without a
// counterpart reported by their 1-based position.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "ebcdic/ccsid37.h"

namespace {

using ebcdic::Direction;

std::string Convert(Direction direction, const std::string& text, std::size_t* position = nullptr,
                    std::size_t* missing = nullptr) {
  std::string out(text.size(), '\0');
  const std::size_t first = ebcdic::Convert(direction, reinterpret_cast<const uint8_t*>(text.data()),
                                            reinterpret_cast<uint8_t*>(out.data()), text.size(), missing);
  if (position != nullptr) *position = first;
  return out;
}

TEST(Ccsid37Test, KnownCharacters) {
  struct Case {
    Direction direction;
    std::string from, to;
  };
  const Case cases[] = {
      {Direction::AnsiToEbcdic, "A a 0", "\xC1\x40\x81\x40\xF0"},
      {Direction::AnsiToEbcdic, "[]|!^", "\xBA\xBB\x4F\x5A\xB0"},
      {Direction::AnsiToEbcdic, "\xE9\xC4\xDF", "\x51\x63\x59"},  // e acute, A umlaut, sharp s
      {Direction::OemToEbcdic, "\x82\x8E\xE1", "\x51\x63\x59"},   // the same letters in code page 437
      {Direction::EbcdicToOem, "\xC8\x85\x93\x93\x96", "Hello"},
      {Direction::EbcdicToAnsi, "\x4A\x9F", "\xA2\xA4"},          // cent and currency sign
  };
  for (const Case& c : cases) {
    std::size_t position = 99;
    EXPECT_EQ(Convert(c.direction, c.from, &position), c.to) << c.from;
    EXPECT_EQ(position, 0u) << c.from;
  }
}

TEST(Ccsid37Test, EveryCharacterWithACounterpartRoundTrips) {
  for (auto [there, back] : {std::pair{Direction::AnsiToEbcdic, Direction::EbcdicToAnsi},
                             std::pair{Direction::OemToEbcdic, Direction::EbcdicToOem}}) {
    int convertible = 0;
    for (int byte = 0; byte < 256; ++byte) {
      if (!ebcdic::HasCounterpart(there, static_cast<uint8_t>(byte))) continue;
      ++convertible;
      const uint8_t host = ebcdic::Table(there)[byte];
      EXPECT_TRUE(ebcdic::HasCounterpart(back, host));
      EXPECT_EQ(ebcdic::Table(back)[host], byte);
    }
    EXPECT_GE(convertible, 180);
  }
}

TEST(Ccsid37Test, CharactersWithoutCounterpartAreReportedByPosition) {
  struct Case {
    Direction direction;
    std::string text;
    std::size_t position, missing;
    char substitute;
  };
  const Case cases[] = {
      {Direction::AnsiToEbcdic, "ab\x80" "c", 3, 1, '\x3F'},          // euro sign
      {Direction::OemToEbcdic, "\xC4\xC4x", 1, 2, '\x3F'},            // box drawing
      {Direction::EbcdicToOem, "\xC1\xC1\xC1\xC1\x9F", 5, 1, '\x1A'}, // currency sign: none in 437
      {Direction::EbcdicToAnsi, "\xC1\x04\xC1\x06", 2, 2, '\x1A'},    // C1 controls
  };
  for (const Case& c : cases) {
    std::size_t position = 0, missing = 0;
    const std::string out = Convert(c.direction, c.text, &position, &missing);
    EXPECT_EQ(position, c.position) << c.text;
    EXPECT_EQ(missing, c.missing) << c.text;
    EXPECT_EQ(out[c.position - 1], c.substitute);
  }
}

// Latin-1 is the whole of CCSID 37 in another order, and agrees with the
// ANSI table wherever that has a counterpart (Windows-1252 is Latin-1 but
// for 0x80-0x9F, which have no host character).
TEST(Ccsid37Test, Latin1IsAPermutationThatAgreesWithAnsi) {
  std::array<bool, 256> seen{};
  for (int byte = 0; byte < 256; ++byte) {
    const auto host = static_cast<uint8_t>(byte);
    const uint8_t latin1 = ebcdic::ToLatin1(host);
    EXPECT_FALSE(seen[latin1]) << byte;
    seen[latin1] = true;
    EXPECT_EQ(ebcdic::FromLatin1(latin1), host) << byte;
    if (ebcdic::HasCounterpart(Direction::EbcdicToAnsi, host)) {
      EXPECT_EQ(latin1, ebcdic::Table(Direction::EbcdicToAnsi)[host]) << byte;
    }
  }
  EXPECT_EQ(ebcdic::ToLatin1(0x80), 0xD8);  // O with stroke: no counterpart in 437, one in Latin-1
  EXPECT_EQ(ebcdic::ToLatin1(0x20), 0x80);  // a C1 control keeps its place in Unicode
}

TEST(Ccsid37Test, ConvertsInPlace) {
  std::string text = "Norvane";
  auto* bytes = reinterpret_cast<uint8_t*>(text.data());
  EXPECT_EQ(ebcdic::Convert(Direction::AnsiToEbcdic, bytes, bytes, text.size()), 0u);
  EXPECT_EQ(ebcdic::Convert(Direction::EbcdicToAnsi, bytes, bytes, text.size()), 0u);
  EXPECT_EQ(text, "Norvane");
}

}  // namespace
