// Loading one's own data: the field list, the CSV rows, all or nothing.
#include "admin/member_load.h"

#include <gtest/gtest.h>

#include <sstream>

#include "storage/database.h"

namespace {

using hostemu::admin::LoadCsvIntoMember;
using hostemu::admin::LoadError;
using hostemu::admin::ParseFieldList;
using hostemu::admin::ParseMemberName;
using hostemu::storage::Database;
using hostemu::storage::FieldDef;
using hostemu::storage::MemberRef;

// Five fields of different host types, the last one null-capable; the fixture loads every CSV
// against this list.
const char* kFields = "NAME CHAR(10), AMT PACKED(9,2), QTY BINARY(4), DAY DATE, NOTE CHAR(20) NULL";

// Returns the message of a LoadError, or an empty string when the action completes; other
// exceptions pass through.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const LoadError& e) {
    return e.what();
  }
  return "";
}

TEST(AdminLoadTest, FieldListReadsEveryHostType) {
  const auto fields = ParseFieldList(
      "name char(10), amt packed(9,2), z ZONED(5), b BINARY(2,1), d DATE, t TIME, ts TIMESTAMP, n CHAR(3) NULL");
  // ASSERT stops the test before the indexing below when the count is off.
  ASSERT_EQ(fields.size(), 8u);
  EXPECT_EQ(fields[0], FieldDef::character("NAME", 10));
  EXPECT_EQ(fields[1], FieldDef::packed("AMT", 9, 2));
  // A ZONED field with no scale gets scale 0, and lower-case names come back upper-cased.
  EXPECT_EQ(fields[2], FieldDef::zoned("Z", 5, 0));
  EXPECT_EQ(fields[3], FieldDef::binary("B", 2, 1));
  EXPECT_EQ(fields[6], FieldDef::timestamp("TS"));
  EXPECT_TRUE(fields[7].nullable);
}

TEST(AdminLoadTest, BadFieldListsSayWhatIsWrong) {
  const struct {
    const char* list;
    const char* says;
  } cases[] = {
      {"NAME", "a name and a type"},
      {"NAME VARCHAR(10)", "unknown type \"VARCHAR\""},
      {"NAME CHAR", "CHAR needs"},
      {"NAME CHAR(0)", "CHAR length"},
      {"NAME CHAR(x)", "\"X\" is not a number"},
      {"AMT PACKED(40,2)", "1 to 31 digits"},
      {"AMT PACKED(5,6)", "no more decimals"},
      {"B BINARY(8)", "2 or 4 bytes"},
      {"D DATE(3)", "DATE takes no length"},
      {"1BAD CHAR(2)", "not a host name"},
      {"A CHAR(2), A CHAR(3)", "named twice"},
      {"A CHAR(2),", "empty item"},
      {"A CHAR(2", "not closed"},
      {"A CHAR(2) CCSID 1208", "CCSID 1208 is not a single-byte EBCDIC"},
      {"A CHAR(2) CCSID x", "CCSID X is not"},
      {"N PACKED(5) CCSID 870", "only CHAR fields have a CCSID"},
  };
  for (const auto& c : cases) {
    // Each message need only contain the fragment, so the wording around it may change.
    EXPECT_NE(ErrorOf([&] { ParseFieldList(c.list); }).find(c.says), std::string::npos) << c.list;
  }
}

TEST(AdminLoadTest, CharFieldsKeepTheFilesCcsidOrTheirOwn) {
  const auto fields = ParseFieldList("NAME CHAR(20), CITY CHAR(20) CCSID 273 NULL, N PACKED(5)", 870);
  EXPECT_EQ(fields[0].ccsid, 870);
  EXPECT_EQ(fields[1].ccsid, 273);
  EXPECT_TRUE(fields[1].nullable);
  // With no file CCSID given, a CHAR field gets 37.
  EXPECT_EQ(ParseFieldList("NAME CHAR(20)")[0].ccsid, 37);
  // A file CCSID of 850 is refused, just as a field's CCSID 1208 is in the list above.
  EXPECT_NE(ErrorOf([] { ParseFieldList("NAME CHAR(2)", 850); }).find("CCSID 850 is not"), std::string::npos);
}

// A letter the file's CCSID has no place for refuses the whole load, naming
// the line and the field: stored as a substitute it would be lost unseen.
TEST(AdminLoadTest, AValueTheCcsidCannotHoldRefusesTheLoad) {
  const struct {
    int ccsid;
    const char* csv;
    const char* says;  // empty: loaded
  } cases[] = {
      {37, "\u00d8degaard\n\u00de\u00f3r\u00f0ur\nM\u00fcller \u00a3\n", ""},
      {37, "Fa\u00e7ade\nDvo\u0159\u00e1k\n", "line 2, field NAME (\"Dvo\u0159\u00e1k\"): Character conversion"},
      {37, "Price \u20ac\n", "character 7 has no counterpart in CCSID 37"},
      {1140, "Price \u20ac\n", ""},
      {870, "\u0141\u00f3d\u017a\n\u015awi\u0119tokrzyska\nDvo\u0159\u00e1k\n", ""},
      {870, "\u0141\u00f3d\u017a\n\u00c6bel\u00f8\n", "line 2, field NAME"},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh in-memory database, so a file left by one case cannot affect the
    // next.
    auto db = Database::openInMemory();
    std::istringstream in(c.csv);
    const std::string error =
        ErrorOf([&] { LoadCsvIntoMember(*db, {"MYLIB", "NAMES", "NAMES"}, ParseFieldList("NAME CHAR(30)", c.ccsid), in); });
    // An empty expected message means the load must succeed.
    if (*c.says == 0) {
      EXPECT_EQ(error, "") << c.csv;
    } else {
      EXPECT_NE(error.find(c.says), std::string::npos) << error;
      // A refused load also leaves no file behind, so the file's creation is undone along with the
      // rows.
      EXPECT_FALSE(db->file("MYLIB", "NAMES")) << c.csv;
    }
  }
}

