// SELECT through EHNTF_STF, the engine loaded by name, against the host
// transfer server over loopback: field descriptions of every host type,
// records under each conversion code, nulls and framed records, text that
// cannot be converted, records split across messages, and joins.
#include <gtest/gtest.h>

#include <map>

#include "storage/ebcdic.h"
#include "platform/byte_order.h"

#include "classic_host.h"

using namespace classic_test;

namespace {

using Bytes = std::vector<uint8_t>;

// Concatenates the parts in the order given.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}
Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }
// Converts UTF-8 text to the host's EBCDIC bytes.
Bytes Ebcdic(const std::string& text) { return hostemu::storage::utf8ToEbcdic(text); }

// The first ALLTYPES row in host form, field by field, and in workstation
// form under conversion 0x01 and under the 0x11 variants.
struct RowForms {
  // One Bytes per field, ten per form, in ALLTYPES column order.
  std::vector<Bytes> host, converted, variant;
};
RowForms FirstRow() {
  RowForms row;
  // B2's bytes 0x01 0x02 read high byte first are 258, the value the OPTIONS test's WHERE clause
  // picks.
  row.host = {Ebcdic("Hello     "), {0xF0, 0xF1, 0xF2, 0xF3, 0xD4}, {0x12, 0x34, 0x56, 0x7F}, {0x01, 0x02},
              {0xFF, 0xFF, 0xFF, 0xFE}, Ebcdic("2024-02-29"), Ebcdic("13.45.30"), Ebcdic("2024-02-29-13.45.30.123456"),
              Ebcdic("     "), {0xF0, 0xF0, 0xF7}};
  // B2 and B4 have their byte order reversed from the host form, and the text, date and time
  // fields become ASCII.
  row.converted = {Ascii("Hello     "), {0x30, 0x31, 0x32, 0x33, 0xB4}, {0x12, 0x34, 0x56, 0x73}, {0x02, 0x01},
                   {0xFE, 0xFF, 0xFF, 0xFF}, Ascii("2024-02-29"), Ascii("13.45.30"), Ascii("2024-02-29-13.45.30.123456"),
                   Ascii("     "), {0x30, 0x30, 0x37}};
  // The variant starts from the converted form and differs only in ZON's last byte and in PAK.
  row.variant = row.converted;
  row.variant[1] = {0x30, 0x31, 0x32, 0x33, 0x74};  // negative zone 7
  row.variant[2] = row.host[2];                      // packed stays in host form
  return row;
}

Bytes Flat(const std::vector<Bytes>& fields) {
  Bytes all;
  for (const Bytes& f : fields) all.insert(all.end(), f.begin(), f.end());
  return all;
}

// The 2-byte little-endian length counts itself and the data but not the indicators. For the first
// row, 77 data bytes give a length of 79, and with ten indicator bytes the record is 89 bytes.
Bytes Framed(const std::vector<Bytes>& fields, const Bytes& indicators) {
  const Bytes data = Flat(fields);
  Bytes length;
  byteorder::append16le(length, static_cast<uint16_t>(data.size() + 2));
  return Join({length, data, indicators});
}

// One byte per field. 0xF1 marks a null (as the unconvertible-text test shows for NZON), so NTEXT,
// the ninth field, is null in this row.
const Bytes kFirstRowIndicators = {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF1, 0xF0};

}  // namespace

