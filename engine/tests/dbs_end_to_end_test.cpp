// The database-server stream end to end: EHNTF_STF of libq32tfw.so (loaded
// by name) against the host stand-in with its sample database, over real
// loopback TCP, on a socket-linked and on an APPC-linked system.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "composer/query_model.h"
#include "host.h"
#include "platform/profile.h"
#include "routercore/config.h"
#include "storage/database.h"
#include "testsupport/host_suite.h"
#include "testsupport/temp_home.h"
#include "tools/demo_environment.h"
#include "tools/transfer_client.h"

namespace {

using nvclient::CallResult;
using nvclient::Conversation;
using nvclient::DemoEnvironment;
using nvclient::FieldDescription;
using nvclient::kAppcSystem;
using nvclient::kSocketSystem;
using nvclient::TransferEngine;
using Records = std::vector<std::vector<uint8_t>>;

// Conversion code the tests pass for plain records. The first test shows its effect: text comes
// back in the workstation code page, and binary numbers come back in workstation (little-endian)
// byte order.
constexpr uint8_t kConvert = 0x01;
// Reading with this code, each record arrives as the same bytes as under kConvert, with a two-byte
// little-endian length (the data plus those two bytes) in front and one indicator byte per field
// at the end. When sending with it, the stream skips the leading length, as
// ReplaceOnEachPathReadsBackEqual shows.
constexpr uint8_t kFramed = 0x81;

// Every test shares one host, one storage and one engine for the whole suite, so rows and files
// written by one test stay for later ones. ReplaceCreateFileOnlyAndAuthority reads
// NORVDEMO/CUSTCOPY, which only ReplaceOnEachPathReadsBackEqual creates, so these tests must run
// in the order they are defined.
class DbsEndToEnd : public testsupport::HostSuite<> {
 protected:
  static void SetUpTestSuite() {
    // The base goes first because it makes home_ and the host whose storage is opened below.
    HostSuite::SetUpTestSuite();
    // Libraries of 1 and 10 characters for the catalog row layout.
    auto db = hostemu::storage::Database::open(home_->path() / "host");
    // Each library gets a CUSTOMER with QGPL/CUSTOMER's field list.
    // ExtractListsAtEveryLevelWithTheirQualifiers then checks that names of 1, 4 and 10 characters
    // all leave the description at the same offset.
    for (const char* library : {"L", "LIBRARY10X"}) {
      db->createLibrary(library, "Library of its length");
      hostemu::storage::FileSpec spec;
      spec.library = library;
      spec.name = "CUSTOMER";
      spec.text = "Customer copy";
      spec.fields = db->fields("QGPL", "CUSTOMER");
      db->createFile(spec);
    }
    // A row whose first text has a character without a workstation form
    // (a C1 control is in no workstation code page), followed by fields of every other kind.
    hostemu::storage::FileSpec mixed;
    mixed.library = "L";
    mixed.name = "MIXED";
    using hostemu::storage::FieldDef;
    using hostemu::storage::Value;
    mixed.fields = {FieldDef::character("TEXT", 3), FieldDef::binary("NUM", 4), FieldDef::zoned("ZON", 3, 0),
                    FieldDef::character("TAIL", 2)};
    db->createFile(mixed);
    // A file of the same format as ALLTYPES, for records sent back.
    hostemu::storage::FileSpec roundTrip;
    roundTrip.library = "L";
    roundTrip.name = "ROUNDTRIP";
    roundTrip.fields = db->fields("NORVDEMO", "ALLTYPES");
    db->createFile(roundTrip);
    // 258 later comes back in workstation order as 02 01 00 00. -5 comes back as a three-digit
    // zoned value: two zero digits, then a sign byte that depends on the conversion.
    db->insertRows({"L", "MIXED", ""}, {{Value::ofString("X\xC2\x9FY") /* a C1 control: no workstation page has it */, Value::ofInteger(258),
                                         Value::ofDecimal("-5"), Value::ofString("ok")}});
    // One engine serves every test. It is deleted before the base tears the host down.
    engine_ = new TransferEngine;
  }
  static void TearDownTestSuite() {
    delete engine_;
    HostSuite::TearDownTestSuite();
  }
  // Several tests switch to the classic stream and do not always switch back, so each test starts
  // on the database server stream.
  void SetUp() override { DemoEnvironment::PreferDatabaseServer(true); }

  // Runs a SELECT or EXTRACT and returns its records (the fields through `fields`).
  static Records Run(const std::string& system, const std::string& request, uint8_t conversion,
                     std::vector<FieldDescription>* fields = nullptr) {
    // Each call opens its own conversation, so no state from an earlier request carries over. The
    // checks are expectations, not assertions, so a failing start still returns whatever records
    // were read.
    Conversation c(*engine_, system);
    const CallResult started = c.start(request);
    EXPECT_EQ(started.rc, TF_RC_OK) << request << ": " << started.text();
    const std::vector<FieldDescription> f = c.fields();
    // A successful start reports the number of fields in length: 11 for ALLTYPES, 7 for
    // QGPL/CUSTOMER.
    EXPECT_EQ(static_cast<std::size_t>(started.length), f.size()) << request;
    if (fields) *fields = f;
    Records records = c.records(conversion);
    // Any code other than end of data fails here, such as a conversion warning. That is why tests
    // expecting another end code read records themselves.
    EXPECT_EQ(c.lastRc(), TF_RC_NO_MORE_DATA) << request;
    return records;
  }
  // Copies n bytes starting at offset. The caller must keep offset + n within the record.
  static std::string Text(const std::vector<uint8_t>& record, std::size_t offset, std::size_t n) {
    return std::string(record.begin() + offset, record.begin() + offset + n);
  }

