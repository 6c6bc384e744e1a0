// The select API: the field decoders on the edge values, and whole SELECTs
// against the host stand-in over both links.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/tf_codes.h"
#include "field_text.h"
#include "host_fixture.h"
#include "select_api.h"

namespace queryif_test {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(FieldDecoderTest, ZonedAndPackedValues) {
  struct Case {
    const char* name;
    bool packed;
    Bytes bytes;
    int decimals;
    double value;
  };
  const Case cases[] = {
      {"packed -1.23", true, {0x12, 0x3B}, 2, -1.23},
      {"packed positive sign F", true, {0x12, 0x3F}, 2, 1.23},
      {"packed host sign D is not negative", true, {0x12, 0x3D}, 2, 1.23},
      {"packed no decimals", true, {0x00, 0x12, 0x3F}, 0, 123},
      {"packed one byte", true, {0x5B}, 0, -5},
      {"packed more decimals than digits", true, {0x5F}, 3, 0.5},
      {"packed bad nibbles are skipped", true, {0xA1, 0x2F}, 0, 12},
      {"zoned -1.23", false, {'1', '2', 0xB3}, 2, -1.23},
      {"zoned positive", false, {'1', '2', '3'}, 2, 1.23},
      {"zoned one decimal", false, {'1', '2', '3'}, 1, 12.3},
      {"zoned negative one decimal", false, {'0', '4', 0xB5}, 1, -4.5},
      {"zoned no decimals", false, {'0', '4', '2'}, 0, 42},
      {"zoned non-digits are skipped", false, {' ', '7', '1'}, 0, 71},
      {"zoned one byte negative", false, {0xB9}, 0, -9},
  };
  // Each case runs through the packed or the zoned decoder by its flag; the case name tags any
  // failure, since one loop covers all fourteen.
  for (const Case& c : cases) {
    double value = c.packed ? nvdxl32::PackedValue(c.bytes, c.decimals) : nvdxl32::ZonedValue(c.bytes, c.decimals);
    EXPECT_DOUBLE_EQ(value, c.value) << c.name;
  }
  // An empty field gives empty text rather than a zero.
  EXPECT_EQ(nvdxl32::PackedText({}, 2), "");
  EXPECT_EQ(nvdxl32::ZonedText({}, 2), "");
}

TEST(FieldDecoderTest, SystemSpecification) {
  struct Case {
    const char* system;
    const char* specification;
  };
  const Case cases[] = {
      {"SOCKHOST", "SYSTEM(SOCKHOST)"},
      {"   ", "SYSTEM()"},
      {" SOCKHOST", "SYSTEM()"},
      {"", "SYSTEM()"},
      {nullptr, "SYSTEM()"},
      {"ABCDEFGHIJKLMNOP", "SYSTEM(ABCDEFGHIJ)"},  // ten characters at most: the field never overflows
  };
  for (const Case& c : cases) {
    // The buffer is prefilled with '#' so that the string comparison only passes when the builder
    // writes its own terminating NUL; 20 bytes hold the longest result, SYSTEM( plus ten
    // characters plus ) plus NUL, which is 19.
    char specification[20];
    std::memset(specification, '#', sizeof specification);
    nvdxl32::BuildSystemSpecification(specification, c.system);
    EXPECT_STREQ(specification, c.specification);
  }
}

TEST(FieldDecoderTest, SelectFieldFromADescription) {
  uint8_t description[40];
  std::memset(description, ' ', sizeof description);
  // Character field of 300 bytes (two length bytes), then a packed one.
  description[0] = 0x02;
  // Length is read low byte first: 0x2C + 0x01 * 256 = 300, which is why a character field needs
  // both bytes here.
  description[1] = 0x2C;
  description[2] = 0x01;
  std::memcpy(description + 3, "LONGNAME", 8);
  // The byte at offset 33 gives the digit count, checked as 9 for the packed field below.
  description[33] = 0;
  NvdSelectField text = nvdxl32::SelectFieldFromDescription(description);
  EXPECT_EQ(text.type, 2);
  EXPECT_EQ(text.length, 300);
  EXPECT_STREQ(text.name, "LONGNAME");
  description[0] = 0x84;  // high bits are not part of the type
  description[1] = 5;
  // For the packed field the byte after the one-byte length gives the decimals: length 5, decimals
  // 2, not a two-byte length of 517.
  description[2] = 2;
  description[33] = 9;
  NvdSelectField packed = nvdxl32::SelectFieldFromDescription(description);
  EXPECT_EQ(packed.type, 4);
  EXPECT_EQ(packed.length, 5);
  EXPECT_EQ(packed.decimals, 2);
  EXPECT_EQ(packed.digits, 9);
}

// Each test in this suite runs once per system name given at its instantiation, and shares one
// host across them.
class SelectApiTest : public SharedHost<::testing::TestWithParam<const char*>> {};

TEST_P(SelectApiTest, RunsASelectAndGivesEachFieldAsText) {
  NvdSelectHandle handle;
  // Filling the handle with 0x5A first proves selectApi sets each checked member itself rather
  // than relying on a zeroed handle.
  std::memset(&handle, 0x5A, sizeof handle);
  ASSERT_EQ(nvd().selectApi(&handle, GetParam(), "SELECT ID, NAME, CREDIT, RANK, VISITS, RATE, SINCE FROM TESTLIB/CUST"), 0);
  EXPECT_EQ(handle.system, "SYSTEM(" + std::string(GetParam()) + ")");
  EXPECT_EQ(handle.fieldCount, 7);
  EXPECT_EQ(handle.statementLength, 0);
  EXPECT_EQ(handle.bufferSize, 4096);
  EXPECT_NE(handle.value, nullptr);

  NvdSelectField info;
  ASSERT_EQ(nvd().extractFieldInfo(&handle, &info, 2), 0);
  EXPECT_STREQ(info.name, "CREDIT");
  EXPECT_EQ(info.type, 4);
  EXPECT_EQ(info.decimals, 2);
  // A negative index yields field 0 (ID), while an index equal to the field count (7) is refused
  // with -1.
  ASSERT_EQ(nvd().extractFieldInfo(&handle, &info, -5), 0);
  EXPECT_STREQ(info.name, "ID");
  EXPECT_EQ(nvd().extractFieldInfo(&handle, &info, 7), -1);

  std::vector<std::vector<std::string>> rows;
  while (nvd().fetchApi(&handle) == 0) {
    std::vector<std::string> row;
    for (int i = 0; i < handle.fieldCount; ++i) {
      char text[128];
      // fieldApi takes no index: each call returns the next field of the current row and its
      // length, so it must be called fieldCount times per fetch; the text is taken by length
      // because it need not end in a NUL.
      int32_t length = nvd().fieldApi(&handle, text);
      row.emplace_back(text, static_cast<size_t>(length));
    }
    rows.push_back(row);
  }
  // Widths are the fields' digits; character fields come at full length,
  // converted to the ANSI code page.
  const std::vector<std::vector<std::string>> expected = {
      {"    1", "ANN         ", "  1234.50", "  -1", "   100000", "-1.250", "2024-02-29"},
      {"    2", "B\xDCR         ", "    -0.01", "   7", "       -3", "0.500", "1999-12-31"},
  };
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t f = 0; f < expected[r].size(); ++f) EXPECT_EQ(rows[r][f], expected[r][f]) << "row " << r << " field " << f;
  }
  // closeApi frees the buffer and clears its pointer; no message box may have appeared during a
  // successful run.
  EXPECT_EQ(nvd().closeApi(&handle), 0);
  EXPECT_EQ(handle.buffer, nullptr);
  EXPECT_TRUE(host_->ui().messageBoxes().empty());
}

