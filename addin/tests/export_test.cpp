// fExportData end to end: a range of the sheet sent into a host file
// member through the add-in in the spreadsheet host, over both streams, and
// every failure a user can meet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/settings.h"
#include "storage/database.h"
#include "support/host_suite.h"
#include "support/query_files.h"
#include "support/sheet_session.h"
#include "tools/demo_environment.h"

namespace {

using addintest::SheetSession;
using sheet::Cell;

// Each test runs once per system name given by the instantiation below. `GetParam()` is the system
// typed into the dialog.
class ExportRange : public addintest::HostSuite {
 protected:
  // Fills the export dialog: system, library, file, member when given, the create box when asked,
  // the member text, then OK. An empty member leaves its field untouched.
  static std::string Target(const std::string& member, bool create, const std::string& text = "",
                            const std::string& library = "QGPL", const std::string& file = "ORDERS") {
    std::string script = "dialog ExportDlg\nset 1009 " + std::string(GetParam()) + "\nset 1010 " + library +
                         "\nset 1011 " + file + "\n";
    if (!member.empty()) script += "set 1012 " + member + "\n";
    if (create) script += "check 1015\n";
    if (!text.empty()) script += "set 1014 " + text + "\n";
    return script + "click 1\n";
  }

  // Orders rows: ORDNUM (binary 4), CUSNUM (zoned 6,0), AMOUNT (packed
  // 11,2), QTY (binary 2), STATUS (char 1).
  static void FillOrders(sheet::Sheet& s, const std::vector<std::vector<Cell>>& rows) {
    // Field names go in row 0 and data from row 1. The selection covers the header and every data
    // row across the five columns.
    const std::vector<std::string> names = {"ORDNUM", "CUSNUM", "AMOUNT", "QTY", "STATUS"};
    for (std::size_t c = 0; c < names.size(); ++c) s.set(0, static_cast<int>(c), Cell::Text(names[c]));
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (std::size_t c = 0; c < rows[r].size(); ++c) s.set(static_cast<int>(r + 1), static_cast<int>(c), rows[r][c]);
    }
    s.select({0, static_cast<int>(rows.size()), 0, 4});
  }

  // A stored value as text (integers are kept as integers, decimals as
  // exact texts).
  static std::string Stored(const hostemu::storage::Value& v) {
    return v.kind == hostemu::storage::Value::Kind::Integer ? std::to_string(v.integer) : v.text;
  }

  // Opens the emulated host's database under the temporary home and reads every row of the
  // QGPL/ORDERS member.
  static std::vector<hostemu::storage::Row> MemberRows(const std::string& member) {
    auto db = hostemu::storage::Database::open(home_->path() / "host");
    auto cursor = db->readMember({"QGPL", "ORDERS", member});
    std::vector<hostemu::storage::Row> rows;
    hostemu::storage::Row row;
    while (cursor.next(row)) rows.push_back(row);
    return rows;
  }

};

// The second row gives CUSNUM as text and expects it stored as 1002. The third row's empty cells
// are expected as zero and blank.
const std::vector<std::vector<Cell>> kOrders = {
    {Cell::Number(70001), Cell::Number(1001), Cell::Number(1234.5), Cell::Integer(-3), Cell::Text("S")},
    {Cell::Number(-70002), Cell::Text("1002"), Cell::Number(-0.01), Cell::Number(32767), Cell::Text("O")},
    {Cell::Number(70003), Cell::Number(1003), Cell{}, Cell{}, Cell{}},  // empty cells: zero and blanks
};