  static TransferEngine* engine_;
};

// Set in SetUpTestSuite; null outside the suite's lifetime.
TransferEngine* DbsEndToEnd::engine_ = nullptr;

TEST_F(DbsEndToEnd, SelectOfEveryFieldTypeWithAndWithoutFraming) {
  std::vector<FieldDescription> fields;
  // Written in lower case, while the framed read below uses upper case. The framed records are
  // compared byte for byte with these, so both spellings must yield the same rows.
  const Records plain = Run(kSocketSystem, "select * from norvdemo/alltypes", kConvert, &fields);
  ASSERT_EQ(fields.size(), 11u);
  // Byte 0 of each field description is the type code expected for that field, in order.
  const uint8_t types[] = {2, 3, 4, 1, 1, 11, 12, 13, 2, 4, 11};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(fields[i][0], types[i]) << nvclient::FieldName(fields[i]);
    // Byte 34 is 0x80 for fields 8 to 10 and 0 for the rest. These are the fields whose null
    // indicators show 0xF1 in the second row below.
    EXPECT_EQ(fields[i][34], i >= 8 ? 0x80 : 0) << nvclient::FieldName(fields[i]);
  }
  EXPECT_EQ(nvclient::FieldName(fields[1]), "ZONED");
  // Length, decimal positions and digits sit at bytes 1, 2 and 33 of the description.
  EXPECT_EQ(fields[1][1], 7);  // length
  EXPECT_EQ(fields[1][2], 2);  // decimal positions
  EXPECT_EQ(fields[1][33], 7);  // digits

  ASSERT_EQ(plain.size(), 3u);
  const std::vector<uint8_t>& first = plain[0];
  EXPECT_EQ(Text(first, 0, 8), "M\x81ller  ");  // workstation (OEM) text
  // The bytes before the BIN2 field: 20 + 7 + 5 = 32. The BIN2 is two bytes, so the next field
  // starts at 34 and the date text at 34 + 4 = 38.
  std::size_t offset = 20 + 7 + 5;
  // -32768 is 0x8000; in little-endian order the low byte 00 comes first.
  EXPECT_EQ(first[offset], 0x00);  // BIN2 -32768, workstation order
  EXPECT_EQ(first[offset + 1], 0x80);
  offset += 2;
  // FF FF FF 7F in little-endian order is 0x7FFFFFFF, the largest 32-bit integer.
  EXPECT_EQ(std::vector<uint8_t>(first.begin() + offset, first.begin() + offset + 4),
            (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x7F}));
  EXPECT_EQ(Text(first, offset + 4, 10), "2024-02-29");

  const Records framed = Run(kSocketSystem, "SELECT * FROM NORVDEMO/ALLTYPES", kFramed);
  ASSERT_EQ(framed.size(), 3u);
  for (std::size_t r = 0; r < 3; ++r) {
    const std::vector<uint8_t>& rec = framed[r];
    // Record size = plain size + 2 length bytes + 11 indicator bytes, one per field.
    ASSERT_EQ(rec.size(), plain[r].size() + 2 + 11);
    // The length counts the data and the two length bytes but not the indicators. For a 100-byte
    // row it would read 102.
    EXPECT_EQ(rec[0] | rec[1] << 8, static_cast<int>(plain[r].size() + 2));
    EXPECT_TRUE(std::equal(plain[r].begin(), plain[r].end(), rec.begin() + 2));
    const std::vector<uint8_t> indicators(rec.end() - 11, rec.end());
    for (std::size_t f = 0; f < 11; ++f) {
      const bool isNull = r == 1 && f >= 8;  // the second row has nulls in the nullable fields
      // 0xF0 marks a value present, 0xF1 a null.
      EXPECT_EQ(indicators[f], isNull ? 0xF1 : 0xF0) << "row " << r << " field " << f;
    }
  }
}

TEST_F(DbsEndToEnd, BothLinksAndTheClassicStreamDeliverTheSameRecords) {
  const std::string select = "SELECT * FROM NORVDEMO/ALLTYPES";
  // For each conversion, the socket and APPC links on the database server stream must give
  // identical records, and so must the classic stream over APPC. The preference is restored inside
  // the loop, so the next conversion starts on the database server again.
  for (uint8_t conversion : {uint8_t{0x01}, uint8_t{0x02}, uint8_t{0x11}, uint8_t{0x81}}) {
    SCOPED_TRACE(conversion);
    const Records socket = Run(kSocketSystem, select, conversion);
    const Records appc = Run(kAppcSystem, select, conversion);
    EXPECT_EQ(socket, appc);
    DemoEnvironment::PreferDatabaseServer(false);
    const Records classic = Run(kAppcSystem, select, conversion);
    DemoEnvironment::PreferDatabaseServer(true);
    EXPECT_EQ(socket, classic);
  }
}

