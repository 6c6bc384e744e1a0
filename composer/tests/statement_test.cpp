// Statement composition: the worked examples byte for byte, then one table
// of queries that each show one rule of the composition.
#include <gtest/gtest.h>

#include <functional>

#include "composer/statement.h"
#include "fixtures.h"

namespace composer {
namespace {

using namespace composer::testing;

// Checks statement composition by building query models, composing them and comparing the exact
// text, the length and the fixed 4096-character field. It covers two fixture queries first, then a
// table of edited models run as parameterized cases, then the value-quoting rule on its own, and
// last the field limit. The cases build on one another: OneFile and TwoFiles give bare catalogs,
// Edited applies a case's edits, and every case expects the length to be its text size plus two.
TEST(ComposeStatement, OneFileWorkedExample) {
  QueryModel m = CustomerQuery();
  const ComposedStatement& s = m.composeStatement();
  EXPECT_EQ(s.text(), "SELECT CUSNUM, NAME FROM QGPL/CUSTOMER WHERE NAME LIKE 'A%' ORDER BY  NAME ASC");
  // The text is 78 characters; the field's leading blank and trailing NUL make it 80.
  EXPECT_EQ(s.length, 80);
  EXPECT_EQ(s.optionsWord, 96);
  EXPECT_EQ(s.selectedCount, 2);
  ASSERT_EQ(s.field.size(), 4096u);
  // The field holds a blank, the statement text, then a NUL, exactly `length` characters in all.
  EXPECT_EQ(s.field.substr(0, 80), " " + s.text() + std::string(1, '\0'));
  // The rest of the field is blank-padded: 4096 - 80 = 4016 blanks.
  EXPECT_EQ(s.field.substr(80), std::string(4016, ' '));
}

TEST(ComposeStatement, JoinWorkedExample) {
  QueryModel m = OrdersQuery();
  const ComposedStatement& s = m.composeStatement();
  EXPECT_EQ(s.text(),
            "SELECT T1.CUSNUM, T1.NAME, SUM(T2.AMOUNT) FROM QGPL/CUSTOMER, QGPL/ORDERS *INNER WHERE "
            "T1.CUSNUM = T2.CUSNUM  AND (T2.ORDDAT >= '[From date]') GROUP BY  T1.CUSNUM, T1.NAME HAVING "
            "SUM(T2.AMOUNT) > 1000 ORDER BY  SUM(T2.AMOUNT) DESC");
  EXPECT_EQ(s.text().size(), 230u);
  // 230 characters of text plus the leading blank and NUL.
  EXPECT_EQ(s.length, 232);
  EXPECT_EQ(s.optionsWord, 72);
}

// One table row: `name` is printed when the case fails, `build` makes a fresh model on each run,
// and `statement` is the expected text.
struct Case {
  const char* name;
  std::function<QueryModel()> build;
  const char* statement;
};

// Takes the model by value, so a case can start from a fixture and edit its own copy.
QueryModel Edited(QueryModel m, const std::function<void(QueryModel&)>& edit) {
  edit(m);
  return m;
}

// CUSTOMER (0: CUSNUM ZONE, 1: NAME CHAR, 2: BALANCE PACK) alone.
QueryModel OneFile() {
  QueryModel m;
  m.takeOverFiles({{"QGPL/CUSTOMER", ""}});
  // Entered in lower case; the first table case expects it to appear as CUSNUM.
  m.appendCatalogField(Field(0, "cusnum", "ZONE"));
  m.appendCatalogField(Field(0, "NAME", "CHAR"));
  m.appendCatalogField(Field(0, "BALANCE", "PACK"));
  return m;
}

// The orders query's files and catalog with nothing chosen yet:
// 0 T1.CUSNUM, 1 T1.NAME, 2 T2.CUSNUM, 3 T2.ORDDAT, 4 T2.AMOUNT.
QueryModel TwoFiles() {
  // Removes entries by the 1-based number 1 until each list is empty; the cases built on this
  // expect no HAVING or ORDER BY clause either.
  QueryModel m = OrdersQuery();
  while (!m.data().selected.empty()) m.removeSelectedField(1);
  while (!m.data().joins.empty()) m.removeJoin(1);
  while (!m.data().recordConditions.empty()) m.removeRecordCondition(1);
  return m;
}

// Each row shows one rule; catalog indexes are those of OneFile or TwoFiles, and selected-field
// numbers count from 1 in the order added.
const Case kCases[] = {
    {"one file: no prefix, WHERE opens the conditions, numbers unquoted",
     [] {
       return Edited(OneFile(), [](QueryModel& m) {
         m.addSelectedField(0);
         // The blanks around the value are dropped, and BALANCE is PACK, so 100 stays unquoted.
         m.addRecordCondition(2, Constant(Cond::Greater, " 100 "));
       });
     },
     "SELECT CUSNUM FROM QGPL/CUSTOMER WHERE BALANCE > 100"},
    {"No Strict Join drops *INNER",
     [] {
       return Edited(OrdersQuery(), [](QueryModel& m) {
         // The current options are copied and only one flag is changed, so the other options keep
         // their values.
         QueryOptions o = m.data().options;
         o.noStrictJoin = true;
         m.setOptions(o);
       });
     },
     "SELECT T1.CUSNUM, T1.NAME, SUM(T2.AMOUNT) FROM QGPL/CUSTOMER, QGPL/ORDERS WHERE T1.CUSNUM = T2.CUSNUM  "
     "AND (T2.ORDDAT >= '[From date]') GROUP BY  T1.CUSNUM, T1.NAME HAVING SUM(T2.AMOUNT) > 1000 ORDER BY  "
     "SUM(T2.AMOUNT) DESC"},
    {"two joins are joined by AND, the condition list closes its parenthesis",
     [] {
       return Edited(TwoFiles(), [](QueryModel& m) {
         m.addSelectedField(1);
         // Join fields are named together with file indexes; files 0 and 1 appear as T1 and T2.
         m.addJoin({"CUSNUM", 0, "CUSNUM", 1, JoinOperator::Equal});
         m.addJoin({"NAME", 0, "ORDDAT", 1, JoinOperator::NotEqual});
         m.addRecordCondition(4, Constant(Cond::Less, "5"));
         // The third Constant argument gives NOT and the fourth gives OR in place of AND, as this
         // case and the NOT cases show.
         m.addRecordCondition(1, Constant(Cond::Equal, "X", false, true));
       });
     },
     "SELECT T1.NAME FROM QGPL/CUSTOMER, QGPL/ORDERS *INNER WHERE T1.CUSNUM = T2.CUSNUM AND T1.NAME <> "
     "T2.ORDDAT  AND (T2.AMOUNT < 5 OR T1.NAME = 'X')"},
    {"two files without a join: both in FROM, conditions open with WHERE",
     [] {
       // With no join, the conditions follow WHERE directly, with no parentheses.
       return Edited(TwoFiles(), [](QueryModel& m) {
         m.addSelectedField(0);
         m.addSelectedField(3);
         m.addRecordCondition(4, Constant(Cond::LessOrEqual, "7"));
         m.addRecordCondition(0, Constant(Cond::NotEqual, "3"));
       });
     },
     "SELECT T1.CUSNUM, T2.ORDDAT FROM QGPL/CUSTOMER, QGPL/ORDERS WHERE T2.AMOUNT <= 7 AND T1.CUSNUM <> 3"},
    {"NOT LIKE on a character field of a two-file query",
     [] {
       return Edited(TwoFiles(), [](QueryModel& m) {
         m.addSelectedField(1);
         m.addRecordCondition(1, Constant(Cond::Like, "A%", true));
       });
     },
     "SELECT T1.NAME FROM QGPL/CUSTOMER, QGPL/ORDERS WHERE NOT T1.NAME LIKE 'A%'"},
    {"only aggregates: no GROUP BY",
     [] {
       return Edited(OneFile(), [](QueryModel& m) {
         m.addSelectedField(2);
         m.addSelectedField(2);
         // Selected numbers 1 and 2 are the two BALANCE entries, so each gets its own function.
         m.setFunction({1}, kAvg);
         m.setFunction({2}, kMax);
         m.addCountColumn();
       });
     },
     "SELECT AVG(BALANCE), MAX(BALANCE), COUNT(*) FROM QGPL/CUSTOMER"},
    {"GROUP BY lists only the plain fields, in selected order",
     [] {
       return Edited(TwoFiles(), [](QueryModel& m) {
         m.addSelectedField(3);
         // The count column takes number 2, so NAME is 3 and AMOUNT is 4.
         m.addCountColumn();
         m.addSelectedField(1);
         m.addSelectedField(4);
         m.setFunction({4}, kMin);
       });
     },
     "SELECT T2.ORDDAT, COUNT(*), T1.NAME, MIN(T2.AMOUNT) FROM QGPL/CUSTOMER, QGPL/ORDERS GROUP BY  T2.ORDDAT, "
     "T1.NAME"},
    {"HAVING on the count column: no prefix, value unquoted; NOT and OR",
     [] {
       return Edited(TwoFiles(), [](QueryModel& m) {
         m.addSelectedField(1);
         m.addCountColumn();
         m.addSelectedField(4);
         m.setFunction({3}, kAvg);
         // Group conditions name selected numbers: 2 is the count column and 3 is the AVG field.
         m.addGroupCondition(2, Constant(Cond::Greater, "5"));
         m.addGroupCondition(3, Constant(Cond::Less, "10", true, true));
       });
     },
     "SELECT T1.NAME, COUNT(*), AVG(T2.AMOUNT) FROM QGPL/CUSTOMER, QGPL/ORDERS GROUP BY  T1.NAME HAVING "
     "COUNT(*) > 5 OR NOT AVG(T2.AMOUNT) < 10"},
    {"a group condition keeps its function when the field's is cleared",
     [] {
       return Edited(OneFile(), [](QueryModel& m) {
         m.addSelectedField(2);
         m.setFunction({1}, kSum);
         m.addGroupCondition(1, Constant(Cond::GreaterOrEqual, "1"));
         // The condition was made while SUM was set, and the expected text keeps SUM in HAVING
         // with no GROUP BY.
         m.clearFunction({1});
       });
     },
     "SELECT BALANCE FROM QGPL/CUSTOMER HAVING SUM(BALANCE) >= 1"},
    {"ORDER BY on aggregates and plain fields, both directions",
     [] {
       return Edited(OneFile(), [](QueryModel& m) {
         m.addSelectedField(1);
         m.addCountColumn();
         // Sort keys name selected numbers; toggling key 1 turns the COUNT(*) key from ASC to
         // DESC.
         m.addSortKey(2);
         m.addSortKey(1);
         m.toggleSortDirection(1);
       });
     },
     "SELECT NAME, COUNT(*) FROM QGPL/CUSTOMER GROUP BY  NAME ORDER BY  COUNT(*) DESC, NAME ASC"},
    {"ORDER BY on catalog keys (0 names catalog field 0)",
     [] {
       return Edited(TwoFiles(), [](QueryModel& m) {
         m.addSelectedField(1);
         // Set straight into the data without addSortKey; the expected text maps the first key to
         // T1.CUSNUM ascending and the second to T2.AMOUNT descending.
         m.replaceableData().sortKeys = {{0, kAscending, 0}, {-4, 7, 1}};
       });
     },
     "SELECT T1.NAME FROM QGPL/CUSTOMER, QGPL/ORDERS ORDER BY  T1.CUSNUM ASC, T2.AMOUNT DESC"},
    {"no selected field",
     [] { return Edited(TwoFiles(), [](QueryModel&) {}); },
     "SELECT FROM QGPL/CUSTOMER, QGPL/ORDERS"},
};

class ComposeCases : public ::testing::TestWithParam<Case> {};

TEST_P(ComposeCases, ComposesTheStatement) {
  QueryModel m = GetParam().build();
  const ComposedStatement& s = m.composeStatement();
  EXPECT_EQ(s.text(), GetParam().statement) << GetParam().name;
  // Plus two for the field's leading blank and trailing NUL.
  EXPECT_EQ(s.length, static_cast<int32_t>(std::string(GetParam().statement).size() + 2));
}

INSTANTIATE_TEST_SUITE_P(Rules, ComposeCases, ::testing::ValuesIn(kCases));

// Trims values, doubles quotes and quotes character, date, time and timestamp values; numbers and
// numeric parameters stay bare; parameters are wrapped in brackets; an empty character value
// becomes a quoted blank and an empty numeric value becomes nothing.
TEST(StatementValue, FollowsTheValueRule) {
  struct {
    const char* value;
    int16_t kind;
    const char* type;
    const char* expected;
  } const cases[] = {
      {"O'Neil", kConstant, "CHAR", "'O''Neil'"},
      {"  A% ", kConstant, "CHAR", "'A%'"},
      {"", kConstant, "CHAR", "' '"},
      {"   ", kConstant, "DATE", "' '"},
      {"", kConstant, "PACK", ""},
      {"From date", kParameter, "DATE", "'[From date]'"},
      {"Limit", kParameter, "ZONE", "[Limit]"},
      {"It's", kParameter, "TIME", "'[It''s]'"},
      {"12:00", kConstant, "TSTM", "'12:00'"},
      {"12", kConstant, "BIN ", "12"},
      {"5", kConstant, "    ", "5"},    // the count column's blank type is numeric
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatementValue(c.value, c.kind, FieldType(c.type)), c.expected) << c.value << " " << c.type;
  }
}

// A one-file query whose statement text has exactly the given length.
QueryModel QueryWithStatementLength(std::size_t length) {
  QueryModel m = OneFile();
  // Each further BALANCE adds ", BALANCE", nine characters. For 4094 the loop stops at 428
  // additions, giving text of 3885 characters, the first size with 217 characters or fewer left.
  m.addSelectedField(2);  // SELECT BALANCE FROM QGPL/CUSTOMER
  while (m.composeStatement().text().size() + 217 < length) m.addSelectedField(2);
  // " WHERE BALANCE = " is 17 characters, so for 4094 the base is 3902 and the value is 192 nines;
  // for 4095 it is 193.
  const std::size_t base = m.composeStatement().text().size() + std::string(" WHERE BALANCE = ").size();
  const std::size_t valueLength = length - base;
  m.addRecordCondition(2, Constant(Cond::Equal, std::string(valueLength, '9')));
  return m;
}

// 4094 characters plus the blank and NUL fill the 4096 field exactly; one more character pushes
// the length to 4097 and leaves no room for the NUL.
TEST(ComposeStatement, FieldLimitAt4094And4095Characters) {
  QueryModel fits = QueryWithStatementLength(4094);
  const ComposedStatement& s = fits.composeStatement();
  ASSERT_EQ(s.text().size(), 4094u);
  EXPECT_EQ(s.length, 4096);
  EXPECT_EQ(s.field.size(), 4096u);
  EXPECT_EQ(s.field.back(), '\0');

  QueryModel over = QueryWithStatementLength(4095);
  const ComposedStatement& t = over.composeStatement();
  EXPECT_EQ(t.length, 4097);
  EXPECT_EQ(t.field.size(), 4096u);
  EXPECT_EQ(t.field.find('\0'), std::string::npos);
  EXPECT_EQ(t.text().size(), 4095u);  // the cut text the preview shows
}

}  // namespace
}  // namespace composer