TEST_P(ExportRange, NewMemberCreatedAndReadBackEqual) {
  // The member name's prefix and its first letter from the system keep the two streams writing
  // separate members.
  const std::string member = std::string("N") + (GetParam()[0] == 'S' ? "SOCK" : "APPC");
  SheetSession session;
  ASSERT_TRUE(session.open());
  FillOrders(session.active(), kOrders);
  const auto result = session.run("fExportData", Target(member, true, "Bob's orders"));
  ASSERT_TRUE(result.ran) << result.error;
  // Any message shown during the export fails the test.
  for (const auto& m : session.messages()) ADD_FAILURE() << m;

  const auto rows = MemberRows(member);
  ASSERT_EQ(rows.size(), 3u);
  // ORDNUM, CUSNUM, ORDDAT, ORDTIM, AMOUNT, QTY, STATUS as stored.
  const std::vector<std::vector<std::string>> expected = {{"70001", "1001", "1234.50", "-3", "S"},
                                                          {"-70002", "1002", "-0.01", "32767", "O"},
                                                          {"70003", "1003", "0.00", "0", ""}};
  for (std::size_t r = 0; r < 3; ++r) {
    // Columns 2 and 3 (ORDDAT, ORDTIM) are not in the sheet and are skipped.
    const std::vector<std::string> stored = {Stored(rows[r][0]), Stored(rows[r][1]), Stored(rows[r][4]),
                                             Stored(rows[r][5]), Stored(rows[r][6])};
    EXPECT_EQ(stored, expected[r]) << "row " << r;
  }

  // Read back through a query run into a new sheet: the same values.
  addintest::WriteStatement(home_->path() / "queries" / (member + ".QDX"), "Read " + member, 0, 5, GetParam(),
                            "SELECT ORDNUM, CUSNUM, AMOUNT, QTY, STATUS FROM QGPL/ORDERS(" + member + ")");
  SheetSession reader;
  ASSERT_TRUE(reader.open());
  ASSERT_TRUE(reader.run("fExecQuery", "dialog SelectDlg\nselect-text 1006 Read " + member + "\nclick 1\n").ran);
  EXPECT_TRUE(reader.messages().empty()) << reader.messages().front();
  EXPECT_EQ(reader.active().cell(0, 0), Cell::Number(70001));
  EXPECT_EQ(reader.active().cell(1, 0), Cell::Number(-70002));
  EXPECT_EQ(reader.active().cell(0, 2), Cell::Number(1234.5));
  EXPECT_EQ(reader.active().cell(0, 3), Cell::Integer(-3));
  EXPECT_EQ(reader.active().cell(1, 4), Cell::Text("O"));
  // The empty STATUS comes back as a single blank, the padded char field, not as an empty cell.
  EXPECT_EQ(reader.active().cell(2, 4), Cell::Text(" "));
}

TEST_P(ExportRange, FailuresBeforeAnythingIsSent) {
  struct Case {
    const char* why;
    std::vector<Cell> headers;
    std::string dialogs;
    std::string message;
    std::string caption;
  };
  const std::string ok = Target("", false);
  const Cell ordnum = Cell::Text("ORDNUM");
  // Number and empty headers are reported with the caption "Error"; bad text headers and dialog
  // entries use "Norvane Sheet". "NOFILE" shows up in a "Norvane" message.
  const std::vector<Case> cases = {
      {"header not a name", {ordnum, Cell::Text("CUS NUM")}, ok, "The first selected row must hold", "Norvane Sheet"},
      {"header with a quote", {ordnum, Cell::Text("A'B")}, ok, "The first selected row must hold", "Norvane Sheet"},
      {"empty header text", {ordnum, Cell::Text("")}, ok, "The first selected row must hold", "Norvane Sheet"},
      {"header a number", {ordnum, Cell::Number(5)}, ok, "The first selected row must hold", "Error"},
      {"header an empty cell", {ordnum, Cell{}}, ok, "The first selected row must hold", "Error"},
      {"no library", {ordnum}, "dialog ExportDlg\nset 1009 " + std::string(GetParam()) + "\nset 1011 ORDERS\nclick 1\n",
       "Enter the system, the library and the file", "Norvane Sheet"},
      {"create without member", {ordnum}, Target("", true), "Enter the member name", "Norvane Sheet"},
      {"library not a host name", {ordnum}, Target("", false, "", "QGPL)X"), "must be host names", "Norvane Sheet"},
      {"no such file", {ordnum}, Target("", false, "", "QGPL", "NOFILE"), "NOFILE", "Norvane"},
  };
  for (const Case& c : cases) {
    SheetSession session;
    ASSERT_TRUE(session.open());
    for (std::size_t i = 0; i < c.headers.size(); ++i) {
      session.active().set(0, static_cast<int>(i), c.headers[i]);
      session.active().set(1, static_cast<int>(i), Cell::Number(1));
    }
    // Each case selects the header row and one data row of 1s.
    session.active().select({0, 1, 0, static_cast<int>(c.headers.size()) - 1});
    ASSERT_TRUE(session.run("fExportData", c.dialogs).ran) << c.why;
    ASSERT_FALSE(session.messages().empty()) << c.why;
    EXPECT_NE(session.messages()[0].find(c.message), std::string::npos) << c.why << ": " << session.messages()[0];
    EXPECT_EQ(session.ui().messageBoxes()[0].caption, c.caption) << c.why;
    EXPECT_EQ(session.host().statusText(), "") << c.why;
  }
  // The ORDERS member, read after all cases, must still hold its six rows, so no case wrote to it.
  EXPECT_EQ(MemberRows("ORDERS").size(), 6u) << "nothing reached the host";
}