TEST_F(DbsEndToEnd, FieldsAfterAnUnconvertibleCharacterAreStillConverted) {
  struct Case {
    uint8_t conversion;
    uint8_t zonedSign;  // last byte of -5: zone B, or 7 under the variant codes
  };
  // The same row is read under two conversions that differ only in the sign byte of the zoned
  // field.
  for (const Case& c : {Case{0x02, 0xB5}, Case{0x12, 0x75}}) {
    SCOPED_TRACE(c.conversion);
    // The character with no workstation form becomes '?'. The fields after it still arrive
    // converted: 258 as 02 01 00 00, -5 as '0', '0' and the sign byte, then "ok".
    const std::vector<uint8_t> expected = {'X', '?', 'Y', 0x02, 0x01, 0x00, 0x00, 0x30, 0x30, c.zonedSign, 'o', 'k'};
    // The database server over both links, then the classic stream.
    for (const auto& [system, databaseServer] : {std::pair{kSocketSystem, true}, std::pair{kAppcSystem, true},
                                                  std::pair{kAppcSystem, false}}) {
      SCOPED_TRACE(std::string(system) + (databaseServer ? " database server" : " classic"));
      // The last pair leaves the classic stream selected; the fixture's SetUp restores the
      // database server stream for the next test.
      DemoEnvironment::PreferDatabaseServer(databaseServer);
      Conversation conversation(*engine_, system);
      ASSERT_EQ(conversation.start("SELECT * FROM L/MIXED").rc, TF_RC_OK);
      const Records records = conversation.records(c.conversion, 1);
      // The read ends with the conversion warning instead of end of data, which is why Run is not
      // used here.
      EXPECT_EQ(conversation.lastRc(), TF_RC_TEXT_CONVERSION_WARNING);
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0], expected);
    }
  }
}

TEST_F(DbsEndToEnd, ManyBlocksWithRowsSplitAcrossReceives) {
  for (const char* system : {kSocketSystem, kAppcSystem}) {
    SCOPED_TRACE(system);
    // 100000 rows span many reply blocks, so rows fall across receive boundaries on both links.
    const Records rows = Run(system, "SELECT ID, CODE FROM NORVDEMO/BIGFILE", kConvert);
    ASSERT_EQ(rows.size(), 100000u);
    for (std::size_t i : {std::size_t{0}, std::size_t{4095}, std::size_t{54321}, std::size_t{99999}}) {
      // The top byte is widened to uint32_t before the 24-bit shift so that a byte of 128 or more
      // is not shifted inside a signed int. Row i holds ID i + 1.
      const uint32_t id = rows[i][0] | rows[i][1] << 8 | rows[i][2] << 16 | uint32_t{rows[i][3]} << 24;
      EXPECT_EQ(id, i + 1);
    }
    // CODE follows the four-byte ID at offset 4. The last row's 10 characters end in its ID,
    // 100000.
    EXPECT_EQ(Text(rows[99999], 4, 10), "IT00100000");
  }
}

TEST_F(DbsEndToEnd, ResultWithoutRowsEndsAtTheFirstRecord) {
  Conversation c(*engine_, kSocketSystem);
  // No customer has number 0, yet the start succeeds and still describes CUSTOMER's 7 fields.
  const CallResult started = c.start("SELECT * FROM QGPL/CUSTOMER WHERE CUSNUM = 0");
  ASSERT_EQ(started.rc, TF_RC_OK);
  EXPECT_EQ(started.length, 7);
  // The very first record call already ends the result.
  EXPECT_TRUE(c.records(kConvert).empty());
  EXPECT_EQ(c.lastRc(), TF_RC_NO_MORE_DATA);
}

TEST_F(DbsEndToEnd, MembersJoinsAndAggregates) {
  // Naming member PROSPECT reads only its 2 rows; without a member, 8 rows come back.
  EXPECT_EQ(Run(kSocketSystem, "SELECT * FROM QGPL/CUSTOMER(PROSPECT)", kConvert).size(), 2u);
  EXPECT_EQ(Run(kSocketSystem, "SELECT * FROM QGPL/CUSTOMER", kConvert).size(), 8u);
  const Records joined = Run(kAppcSystem,
                             "SELECT T1.NAME, T2.ORDNUM FROM QGPL/CUSTOMER T1, QGPL/ORDERS T2 *INNER "
                             "WHERE T1.CUSNUM = T2.CUSNUM ORDER BY T2.ORDNUM",
                             kConvert);
  EXPECT_FALSE(joined.empty());
  std::vector<FieldDescription> fields;
  // COUNT(*) gives one row with one field.
  const Records counted = Run(kSocketSystem, "SELECT COUNT(*) FROM QGPL/CUSTOMER", kConvert, &fields);
  ASSERT_EQ(counted.size(), 1u);
  ASSERT_EQ(fields.size(), 1u);
}

