// Golden tests of the internal trace's text: the dumps and whole entries
// formatted from captured calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "api/tf_codes.h"
#include "diag/trace_format.h"

namespace diag {
namespace {

// The trace shows local time; the golden texts are written for UTC.
class TraceFormatTest : public ::testing::Test {
 protected:
  // Saves any TZ, then forces UTC and calls tzset so the formatter's local-time conversion matches
  // the UTC golden texts.
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    // An empty saved value means TZ was absent, so it is unset rather than restored. tzset makes
    // later tests see the original zone again.
    if (savedTz_.empty()) unsetenv("TZ"); else setenv("TZ", savedTz_.c_str(), 1);
    tzset();
  }
  std::string savedTz_;
};

// The dump's header line: titles at columns 0, 50 and 70 of 89.
const std::string kHeader = "Hex Data" + std::string(42, ' ') + "ASCII" + std::string(15, ' ') + "EBCDIC" +
                            std::string(12, ' ') + "\n";

// 2000-01-01 00:00:00 UTC, a Saturday.
constexpr uint32_t kY2k = 946684800;

// Maps each byte to itself, so the EBCDIC column repeats the ASCII column, as in the golden lines.
DisplayTable IdentityTable() {
  DisplayTable table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
  return table;
}

// Splits after each '\n' and keeps the newline in each piece. Element 0 of a dump is the header,
// so element 1 is the first data line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start + 1));
    start = end + 1;
  }
  return lines;
}

TEST_F(TraceFormatTest, DumpOfNothingIsEmpty) {
  // Zero bytes give an empty string: no header and no trailing blank lines.
  EXPECT_EQ(FormatDump(nullptr, 0, DisplayTable{}), "");
}

// 16 bytes fill one line. That is 16 "xx " groups, padded to column 50, then the ASCII column
// between bars, two spaces, and the EBCDIC column between bars. The 17th byte starts a second
// line, padded with spaces. Every dump ends with an extra "\n\n". For example, "51" + 48 spaces +
// 18 + 2 + 18 + "\n" = 89 characters.
TEST_F(TraceFormatTest, SixteenBytesMakeOneLineSeventeenMakeTwo) {
  std::vector<uint8_t> data(17);
  for (int i = 0; i < 17; ++i) data[i] = static_cast<uint8_t>(0x41 + i);
  const DisplayTable table = IdentityTable();

  const std::string header = kHeader;
  const std::string full =
      "41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50   |ABCDEFGHIJKLMNOP|  |ABCDEFGHIJKLMNOP|\n";
  const std::string single =
      "51                                                |Q               |  |Q               |\n";
  EXPECT_EQ(FormatDump(data.data(), 16, table), header + full + "\n\n");
  EXPECT_EQ(FormatDump(data.data(), 17, table), header + full + single + "\n\n");
  for (const std::string& line : {header, full, single}) EXPECT_EQ(line.size(), kDumpLineLength);
}

// In both character columns, bytes below 0x20 and the byte 0x7F become dots, while 0x80 and above
// are shown raw. The EBCDIC column translates first and then applies the same rule. Here 0x20→0x0A
// gives a dot, 0x80→0xE9 is shown, 0xC1→'A', and the other bytes map to 0, which gives a dot.
TEST_F(TraceFormatTest, CharacterColumnsShowControlsAsDotsAndHighBytesAsTheyAre) {
  const uint8_t data[] = {0x00, 0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xC1, 0xFF};
  DisplayTable table{};
  table[0xC1] = 'A';   // EBCDIC A
  table[0x20] = 0x0A;  // a control character after translation
  table[0x80] = 0xE9;  // a high byte after translation
  const std::string line = Lines(FormatDump(data, sizeof data, table))[1];
  // Hex digits are lowercase, each followed by one space.
  EXPECT_EQ(line.substr(0, 24), "00 1f 20 7e 7f 80 c1 ff ");
  EXPECT_EQ(line.substr(50, 18), std::string("|.. ~.\x80\xC1\xFF        |"));
  EXPECT_EQ(line.substr(70, 19), std::string("|.....\xE9" "A.        |\n"));
}

// An all-zero table turns every byte into 0, a control character, so the EBCDIC column is all
// dots.
TEST_F(TraceFormatTest, ZeroDisplayTableShowsDotsInTheEbcdicColumn) {
  const uint8_t data[] = {'A', 'B'};
  const std::string line = Lines(FormatDump(data, 2, DisplayTable{}))[1];
  EXPECT_EQ(line.substr(50, 3), "|AB");
  EXPECT_EQ(line.substr(70, 3), "|..");
}

