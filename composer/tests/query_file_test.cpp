// The query file's bytes: the worked example byte for byte, round trips,
// the version rule, and a table of malformed files that must each be
// refused without leaving a model that names a record that does not exist.
#include <gtest/gtest.h>

#include <sstream>

#include "composer/query_file.h"
#include "composer/statement.h"
#include "fixtures.h"

namespace composer {
namespace {

using namespace composer::testing;

// Pads the fixed-width text items of the expected lines.
std::string Blanks(std::size_t n) { return std::string(n, ' '); }

std::vector<std::string> WorkedExampleLines() {
  // Between the quotes the item holds a blank, these 78 characters, a NUL and 4016 blanks: 1 + 78
  // + 1 + 4016 = 4096.
  const std::string statement = "SELECT CUSNUM, NAME FROM QGPL/CUSTOMER WHERE NAME LIKE 'A%' ORDER BY  NAME ASC";
  return {
      "\"Customers starting with A\"",
      "96,80,2,120",
      "\"HOSTA\"",
      "\" " + statement + std::string(1, '\0') + Blanks(4016) + "\"",
      "1",
      "\"QGPL/CUSTOMER" + Blanks(31) + "\"",
      "\"Customer master" + Blanks(35) + "\"",
      "3",
      "0,\"CUSNUM" + Blanks(4) + "\",-1,\"ZONE\",\"Customer number" + Blanks(35) + "\"",
      "0,\"NAME" + Blanks(6) + "\",-1,\"CHAR\",\"Customer name" + Blanks(37) + "\"",
      "0,\"BALANCE" + Blanks(3) + "\",-1,\"PACK\",\"Balance due" + Blanks(39) + "\"",
      "2",
      "\"CUSNUM" + Blanks(4) + "\",0,-1,\"ZONE\",\"Customer number" + Blanks(35) + "\"",
      "\"NAME" + Blanks(6) + "\",0,-1,\"CHAR\",\"Customer name" + Blanks(37) + "\"",
      "0",
      "1",
      "\"NAME" + Blanks(6) + "\",0,7,0,1,-1,\"A%" + Blanks(198) + "\",\"" + Blanks(200) + "\",1,\"CHAR\"",
      "0",
      "1",
      "2,1,0",
  };
}

// Puts CRLF after every line, the last included. When count is given, only that many leading lines
// are kept.
std::string Join(const std::vector<std::string>& lines, std::size_t count = std::string::npos) {
  std::string out;
  for (std::size_t i = 0; i < lines.size() && i < count; ++i) out += lines[i] + "\r\n";
  return out;
}

QueryModel Composed(QueryModel m) {
  m.composeStatement();
  return m;
}

// Reads from an in-memory stream. Callers check both the outcome and what was left in into.
ReadOutcome Read(const std::string& bytes, QueryModel& into) {
  std::istringstream in(bytes);
  return ReadQueryContent(in, into);
}

TEST(QueryFile, WritesTheWorkedExampleByteForByte) {
  const std::string bytes = FormatQueryFile(Composed(CustomerQuery()).data());
  EXPECT_EQ(bytes, Join(WorkedExampleLines()));
  EXPECT_EQ(WorkedExampleLines()[3].size(), 4098u);  // 4096 between the quotes
}

TEST(QueryFile, ReadsBackEqualModels) {
  // Each model is composed first, since data equality includes the statement.
  for (QueryModel original : {Composed(CustomerQuery()), Composed(OrdersQuery())}) {
    QueryModel read;
    read.markChanged();
    ASSERT_EQ(Read(FormatQueryFile(original.data()), read), ReadOutcome::Ok);
    EXPECT_EQ(read.data(), original.data());
  }
}

TEST(QueryFile, NoStrictJoinIsAddedToTheWrittenOptionsWordOnly) {
  QueryModel m = OrdersQuery();
  QueryOptions o = m.data().options;
  o.noStrictJoin = true;
  o.noPrefix = true;
  m.setOptions(o);
  m.composeStatement();
  // The statement's options word is 88 (64 + 16 + 8), while the written header starts with 92. The
  // extra 4 for no strict join lives only in the file, and reading it back must still give equal
  // data.
  EXPECT_EQ(m.data().statement.optionsWord, 64 + 16 + 8);
  const std::string bytes = FormatQueryFile(m.data());
  EXPECT_NE(bytes.find("\r\n92,"), std::string::npos);

  QueryModel read;
  ASSERT_EQ(Read(bytes, read), ReadOutcome::Ok);
  EXPECT_EQ(read.data(), m.data());
}

TEST(QueryFile, GroupConditionsWithoutRecordConditionsKeepTheirSpareText) {
  QueryModel m = OrdersQuery();
  // Dropping the only record condition leaves an empty record section ahead of the group
  // conditions.
  m.removeRecordCondition(1);
  m.addSelectedField(2);
  m.addCountColumn();
  m.setFunction({4}, kMax);
  // Selected field 4 is ORDERS.CUSNUM under MAX and field 5 is the count column. Group conditions
  // are then SUM(AMOUNT), an OR-linked constant on the count, and a parameter on MAX.
  m.addGroupCondition(5, Constant(Cond::Equal, "3", false, true));
  m.addGroupCondition(4, Parameter(Cond::Less, "Top"));
  // No editing call sets spare text, so it is written directly. The comma checks that a quoted
  // item may hold the separator.
  m.replaceableData().groupConditions[1].spare = "first spare";
  m.replaceableData().groupConditions[2].spare = "second, with a comma";
  m.composeStatement();

  QueryModel read;
  ASSERT_EQ(Read(FormatQueryFile(m.data()), read), ReadOutcome::Ok);
  EXPECT_EQ(read.data(), m.data());
  ASSERT_EQ(read.data().groupConditions.size(), 3u);
  EXPECT_EQ(read.data().groupConditions[1].spare.trimmed(), "first spare");
  EXPECT_EQ(read.data().groupConditions[2].spare.trimmed(), "second, with a comma");
}

TEST(QueryFile, TextEdgeCases) {
  // Only a file and the count column: no system name, joins, conditions or sort keys.
  QueryModel m;
  m.setDescription("North, South, and \"East\"");
  m.takeOverFiles({{"QGPL/CUSTOMER", "Customer master"}});
  m.addCountColumn();
  m.composeStatement();
  const std::string bytes = FormatQueryFile(m.data());

  // An empty system box, the count column's record, and the four empty
  // sections at the end.
  EXPECT_NE(bytes.find("\r\n\"\"\r\n"), std::string::npos);
  // The count column is written with file 0 and a four-blank type, once among the selected fields
  // and again as the last sort-free section before the four empty counts.
  EXPECT_NE(bytes.find("\r\n\"COUNT(*)  \",0,0,\"    \",\"" + Blanks(50) + "\"\r\n"), std::string::npos);
  EXPECT_TRUE(bytes.ends_with("\r\n1\r\n\"COUNT(*)  \",0,0,\"    \",\"" + Blanks(50) + "\"\r\n0\r\n0\r\n0\r\n0\r\n"));

  QueryModel read;
  ASSERT_EQ(Read(bytes, read), ReadOutcome::Ok);
  // A double quote cannot stand in a text item; it is kept as an apostrophe.
  EXPECT_EQ(read.data().description, "North, South, and 'East'");
  EXPECT_EQ(read.data().systemName, "");
  EXPECT_EQ(read.data().selected, m.data().selected);
}

TEST(QueryFile, ReaderTakesWhatTheFormatAllows) {
  std::vector<std::string> lines = WorkedExampleLines();
  lines[1] = "96,80,2,100";                            // older versions share the layout
  lines[2] = "\"HOSTABCDEFGHIJ\"";                      // cut to 10
  lines[8] = " 0 , \"CUSNUM\" ,-1,\"ZONE\",\"Customer number\" ";  // blanks around items, short texts
  std::string bytes = Join(lines);
  bytes.erase(bytes.size() - 2);  // no line end after the last line
  QueryModel read;
  ASSERT_EQ(Read(bytes, read), ReadOutcome::Ok);
  EXPECT_EQ(read.data().systemName, "HOSTABCDEF");
  // Blanks around items and unpadded texts still read to the same padded catalog the fixture
  // builds.
  EXPECT_EQ(read.data().catalog, CustomerQuery().data().catalog);
  EXPECT_EQ(read.data().sortKeys.size(), 1u);
}

TEST(QueryFile, NewerVersionIsRefusedAfterTheDescription) {
  QueryModel m = Composed(OrdersQuery());
  const QueryData before = m.data();
  std::vector<std::string> lines = WorkedExampleLines();
  lines[1] = "96,80,2,121";
  ASSERT_EQ(Read(Join(lines), m), ReadOutcome::NewerVersion);
  // The description is taken before the version is checked, so it alone changes and the rest of
  // the orders model stays.
  QueryData expected = before;
  expected.description = "Customers starting with A";
  EXPECT_EQ(m.data(), expected);
}

// Every index in the model names an existing record.
// The same number means different operators in a join and in a condition
// (2 is "<" in a join and ">" in a condition); NOT negates a condition's.
TEST(QueryFile, JoinsAndConditionsNumberTheirOperatorsEachTheirOwnWay) {
  QueryModel m = OrdersQuery();
  // Pairs NAME of file 0 with ORDDAT of file 1 under Less, which the join writes as 2.
  ASSERT_TRUE(m.addJoin({"NAME", 0, "ORDDAT", 1, JoinOperator::Less}));
  // NOT Less on the group condition is written as -4.
  ASSERT_TRUE(m.updateGroupCondition(1, Constant(Cond::Less, "1000", true)));
  const std::string bytes = FormatQueryFile(Composed(m).data());
  EXPECT_NE(bytes.find("\r\n\"NAME" + Blanks(6) + "\",0,\"ORDDAT" + Blanks(4) + "\",1,2\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("\r\n\"AMOUNT" + Blanks(4) + "\",1,3,-4,0,1,4,\"1000"), std::string::npos);
  EXPECT_NE(bytes.find("\"ORDDAT" + Blanks(4) + "\",1,3,0,2,-1,\"From date"), std::string::npos);

  QueryModel read;
  ASSERT_EQ(Read(bytes, read), ReadOutcome::Ok);
  ASSERT_EQ(read.data().joins.size(), 2u);
  EXPECT_EQ(read.data().joins[1].op, JoinOperator::Less);
  EXPECT_EQ(read.data().recordConditions[0].op, Cond::GreaterOrEqual);
  EXPECT_FALSE(read.data().recordConditions[0].negated);
  EXPECT_EQ(read.data().groupConditions[0].op, Cond::Less);
  EXPECT_TRUE(read.data().groupConditions[0].negated);
  // Rewriting what was read gives the same bytes, so both numberings survive the round trip.
  EXPECT_EQ(FormatQueryFile(read.data()), bytes);
}

// Checks every cross-reference a failed read may leave. File and catalog indexes are 0-based, and
// group field numbers run from 1 to the selected count. A positive sort key is a selected field
// number. Zero or a negative key is a negated catalog index; for example, -2 names catalog 2.
void ExpectConsistent(const QueryData& d) {
  const auto files = static_cast<int>(d.files.size());
  const auto catalog = static_cast<int>(d.catalog.size());
  const auto selected = static_cast<int>(d.selected.size());
  for (const auto& c : d.catalog) EXPECT_TRUE(c.fileIndex >= 0 && c.fileIndex < files);
  for (const auto& s : d.selected) EXPECT_TRUE(s.fileIndex >= 0 && s.fileIndex < files);
  for (const auto& j : d.joins) {
    EXPECT_TRUE(j.leftFile >= 0 && j.leftFile < files && j.rightFile >= 0 && j.rightFile < files);
  }
  for (const auto& r : d.recordConditions) {
    EXPECT_TRUE(r.fileIndex >= 0 && r.fileIndex < files && r.catalogIndex >= 0 && r.catalogIndex < catalog);
  }
  for (const auto& g : d.groupConditions) {
    EXPECT_TRUE(g.fileIndex >= 0 && g.fileIndex < files && g.fieldNumber >= 1 && g.fieldNumber <= selected);
  }
  for (const auto& k : d.sortKeys) EXPECT_TRUE(k.key > 0 ? k.key <= selected : -k.key < catalog);
}

// One bad file is the worked example with one line replaced. A text holding CRLF inserts extra
// lines after it.
struct Malformed {
  const char* name;
  std::size_t line;  // 0-based line of the worked example to replace
  std::string text;
};

// Each entry breaks one item of an otherwise valid file: numbers outside 16 bits, counts that
// disagree, indexes to missing records, operator codes out of range, and quoting or item-count
// faults.
const Malformed kMalformed[] = {
    {"number beyond 16 bits", 1, "96,32768,2,120"},
    {"negative number beyond 16 bits", 17, "-32769"},
    {"very long number", 4, "123456789012345678901234567890"},
    {"number with letters", 7, "3a"},
    {"empty number item", 1, "96,,2,120"},
    {"quoted number", 4, "\"1\""},
    {"negative count", 14, "-1"},
    {"catalog count that lies", 7, "4"},
    {"selected count that differs from line 2", 1, "96,80,3,120"},
    {"catalog field of no file", 9, "1,\"NAME\",-1,\"CHAR\",\"\""},
    {"selected field of no file", 12, "\"CUSNUM\",1,-1,\"ZONE\",\"\""},
    {"unknown function code", 12, "\"CUSNUM\",0,5,\"ZONE\",\"\""},
    {"record condition naming no catalog field", 16, "\"NAME\",0,7,0,1,-1,\"A%\",\"\",3,\"CHAR\""},
    {"record condition with operator 0", 16, "\"NAME\",0,0,0,1,-1,\"A%\",\"\",1,\"CHAR\""},
    {"record condition with operator -8", 16, "\"NAME\",0,-8,0,1,-1,\"A%\",\"\",1,\"CHAR\""},
    {"record condition with operator -32768", 16, "\"NAME\",0,-32768,0,1,-1,\"A%\",\"\",1,\"CHAR\""},
    {"record condition on no file", 16, "\"NAME\",1,7,0,1,-1,\"A%\",\"\",1,\"CHAR\""},
    // The example has no join and no group condition: these announce one.
    {"join naming no file", 14, "1\r\n\"CUSNUM\",0,\"NAME\",1,1"},
    {"join with an unknown operator", 14, "1\r\n\"CUSNUM\",0,\"NAME\",0,7"},
    {"join with operator 0", 14, "1\r\n\"CUSNUM\",0,\"NAME\",0,0"},
    {"join with a negated operator", 14, "1\r\n\"CUSNUM\",0,\"NAME\",0,-1"},
    {"group condition naming no selected field", 17, "1\r\n\"NAME\",0,3,2,0,1,1,\"5\",\"\",\"CHAR\""},
    {"group condition without a function", 17, "1\r\n\"NAME\",0,2,2,0,1,-1,\"5\",\"\",\"CHAR\""},
    {"sort key naming no selected field", 19, "3,1,0"},
    {"sort key naming no catalog field", 19, "-3,1,0"},
    {"sort key at the 16-bit minimum", 19, "-32768,1,0"},
    {"missing closing quote", 5, "\"QGPL/CUSTOMER"},
    {"missing opening quote", 5, "QGPL/CUSTOMER\""},
    {"missing quote in the statement", 3, "\" SELECT"},
    {"item after the last", 19, "2,1,0,7"},
    {"trailing comma", 19, "2,1,"},
    {"too few items", 19, "2,1"},
    {"text where a number belongs", 14, "\"0\""},
    {"ten-megabyte line", 0, "\"" + std::string(10 * 1024 * 1024, 'x') + "\""},
    {"line just over the limit", 6, "\"" + std::string(kMaxQueryFileLine, 'x') + "\""},
};

class MalformedFiles : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedFiles, AreRefusedAndLeaveAConsistentModel) {
  std::vector<std::string> lines = WorkedExampleLines();
  lines[GetParam().line] = GetParam().text;
  // The orders model has joins and group conditions that the worked example lacks. A read that
  // kept any of them beside the new files would fail ExpectConsistent.
  QueryModel m = Composed(OrdersQuery());
  EXPECT_EQ(Read(Join(lines), m), ReadOutcome::Malformed);
  ExpectConsistent(m.data());
}

INSTANTIATE_TEST_SUITE_P(Table, MalformedFiles, ::testing::ValuesIn(kMalformed));

TEST(QueryFile, EveryTruncationIsRefused) {
  const std::vector<std::string> lines = WorkedExampleLines();
  const std::string whole = Join(lines);
  // Up to "2,1," of the last line: anything shorter than the whole.
  for (std::size_t cut = 0; cut + 3 < whole.size(); cut += cut + 40 < whole.size() ? 37 : 1) {
    QueryModel m = Composed(OrdersQuery());
    EXPECT_EQ(Read(whole.substr(0, cut), m), ReadOutcome::Malformed) << "cut at " << cut;
    ExpectConsistent(m.data());
  }
}

TEST(QueryFile, SectionsReadBeforeAFaultStayLaterOnesAreEmptied) {
  std::vector<std::string> lines = WorkedExampleLines();
  lines[15] = "1";  // a record condition announced...
  lines[16] = "\"NAME\",0,7,0,1,-1,\"A%\",\"\",9,\"CHAR\"";  // ...that names catalog field 9
  QueryModel m = Composed(OrdersQuery());
  ASSERT_EQ(Read(Join(lines), m), ReadOutcome::Malformed);
  // The fault lies in the record conditions. Description, files, catalog and selected fields
  // already come from the file, while the old model's joins, group conditions and sort keys are
  // all cleared.
  const QueryData& d = m.data();
  EXPECT_EQ(d.description, "Customers starting with A");
  EXPECT_EQ(d.files, CustomerQuery().data().files);
  EXPECT_EQ(d.catalog, CustomerQuery().data().catalog);
  EXPECT_EQ(d.selected, CustomerQuery().data().selected);
  EXPECT_TRUE(d.joins.empty());
  EXPECT_TRUE(d.recordConditions.empty());
  EXPECT_TRUE(d.groupConditions.empty());
  EXPECT_TRUE(d.sortKeys.empty());
}

}  // namespace
}  // namespace composer