TEST_P(ExportRange, OneRowIsRefusedBeforeTheDialog) {
  SheetSession session;
  ASSERT_TRUE(session.open());
  session.active().set(0, 0, Cell::Text("ORDNUM"));
  session.active().select({0, 0, 0, 0});
  ASSERT_TRUE(session.run("fExportData", Target("", false)).ran);
  ASSERT_EQ(session.messages().size(), 1u);
  // A header row alone is refused before the dialog, so its scripted answer stays unused.
  EXPECT_EQ(session.messages()[0], "Select at least two rows: the field names and one row of data.");
  EXPECT_EQ(session.unusedAnswers(), 1u) << "no dialog was shown";
}

TEST_P(ExportRange, ARecordThatDoesNotFitRefusesTheWholeSendNamingRowAndField) {
  const std::string member = std::string("F") + (GetParam()[0] == 'S' ? "SOCK" : "APPC");
  SheetSession session;
  ASSERT_TRUE(session.open());
  // 40000 exceeds the 32767 maximum of a 2-byte signed binary QTY. It sits in the second data row,
  // which is sheet row 3 below the header.
  FillOrders(session.active(), {kOrders[0], {Cell::Number(1), Cell::Number(1), Cell::Number(1), Cell::Number(40000),
                                             Cell::Text("X")}, kOrders[2]});
  ASSERT_TRUE(session.run("fExportData", Target(member, true)).ran);
  ASSERT_EQ(session.messages().size(), 1u);
  EXPECT_EQ(session.messages()[0],
            "Row 3, field QTY: the value does not fit the host field. Nothing of this row was sent.");
  // The fitting first row was not written either.
  EXPECT_EQ(MemberRows(member).size(), 0u) << "every row is checked before the first is sent";
}

TEST_P(ExportRange, EscStopsAfterTheRecordSent) {
  const std::string member = std::string("E") + (GetParam()[0] == 'S' ? "SOCK" : "APPC");
  SheetSession session;
  ASSERT_TRUE(session.open());
  FillOrders(session.active(), kOrders);
  // Escape is pressed during the transfer, and the stop question is answered OK. The member is
  // expected to hold two rows, those sent before the stop.
  session.host().pressEscapeAtQuery(2);
  session.ui().answerNext(platform::IDOK);
  ASSERT_TRUE(session.run("fExportData", Target(member, true)).ran);
  ASSERT_EQ(session.messages().size(), 1u);
  EXPECT_EQ(session.messages()[0], "Do you want to stop the transfer?");
  EXPECT_EQ(MemberRows(member).size(), 2u);
}

// Cancelling the dialog shows no message and sets no status text.
TEST_P(ExportRange, CancelledDialogSendsNothing) {
  SheetSession session;
  ASSERT_TRUE(session.open());
  FillOrders(session.active(), kOrders);
  ASSERT_TRUE(session.run("fExportData", "dialog ExportDlg\nclick 2\n").ran);
  EXPECT_TRUE(session.messages().empty());
  EXPECT_EQ(session.host().statusText(), "");
}

INSTANTIATE_TEST_SUITE_P(BothStreams, ExportRange, ::testing::Values(nvclient::kSocketSystem, nvclient::kAppcSystem));

}  // namespace