// Milliseconds follow a dot without zero padding: 7 gives ".7" and 450 gives ".450". Forty days
// after Saturday, 1 January is Thursday, 10 February. Because 2000 is a leap year, 366 days reach
// Monday, 1 January 2001.
TEST_F(TraceFormatTest, CallTimeForm) {
  struct Case {
    uint32_t seconds;
    uint16_t millis;
    const char* text;
  } cases[] = {
      {kY2k, 7, "Sat Jan  1 00:00:00.7"},
      {kY2k + 86400 * 40 + 13 * 3600 + 5 * 60 + 9, 450, "Thu Feb 10 13:05:09.450"},
      {kY2k + 86400 * 366, 0, "Mon Jan  1 00:00:00.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatCallTime(c.seconds, c.millis), c.text) << c.text;
}

// A call as the blocks hold it, with the 4-byte pointer slots set to fixed
// values so that the text is the same on every run.
struct BlockPair {
  CallBlock entry;
  CallBlock exit;

  // Writes the value low byte first: 0x00401000 becomes 00 10 40 00 at the offset. It is public so
  // a test can overwrite a slot after construction.
  void Put32(CallBlock& b, std::size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) b.bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  // Both blocks get the same argument slots and the same seconds. The request length is the
  // request's size, and the system text is cut to 16 bytes. Only the exit block receives the
  // values a call returns. The return address is set only for a non-empty reply. The request goes
  // to the entry data and the reply to the exit data.
  BlockPair(uint8_t function, uint32_t result, const std::string& request, const std::string& reply,
            const char* system = "SYSTEM(AS400)") {
    for (CallBlock* b : {&entry, &exit}) {
      Put32(*b, block::kSeconds, kY2k);
      Put32(*b, block::kWindow, 0x00401000);
      Put32(*b, block::kCallback, 0);
      Put32(*b, block::kConvIdPointer, 0x0012FF00);
      b->bytes[block::kFunction] = function;
      Put32(*b, block::kBuffer, 0x00520000);
      Put32(*b, block::kBufferLength, 4096);
      Put32(*b, block::kRequestLength, static_cast<uint32_t>(request.size()));
      Put32(*b, block::kSystemPointer, 0x00430010);
      std::memcpy(b->bytes.data() + block::kSystemText, system, std::min<std::size_t>(strlen(system), 16));
      Put32(*b, block::kReturnAddressPointer, 0x0012FF04);
      Put32(*b, block::kReturnLengthPointer, 0x0012FF08);
      Put32(*b, block::kSecondCodePointer, 0x0012FF0C);
    }
    // 25 milliseconds give ".25" in the exit time column.
    exit.bytes[block::kMillis] = 25;
    Put32(exit, block::kConvId, 0x11);
    Put32(exit, block::kReturnAddress, reply.empty() ? 0 : 0x00520000);
    Put32(exit, block::kReturnLength, static_cast<uint32_t>(reply.size()));
    Put32(exit, block::kSecondCode, 0);
    Put32(exit, block::kResult, result);
    std::memcpy(entry.bytes.data() + block::kData, request.data(), request.size());
    std::memcpy(exit.bytes.data() + block::kData, reply.data(), reply.size());
  }
  // Formats with the identity table, so the EBCDIC column in the golden texts repeats the ASCII
  // column.
  std::string Format(int32_t sequence = 1) const { return FormatTraceEntry(sequence, entry, exit, IdentityTable()); }
};



// Builds the fixed part of an entry with sequence number 1. Words are 8 uppercase hex digits and
// byte fields 2; for example, 4096 prints as 00001000. *lpdwRtrConvId fills both columns, and the
// return address sits in the exit column. The part ends with Return Value and a blank line.
std::string Fields(const char* function, const char* requestLength, const char* returnAddress,
                   const char* returnLength, const char* result) {
  return std::string("Q32TFW INTERNAL TRACE\t\t\tCall Sequence Number =\t1\n\n") +
         "VALUE\t\t\t\tON ENTRY\t\t\tON EXIT\n"
         "-----\t\t\t\t--------\t\t\t-------\n"
         "Time\t\t\t\tSat Jan  1 00:00:00.0\t\tSat Jan  1 00:00:00.25\n"
         "hWindowHandle\t\t\t00401000\n"
         "lpProcCallBack\t\t\t00000000\n"
         "lpdwRtrConvId\t\t\t0012FF00\n"
         "*lpdwRtrConvId\t\t\t00000000\t\t\t00000011\n"
         "bFunction\t\t\t" + function + "\n"
         "lpachBufferAddress\t\t00520000\n"
         "nBufferLength\t\t\t00001000\n"
         "nRequestLength\t\t\t" + requestLength + "\n"
         "lpachSystemAddress\t\t00430010\n"
         "*lpachSystemAddress\t\tSYSTEM(AS400)\n"
         "bConversion\t\t\t00\n"
         "lplpachReturnAddress\t\t0012FF04\n"
         "*lplpachReturnAddress\t\t\t\t\t\t" + returnAddress + "\n"
         "lpnReturnLength\t\t\t0012FF08\n"
         "*lpnReturnLength\t\t" + returnLength + "\n"
         "lpnReturnCodeSecond\t\t0012FF0C\n"
         "*lpnReturnCodeSecond\t\t00000000\n\n"
         "Return Value\t\t\t" + result + "\n\n";
}

// With a non-zero result, both buffers are dumped, entry first. The 15 bytes (0F) leave one hex
// slot empty and one blank in each character column. The entry ends with "\r\n\f".
TEST_F(TraceFormatTest, FailedStartShowsEntryAndExitDumps) {
  const BlockPair call(TF_START_REQUEST, 0x3100, "SELECT * FROM A", "SQL0204 no file");
  const std::string expected =
      Fields("01", "0000000F", "00520000", "0000000F", "00003100") +
      "Transfer Request Buffer on Entry\n" + kHeader +
      "53 45 4c 45 43 54 20 2a 20 46 52 4f 4d 20 41      |SELECT * FROM A |  |SELECT * FROM A |\n\n\n"
      "Transfer Request Buffer on Exit\n" + kHeader +
      "53 51 4c 30 32 30 34 20 6e 6f 20 66 69 6c 65      |SQL0204 no file |  |SQL0204 no file |\n\n\n"
      "\r\n\f";
  EXPECT_EQ(call.Format(), expected);
}

// An empty reply writes the exit heading with no dump, followed at once by the closing "\r\n\f".
TEST_F(TraceFormatTest, FailedStartWithoutMessageShowsExitHeadingOnly) {
  const BlockPair call(TF_START_REQUEST, 0x5048, "SELECT * FROM A", "");
  const std::string text = call.Format();
  EXPECT_NE(text.find("Transfer Request Buffer on Exit\n\r\n\f"), std::string::npos);
}

// With result 0, only the entry dump appears, and the empty reply leaves the return fields at
// zero.
TEST_F(TraceFormatTest, SuccessfulStartShowsOnlyTheEntryDump) {
  const BlockPair call(TF_START_REQUEST, 0, "SELECT * FROM A", "");
  const std::string expected =
      Fields("01", "0000000F", "00000000", "00000000", "00000000") +
      "Transfer Request Buffer on Entry\n" + kHeader +
      "53 45 4c 45 43 54 20 2a 20 46 52 4f 4d 20 41      |SELECT * FROM A |  |SELECT * FROM A |\n\n\n"
      "\r\n\f";
  EXPECT_EQ(call.Format(), expected);
}

// None of these four function codes writes a buffer section, so the entry closes right after
// Return Value. %02X renders the code as the bFunction row does.
TEST_F(TraceFormatTest, EndRequestAndEndWindowEndAfterTheReturnValue) {
  for (uint8_t function : {TF_END_REQUEST, TF_END_WINDOW, TF_END_CONVERSATION, uint8_t{8}}) {
    const BlockPair call(function, 0, "", "");
    char code[3];
    snprintf(code, sizeof code, "%02X", function);
    EXPECT_EQ(call.Format(), Fields(code, "00000000", "00000000", "00000000", "00000000") + "\r\n\f");
  }
}

// A send of zero bytes still writes the entry heading, but the empty dump adds nothing.
TEST_F(TraceFormatTest, SendRecordOfLengthZeroWritesTheHeadingOnly) {
  const BlockPair call(TF_SEND_RECORD, 0, "", "");
  EXPECT_EQ(call.Format(),
            Fields("06", "00000000", "00000000", "00000000", "00000000") +
                "Transfer Request Buffer on Entry\n\r\n\f");
}

// For these functions the returned data is dumped under the exit heading right after Return Value,
// and no entry section appears.
TEST_F(TraceFormatTest, GetFieldAndGetRecordDumpTheReturnedData) {
  for (uint8_t function : {TF_GET_FIELD, TF_GET_RECORD}) {
    const BlockPair call(function, 0, "", "ROW1");
    const std::string text = call.Format();
    EXPECT_NE(text.find("Return Value\t\t\t00000000\n\nTransfer Request Buffer on Exit\n" + kHeader +
                        "52 4f 57 31"),
              std::string::npos);
    EXPECT_EQ(text.find("on Entry"), std::string::npos);
  }
}

// The return length claims 70000 bytes, but the block holds 4096. 4096 / 16 = 256 lines, and with
// the header that makes 257 lines of kDumpLineLength, then "\n\n" and "\r\n\f".
TEST_F(TraceFormatTest, ADumpNeverShowsMoreThanTheBlockHolds) {
  BlockPair call(TF_GET_RECORD, 0, "", "x");
  call.Put32(call.exit, block::kReturnLength, 70000);
  const std::string text = call.Format();
  const std::size_t dump = text.find(kHeader);
  ASSERT_NE(dump, std::string::npos);
  // header, 256 lines of 16 bytes, "\n\n", then the end of the entry.
  EXPECT_EQ(text.size() - dump, kDumpLineLength * 257 + 2 + 3);
}

// rfind at position 0 matches only at the start, so this checks that the entry begins with the
// title carrying 42.
TEST_F(TraceFormatTest, SequenceNumberIsPrintedAsSigned) {
  const BlockPair call(TF_END_REQUEST, 0, "", "");
  EXPECT_EQ(call.Format(42).rfind("Q32TFW INTERNAL TRACE\t\t\tCall Sequence Number =\t42\n\n", 0), 0u);
}

}  // namespace
}  // namespace diag