// Each 40-byte description holds the type at byte 0, then bytes 1 and 2 (ZON's are 5 and 2, PAK's
// 4 and 2), the name blank-padded over bytes 3 to 32, digits at 33, a flag byte at 34, and five
// blanks at the end. The 0x80 flag appears only on NTEXT and NZON.
TEST(ClassicSelectTest, FieldDescriptionsOfEveryHostType) {
  ClassicHost host;
  uint32_t conversation = 0;
  const CallResult started = host.start(conversation, "SELECT * FROM TESTLIB/ALLTYPES");
  ASSERT_EQ(started.rc, TF_RC_OK) << std::hex << started.rc << " " << started.text();
  EXPECT_NE(conversation, 0u);
  // The start reply's length equals the ten field descriptions.
  EXPECT_EQ(started.length, 10);

  const auto fields = host.fields(conversation);
  ASSERT_EQ(fields.size(), 10u);
  struct Expected {
    const char* name;
    uint8_t type, byte1, byte2, digits, flags;
  };
  const Expected expected[] = {
      {"TEXT", 2, 10, 0, ' ', 0},  {"ZON", 3, 5, 2, 5, 0},        {"PAK", 4, 4, 2, 7, 0},
      {"B2", 1, 2, 0, 4, 0},       {"B4", 1, 4, 0, 9, 0},         {"DAT", 11, 10, 0, ' ', 0},
      {"TIM", 12, 8, 0, ' ', 0},   {"TS", 13, 26, 0, ' ', 0},     {"NTEXT", 2, 5, 0, ' ', 0x80},
      {"NZON", 3, 3, 0, 3, 0x80},
  };
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const Bytes& f = fields[i];
    ASSERT_EQ(f.size(), 40u);
    EXPECT_EQ(f[0], expected[i].type) << expected[i].name;
    EXPECT_EQ(f[1], expected[i].byte1) << expected[i].name;
    EXPECT_EQ(f[2], expected[i].byte2) << expected[i].name;
    EXPECT_EQ(f[33], expected[i].digits) << expected[i].name;
    EXPECT_EQ(f[34], expected[i].flags) << expected[i].name;
    std::string name(f.begin() + 3, f.begin() + 33);
    EXPECT_EQ(name.substr(0, name.find(' ')), expected[i].name);
    EXPECT_EQ(std::string(f.begin() + 35, f.end()), "     ");
  }
  // Once records are read, the descriptions are gone.
  EXPECT_EQ(host.call(conversation, TF_GET_RECORD, 0, 1).rc, TF_RC_OK);
  EXPECT_EQ(host.call(conversation, TF_GET_FIELD).rc, TF_RC_NO_FIELD_INFO);
  host.end(conversation);
}

// Each code is read in a fresh conversation, so every read returns the first row. The 0x80 bit
// adds framing to the conversion named by the low bits: 0x91 is 0x11 framed, and 0x82 is 0x02
// framed.
TEST(ClassicSelectTest, RecordsUnderEveryConversionCode) {
  const RowForms row = FirstRow();
  const std::map<uint8_t, Bytes> expected = {
      {0x00, Flat(row.host)},
      {0x01, Flat(row.converted)},
      {0x02, Flat(row.converted)},
      {0x11, Flat(row.variant)},
      {0x12, Flat(row.variant)},
      {0x80, Framed(row.host, kFirstRowIndicators)},
      {0x81, Framed(row.converted, kFirstRowIndicators)},
      {0x82, Framed(row.converted, kFirstRowIndicators)},
      {0x91, Framed(row.variant, kFirstRowIndicators)},
      {0x92, Framed(row.variant, kFirstRowIndicators)},
  };
  ClassicHost host;
  for (const auto& [code, bytes] : expected) {
    uint32_t conversation = 0;
    ASSERT_EQ(host.start(conversation, "SELECT * FROM TESTLIB/ALLTYPES").rc, TF_RC_OK);
    const CallResult first = host.call(conversation, TF_GET_RECORD, 0, code);
    EXPECT_EQ(first.rc, TF_RC_OK) << std::hex << int(code);
    EXPECT_EQ(first.data(), bytes) << "conversion " << std::hex << int(code);
    EXPECT_EQ(first.address, host.buffer());
    host.end(conversation);
  }
}