TEST_P(SelectApiTest, GetColumnGivesRawBinariesTextsAndDoubles) {
  NvdSelectHandle handle{};
  ASSERT_EQ(nvd().selectApi(&handle, GetParam(), "SELECT RANK, NAME, CREDIT, RATE FROM TESTLIB/CUST WHERE ID = 1"), 0);
  ASSERT_EQ(nvd().fetchApi(&handle), 0);
  uint8_t out[64];
  // Binary fields come back raw: RANK of row 1 is -1, two bytes 0xFF 0xFF, and the return value is
  // the byte count.
  ASSERT_EQ(nvd().getColumn(&handle, 0, out), 2);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0xFF);
  std::memset(out, '#', sizeof out);
  // Character fields come back NUL-terminated, which the '#' prefill makes visible, and the count
  // 12 excludes that NUL.
  ASSERT_EQ(nvd().getColumn(&handle, 1, out), 12);
  EXPECT_STREQ(reinterpret_cast<char*>(out), "ANN         ");
  double value = 0;
  // Packed fields (CREDIT, RATE) come back as an 8-byte double rather than text.
  ASSERT_EQ(nvd().getColumn(&handle, 2, &value), 8);
  EXPECT_DOUBLE_EQ(value, 1234.5);
  ASSERT_EQ(nvd().getColumn(&handle, 3, &value), 8);
  EXPECT_DOUBLE_EQ(value, -1.25);
  EXPECT_EQ(nvd().getColumn(&handle, 4, out), -1) << "a number equal to the field count";
  EXPECT_EQ(nvd().getColumn(&handle, -1, out), -1);
  // The WHERE clause leaves one row, so the second fetch reports no more data.
  EXPECT_EQ(nvd().fetchApi(&handle), static_cast<int32_t>(TF_RC_NO_MORE_DATA));
  EXPECT_EQ(nvd().closeApi(&handle), 0);
}

