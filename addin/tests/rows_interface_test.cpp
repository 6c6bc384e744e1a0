// The plain C interface of norvane_rows.h against the host stand-in over
// both streams: rows of typed values out of a saved query, rows of values
// into a member, all or nothing, and every refusal with its message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "norvane_rows.h"
#include "storage/database.h"
#include "support/host_suite.h"
#include "support/query_files.h"

namespace {

// The callbacks gather everything a run or send delivers. A stopAfter of -1 never stops a run.
struct Collected {
  std::vector<std::string> headers;
  int options = 0;
  std::vector<std::vector<nv_value>> kinds;
  std::vector<std::vector<std::string>> texts;  // the text of each value (exact digits for numbers)
  std::vector<std::string> messages;
  int stopAfter = -1;
};

nv_callbacks Callbacks(Collected& c) {
  nv_callbacks callbacks{};
  callbacks.context = &c;
  // Records the header names and the query's options, then returns 0 to let the run go on.
  callbacks.columns = [](void* context, const nv_column* columns, size_t count, int options) {
    auto& c = *static_cast<Collected*>(context);
    for (size_t i = 0; i < count; ++i) c.headers.push_back(columns[i].name);
    c.options = options;
    return 0;
  };
  // Texts are copied by length, so they need no terminating zero; a null text becomes empty.
  // Returning 1 once stopAfter rows have arrived stops the run.
  callbacks.row = [](void* context, const nv_value* values, size_t count) {
    auto& c = *static_cast<Collected*>(context);
    c.kinds.emplace_back(values, values + count);
    c.texts.emplace_back();
    for (size_t i = 0; i < count; ++i) c.texts.back().emplace_back(values[i].text ? std::string(values[i].text, values[i].length) : "");
    return c.stopAfter >= 0 && c.texts.size() >= static_cast<size_t>(c.stopAfter) ? 1 : 0;
  };
  // The first argument is ignored; only the message texts are kept.
  callbacks.message = [](void* context, int, const char* text) {
    static_cast<Collected*>(context)->messages.push_back(text);
  };
  return callbacks;
}

class RowsInterface : public addintest::HostSuite {
 protected:
  std::string Query(const std::string& name, const std::string& statement, int options = 0, int columns = 1) {
    // Writes a query file holding only the statement, described as rows, with the given option
    // bits and column count, for this stream's system.
    return addintest::WriteStatement(QueryFolder() / name, "rows", options, columns, GetParam(), statement).string();
  }
  // Reads the member straight from host storage, so a send's effect is checked without going
  // through the interface.
  static std::vector<hostemu::storage::Row> MemberRows(const std::string& file, const std::string& member) {
    auto db = hostemu::storage::Database::open(home_->path() / "host");
    auto cursor = db->readMember({"QGPL", file, member});
    std::vector<hostemu::storage::Row> rows;
    hostemu::storage::Row row;
    while (cursor.next(row)) rows.push_back(row);
    return rows;
  }
  // A member M of QGPL/ORDERS holding one row, made by a send.
  std::string SeededMember(char prefix) {
    // The prefix and the stream tag keep each test's member apart from the others and from the
    // other stream.
    const std::string member = std::string(1, prefix) + (GetParam()[0] == 'S' ? "SOCK" : "APPC");
    Table table({{"70001", "1001", "1.00", "1", "K"}});
    nv_send_request request = Send(member, table);
    // create_member lets the seeding send make the member when it does not exist yet.
    request.create_member = 1;
    Collected c;
    const nv_callbacks callbacks = Callbacks(c);
    EXPECT_EQ(nv_send_rows(&request, &callbacks, nullptr), NV_ROWS_OK) << (c.messages.empty() ? "" : c.messages[0]);
    return member;
  }