// A one-file query with a group condition and an aggregate sort key but no
// record condition, as the composer writes it: every stream delivers the
// same groups.
TEST_F(DbsEndToEnd, ComposedAggregateQueryGivesTheSameRecordsOnEveryStream) {
  composer::QueryModel query;
  // One file with two catalog fields, both selected. One of them is summed and carries the group
  // condition and a sort key, and the sort direction of another is flipped.
  query.takeOverFiles({{"QGPL/CUSTOMER", "Customer master"}});
  for (const auto& [name, type] : {std::pair{"COUNTRY", "CHAR"}, std::pair{"CREDIT", "PACK"}}) {
    composer::CatalogField field;
    field.name = name;
    field.type = type;
    query.appendCatalogField(field);
  }
  query.addSelectedField(0);
  query.addSelectedField(1);
  query.setFunction({2}, composer::kSum);
  query.addGroupCondition(2, {.op = composer::ConditionOperator::Greater, .valueKind = composer::kConstant, .value = "1000"});
  query.addSortKey(2);
  query.toggleSortDirection(1);
  // The composed text is checked for HAVING and the absence of WHERE before it runs, so the
  // statement shape the test is about is the one sent.
  const std::string composed = query.composeStatement().text();
  ASSERT_NE(composed.find(" HAVING "), std::string::npos) << composed;
  ASSERT_EQ(composed.find(" WHERE "), std::string::npos) << composed;

  for (const std::string& select :
       {composed, std::string("SELECT NAME FROM QGPL/CUSTOMER ORDER BY SUBSTR(NAME, 1, 3), CUSNUM")}) {
    SCOPED_TRACE(select);
    // The socket result is the reference. APPC on the database server stream and APPC on the
    // classic stream must match it byte for byte.
    const Records socket = Run(kSocketSystem, select, kConvert);
    EXPECT_FALSE(socket.empty());
    EXPECT_EQ(Run(kAppcSystem, select, kConvert), socket);
    DemoEnvironment::PreferDatabaseServer(false);
    EXPECT_EQ(Run(kAppcSystem, select, kConvert), socket);
    DemoEnvironment::PreferDatabaseServer(true);
  }
}

TEST_F(DbsEndToEnd, ExtractListsAtEveryLevelWithTheirQualifiers) {
  // Without a qualifier the list is of libraries, each name padded to 10 characters.
  const Records libraries = Run(kSocketSystem, "EXTRACT TABLES", kConvert);
  std::vector<std::string> names;
  for (const auto& r : libraries) names.push_back(Text(r, 0, 10));
  EXPECT_NE(std::find(names.begin(), names.end(), "QGPL      "), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "NORVDEMO  "), names.end());

  // The description sits at the same offset whatever the library's length.
  for (const std::string library : {"L", "QGPL", "LIBRARY10X"}) {
    const Records files = Run(kSocketSystem, "EXTRACT TABLES " + library + "/", kConvert);
    ASSERT_FALSE(files.empty()) << library;
    // library.size() + 9 covers the name plus "/CUSTOMER". With LIBRARY10X that is 19 characters,
    // still short of the description at 25.
    EXPECT_EQ(Text(files[0], 0, library.size() + 9), library + "/CUSTOMER") << library;
    EXPECT_EQ(Text(files[0], 25, 8), "Customer") << library;
  }
  const Records all = Run(kSocketSystem, "EXTRACT TABLES NORVDEMO/", kConvert);
  const Records physical = Run(kSocketSystem, "EXTRACT TABLES(PHY) NORVDEMO/", kConvert);
  EXPECT_EQ(physical.size() + 1, all.size());  // without the source file

  // With a file named, the list is of its members: 3 for QGPL/CUSTOMER. The second is PROSPECT,
  // whose description starts at offset 33.
  const Records members = Run(kSocketSystem, "EXTRACT TABLES QGPL/CUSTOMER", kConvert);
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(Text(members[1], 0, 23), "QGPL/CUSTOMER(PROSPECT)");
  EXPECT_EQ(Text(members[1], 33, 11), "Prospective");

  // Naming a member lists its formats, written as file(member,format) and padded.
  const Records formats = Run(kAppcSystem, "EXTRACT TABLES QGPL/CUSTOMER(CUSTOMER)", kConvert);
  ASSERT_EQ(formats.size(), 1u);
  EXPECT_EQ(Text(formats[0], 0, 33), "QGPL/CUSTOMER(CUSTOMER,CUSTOMER) ");

  // One row per column, 7 for CUSTOMER. The name is padded to 10, followed by the type, with the
  // column text at 21.
  const Records columns = Run(kSocketSystem, "EXTRACT COLUMNS QGPL/CUSTOMER", kConvert);
  ASSERT_EQ(columns.size(), 7u);
  EXPECT_EQ(Text(columns[0], 0, 15), "CUSNUM    ZONED");
  EXPECT_EQ(Text(columns[0], 21, 15), "Customer number");

  // Two files give 16 columns: CUSTOMER's 7 first, then ORDERS' 9, each name prefixed by its file.
  const Records both = Run(kSocketSystem, "EXTRACT COLUMNS QGPL/CUSTOMER,QGPL/ORDERS", kConvert);
  ASSERT_EQ(both.size(), 16u);
  EXPECT_EQ(Text(both[0], 0, 21), "CUSTOMER.CUSNUM      ");
  EXPECT_EQ(Text(both[7], 0, 21), "ORDERS.ORDNUM        ");
}

