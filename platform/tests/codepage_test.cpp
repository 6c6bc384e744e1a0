#include "platform/codepage.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "test_env.h"
#include "testsupport/temp_home.h"

namespace {

using namespace platform;

std::string Bytes(std::initializer_list<unsigned char> bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(CodePages, ConvertCharactersBothWays) {
  struct Case {
    std::string ansi;  // Windows-1252
    std::string oem;   // code page 437
    const char* utf8;
  };
  const Case cases[] = {
      {"Plain ASCII 0-9 ~", "Plain ASCII 0-9 ~", "Plain ASCII 0-9 ~"},
      {Bytes({0xE9, 0xE4, 0xC4, 0xFC}), Bytes({0x82, 0x84, 0x8E, 0x81}), "\u00e9\u00e4\u00c4\u00fc"},
      {Bytes({0xA3, 0xDF, 0xB5, 0xB1}), Bytes({0x9C, 0xE1, 0xE6, 0xF1}), "\u00a3\u00df\u00b5\u00b1"},
      {Bytes({0x83, 0xA0}), Bytes({0x9F, 0xFF}), "\u0192\u00a0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiToOem(c.ansi), c.oem) << c.utf8;
    EXPECT_EQ(OemToAnsi(c.oem), c.ansi) << c.utf8;
    EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8);
    EXPECT_EQ(OemToUtf8(c.oem), c.utf8);
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi);
    EXPECT_EQ(Utf8ToOem(c.utf8), c.oem);
  }
  // Without a counterpart: '?', and the length never changes.
  EXPECT_EQ(AnsiToOem(Bytes({0x80, 0xC0, 'x'})), "??x");                   // euro sign, A grave
  EXPECT_EQ(OemToAnsi(Bytes({0xB3, 0xC9, 0xE0})), "???");                   // box drawing, alpha
  EXPECT_EQ(AnsiToUtf8(Bytes({0x80, 0x9F})), "\u20ac\u0178");
  EXPECT_EQ(OemToUtf8(Bytes({0xB3, 0xE0, 0xFE})), "\u2502\u03b1\u25a0");
}

TEST(CodePages, EveryByteSurvivesUtf8AndBack) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
  EXPECT_EQ(Utf8ToOem(OemToUtf8(all)), all);
}

TEST(CodePages, MalformedUtf8BecomesOneQuestionMarkPerBadByte) {
  struct Case {
    std::string utf8;
    const char* ansi;
  };
  const Case cases[] = {
      {"\xC3", "?"},                       // cut short
      {"\xC3(", "?("},
      {"\x80x", "?x"},                     // stray continuation byte
      {"\xC0\xAF", "??"},                  // overlong
      {"\xED\xA0\x80", "???"},             // surrogate
      {"\xF4\x90\x80\x80", "????"},        // beyond U+10FFFF
      {"\xFF", "?"},
      {"\xF0\x9F\x98\x80", "?"},           // valid, but not in the code page
      {"a\xE2\x82\xACz", "a\x80z"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi);
}

TEST(CodePages, BufferConversionsWorkInPlace) {
  char text[] = "caf\xE9";
  CharToOemBuff(text, text, 4);
  EXPECT_EQ(std::string(text), "caf\x82");
  OemToCharBuff(text, text, 4);
  EXPECT_EQ(std::string(text), "caf\xE9");
  CharToOemBuff(nullptr, text, 4);  // ignored, no crash
}

TEST(UserDecimalSeparator, ComesFromTheRegistryElseTheLocale) {
  testsupport::TempHome home;
  {
    platformtest::ScopedEnv all("LC_ALL", "C");
    EXPECT_EQ(UserDecimalSeparator(), '.');
  }
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, "Control Panel\\International", "sDecimal", ","));
  EXPECT_EQ(UserDecimalSeparator(), ',');
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, "Control Panel\\International", "sDecimal", ""));
  platformtest::ScopedEnv all("LC_ALL", "C");
  EXPECT_EQ(UserDecimalSeparator(), '.') << "an empty value does not count";
}

}  // namespace