TEST(ClassicSelectTest, UnconvertibleTextWarnsAndMarksThePositionWhenAsked) {
  ClassicHost host;
  for (uint8_t code : {0x01, 0x02, 0x82}) {
    uint32_t conversation = 0;
    ASSERT_EQ(host.start(conversation, "SELECT TEXT, NZON FROM TESTLIB/ALLTYPES WHERE B2 = -1").rc, TF_RC_OK);
    const CallResult r = host.call(conversation, TF_GET_RECORD, 0, code);
    EXPECT_EQ(r.rc, TF_RC_TEXT_CONVERSION_WARNING);
    const Bytes data = r.data();
    // Framed records start with the 2-byte length, so TEXT begins at offset 2. The 13 bytes are
    // TEXT's 10 plus NZON's 3.
    const std::size_t text = (code & 0x80) ? 2 : 0;
    ASSERT_GE(data.size(), text + 13);
    EXPECT_EQ(data[text], 'X');
    EXPECT_EQ(data[text + 2], 'Y');
    // Under 0x01 the second byte is left unchecked. Under 0x02 and 0x82 it must be marked '?'.
    if (code != 0x01) {
      EXPECT_EQ(data[text + 1], '?');
    }
    if (code & 0x80) {
      EXPECT_EQ(data.back(), 0xF1);  // NZON is null in this row
      EXPECT_EQ(data[data.size() - 2], 0xF0);
    }
    // The WHERE clause selects a single row.
    EXPECT_EQ(host.call(conversation, TF_GET_RECORD, 0, code).rc, TF_RC_NO_MORE_DATA);
    host.end(conversation);
  }
}

TEST(ClassicSelectTest, RecordsSplitAcrossSmallMessagesArriveWhole) {
  std::vector<std::vector<uint8_t>> whole;
  {
    ClassicHost host;
    uint32_t conversation = 0;
    ASSERT_EQ(host.start(conversation, "SELECT * FROM TESTLIB/ALLTYPES").rc, TF_RC_OK);
    // The reference records are read with the default message size.
    whole = host.records(conversation, 0x81);
    host.end(conversation);
  }
  ASSERT_EQ(whole.size(), 2u);
  // Messages of 24 bytes cut descriptions, control runs and records apart.
  ClassicHost host({0x1414, 24});
  uint32_t conversation = 0;
  ASSERT_EQ(host.start(conversation, "SELECT * FROM TESTLIB/ALLTYPES").rc, TF_RC_OK);
  EXPECT_EQ(host.fields(conversation).size(), 10u);
  // Even with records split across 24-byte messages, the engine hands each record over whole and
  // equal to the reference.
  EXPECT_EQ(host.records(conversation, 0x81), whole);
  host.end(conversation);
}

TEST(ClassicSelectTest, JoinsKeepOrDropUnmatchedRows) {
  ClassicHost host;
  struct Case {
    std::string request;
    std::size_t rows;
  };
  // The plain join and *INNER drop customers without orders (2 rows), while *PARTOUT keeps them (3
  // rows).
  const Case cases[] = {
      {"SELECT T1.NAME, T2.AMT FROM TESTLIB/CUST T1, TESTLIB/ORDERS T2 WHERE T1.ID = T2.CUSID ORDER BY T1.ID", 2},
      {"SELECT T1.NAME, T2.AMT FROM TESTLIB/CUST T1, TESTLIB/ORDERS T2 *INNER WHERE T1.ID = T2.CUSID", 2},
      {"SELECT T1.NAME, T2.AMT FROM TESTLIB/CUST T1, TESTLIB/ORDERS T2 *PARTOUT WHERE T1.ID = T2.CUSID "
       "ORDER BY T1.ID",
       3},
  };
  for (const Case& c : cases) {
    uint32_t conversation = 0;
    const CallResult started = host.start(conversation, c.request);
    ASSERT_EQ(started.rc, TF_RC_OK) << c.request << ": " << started.text();
    const auto rows = host.records(conversation, 0x01);
    EXPECT_EQ(rows.size(), c.rows) << c.request;
    if (c.rows == 3) {
      // BOB has no order: his amount is the default, zero (packed 5,2 in Dos form).
      EXPECT_EQ(Bytes(rows[1].begin(), rows[1].begin() + 3), Ascii("BOB"));
      EXPECT_EQ(Bytes(rows[1].begin() + 8, rows[1].end()), (Bytes{0x00, 0x00, 0x03}));
    }
    host.end(conversation);
  }
}
