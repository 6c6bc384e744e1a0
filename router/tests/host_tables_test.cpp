// The router's host tables: by the configured CCSID and the workstation's
// code pages, known characters both ways, round trips, and characters
// without a counterpart counted by their 1-based position.
#include <gtest/gtest.h>

#include <string>

#include "ebcdic/host_tables.h"
#include "testsupport/temp_home.h"

namespace {

using ebcdic::Direction;

struct Converted {
  std::string text;
  platform::Substitutions substitutions;
};

Converted Convert(int ccsid, Direction direction, const std::string& text) {
  const platform::ByteTranslation* table = ebcdic::Translation(ccsid, direction);
  EXPECT_NE(table, nullptr) << ccsid;
  Converted out{std::string(text.size(), '\0'), {}};
  if (table) {
    table->convert(reinterpret_cast<const uint8_t*>(text.data()), reinterpret_cast<uint8_t*>(out.text.data()),
                   text.size(), &out.substitutions);
  }
  return out;
}

TEST(HostTablesTest, KnownCharactersOnTheDefaults) {
  testsupport::TempHome home;  // OEM 850, ANSI 1252
  struct Case {
    Direction direction;
    std::string from, to;
  };
  const Case cases[] = {
      {Direction::AnsiToEbcdic, "A a 0", "\xC1\x40\x81\x40\xF0"},
      {Direction::AnsiToEbcdic, "[]|!^", "\xBA\xBB\x4F\x5A\xB0"},
      {Direction::AnsiToEbcdic, "\xE9\xC4\xDF\xD8\xF0", "\x51\x63\x59\x80\x8C"},  // e acute, A umlaut, sharp s, O stroke, eth
      {Direction::OemToEbcdic, "\x82\x8E\xE1\x9D\xD0", "\x51\x63\x59\x80\x8C"},   // the same letters in code page 850
      {Direction::EbcdicToOem, "\xC8\x85\x93\x93\x96", "Hello"},
      {Direction::EbcdicToAnsi, "\x4A\x9F", "\xA2\xA4"},  // cent and currency sign
  };
  for (const Case& c : cases) {
    const Converted out = Convert(37, c.direction, c.from);
    EXPECT_EQ(out.text, c.to) << c.from;
    EXPECT_EQ(out.substitutions.count, 0u) << c.from;
  }
}

// Every letter of CCSID 37 has a place in OEM 850 and ANSI 1252, so host
// texts go to either page and back unchanged; 437 lacks some of them.
TEST(HostTablesTest, Ccsid37LettersRoundTripThroughTheDefaults) {
  testsupport::TempHome home;
  for (auto [there, back] : {std::pair{Direction::EbcdicToOem, Direction::OemToEbcdic},
                             std::pair{Direction::EbcdicToAnsi, Direction::AnsiToEbcdic}}) {
    for (int byte = 0x41; byte < 256; ++byte) {
      const std::string host(1, static_cast<char>(byte));
      const Converted out = Convert(37, there, host);
      if (out.substitutions.count != 0) continue;  // a control character
      EXPECT_EQ(Convert(37, back, out.text).text, host) << byte;
    }
  }
  int lettersLost = 0;
  ASSERT_TRUE(platform::SetWorkstationCodePages(437, 1252));
  for (int byte = 0x41; byte < 256; ++byte) {
    lettersLost += static_cast<int>(Convert(37, Direction::EbcdicToOem, std::string(1, static_cast<char>(byte)))
                                        .substitutions.count);
  }
  EXPECT_GT(lettersLost, 20);  // among them O stroke, eth, thorn
}

TEST(HostTablesTest, CharactersWithoutCounterpartAreCountedByPosition) {
  testsupport::TempHome home;
  struct Case {
    int ccsid;
    Direction direction;
    std::string text;
    std::size_t first, count;
    char substitute;
  };
  const Case cases[] = {
      {37, Direction::AnsiToEbcdic, "ab\x80" "c", 3, 1, '\x3F'},                      // euro sign
      {37, Direction::OemToEbcdic, "\xC4\xC4x", 1, 2, '\x3F'},                        // box drawing
      {37, Direction::EbcdicToAnsi, "\xC1\x04\xC1\x06", 2, 2, '?'},                   // C1 controls
      {1140, Direction::AnsiToEbcdic, "ab\x80", 0, 0, 0},                              // the euro form has it
      {37, Direction::EbcdicToOem, "\xC1\xC1\x04", 3, 1, '\x1A'},                      // a C1 control
  };
  for (const Case& c : cases) {
    const Converted out = Convert(c.ccsid, c.direction, c.text);
    EXPECT_EQ(out.substitutions.first, c.first) << c.text;
    EXPECT_EQ(out.substitutions.count, c.count) << c.text;
    if (c.first > 0) {
      EXPECT_EQ(out.text[c.first - 1], c.substitute) << c.text;
    }
  }
}

TEST(HostTablesTest, CentralEuropeanSettingsHoldPolishLetters) {
  testsupport::TempHome home;
  ASSERT_TRUE(platform::SetWorkstationCodePages(852, 1250));
  // "Łódź" in Windows-1250, through CCSID 870 and back to 1250 and 852.
  const std::string ansi = "\xA3\xF3\x64\x9F";
  const Converted host = Convert(870, Direction::AnsiToEbcdic, ansi);
  EXPECT_EQ(host.substitutions.count, 0u);
  EXPECT_EQ(Convert(870, Direction::EbcdicToAnsi, host.text).text, ansi);
  const Converted oem = Convert(870, Direction::EbcdicToOem, host.text);
  EXPECT_EQ(oem.substitutions.count, 0u);
  EXPECT_EQ(platform::OemToUtf8(oem.text), "\u0141\u00f3d\u017a");
  // CCSID 37 has no L stroke: counted, not lost in silence.
  EXPECT_EQ(Convert(37, Direction::AnsiToEbcdic, ansi).substitutions.first, 1u);
}

TEST(HostTablesTest, NoTableForCcsidsThatAreNotSingleByteEbcdic) {
  for (int ccsid : {0, 850, 1252, 65535, 5026}) EXPECT_EQ(ebcdic::Translation(ccsid, Direction::EbcdicToOem), nullptr);
}

}  // namespace
