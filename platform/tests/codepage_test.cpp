/*
 * Tests the code page layer: conversions between UTF-8, the ANSI page and the OEM page, the
 * Substitutions record of characters a page cannot hold, the registry values that choose the
 * pages, the nvcodepage tool that writes them, malformed UTF-8, in-place buffer conversion and the
 * user's decimal separator. Each test opens its own TempHome, because the page settings are read
 * from the data root's registry and a fresh root gives the defaults.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "platform/registry.h"
#include "test_env.h"
#include "testsupport/temp_home.h"

namespace {

using namespace platform;

// Builds a string from raw byte values, so bytes above 0x7F can be written without escapes inside
// a char literal.
std::string Bytes(std::initializer_list<unsigned char> bytes) { return std::string(bytes.begin(), bytes.end()); }

// Names as customers write them, through each pair of settings: UTF-8 to
// ANSI to OEM and back. A pair that lacks a letter says so by position.
TEST(CodePages, NamesRoundTripWhereTheSettingsHoldThem) {
  struct Case {
    int oem, ansi;
    const char* utf8;
    std::size_t lostAt;  // 1-based in ANSI -> OEM, 0 when the name survives
  };
  const Case cases[] = {
      {850, 1252, "\u00d8degaard", 0},        {850, 1252, "\u00c6bel\u00f8", 0},
      {850, 1252, "\u00de\u00f3r\u00f0ur", 0}, {850, 1252, "M\u00fcller \u00a3", 0},
      {850, 1252, "Fa\u00e7ade", 0},          {437, 1252, "\u00d8degaard", 1},
      {437, 1252, "\u00de\u00f3r\u00f0ur", 1}, {437, 1252, "M\u00fcller \u00a3", 0},
      {852, 1250, "\u0141\u00f3d\u017a", 0},  {852, 1250, "\u015awi\u0119tokrzyska", 0},
      {852, 1250, "Dvo\u0159\u00e1k", 0},      {850, 1252, "Dvo\u0159\u00e1k", 4},
  };
  // A fresh data root per case, so the pages set for one case cannot be what the next case reads.
  for (const Case& c : cases) {
    testsupport::TempHome home;
    ASSERT_TRUE(SetWorkstationCodePages(c.oem, c.ansi));
    Substitutions toAnsi, toOem;
    const std::string ansi = Utf8ToAnsi(c.utf8, &toAnsi);
    const std::string oem = AnsiToOem(ansi, &toOem);
    // The loss comes from the UTF-8 to ANSI step when that step lost anything, else from ANSI to
    // OEM; with no loss in either step both firsts stay 0. For Dvořák under 850/1252 the expected
    // 4 is the position of ř.
    const std::size_t lost = toAnsi.count ? toAnsi.first : toOem.first;
    EXPECT_EQ(lost, c.lostAt) << c.utf8 << " " << c.oem;
    // Only a name that survived must come back unchanged by every route, including OEM to ANSI to
    // UTF-8 and the direct UTF-8 to OEM conversion.
    if (c.lostAt == 0) {
      EXPECT_EQ(OemToUtf8(oem), c.utf8) << c.oem;
      EXPECT_EQ(AnsiToUtf8(OemToAnsi(oem)), c.utf8) << c.oem;
      EXPECT_EQ(Utf8ToOem(c.utf8), oem) << c.oem;
    }
  }
}

// A fresh root gives 850 and 1252. Each lost character becomes the target page's own substitute
// byte and is counted, and first is the 1-based position of the first loss: 'a' then 0x80 puts it
// at 2.
TEST(CodePages, SubstitutesAreTheTargetsOwnAndCounted) {
  testsupport::TempHome home;  // the defaults, 850 and 1252
  EXPECT_EQ(OemCodePage().number(), 850);
  EXPECT_EQ(AnsiCodePage().number(), 1252);
  Substitutions lost;
  // Euro sign and a curly quote: none in 850; the IBM page writes SUB.
  EXPECT_EQ(AnsiToOem(Bytes({'a', 0x80, 'b', 0x93}), &lost), Bytes({'a', 0x1A, 'b', 0x1A}));
  EXPECT_EQ(lost.count, 2u);
  EXPECT_EQ(lost.first, 2u);
  // Reset, or the next conversion's count would add to this one.
  lost = {};
  // Box drawing has no place in 1252; Windows writes '?'.
  EXPECT_EQ(OemToAnsi(Bytes({0xB3, 0xC9, 'x'}), &lost), "??x");
  EXPECT_EQ(lost.count, 2u);
  lost = {};
  EXPECT_EQ(Utf8ToAnsi("ok \u0141", &lost), "ok ?");
  // Ł comes after the three characters "ok ", so the first loss is at 4.
  EXPECT_EQ(lost.first, 4u);
}

// Every byte value goes to UTF-8 and back through each known page with nothing counted as lost, so
// each page must map its 256 bytes to distinct characters.
TEST(CodePages, EveryByteSurvivesUtf8AndBackInEveryPage) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  for (int number : CodePage::Known()) {
    const CodePage* page = CodePage::Find(number);
    ASSERT_NE(page, nullptr) << number;
    std::string back;
    Substitutions lost;
    page->appendFromUtf8(page->toUtf8(all), back, &lost);
    EXPECT_EQ(back, all) << number;
    EXPECT_EQ(lost.count, 0u) << number;
    // The pages reported as EBCDIC are exactly those below 437, 500, 870, 871 and 1140 to 1149.
    EXPECT_EQ(page->ebcdic(), number < 437 || number == 500 || number == 870 || number == 871 ||
                                  (number >= 1140 && number <= 1149))
        << number;
  }
  EXPECT_EQ(CodePage::Find(1200), nullptr);  // not single-byte
  EXPECT_EQ(CodePage::Find(0), nullptr);
}

// The values live under the machine key of the data root's registry. The nested root below sees
// the default 850; once it ends, the outer root and its 437 are back.
TEST(CodePages, SettingsComeFromTheRegistryOfTheDataRoot) {
  testsupport::TempHome home;
  const char* key = "SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage";
  ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, key, "OEMCP", "437"));
  ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, key, "ACP", "1250"));
  {
    testsupport::TempHome other;  // read per data root
    EXPECT_EQ(OemCodePage().number(), 850);
  }
  EXPECT_EQ(OemCodePage().number(), 437);
  EXPECT_EQ(AnsiCodePage().number(), 1250);
  // Unknown, EBCDIC or malformed settings fall back to the defaults.
  for (const char* bad : {"9999", "37", "850x", "-1"}) {
    // A fresh root for each bad value, so neither the good 437 nor an earlier bad value is what
    // gets read.
    testsupport::TempHome again;
    ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, key, "OEMCP", bad));
    EXPECT_EQ(OemCodePage().number(), 850) << bad;
  }
  // Refuses 37, which counts as EBCDIC by the rule above, and the unknown 4242.
  EXPECT_FALSE(SetWorkstationCodePages(37, 1252));
  EXPECT_FALSE(SetWorkstationCodePages(850, 4242));
}

// The shell's way to the same settings: `nvcodepage` writes the values the
// conversions read, and an unknown or other side's page changes nothing and
// names the pages there are.
TEST(CodePages, TheToolSetsTheRegistryValuesAndRefusesUnknownPages) {
  testsupport::TempHome home;
  // Runs the tool from the test binaries' folder with stderr merged into the output; gives its
  // exit status, or -1 when it cannot start or did not exit normally.
  const auto tool = [](const std::string& arguments, std::string* output) {
    const std::string command = (testsupport::BinDir() / "nvcodepage").string() + " " + arguments + " 2>&1";
    output->clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[512];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output->append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  std::string output;
  ASSERT_EQ(tool("--oem 852 --ansi 1250", &output), 0) << output;
  EXPECT_NE(output.find("OEM code page 852, ANSI code page 1250"), std::string::npos) << output;
  const char* key = "SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage";
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, key, "OEMCP"), "852");
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, key, "ACP"), "1250");
  // Only --oem is given, so ACP keeps the 1250 from the run before.
  ASSERT_EQ(tool("--oem 437", &output), 0) << output;  // the other page stays
  EXPECT_NE(output.find("OEM code page 437, ANSI code page 1250"), std::string::npos) << output;

  const struct {
    const char* arguments;
    const char* says;
  } refusals[] = {
      {"--oem 1252", "1252 is not an OEM code page this workstation has; choose one of 437, 850, 852"},
      {"--ansi 850", "850 is not an ANSI code page this workstation has; choose one of 1250, 1252"},
      {"--oem x", "x is not an OEM code page"},
  };
  // Each refusal exits with status 2 and says why, listing the pages of that side.
  for (const auto& r : refusals) {
    EXPECT_EQ(tool(r.arguments, &output), 2) << r.arguments;
    EXPECT_NE(output.find(r.says), std::string::npos) << output;
  }
  // The values are still those of the last accepted run, so a refused call writes nothing.
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, key, "OEMCP"), "437");
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, key, "ACP"), "1250");
}

// Each invalid byte becomes its own '?', so a bad sequence of n bytes gives n question marks; a
// valid character the page lacks is a single '?', and a valid one it holds becomes one byte.
TEST(CodePages, MalformedUtf8BecomesOneQuestionMarkPerBadByte) {
  testsupport::TempHome home;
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

// Source and destination may be the same buffer: 0xE9 goes to 0x82 and back to 0xE9.
TEST(CodePages, BufferConversionsWorkInPlace) {
  testsupport::TempHome home;
  char text[] = "caf\xE9";
  CharToOemBuff(text, text, 4);
  EXPECT_EQ(std::string(text), "caf\x82");
  OemToCharBuff(text, text, 4);
  EXPECT_EQ(std::string(text), "caf\xE9");
  // A null source is ignored and leaves the buffer alone.
  CharToOemBuff(nullptr, text, 4);  // ignored, no crash
}

// A non-empty sDecimal in the user's registry wins; without one the locale decides.
TEST(UserDecimalSeparator, ComesFromTheRegistryElseTheLocale) {
  testsupport::TempHome home;
  {
    // LC_ALL=C pins the locale, so the fallback result does not depend on the machine.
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