TEST(AdminLoadTest, MemberNames) {
  // Without a member in parentheses, the member takes the file's name.
  EXPECT_EQ(ParseMemberName("mylib/sales"), (MemberRef{"MYLIB", "SALES", "SALES"}));
  EXPECT_EQ(ParseMemberName("MYLIB/SALES(M2024)"), (MemberRef{"MYLIB", "SALES", "M2024"}));
  // Each of these lacks a library, a file or a member name, holds a space, or leaves a parenthesis
  // open, and each must raise LoadError.
  for (const char* bad : {"SALES", "MYLIB/", "/SALES", "MYLIB/SALES()", "MY LIB/SALES", "A/B(C"}) {
    EXPECT_FALSE(ErrorOf([&] { ParseMemberName(bad); }).empty()) << bad;
  }
}

// Each test gets a new in-memory database and loads into MYLIB/SALES(SALES).
class LoadIntoDatabase : public testing::Test {
 protected:
  std::unique_ptr<Database> db = Database::openInMemory();
  const MemberRef member{"MYLIB", "SALES", "SALES"};

  hostemu::admin::LoadSummary load(const std::string& csv) {
    std::istringstream in(csv);
    return LoadCsvIntoMember(*db, member, ParseFieldList(kFields), in);
  }
  std::vector<hostemu::storage::Row> rows() {
    std::vector<hostemu::storage::Row> all;
    auto cursor = db->readMember(member);
    hostemu::storage::Row row;
    while (cursor.next(row)) all.push_back(row);
    return all;
  }
};

TEST_F(LoadIntoDatabase, LoadsQuotedRowsAfterAHeaderAndCreatesWhatIsMissing) {
  // Three lines but two rows: the first line names the fields and is taken as a header. CRLF and
  // LF endings both end a row, and a doubled quote inside a quoted cell stands for one quote.
  const auto summary = load(
      "name,amt,qty,day,note\r\n"
      "\"Smith, J\",12.5,3,2024-01-02,\"said \"\"hi\"\"\"\r\n"
      "Bob,-0.01,,2023-12-31,\n");
  EXPECT_EQ(summary.rows, 2);
  // Neither MYLIB nor SALES exists in the fresh database, so the load creates both.
  EXPECT_TRUE(summary.createdLibrary && summary.createdFile);
  const auto all = rows();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0][0].text, "Smith, J");
  // 12.5 is stored with the two decimals of the field's PACKED(9,2).
  EXPECT_EQ(all[0][1].text, "12.50");
  EXPECT_EQ(all[0][4].text, "said \"hi\"");
  EXPECT_EQ(all[1][2].integer, 0);    // empty cell in a not-null number: zero
  EXPECT_TRUE(all[1][4].isNull());    // empty cell in a null-capable field
}

TEST_F(LoadIntoDatabase, ABadRowIsNamedByItsLineAndNothingIsLoaded) {
  const struct {
    const char* csv;
    const char* says;
  } cases[] = {
      {"A,1,1,2024-01-01,\nB,x,1,2024-01-01,\n", "line 2, field AMT"},
      {"A,1,1,2024-02-30,\n", "line 1, field DAY"},
      {"ABCDEFGHIJKL,1,1,2024-01-01,\n", "line 1, field NAME"},
      {"A,1,1\n", "line 1: 3 values"},
      {"A,1,1,2024-01-01,\"open\n", "not closed"},
      {"A,1,1,2024-01-01,\"x\"y\n", "after the closing quote"},
  };
  // Every case runs against the same fixture database; since each one is refused, no file exists
  // when the next one starts.
  for (const auto& c : cases) {
    EXPECT_NE(ErrorOf([&] { load(c.csv); }).find(c.says), std::string::npos) << c.csv;
    EXPECT_FALSE(db->file("MYLIB", "SALES")) << c.csv;
  }
}

TEST_F(LoadIntoDatabase, AMemberWithRowsOrAFileOfOtherFieldsIsRefused) {
  load("A,1,1,2024-01-01,\n");
  // A second load into a member that already holds a row is refused.
  EXPECT_NE(ErrorOf([&] { load("B,1,1,2024-01-01,\n"); }).find("already holds 1 rows"), std::string::npos);
  std::istringstream in("A\n");
  // A field list that differs from the existing file's fields is refused too.
  EXPECT_NE(ErrorOf([&] { LoadCsvIntoMember(*db, member, ParseFieldList("NAME CHAR(10)"), in); })
                .find("exists with other fields"),
            std::string::npos);
  // Both refusals left the first load's single row untouched.
  EXPECT_EQ(rows().size(), 1u);
}

}  // namespace