TEST_P(SelectApiTest, AFailedStartShowsTheHostsTextAndClosesTheHandle) {
  NvdSelectHandle handle{};
  int32_t rc = nvd().selectApi(&handle, GetParam(), "SELECT NOSUCH FROM TESTLIB/CUST");
  EXPECT_LT(rc, 0);
  const auto shown = host_->ui().messageBoxes();
  // A failed start shows exactly one message box with the host's text, then leaves the handle
  // closed, so closeApi can still be called on it.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Norvane");
  EXPECT_EQ(handle.buffer, nullptr);
  EXPECT_EQ(handle.fields, nullptr);
  // Closing again is harmless.
  EXPECT_EQ(nvd().closeApi(&handle), 0);
}

TEST_P(SelectApiTest, OnlyASelectIsRun) {
  // REPLACE in either case with leading blanks, an OPTIONS statement and an empty statement are
  // all refused before anything runs, leaving the handle's buffer unallocated.
  for (const char* statement : {"REPLACE * INTO TESTLIB/CUST", "  replace NAME INTO TESTLIB/CUST(CUST)",
                                "OPTIONS IGNDECERR(Y) TIMFMT(ISO) TIMSEP('.') DATFMT(ISO) DATSEP('-')", ""}) {
    NvdSelectHandle handle{};
    EXPECT_EQ(nvd().selectApi(&handle, GetParam(), statement), static_cast<int32_t>(TF_RC_NOT_A_RETRIEVE)) << statement;
    EXPECT_EQ(handle.buffer, nullptr);
  }
  NvdSelectHandle handle{};
  ASSERT_EQ(nvd().selectApi(&handle, GetParam(), "SELECT NAME FROM TESTLIB/CUST"), 0);
  int rows = 0;
  while (nvd().fetchApi(&handle) == 0) ++rows;
  // Two rows after the refused REPLACE statements show none of them reached the member.
  EXPECT_EQ(rows, 2) << "the member kept its rows";
  nvd().closeApi(&handle);
}

// kSocketSystem and kAppcSystem select the two links, so each parameterized test covers socket
// sessions and APPC.
INSTANTIATE_TEST_SUITE_P(BothLinks, SelectApiTest, ::testing::Values(kSocketSystem, kAppcSystem));

TEST(SelectApiDefaultSystemTest, ANameStartingWithABlankRunsOnTheDefaultSystem) {
  HostStandIn host;
  NvdSelectHandle handle{};
  ASSERT_EQ(host.nvd().selectApi(&handle, "   ", "SELECT NAME FROM TESTLIB/CUST"), 0);
  // Blanks as the system name resolve to the default system, shown in the handle as an empty
  // SYSTEM().
  EXPECT_STREQ(handle.system, "SYSTEM()");
  int rows = 0;
  while (host.nvd().fetchApi(&handle) == 0) ++rows;
  EXPECT_EQ(rows, 2);
  host.nvd().closeApi(&handle);
}

TEST(SelectApiDefaultSystemTest, AStatementLongerThanTheBufferIsRefusedUnsent) {
  HostStandIn host;
  NvdSelectHandle handle{};
  // 4100 x's plus the surrounding text exceed the 4096-byte buffer that selectApi allocates, so
  // the statement is refused with TF_RC_BAD_BUFFER and no buffer is kept.
  std::string statement = "SELECT NAME FROM TESTLIB/CUST WHERE NAME <> '" + std::string(4100, 'x') + "'";
  EXPECT_EQ(host.nvd().selectApi(&handle, "APPCHOST", statement.c_str()), static_cast<int32_t>(TF_RC_BAD_BUFFER));
  EXPECT_EQ(handle.buffer, nullptr);
}

}  // namespace
}  // namespace queryif_test