TEST_F(DbsEndToEnd, ReplaceOnEachPathReadsBackEqual) {
  const Records source = Run(kSocketSystem, "SELECT * FROM QGPL/CUSTOMER", kConvert);
  ASSERT_EQ(source.size(), 8u);
  // Opens a REPLACE, sends each row and returns the field count from the start. It does not call
  // endRequest; the rows are read back after the conversation is destroyed, so leaving it is
  // enough to store them here.
  const auto replace = [&](const std::string& request, const Records& rows, uint8_t conversion) {
    Conversation c(*engine_, kSocketSystem);
    const CallResult started = c.start(request);
    EXPECT_EQ(started.rc, TF_RC_OK) << request << ": " << started.text();
    for (const auto& row : rows) EXPECT_EQ(c.send(row, conversion).rc, TF_RC_OK) << request;
    return started.length;
  };
  // Create file and member after a reference file.
  EXPECT_EQ(replace("REPLACE * INTO NORVDEMO/CUSTCOPY(FIRST) CRTFILE(YES) CRTMBR(YES) REFFILE(QGPL/CUSTOMER)",
                    source, kConvert),
            7);
  // The new member reads back exactly the 8 rows sent.
  EXPECT_EQ(Run(kSocketSystem, "SELECT * FROM NORVDEMO/CUSTCOPY(FIRST)", kConvert), source);
  // Create a member only.
  const Records two(source.begin(), source.begin() + 2);
  replace("REPLACE * INTO NORVDEMO/CUSTCOPY(SECOND) CRTMBR(YES) MBRTEXT('Two rows')", two, kConvert);
  EXPECT_EQ(Run(kSocketSystem, "SELECT * FROM NORVDEMO/CUSTCOPY(SECOND)", kConvert), two);
  // Neither: the member is cleared, then filled; framed records skip their length.
  Records framed;
  for (const auto& row : two) {
    std::vector<uint8_t> f{static_cast<uint8_t>(row.size() + 2), static_cast<uint8_t>((row.size() + 2) >> 8)};
    f.insert(f.end(), row.begin(), row.end());
    framed.push_back(f);
  }
  // FIRST held 8 rows; reading back only the two sent shows the member was cleared before being
  // filled.
  replace("REPLACE * INTO NORVDEMO/CUSTCOPY(FIRST)", framed, kFramed);
  EXPECT_EQ(Run(kSocketSystem, "SELECT * FROM NORVDEMO/CUSTCOPY(FIRST)", kConvert), two);
  // A named field list.
  replace("REPLACE CUSNUM, NAME INTO NORVDEMO/CUSTCOPY(SECOND)", {std::vector<uint8_t>(source[0].begin(),
                                                                                       source[0].begin() + 36)},
          kConvert);
  // Sending the first 36 bytes of a full row for CUSNUM and NAME reads back as the same 36 bytes.
  // The two fields therefore take those bytes in CUSTOMER's layout.
  EXPECT_EQ(Run(kSocketSystem, "SELECT CUSNUM, NAME FROM NORVDEMO/CUSTCOPY(SECOND)", kConvert),
            (Records{std::vector<uint8_t>(source[0].begin(), source[0].begin() + 36)}));
  // A source file: the text lines go into its last field.
  std::vector<uint8_t> line(80, ' ');
  // The line is padded with blanks to 80 bytes.
  const std::string text = "      * Written by the end-to-end test";
  std::copy(text.begin(), text.end(), line.begin());
  // The start reports a single field, and the 80-byte line comes back unchanged from SRCDTA.
  EXPECT_EQ(replace("REPLACE * INTO NORVDEMO/NEWSRC(NOTES) CRTFILE(YES) CRTMBR(YES) FILETYPE(SOURCE) RCDLEN(92)",
                    {line}, kConvert),
            1);
  EXPECT_EQ(Run(kSocketSystem, "SELECT SRCDTA FROM NORVDEMO/NEWSRC(NOTES)", kConvert), Records{line});
}

// Rows read with a conversion and sent back unchanged with the same one come
// back equal, whether the record goes with its length or with 0 (as the
// add-in sends records), on both streams and for every field type.
TEST_F(DbsEndToEnd, RecordsSentBackAsReadRoundTripOnBothStreams) {
  for (const auto& [system, databaseServer] :
       {std::pair{kSocketSystem, true}, std::pair{kAppcSystem, true}, std::pair{kAppcSystem, false}}) {
    SCOPED_TRACE(std::string(system) + (databaseServer ? " database server" : " classic"));
    DemoEnvironment::PreferDatabaseServer(databaseServer);
    // Each conversion is used both to read and to send back, so what goes out is exactly what that
    // conversion delivered.
    for (uint8_t conversion : {uint8_t{0x00}, uint8_t{0x01}, uint8_t{0x80}, uint8_t{0x81}}) {
      const Records rows = Run(system, "SELECT * FROM NORVDEMO/ALLTYPES", conversion);
      ASSERT_EQ(rows.size(), 3u);
      // Each row is sent with its true length, and again with length 0.
      for (bool zeroLength : {true, false}) {
        SCOPED_TRACE(::testing::Message() << "conversion " << int{conversion} << (zeroLength ? ", length 0" : ""));
        {
          Conversation c(*engine_, system);
          const CallResult started = c.start("REPLACE * INTO L/ROUNDTRIP");
          ASSERT_EQ(started.rc, TF_RC_OK) << started.text();
          for (const auto& row : rows) {
            const CallResult sent = c.send(row, conversion, zeroLength ? 0 : static_cast<int32_t>(row.size()));
            EXPECT_EQ(sent.rc, TF_RC_OK) << sent.text();
          }
          const CallResult ended = c.endRequest();
          EXPECT_EQ(ended.rc, TF_RC_OK) << ended.text();
        }
        // Read back with the same conversion, the rows must equal the rows first read.
        EXPECT_EQ(Run(system, "SELECT * FROM L/ROUNDTRIP", conversion), rows);
      }
    }
  }
  // The last combination leaves the classic stream selected.
  DemoEnvironment::PreferDatabaseServer(true);
}

