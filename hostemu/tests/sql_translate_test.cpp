// Host SELECT and INSERT statements against a small catalog: what they
// return, how result columns are described, and the host's errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "sql/translate.h"

namespace hostemu::sql {
namespace {

using storage::FieldDef;
using storage::FileSpec;
using storage::HostError;
using storage::HostType;
using storage::Value;
using Table = std::vector<std::vector<std::string>>;

// Pairs a statement with the message id its HostError is expected to carry; both error tables
// below and their loops use it.
struct ErrorCase {
  const char* sql;
  const char* id;
};

// Renders a value as the text the result tables compare: a null as NULL, an integer through
// to_string, and any other kind by its own text, so decimals keep their scale, as in "100.00".
std::string show(const Value& v) {
  if (v.isNull()) return "NULL";
  return v.kind == Value::Kind::Integer ? std::to_string(v.integer) : v.text;
}

// Each test gets a fresh in-memory database built by SetUp, and an empty overrides set that run()
// passes to every SELECT.
class SqlTest : public ::testing::Test {
 protected:
  // The libraries are created first, because each file names the library it goes into.
  void SetUp() override {
    db->createLibrary("QGPL", "");
    db->createLibrary("SALES", "");
    // PHONE is the only nullable field here; customers 2 and 4 leave it null, which the IS NULL
    // and C.* tests rely on.
    file("QGPL", "CUSTOMER",
         {FieldDef::zoned("CUSNUM", 6, 0), FieldDef::character("NAME", 20), FieldDef::packed("CREDIT", 9, 2),
          FieldDef::character("PHONE", 10).orNull()});
    file("QGPL", "ORDERS",
         {FieldDef::binary("ORDNUM", 4), FieldDef::zoned("CUSNUM", 6, 0), FieldDef::date("ORDDAT"),
          FieldDef::packed("AMOUNT", 11, 2), FieldDef::zoned("DISCNT", 5, 2).orNull()});
    file("SALES", "REGION", {FieldDef::character("CODE", 3), FieldDef::character("NAME", 20)});
    // Both "Adams" and "adams" are stored so that LIKE and UPPER can be shown to tell case apart
    // or fold it.
    insert({"QGPL", "CUSTOMER", ""}, {{i(1), s("Adams"), d("100.00"), s("555")},
                                      {i(2), s("Baker"), d("2500.50"), Value::null()},
                                      {i(3), s("O'Neil"), d("0"), s("777")},
                                      {i(4), s("adams"), d("10"), Value::null()}});
    // Order 12 is dated 2023, and orders 11 and 13 have a null DISCNT; the join and outer-join
    // tests depend on both.
    insert({"QGPL", "ORDERS", ""}, {{i(10), i(1), date("2024-01-05"), d("600.00"), d("1.50")},
                                    {i(11), i(1), date("2024-03-01"), d("700.00"), Value::null()},
                                    {i(12), i(2), date("2023-12-31"), d("50.25"), d("0")},
                                    {i(13), i(2), date("2024-02-10"), d("99.75"), Value::null()}});
    // The second member has to exist before rows can be inserted into it; it holds one row, so
    // reads of it are easy to tell from the default member's four.
    db->addMember({"QGPL", "CUSTOMER", "PROSPECT"}, "");
    insert({"QGPL", "CUSTOMER", "PROSPECT"}, {{i(9), s("Prospect"), d("1"), Value::null()}});
    insert({"SALES", "REGION", ""}, {{s("N"), s("North")}});
  }

  static Value i(long long v) { return Value::ofInteger(v); }
  static Value s(const char* v) { return Value::ofString(v); }
  static Value d(const char* v) { return Value::ofDecimal(v); }
  static Value date(const char* v) { return Value::ofDate(v); }

  void file(const std::string& lib, const std::string& name, std::vector<FieldDef> fields) {
    FileSpec spec;
    spec.library = lib;
    spec.name = name;
    spec.fields = std::move(fields);
    db->createFile(spec);
  }
  void insert(const storage::MemberRef& m, const std::vector<storage::Row>& rows) { db->insertRows(m, rows); }

  // Runs the statement with the fixture's current overrides and drains the cursor, which refills
  // the same row on each call to next(), into a table of texts.
  Table run(const std::string& sql) {
    storage::RowCursor cursor = runSelect(*db, sql, overrides);
    Table out;
    storage::Row row;
    while (cursor.next(row)) {
      out.emplace_back();
      for (const Value& v : row) out.back().push_back(show(v));
    }
    return out;
  }

