/*
 * Checks the text builders of the API trace and the files it writes. It covers the header's date
 * and time, hex dumps broken after every sixteenth byte, addresses cut to their low 32 bits, and a
 * whole session laid out byte for byte. It also checks that Open empties an existing file, and
 * that an uncreatable path leaves the trace off while Write and Close are still called on it.
 * FixedTime pins every field, so expected texts can be exact strings.
 */
#include "transform/api_trace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "testsupport/temp_home.h"

namespace transform {
namespace {

const void* Address(uintptr_t value) { return reinterpret_cast<const void*>(value); }

// Wednesday, 2 January 1980, 02:03:55.007
TraceTime FixedTime() {
  TraceTime time;
  time.local.year = 1980;
  time.local.month = 1;
  time.local.day = 2;
  time.local.weekday = 3;
  time.local.hour = 2;
  time.local.minute = 3;
  time.local.second = 55;
  time.milliseconds = 7;
  return time;
}

TEST(TraceText, HeaderDateAndTime) {
  // The day is padded to two digits ("02"), but the milliseconds are not: 7 prints as ".7" and 999
  // as ".999".
  EXPECT_EQ(TraceHeader(FixedTime()), "Q32DTW API TRACE\t\tWed Jan 02 02:03:55.7 1980\n\n");
  TraceTime december = FixedTime();
  december.local.month = 12;
  december.local.weekday = 6;
  december.local.day = 31;
  december.local.hour = 23;
  december.local.year = 2025;
  december.milliseconds = 999;
  EXPECT_EQ(TraceHeader(december), "Q32DTW API TRACE\t\tSat Dec 31 23:03:55.999 2025\n\n");
}

TEST(TraceText, DumpBreaksAfterEverySixteenthByte) {
  std::vector<uint8_t> bytes(33);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0xE0 + i);
  const std::string line1 = "E0 E1 E2 E3 E4 E5 E6 E7 E8 E9 EA EB EC ED EE EF \n";
  const std::string line2 = "F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF \n";
  EXPECT_EQ(TraceDump(std::span(bytes).first(16)), line1);
  // 33 bytes make two full lines, each ending in a space and a newline. The 33rd byte, 0xE0 + 32,
  // wraps to 00 in uint8_t and ends the text with no newline.
  EXPECT_EQ(TraceDump(bytes), line1 + line2 + "00 ");
  EXPECT_EQ(TraceDump({}), "");
}

TEST(TraceText, AddressesShowTheirLow32Bits) {
  // 0x7FFF12345678 shows as 0x12345678: only the low 32 bits of the address are printed.
  const std::string block = TraceExitBlock(Address(static_cast<uintptr_t>(0x7FFF12345678ULL)), {}, 0xFFFD);
  EXPECT_NE(block.find("lpTarget:   0x12345678\n"), std::string::npos) << block;
}

// A session written by the trace itself, byte for byte: header writes,
// one entry and one exit block, trailer.
TEST(TraceFile, SessionLayout) {
  testsupport::TempHome home;
  const auto file = home.path() / "q32dtw.trc";
  {
    ApiTrace trace;
    ASSERT_TRUE(trace.Open(file, FixedTime()));
    const uint8_t source[] = {0x80, 0x00};
    const uint8_t target[] = {'-', '3', '2', '7', '6', '8'};
    trace.Write(TraceEntryBlock("EHNDT_Bin2ToASCII6", Address(0x1234), Address(0xABCD0010), source));
    trace.Write(TraceExitBlock(Address(0xABCD0020), target, 0));
    trace.Close();
    trace.Close();  // a second close writes nothing more
  }
  EXPECT_EQ(testsupport::ReadFile(file),
            "*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*\n\n"
            "Q32DTW API TRACE\t\tWed Jan 02 02:03:55.7 1980\n\n"
            "*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*\n\n"
            "Function: EHNDT_Bin2ToASCII6\n"
            "*-*-*-*-*-*-*-*-*-*-*-*-*-*-*\n"
            "On Entry:\n"
            "*-*-*-*-*-*-*-*-*-*-*-*-*-*-*\n"
            "hWnd:       0x00001234\n"
            "lpSource:   0xABCD0010\n"
            "*lpSource:\n"
            "80 00 \n\n"
            "*-*-*-*-*-*-*-*-*-*-*-*-*-*-*\n"
            "On Exit:\n"
            "*-*-*-*-*-*-*-*-*-*-*-*-*-*-*\n"
            "lpTarget:   0xABCD0020\n"
            "*lpTarget:\n"
            "2D 33 32 37 36 38 \n\n"
            "Return Value: 0x00000000\n\n\n"
            "\n\nEND Q32DTW API TRACE\n");
}

TEST(TraceFile, CreatedAnew) {
  testsupport::TempHome home;
  // The file is created with 4096 bytes beforehand. After Open and Close, none of them remain, and
  // the text begins with the banner.
  const auto file = home.write("old.trc", std::string(4096, 'x'));
  ApiTrace trace;
  ASSERT_TRUE(trace.Open(file, FixedTime()));
  trace.Close();
  const std::string text = testsupport::ReadFile(file);
  EXPECT_EQ(text.find('x'), std::string::npos);
  EXPECT_EQ(text.rfind("*-*", 0), 0u);
}

TEST(TraceFile, UncreatableFileLeavesTheTraceOff) {
  testsupport::TempHome home;
  ApiTrace trace;
  EXPECT_FALSE(trace.Open(home.path() / "missing-folder" / "q32dtw.trc", FixedTime()));
  EXPECT_FALSE(trace.IsOn());
  // Write and Close are exercised on a trace that never opened.
  trace.Write("ignored");
  trace.Close();
}

}  // namespace
}  // namespace transform