// A REPLACE is all or nothing: a host that goes away after some records
// leaves the member's old rows; two writers on one member end with one
// writer's rows.
TEST_F(DbsEndToEnd, ReplaceCutOffLeavesTheOldRows) {
  const Records old = Run(kSocketSystem, "SELECT * FROM NORVDEMO/ALLTYPES", kConvert);
  ASSERT_EQ(old.size(), 3u);
  // Link type 16 connects to the host's database port, any other type to its APPC port. The same
  // values configure DOWNSOCK and DOWNAPPC in the connection-failure test.
  for (const auto& [name, linkType] : {std::pair{"CUTSOCK", 16u}, std::pair{"CUTAPPC", 1u}}) {
    SCOPED_TRACE(name);
    {
      // Fills ROUNDTRIP with the three ALLTYPES rows through the suite's own host, so there are
      // known old rows to keep.
      Conversation fill(*engine_, kSocketSystem);
      ASSERT_EQ(fill.start("REPLACE * INTO L/ROUNDTRIP").rc, TF_RC_OK);
      for (const auto& row : old) ASSERT_EQ(fill.send(row, kConvert).rc, TF_RC_OK);
    }
    {
      // A second host on the same storage, stopped after two records.
      hostemu::Host second({home_->path() / "host", false, 0, 0});
      second.start();
      const uint16_t port = linkType == 16 ? second.databasePort() : second.appcPort();
      // The test-only system name points at the second host's port on the loopback address.
      ASSERT_TRUE(routercore::WriteSystem({name, "127.0.0.1:" + std::to_string(port), linkType}, false));
      Conversation cut(*engine_, name);
      ASSERT_EQ(cut.start("REPLACE * INTO L/ROUNDTRIP").rc, TF_RC_OK);
      // The first row is sent twice, then the host is stopped while the REPLACE is still open.
      for (std::size_t r = 0; r < 2; ++r) ASSERT_EQ(cut.send(old[0], kConvert).rc, TF_RC_OK);
      second.stop();
    }
    // Read through the suite's host, the member still holds exactly the three old rows. Neither
    // the clear nor the two rows sent took effect.
    EXPECT_EQ(Run(kSocketSystem, "SELECT * FROM L/ROUNDTRIP", kConvert), old);
    platform::WritePrivateProfileString(name, nullptr, nullptr, routercore::kConfigFile);  // the system goes again
  }
}

namespace {
// While the second writer waits for the host, its progress callback ends
// the first writer's REPLACE.
std::function<void()> finishFirstWriter;
// Clears the callback before calling it, so it runs at most once however often the progress
// callback fires. The test later sees null as proof that it ran.
void WhileSecondWriterWaits() {
  if (finishFirstWriter) std::exchange(finishFirstWriter, nullptr)();
}
}  // namespace

TEST_F(DbsEndToEnd, TwoWritersOnOneMemberEndWithOneWritersRows) {
  // The rows here are the same three ALLTYPES rows used elsewhere. The first writer sends rows[0]
  // twice, the second sends rows[1] and rows[2], so the result shows whose rows were kept.
  const Records rows = Run(kSocketSystem, "SELECT * FROM NORVDEMO/ALLTYPES", kConvert);
  ASSERT_EQ(rows.size(), 3u);
  for (const char* system : {kSocketSystem, kAppcSystem}) {
    SCOPED_TRACE(system);
    Conversation first(*engine_, system);
    ASSERT_EQ(first.start("REPLACE * INTO L/ROUNDTRIP").rc, TF_RC_OK);
    ASSERT_EQ(first.send(rows[0], kConvert).rc, TF_RC_OK);
    // Captures first by reference; it is cleared after the second start so no callback outlives
    // this iteration's conversation.
    finishFirstWriter = [&] {
      EXPECT_EQ(first.send(rows[0], kConvert).rc, TF_RC_OK);
      EXPECT_EQ(first.endRequest().rc, TF_RC_OK);
    };
    Conversation second(*engine_, system);
    // The start blocks while the first writer holds the member, and its progress callback finishes
    // that writer.
    const CallResult started = second.start("REPLACE * INTO L/ROUNDTRIP", WhileSecondWriterWaits);
    ASSERT_EQ(started.rc, TF_RC_OK) << started.text();
    EXPECT_EQ(finishFirstWriter, nullptr);  // the second writer waited for the first
    finishFirstWriter = nullptr;
    for (std::size_t r = 1; r < 3; ++r) ASSERT_EQ(second.send(rows[r], kConvert).rc, TF_RC_OK);
    ASSERT_EQ(second.endRequest().rc, TF_RC_OK);
    // Only the second writer's two rows remain. The first writer's two copies of rows[0] are gone.
    EXPECT_EQ(Run(kSocketSystem, "SELECT * FROM L/ROUNDTRIP", kConvert), Records(rows.begin() + 1, rows.end()));
  }
}