  // Cells as texts; numbers where they read as one.
  struct Table {
    explicit Table(std::vector<std::vector<std::string>> rows) : rows(std::move(rows)) {}
    std::vector<std::vector<std::string>> rows;
  };
  // Every cell is offered as text, with its length taken from the string, so embedded zero bytes
  // are passed on. The pointer stays valid only as long as the Table does.
  static void Cell(void* context, size_t row, size_t column, nv_value* value) {
    const std::string& text = static_cast<Table*>(context)->rows[row][column];
    value->kind = NV_VALUE_TEXT;
    value->text = text.data();
    value->length = text.size();
  }
  // The request points into table and member, so both must outlive the send. Each table row
  // supplies the five fields of QGPL/ORDERS in this order.
  nv_send_request Send(const std::string& member, Table& table) {
    static const char* const kNames[] = {"ORDNUM", "CUSNUM", "AMOUNT", "QTY", "STATUS"};
    nv_send_request request{};
    request.system = GetParam();
    request.library = "QGPL";
    request.file = "ORDERS";
    request.member = member.c_str();
    request.field_names = kNames;
    request.columns = 5;
    request.rows = table.rows.size();
    request.cell = Cell;
    request.cell_context = &table;
    return request;
  }
};

TEST_P(RowsInterface, ValuesArriveTypedWithNumbersExactAndHeaders) {
  const std::string query = Query("allt.qdx", "SELECT TEXT, BIN4, PACKED FROM NORVDEMO/ALLTYPES", 0x40 | 0x10, 3);
  Collected c;
  const nv_callbacks callbacks = Callbacks(c);
  // No parameters, no row limit.
  nv_run_request request{query.c_str(), nullptr, 0, 0, 0};
  nv_run_report report{};
  ASSERT_EQ(nv_run_query(&request, &callbacks, &report), NV_ROWS_OK) << (c.messages.empty() ? "" : c.messages[0]);
  EXPECT_EQ(c.headers, (std::vector<std::string>{"TEXT", "BIN4", "PACKED"}));
  EXPECT_EQ(c.options & NV_QUERY_COLUMN_HEADERS, NV_QUERY_COLUMN_HEADERS);
  ASSERT_EQ(c.kinds.size(), 3u);
  EXPECT_EQ(report.rows, 3u);
  EXPECT_EQ(c.kinds[0][0].kind, NV_VALUE_TEXT);
  EXPECT_EQ(c.kinds[0][1].kind, NV_VALUE_NUMBER);
  // The smallest four-byte binary arrives exactly, both as a number and as its text.
  EXPECT_EQ(c.kinds[1][1].number, -2147483648.0);
  EXPECT_EQ(c.texts[1][1], "-2147483648");
  EXPECT_EQ(c.kinds[0][2].kind, NV_VALUE_NUMBER);
  // Packed with three decimals: every digit, never an exponent.
  for (const auto& row : c.texts) EXPECT_EQ(row[2].find_first_of("eE"), std::string::npos) << row[2];
  // Exactly three digits follow the decimal point.
  EXPECT_EQ(c.texts[0][2].size() - c.texts[0][2].find('.'), 4u) << c.texts[0][2];
  EXPECT_TRUE(c.messages.empty());
}

TEST_P(RowsInterface, RowLimitCountsTheRowsLeftOutAndACallbackStops) {
  const std::string query = Query("cust.qdx", "SELECT CUSNUM, NAME FROM QGPL/CUSTOMER", 0, 2);
  Collected c;
  nv_callbacks callbacks = Callbacks(c);
  // With a row limit of 3, the report tells how many rows were left out.
  nv_run_request request{query.c_str(), nullptr, 0, 3, 0};
  nv_run_report report{};
  ASSERT_EQ(nv_run_query(&request, &callbacks, &report), NV_ROWS_OK);
  EXPECT_EQ(report.rows, 3u);
  // Three rows were delivered and five left out, so the member holds eight.
  EXPECT_EQ(report.rows_left_out, 5u);
  EXPECT_TRUE(c.texts[0][1].starts_with("Müller GmbH")) << "texts in UTF-8: " << c.texts[0][1];

  Collected stopped;
  stopped.stopAfter = 2;
  callbacks = Callbacks(stopped);
  // A row limit of 0 sets no limit, so only the callback's stop ends this run, after two rows.
  request.row_limit = 0;
  EXPECT_EQ(nv_run_query(&request, &callbacks, &report), NV_ROWS_STOPPED);
  EXPECT_EQ(stopped.texts.size(), 2u);
}

TEST_P(RowsInterface, ParametersAreSubstitutedByNameAndChecked) {
  const std::string query = Query("param.qdx", "SELECT CUSNUM FROM QGPL/CUSTOMER WHERE COUNTRY = '[Country]'", 0x08, 1);
  std::vector<std::string> names;
  // nv_query_parameters reports each parameter name in the statement through the callback.
  ASSERT_EQ(nv_query_parameters(query.c_str(), [](void* ctx, const char* n) { static_cast<std::vector<std::string>*>(ctx)->push_back(n); }, &names), NV_ROWS_OK);
  EXPECT_EQ(names, std::vector<std::string>{"Country"});
  struct Case {
    std::vector<nv_parameter> parameters;
    int result;
    size_t rows;
    std::string message;
  };
  const std::string tooLong(100, 'x');
  // The parameter name matches regardless of case. A missing value, an unknown name or a value
  // over 99 characters is a bad request.
  const std::vector<Case> cases = {
      {{{"COUNTRY", "GB"}}, NV_ROWS_OK, 2, ""},
      {{}, NV_ROWS_BAD_REQUEST, 0, "needs a value for its parameter Country"},
      {{{"Country", "GB"}, {"City", "x"}}, NV_ROWS_BAD_REQUEST, 0, "has no parameter City"},
      {{{"Country", tooLong.c_str()}}, NV_ROWS_BAD_REQUEST, 0, "longer than 99"},
  };
  for (const Case& k : cases) {
    Collected c;
    const nv_callbacks callbacks = Callbacks(c);
    nv_run_request request{query.c_str(), k.parameters.data(), k.parameters.size(), 0, 0};
    // The report may be null.
    EXPECT_EQ(nv_run_query(&request, &callbacks, nullptr), k.result) << k.message;
    EXPECT_EQ(c.texts.size(), k.rows);
    if (!k.message.empty()) {
      // A refused request delivers no rows and exactly one message naming the reason.
      ASSERT_EQ(c.messages.size(), 1u);
      EXPECT_NE(c.messages[0].find(k.message), std::string::npos) << c.messages[0];
    }
  }
}

TEST_P(RowsInterface, AQueryFileOnlyReads) {
  const auto before = MemberRows("CUSTOMER", "CUSTOMER").size();
  // Leading blanks and lower case do not pass, and SELECTX is refused, so the whole keyword is
  // checked.
  for (const char* statement : {"REPLACE * INTO QGPL/CUSTOMER(CUSTOMER)", "  replace CUSNUM INTO QGPL/CUSTOMER",
                                "OPTIONS IGNDECERR(Y) TIMFMT(ISO) TIMSEP('.') DATFMT(ISO) DATSEP('-')",
                                "SELECTX * FROM QGPL/CUSTOMER"}) {
    const std::string query = Query("write.qdx", statement);
    Collected c;
    const nv_callbacks callbacks = Callbacks(c);
    nv_run_request request{query.c_str(), nullptr, 0, 0, 0};
    EXPECT_EQ(nv_run_query(&request, &callbacks, nullptr), NV_ROWS_REFUSED) << statement;
    ASSERT_EQ(c.messages.size(), 1u) << statement;
    EXPECT_NE(c.messages[0].find("is not a SELECT"), std::string::npos) << c.messages[0];
  }
  // None of the refused statements changed the member.
  EXPECT_EQ(MemberRows("CUSTOMER", "CUSTOMER").size(), before);
}

TEST_P(RowsInterface, ARowThatCannotBeSentLeavesTheMemberAsItWas) {
  const std::string member = SeededMember('K');
  // In the third row, QTY 40000 does not fit its field.
  Table table({{"1", "1", "1", "1", "A"}, {"2", "2", "2", "2", "B"}, {"3", "3", "3", "40000", "C"}});
  nv_send_request request = Send(member, table);
  Collected c;
  const nv_callbacks callbacks = Callbacks(c);
  EXPECT_EQ(nv_send_rows(&request, &callbacks, nullptr), NV_ROWS_REFUSED);
  ASSERT_FALSE(c.messages.empty());
  // The third table row is reported as Row 4.
  EXPECT_EQ(c.messages[0], "Row 4, field QTY: the value does not fit the host field. Nothing of this row was sent.");
  const auto rows = MemberRows("ORDERS", member);
  // The member still holds only the seeded row, so the first two rows were not kept either.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].integer, 70001);
}

TEST_P(RowsInterface, CutTextsAreCountedAndTheFirstNamed) {
  const std::string member = SeededMember('C');
  const std::string withZero("a\0b", 3);
  // K with two trailing blanks is not counted as cut. The 50 x's and the text with an embedded
  // zero byte are.
  Table table({{"1", "1", "1", "1", "K  "}, {"2", "2", "2", "2", std::string(50, 'x')}, {"3", "3", "3", "3", withZero}});
  nv_send_request request = Send(member, table);
  request.first_row_number = 5;
  Collected c;
  const nv_callbacks callbacks = Callbacks(c);
  nv_send_report report{};
  ASSERT_EQ(nv_send_rows(&request, &callbacks, &report), NV_ROWS_OK) << (c.messages.empty() ? "" : c.messages[0]);
  EXPECT_EQ(report.rows_sent, 3u);
  EXPECT_EQ(report.texts_cut, 2u) << "trailing blanks lose nothing";
  // first_cut_row is the zero-based table index. The message adds first_row_number to it: 5 + 1
  // gives row 6.
  EXPECT_EQ(report.first_cut_row, 1u);
  EXPECT_STREQ(report.first_cut_field, "STATUS");
  ASSERT_EQ(c.messages.size(), 1u);
  EXPECT_EQ(c.messages[0], "2 cell texts did not fit their host fields and were cut, the first in row 6, field STATUS.");
}

// With confirm_replace set and no member creation, a member that holds rows is refused. A missing
// member is refused as well, each with the command-line option to use.
TEST_P(RowsInterface, ConfirmingReplaceRefusesMembersWithRowsAndMissingOnes) {
  const std::string member = SeededMember('R');
  Table table({{"9", "9", "9", "9", "N"}});
  struct Case {
    std::string member;
    int createMember;
    int result;
    std::string message;
  };
  const std::vector<Case> cases = {
      {member, 0, NV_ROWS_REFUSED, "holds rows; to replace them, use --replace"},
      {"NOSUCH", 0, NV_ROWS_REFUSED, "use --create-member"},
  };
  for (const Case& k : cases) {
    nv_send_request request = Send(k.member, table);
    request.confirm_replace = 1;
    request.create_member = k.createMember;
    Collected c;
    const nv_callbacks callbacks = Callbacks(c);
    EXPECT_EQ(nv_send_rows(&request, &callbacks, nullptr), k.result) << k.member;
    ASSERT_FALSE(c.messages.empty());
    EXPECT_NE(c.messages.back().find(k.message), std::string::npos) << c.messages.back();
  }
  // Neither refusal touched the seeded row.
  EXPECT_EQ(MemberRows("ORDERS", member).size(), 1u);
}

// Every test runs once for the socket system and once for the APPC system.
INSTANTIATE_TEST_SUITE_P(BothStreams, RowsInterface, ::testing::Values(nvclient::kSocketSystem, nvclient::kAppcSystem));

}  // namespace