  // Returns the id of the HostError the action throws, after checking that the message has text,
  // or "no error" when nothing is thrown. Exceptions of any other type are not caught here.
  static std::string errorId(const std::function<void()>& action) {
    try {
      action();
    } catch (const HostError& e) {
      EXPECT_FALSE(e.message().text.empty());
      return e.message().id;
    }
    return "no error";
  }
  std::string errorOf(const std::string& sql) {
    return errorId([&] { run(sql); });
  }

  std::unique_ptr<storage::Database> db = storage::Database::openInMemory();
  storage::Overrides overrides;
};

// The second statement shows that lower-case keywords and names are accepted, and that ORDER BY 2
// sorts by the second result column.
TEST_F(SqlTest, SelectsFiltersAndSortsOneFile) {
  EXPECT_EQ(run("SELECT CUSNUM, NAME FROM QGPL/CUSTOMER WHERE NAME LIKE 'A%' ORDER BY  NAME ASC"),
            (Table{{"1", "Adams"}}));  // LIKE tells upper from lower case, as the host does
  EXPECT_EQ(run("select cusnum, credit from qgpl/customer where credit > 50 and not cusnum = 2 order by 2 desc"),
            (Table{{"1", "100.00"}}));
  // The file is named without a library and still found. 'Baker' padded with blanks equals the
  // stored 'Baker', and a trailing FOR FETCH ONLY is accepted.
  EXPECT_EQ(run("SELECT NAME FROM CUSTOMER WHERE NAME = 'Baker    ' FOR FETCH ONLY "), (Table{{"Baker"}}));
  // PHONE is null for customers 2 and 4, and the IN list adds 1 and 3, so all four rows come back
  // in CUSNUM order.
  EXPECT_EQ(run("SELECT NAME FROM QGPL/CUSTOMER WHERE PHONE IS NULL OR CUSNUM IN (1, 3) ORDER BY CUSNUM"),
            (Table{{"Adams"}, {"Baker"}, {"O'Neil"}, {"adams"}}));
  // A doubled quote inside a constant stands for one quote, so the <> drops O'Neil and leaves only
  // Baker from the range 2 to 3.
  EXPECT_EQ(run("SELECT NAME FROM QGPL/CUSTOMER WHERE CUSNUM BETWEEN 2 AND 3 AND NAME <> 'O''Neil'"),
            (Table{{"Baker"}}));
  // '%dams' matches both spellings, UPPER makes them equal, and DISTINCT keeps one.
  EXPECT_EQ(run("SELECT DISTINCT UPPER(NAME) FROM QGPL/CUSTOMER WHERE NAME LIKE '%dams' ORDER BY 1"), (Table{{"ADAMS"}}));
}

// Besides the descriptions, integer columns must divide as integers and decimals keep their
// fraction, cut rather than rounded: 2500.50 / 4 is 625.125, shown as 625.12, and ORDNUM 10 / 4 is
// 2. CUSTOMER.CUSNUM is qualified by file name because both files have a CUSNUM.
TEST_F(SqlTest, DescribesResultColumnsWithHostTypes) {
  // C.* expands to the file's four fields, and three expressions follow, which makes seven
  // columns.
  const TranslatedQuery q = translateSelect(
      *db, "SELECT C.*, CREDIT * 2, CREDIT / 3 AS THIRD, COUNT(*) FROM QGPL/CUSTOMER C GROUP BY CUSNUM, NAME, CREDIT, PHONE");
  ASSERT_EQ(q.columns.size(), 7u);
  EXPECT_EQ(q.columns[0], FieldDef::zoned("CUSNUM", 6, 0));
  EXPECT_EQ(q.columns[3].name, "PHONE");
  EXPECT_TRUE(q.columns[3].nullable);
  // An expression without AS is named by its text with the blanks taken out.
  EXPECT_EQ(q.columns[4].name, "CREDIT*2");
  EXPECT_EQ(q.columns[4].type, HostType::Packed);
  EXPECT_EQ(q.columns[4].decimals, 2);
  EXPECT_EQ(q.columns[5].name, "THIRD");
  EXPECT_EQ(q.columns[6], FieldDef::binary("COUNT(*)", 4));

  const TranslatedQuery agg = translateSelect(
      *db, "SELECT SUM(AMOUNT), AVG(AMOUNT), MIN(ORDDAT), MAX(ORDNUM), COUNT(DISTINCT CUSNUM) FROM QGPL/ORDERS");
  EXPECT_EQ(agg.columns[0].type, HostType::Packed);
  // SUM widens to 31 digits but keeps the field's 2 decimals, and it is nullable because a sum
  // over no rows is null. COUNT is never null.
  EXPECT_EQ(agg.columns[0].digits, 31);
  EXPECT_EQ(agg.columns[0].decimals, 2);
  EXPECT_TRUE(agg.columns[0].nullable);
  EXPECT_EQ(agg.columns[1].decimals, 4);
  EXPECT_EQ(agg.columns[2].type, HostType::Date);
  EXPECT_EQ(agg.columns[3].type, HostType::Binary);
  EXPECT_FALSE(agg.columns[4].nullable);
  // Over all four orders: 600 + 700 + 50.25 + 99.75 = 1450.00, and the average 362.5 is shown with
  // AVG's 4 decimals.
  EXPECT_EQ(run("SELECT SUM(AMOUNT), AVG(AMOUNT), MIN(ORDDAT), MAX(ORDNUM), COUNT(DISTINCT CUSNUM) FROM QGPL/ORDERS"),
            (Table{{"1450.00", "362.5000", "2023-12-31", "13", "2"}}));
  // Decimals divide with their fraction, integers as integers.
  EXPECT_EQ(run("SELECT CREDIT / 4, ORDNUM / 4 FROM QGPL/CUSTOMER, QGPL/ORDERS WHERE CUSTOMER.CUSNUM = 2 AND ORDNUM = 10"),
            (Table{{"625.12", "2"}}));
}

// T1 and T2 name the files by their place in FROM, with or without *INNER. Date constants may use
// other host forms: '01/31/2024' is month first, and '01.03.2024' is day first, so it means 1
// March. Order 11 of 2024-03-01 is therefore excluded by the strict <, and only 13 remains.
TEST_F(SqlTest, RunsTheComposersJoinWithAndWithoutMarker) {
  // From 2024 on, customer 1 has 600 + 700 = 1300, while customer 2 has only order 13 at 99.75,
  // because order 12 falls in 2023. The HAVING clause therefore leaves one row.
  const std::string tail =
      " WHERE T1.CUSNUM = T2.CUSNUM  AND (T2.ORDDAT >= '2024-01-01') GROUP BY  T1.CUSNUM, T1.NAME"
      " HAVING SUM(T2.AMOUNT) > 100 ORDER BY  SUM(T2.AMOUNT) DESC";
  const Table expected{{"1", "Adams", "1300.00"}};
  EXPECT_EQ(run("SELECT T1.CUSNUM, T1.NAME, SUM(T2.AMOUNT) FROM QGPL/CUSTOMER, QGPL/ORDERS *INNER" + tail), expected);
  EXPECT_EQ(run("SELECT T1.CUSNUM, T1.NAME, SUM(T2.AMOUNT) FROM QGPL/CUSTOMER, QGPL/ORDERS" + tail), expected);
  // The form the database-server stream sends after reformatting.
  EXPECT_EQ(run("SELECT T1.NAME, T2.ORDNUM FROM QGPL/CUSTOMER T1, QGPL/ORDERS T2   WHERE T1.CUSNUM = T2.CUSNUM"
                " ORDER BY T2.ORDNUM FOR FETCH ONLY "),
            (Table{{"Adams", "10"}, {"Adams", "11"}, {"Baker", "12"}, {"Baker", "13"}}));
  // Dates are compared in any of the host's forms.
  EXPECT_EQ(run("SELECT ORDNUM FROM QGPL/ORDERS WHERE ORDDAT > '01/31/2024' AND ORDDAT < '01.03.2024'"),
            (Table{{"13"}}));
}

// In the second statement only order 11 (700) passes AMOUNT > 650. Customers 2, 3 and 4 still
// appear, with ORDNUM 0, because that condition only decides which order matches.
TEST_F(SqlTest, PartialOuterJoinKeepsFirstFileRowsWithDefaults) {
  // Customer 4 is filtered out by its own file's condition, while customer 3, who has no orders,
  // is kept.
  const Table rows = run(
      "SELECT T1.CUSNUM, T2.ORDNUM, T2.ORDDAT, T2.AMOUNT, T2.DISCNT FROM QGPL/CUSTOMER, QGPL/ORDERS *PARTOUT"
      " WHERE T1.CUSNUM = T2.CUSNUM AND T1.CUSNUM <> 4 ORDER BY T1.CUSNUM, T2.ORDNUM");
  // The no-match row gets 0.00 for the nullable DISCNT, not NULL; only a stored null reads as
  // NULL.
  EXPECT_EQ(rows, (Table{{"1", "10", "2024-01-05", "600.00", "1.50"},
                         {"1", "11", "2024-03-01", "700.00", "NULL"},  // a real null stays null
                         {"2", "12", "2023-12-31", "50.25", "0.00"},
                         {"2", "13", "2024-02-10", "99.75", "NULL"},
                         {"3", "0", "0001-01-01", "0.00", "0.00"}}));  // no match: defaults
  // A condition on the second file decides the match, not the row.
  EXPECT_EQ(run("SELECT T1.CUSNUM, T2.ORDNUM FROM QGPL/CUSTOMER, QGPL/ORDERS *PARTOUT"
                " WHERE T1.CUSNUM = T2.CUSNUM AND (T2.AMOUNT > 650) ORDER BY 1"),
            (Table{{"1", "11"}, {"2", "0"}, {"3", "0"}, {"4", "0"}}));
}

TEST_F(SqlTest, ReadsNamedMembersAndOverrides) {
  EXPECT_EQ(run("SELECT NAME FROM QGPL/CUSTOMER(PROSPECT)"), (Table{{"Prospect"}}));
  // The override redirects unqualified reads of QGPL/CUSTOMER to its PROSPECT member.
  overrides.set("QGPL", "CUSTOMER", {"QGPL", "CUSTOMER", "PROSPECT"});
  EXPECT_EQ(run("SELECT NAME FROM QGPL/CUSTOMER"), (Table{{"Prospect"}}));
  EXPECT_EQ(run("SELECT COUNT(*) FROM QGPL/CUSTOMER(CUSTOMER)"), (Table{{"4"}}));  // a named member wins
  // This override has an empty library. Once the QGPL-specific one is removed, it sends
  // QGPL/CUSTOMER to another file altogether, whose CODE field is then selectable.
  overrides.set("", "CUSTOMER", {"SALES", "REGION", ""});
  overrides.remove("QGPL", "CUSTOMER");
  EXPECT_EQ(run("SELECT CODE FROM QGPL/CUSTOMER"), (Table{{"N"}}));  // overridden to another file
  overrides.clear();
  EXPECT_EQ(run("SELECT COUNT(*) FROM QGPL/CUSTOMER"), (Table{{"4"}}));
}

TEST_F(SqlTest, ConstantsAreBoundNeverPasted) {
  // There are three constants: 'x' in the select list, a quoted string holding doubled quotes, and
  // 12.5.
  const TranslatedQuery q =
      translateSelect(*db, "SELECT NAME, 'x' FROM QGPL/CUSTOMER WHERE NAME = 'x'' OR ''1''=''1' OR CREDIT = 12.5");
  // The generated SQLite text must hold no quote and no numeric literal; every constant travels as
  // a parameter.
  EXPECT_EQ(q.sqliteText.find('\''), std::string::npos) << q.sqliteText;
  EXPECT_EQ(q.sqliteText.find("12.5"), std::string::npos);
  ASSERT_EQ(q.parameters.size(), 3u);
  // The doubled quotes are undone, so the whole phrase arrives as one string parameter.
  EXPECT_NE(std::find(q.parameters.begin(), q.parameters.end(), Value::ofString("x' OR '1'='1")), q.parameters.end());
  // The text after the doubled quote is only part of a string compared with NAME, so no rows match
  // and both libraries remain.
  EXPECT_TRUE(run("SELECT NAME FROM QGPL/CUSTOMER WHERE NAME = 'x''; DROP TABLE libraries; --'").empty());
  EXPECT_EQ(db->libraries().size(), 2u);
  // Names reach SQLite only as checked catalog names.
  EXPECT_EQ(errorOf("SELECT \"NAME\" FROM QGPL/CUSTOMER"), "SQL0104");
  // A statement separator is refused like any other unexpected token.
  EXPECT_EQ(errorOf("SELECT NAME FROM QGPL/CUSTOMER; DROP TABLE libraries"), "SQL0104");
}

TEST_F(SqlTest, ReportsHostErrors) {
  const ErrorCase cases[] = {
      {"SELECT FROM QGPL/CUSTOMER", "SQL0104"},
      {"SELECT * FROM", "SQL0104"},
      {"SELECT * FROM QGPL/CUSTOMER WHERE", "SQL0104"},
      {"SELECT * FROM QGPL/CUSTOMER WHERE NAME = 'open", "SQL0104"},
      {"SELECT * FROM QGPL/ORDERS WHERE ORDDAT >= '[From date]'", "SQL0180"},
      {"SELECT * FROM QGPL/CUSTOMER WHERE CUSNUM > [Limit]", "SQL0104"},
      {"SELECT * FROM QGPL/CUSTOMER WHERE CUSNUM = ?", "SQL0104"},
      {"SELECT * FROM QGPL/CUSTOMER WHERE CUSNUM", "SQL0104"},
      {"SELECT CUSNUM = 1 FROM QGPL/CUSTOMER", "SQL0104"},
      {"SELECT * FROM QGPL/CUSTOMER *OUTER", "SQL0104"},
      {"SELECT * FROM NOLIB/CUSTOMER", "SQL0204"},
      {"SELECT * FROM QGPL/NOFILE", "SQL0204"},
      {"SELECT * FROM NOFILE", "SQL0204"},
      {"SELECT * FROM QGPL/CUSTOMER(NOMBR)", "SQL0204"},
      {"SELECT FOO(NAME) FROM QGPL/CUSTOMER", "SQL0204"},
      {"SELECT NOSUCH FROM QGPL/CUSTOMER", "SQL0206"},
      {"SELECT T3.NAME FROM QGPL/CUSTOMER", "SQL0206"},
      {"SELECT CUSNUM FROM QGPL/CUSTOMER, QGPL/ORDERS", "SQL0203"},
      {"SELECT NAME, COUNT(*) FROM QGPL/CUSTOMER", "SQL0122"},
      {"SELECT NAME FROM QGPL/CUSTOMER GROUP BY CUSNUM", "SQL0122"},
      {"SELECT * FROM QGPL/CUSTOMER WHERE SUM(CREDIT) > 1", "SQL0120"},
      {"SELECT SUM(MAX(CREDIT)) FROM QGPL/CUSTOMER", "SQL0112"},
      {"SELECT SUM(NAME) FROM QGPL/CUSTOMER", "SQL0402"},
      {"SELECT NAME + 1 FROM QGPL/CUSTOMER", "SQL0402"},
      {"SELECT * FROM QGPL/CUSTOMER WHERE CUSNUM = NAME", "SQL0401"},
      {"SELECT * FROM QGPL/CUSTOMER WHERE CREDIT LIKE '1%'", "SQL0132"},
      {"SELECT NAME FROM QGPL/CUSTOMER ORDER BY 3", "SQL0125"},
      {"SELECT SUBSTR(NAME) FROM QGPL/CUSTOMER", "SQL0170"},
      {"SELECT YEAR(NAME) FROM QGPL/CUSTOMER", "SQL0171"},
      {"SELECT * FROM QGPL/CUSTOMER WHERE CREDIT = 12345678901234567890123456789012", "SQL0103"},
  };
  // The failing statement is printed with each mismatch.
  for (const auto& c : cases) EXPECT_EQ(errorOf(c.sql), c.id) << c.sql;
}

TEST_F(SqlTest, JoinsOfMoreFilesThanTheStorageTakesAreRefusedInHostTerms) {
  // Joins CUSTOMER to itself as T1..Tn. T1.CUSNUM = 0 matches no row, so even 64 copies return
  // nothing quickly instead of a huge cross product.
  const auto join = [](int files) {
    std::string sql = "SELECT T1.NAME FROM QGPL/CUSTOMER T1";
    for (int k = 2; k <= files; ++k) sql += ", QGPL/CUSTOMER T" + std::to_string(k);
    return sql + " WHERE T1.CUSNUM = 0";
  };
  // 64 files is the largest join this test expects to run.
  EXPECT_TRUE(run(join(64)).empty());
  for (int files : {65, 250}) {
    try {
      run(join(files));
      ADD_FAILURE() << files << " files were joined";
    } catch (const HostError& e) {
      EXPECT_EQ(e.message().id, "SQL0129") << e.message().text;
      // The host-form help must not mention the underlying storage; find is case-sensitive, so
      // only the lower-case spelling is checked.
      EXPECT_EQ(e.message().help.find("sqlite"), std::string::npos);
    }
  }
}

// The parenthesis, +1 and NOT chains nest thousands of levels deep. Each must end in a HostError,
// not a crash.
TEST_F(SqlTest, MalformedStatementsFailCleanly) {
  const std::string deep = std::string(5000, '(');
  std::string longChain = "SELECT 1";
  for (int k = 0; k < 3000; ++k) longChain += "+1";
  std::string nots = "SELECT * FROM QGPL/CUSTOMER WHERE ";
  for (int k = 0; k < 3000; ++k) nots += "NOT ";
  // The explicit length keeps the bytes after the embedded NUL, so that case is not cut short at
  // it.
  const std::string cases[] = {
      "", " ", "SELECT", "SELECT *", "SELECT * FROM QGPL/", "SELECT * FROM /X", "SELECT * FROM QGPL/CUSTOMER(",
      "SELECT * FROM QGPL/CUSTOMER(A", "SELECT * FROM QGPL/CUSTOMER ,", "SELECT * FROM QGPL/CUSTOMER *",
      "SELECT (((CUSNUM FROM QGPL/CUSTOMER", "SELECT * FROM QGPL/CUSTOMER WHERE (CUSNUM = 1",
      "SELECT * FROM QGPL/CUSTOMER WHERE CUSNUM = 1)", "SELECT * FROM QGPL/CUSTOMER ORDER BY",
      "SELECT * FROM QGPL/CUSTOMER GROUP", "SELECT 99999999999999999999 FROM QGPL/CUSTOMER ORDER BY 99999999999",
      "SELECT COUNT(DISTINCT) FROM QGPL/CUSTOMER", "SELECT \x01\xff FROM QGPL/CUSTOMER", "SELECT " + deep,
      "SELECT * FROM QGPL/CUSTOMER WHERE " + deep, longChain + " FROM QGPL/CUSTOMER", nots + "CUSNUM = 1",
      std::string("SELECT * FROM QGPL/CUSTOMER\0WHERE", 34),
  };
  for (const std::string& sql : cases) {
    // Only the first 60 characters are printed, since some cases run to thousands.
    EXPECT_THROW(translateSelect(*db, sql), HostError) << sql.substr(0, 60);
  }
}

TEST_F(SqlTest, TranslatesTheInsertOfAReplace) {
  // The default member comes back named after the file, and the fields follow the statement's
  // column list, not the file's order.
  TranslatedInsert in = translateInsert(*db, "INSERT INTO QGPL/CUSTOMER (NAME,CUSNUM) VALUES (?,?)");
  EXPECT_EQ(in.target, (storage::MemberRef{"QGPL", "CUSTOMER", "CUSTOMER"}));
  ASSERT_EQ(in.fields.size(), 2u);
  EXPECT_EQ(in.fields[0].name, "NAME");
  EXPECT_EQ(in.fields[1].type, HostType::Zoned);

  // Inserts honour the override only when it is passed in. Without a column list, all four fields
  // are expected.
  overrides.set("QGPL", "CUSTOMER", {"QGPL", "CUSTOMER", "PROSPECT"});
  in = translateInsert(*db, "INSERT INTO QGPL/CUSTOMER VALUES (?, ?, ?, ?)", overrides);
  EXPECT_EQ(in.target.member, "PROSPECT");
  EXPECT_EQ(in.fields.size(), 4u);
  // A member named in the statement wins over the override, as it does for SELECT.
  EXPECT_EQ(translateInsert(*db, "INSERT INTO QGPL/CUSTOMER(CUSTOMER) (NAME) VALUES (?)", overrides).target.member,
            "CUSTOMER");

  // SQL0117 covers a count mismatch either way. Only markers are accepted as values, so the
  // literal 'x' is refused, and so is an INSERT with no INTO.
  const ErrorCase errors[] = {
      {"INSERT INTO QGPL/CUSTOMER (NAME) VALUES (?, ?)", "SQL0117"},
      {"INSERT INTO QGPL/CUSTOMER VALUES (?)", "SQL0117"},
      {"INSERT INTO QGPL/CUSTOMER (NOPE) VALUES (?)", "SQL0205"},
      {"INSERT INTO QGPL/CUSTOMER (NAME) VALUES ('x')", "SQL0104"},
      {"INSERT INTO QGPL/NOFILE VALUES (?)", "SQL0204"},
      {"INSERT QGPL/CUSTOMER VALUES (?)", "SQL0104"},
  };
  for (const auto& c : errors) EXPECT_EQ(errorId([&] { translateInsert(*db, c.sql); }), c.id) << c.sql;
}

}  // namespace
}  // namespace hostemu::sql