TEST_F(DbsEndToEnd, ReplaceCreateFileOnlyAndAuthority) {
  // Create-file only prepares nothing: the rows go to the file's first member.
  const Records before = Run(kSocketSystem, "SELECT * FROM NORVDEMO/CUSTCOPY", kConvert);
  ASSERT_FALSE(before.empty());
  {
    Conversation c(*engine_, kAppcSystem);
    const CallResult started = c.start("REPLACE * INTO NORVDEMO/CUSTCOPY CRTFILE(YES)");
    ASSERT_EQ(started.rc, TF_RC_OK) << started.text();
    EXPECT_EQ(c.send(before[0], kConvert).rc, TF_RC_OK);
  }
  // One row more than before: CRTFILE(YES) on an existing file neither cleared it nor recreated
  // it.
  EXPECT_EQ(Run(kSocketSystem, "SELECT * FROM NORVDEMO/CUSTCOPY", kConvert).size(), before.size() + 1);
  // A file the public may only read refuses to be cleared.
  Conversation c(*engine_, kSocketSystem);
  const CallResult refused = c.start("REPLACE * INTO NORVDEMO/QRPGSRC(HELLO)");
  // The refusal comes at the start, before any record is sent, with the host's message id first.
  EXPECT_EQ(refused.rc, TF_RC_HOST_MESSAGE);
  EXPECT_EQ(refused.text().substr(0, 9), "CPF2189: ") << refused.text();
  // The member keeps all 4 of its rows.
  EXPECT_EQ(Run(kSocketSystem, "SELECT * FROM NORVDEMO/QRPGSRC(HELLO)", kConvert).size(), 4u);
}

TEST_F(DbsEndToEnd, ReplaceThatDoesNotParseSendsNothing) {
  Conversation c(*engine_, kSocketSystem);
  const CallResult r = c.start("REPLACE * INTO NORVDEMO/CUSTOMER CRTFILE(MAYBE)");
  // The bad CRTFILE value is refused with a protocol error text, without a host message.
  EXPECT_EQ(r.rc, TF_RC_PROTOCOL_ERROR);
  EXPECT_NE(r.text().find("not understood"), std::string::npos);
  Conversation check(*engine_, kSocketSystem);
  // Selecting the file gives a host message, showing the REPLACE created nothing.
  EXPECT_EQ(check.start("SELECT * FROM NORVDEMO/CUSTOMER").rc, TF_RC_HOST_MESSAGE);  // nothing was created
}

// Requests that would run as something other than what they say are
// refused the same way on every stream and link.
TEST_F(DbsEndToEnd, BadRequestsAreRefusedOnEveryStream) {
  std::string join = "SELECT T1.NAME FROM L/CUSTOMER";
  // The first file plus 249 more makes 250 files in one FROM list.
  for (int k = 2; k <= 250; ++k) join += ", L/CUSTOMER";
  for (const auto& [system, databaseServer] :
       {std::pair{kSocketSystem, true}, std::pair{kAppcSystem, true}, std::pair{kAppcSystem, false}}) {
    SCOPED_TRACE(std::string(system) + (databaseServer ? " database server" : " classic"));
    DemoEnvironment::PreferDatabaseServer(databaseServer);
    {
      // A zero byte inside the text: the condition behind it must not be lost.
      Conversation c(*engine_, system);
      // 46 bytes: the 27-character SELECT, a zero byte, the 17-character condition and the
      // literal's own terminating zero.
      const CallResult r = c.start(std::string("SELECT * FROM QGPL/CUSTOMER\0 WHERE CUSNUM = 0", 46));
      EXPECT_EQ(r.rc, TF_RC_PROTOCOL_ERROR);
      EXPECT_NE(r.text().find("zero byte"), std::string::npos) << r.text();
      // The id stays 0 when the request is refused before a conversation is set up.
      EXPECT_EQ(c.id(), 0u);  // no conversation was set up
    }
    {
      // A terminator after the text is no part of it.
      Conversation c(*engine_, system);
      // 44 characters followed by two zero bytes. The request runs as written, so the condition
      // holds and no rows come back.
      EXPECT_EQ(c.start(std::string("SELECT * FROM QGPL/CUSTOMER WHERE CUSNUM = 0\0\0", 46)).rc, TF_RC_OK);
      EXPECT_TRUE(c.records(kConvert).empty());
      EXPECT_EQ(c.lastRc(), TF_RC_NO_MORE_DATA);
    }
    {
      // A record length the host cannot hold creates nothing.
      Conversation c(*engine_, system);
      const CallResult r =
          c.start("REPLACE * INTO NORVDEMO/HUGESRC CRTFILE(YES) CRTMBR(YES) FILETYPE(SOURCE) RCDLEN(65628)");
      // Either the engine or the host may refuse, so only failure and a non-empty text are
      // checked.
      EXPECT_NE(r.rc, TF_RC_OK);
      EXPECT_FALSE(r.text().empty());  // the engine's text, or the host's CPF7302
      Conversation check(*engine_, system);
      // The file must not exist afterwards on either path.
      EXPECT_NE(check.start("SELECT * FROM NORVDEMO/HUGESRC").rc, TF_RC_OK);
    }
    {
      // More files than the host joins: its own message, not the storage's.
      Conversation c(*engine_, system);
      const CallResult r = c.start(join);
      EXPECT_NE(r.rc, TF_RC_OK);
      EXPECT_NE(r.text().find("SQL0129"), std::string::npos) << r.text();
      // The text must not name the storage library behind the host.
      EXPECT_EQ(r.text().find("sqlite"), std::string::npos) << r.text();
    }
  }
  // Every iteration ends on the classic stream, so the database server stream is selected again.
  DemoEnvironment::PreferDatabaseServer(true);
}

TEST_F(DbsEndToEnd, OptionsChangeHowDatesComeBack) {
  Conversation c(*engine_, kAppcSystem);
  // The options request, accepted with a leading blank, changes the date form for later SELECTs in
  // the same conversation.
  ASSERT_EQ(c.start(" OPTIONS IGNDECERR(Y) TIMFMT(ISO) TIMSEP('.') DATFMT(USA) DATSEP('-')").rc, TF_RC_OK);
  ASSERT_EQ(c.start("SELECT DATE FROM NORVDEMO/ALLTYPES").rc, TF_RC_OK);
  Records rows = c.records(kConvert);
  ASSERT_EQ(rows.size(), 3u);
  // With DATFMT(USA), the first row's date comes back as 10 characters with slashes.
  EXPECT_EQ(Text(rows[0], 0, 10), "02/29/2024");
  ASSERT_EQ(c.start("OPTIONS IGNDECERR(Y) TIMFMT(ISO) TIMSEP('.') DATFMT(DMY) DATSEP('.')").rc, TF_RC_OK);
  ASSERT_EQ(c.start("SELECT DATE FROM NORVDEMO/ALLTYPES").rc, TF_RC_OK);
  rows = c.records(kConvert);
  ASSERT_EQ(rows.size(), 3u);
  // With DATFMT(DMY) and DATSEP('.'), the same date comes back in 8 characters with a two-digit
  // year.
  EXPECT_EQ(Text(rows[0], 0, 8), "29.02.24");
}

TEST_F(DbsEndToEnd, HostErrorComesBackAsMessageIdAndText) {
  for (const char* system : {kSocketSystem, kAppcSystem}) {
    Conversation c(*engine_, system);
    const CallResult r = c.start("SELECT * FROM QGPL/NOSUCH");
    // The text starts with the message id and ": ", and holds a CR LF between the host's texts.
    EXPECT_EQ(r.rc, TF_RC_HOST_MESSAGE) << system;
    EXPECT_EQ(r.text().substr(0, 9), "SQL0204: ") << r.text();
    EXPECT_NE(r.text().find("\r\n"), std::string::npos);
    // The conversation goes on after the error.
    EXPECT_EQ(c.start("SELECT * FROM QGPL/CUSTOMER").rc, TF_RC_OK);
  }
}

TEST_F(DbsEndToEnd, RequestsTheDatabaseServerStreamDoesNotUnderstandFailWithAText) {
  const struct {
    const char* request;
    const char* says;
  } cases[] = {
      {"SELEC * FROM QGPL/CUSTOMER", "Request not understood"},
      {"EXTRACT NOTHING QGPL/CUSTOMER", "EXTRACT request not understood"},
      {"OPTIONS DATFMT(NONE)", "OPTIONS request not understood"},
  };
  DemoEnvironment::PreferDatabaseServer(true);
  for (const char* system : {kSocketSystem, kAppcSystem}) {
    // Each case opens a fresh conversation and must fail with a protocol error whose text starts
    // with the expected phrase.
    for (const auto& c : cases) {
      Conversation conversation(*engine_, system);
      const CallResult r = conversation.start(c.request);
      EXPECT_EQ(r.rc, TF_RC_PROTOCOL_ERROR) << system << ": " << c.request;
      EXPECT_TRUE(r.text().starts_with(c.says)) << r.text();
    }
  }
  // The classic stream leaves the verdict to the host, as it always has.
  DemoEnvironment::PreferDatabaseServer(false);
  Conversation classic(*engine_, kAppcSystem);
  EXPECT_NE(classic.start("SELEC * FROM QGPL/CUSTOMER").text().find("Request not supported"), std::string::npos);
}

TEST_F(DbsEndToEnd, AFailedConnectionSaysWhyAndNamesTheSystem) {
  // Nothing listens on port 1 of the loopback address.
  ASSERT_TRUE(routercore::WriteSystem({"DOWNSOCK", "127.0.0.1:1", 16}, false));
  ASSERT_TRUE(routercore::WriteSystem({"DOWNAPPC", "127.0.0.1:1", 1}, false));
  ASSERT_TRUE(routercore::WriteSystem({"BADADDR", "nohostport", 16}, false));
  const struct {
    const char* system;
    const char* says;
  } cases[] = {
      {"NOSYSTEM", "unknown system 'NOSYSTEM'; configured systems: SOCKHOST APPCHOST DOWNSOCK"},
      {"DOWNSOCK", "cannot reach DOWNSOCK at 127.0.0.1:1: "},
      {"DOWNAPPC", "cannot reach DOWNAPPC at 127.0.0.1:1: "},
      {"BADADDR", "cannot reach BADADDR at nohostport: malformed address"},
  };
  // The check is a prefix, so for NOSYSTEM the list may go on after DOWNSOCK, with the other names
  // written above. Refused connections get a reason after the address.
  for (const auto& c : cases) {
    Conversation conversation(*engine_, c.system);
    const CallResult r = conversation.start("SELECT * FROM QGPL/CUSTOMER");
    EXPECT_EQ(r.rc, TF_RC_CONNECT_FAILED) << c.system;
    EXPECT_TRUE(r.text().starts_with(c.says)) << c.system << ": " << r.text();
  }
}

}  // namespace
