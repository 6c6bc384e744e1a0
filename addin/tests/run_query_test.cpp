// fExecQuery end to end: the add-in in the spreadsheet host runs query
// files written by the composer core against the host stand-in, over the
// database-server stream (SOCKHOST) and the classic stream (APPCHOST).
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "settings/settings.h"
#include "support/host_suite.h"
#include "support/query_files.h"
#include "support/sheet_session.h"
#include "tools/demo_environment.h"

namespace {

using addintest::QuerySpec;
using addintest::SheetSession;
using sheet::Cell;
using sheet::CellKind;

// Each test runs once for each system name given by GetParam. Write stamps that name on every
// query file, so the same test drives whichever stream is under test.
class RunQuery : public addintest::HostSuite {
 protected:
  // The spec is taken by value, so the caller's copy keeps its own system. Files go into the
  // queries folder that SetUp names as QdxPath.
  static void Write(const std::string& name, QuerySpec spec) {
    spec.system = GetParam();
    addintest::WriteQuery(home_->path() / "queries" / name, spec);
  }
  // A dialog script for picking a query: in SelectDlg, select the description in control 1006 and
  // press button 1. Button 2 is the cancel that NothingHappensWithoutAQuery uses.
  static std::string Choose(const std::string& description) {
    return "dialog SelectDlg\nselect-text 1006 " + description + "\nclick 1\n";
  }

};

// Ten fields, one for each type code. The description differs with and without headers, so both
// files can sit in one folder and still be told apart in the dialog.
QuerySpec AllTypes(bool headers) {
  QuerySpec spec;
  spec.description = headers ? "All types with headers" : "All types";
  spec.file = "NORVDEMO/ALLTYPES";
  spec.fields = {{"TEXT", "CHAR"}, {"ZONED", "ZONE"}, {"PACKED", "PACK"}, {"BIN2", "BIN "},  {"BIN4", "BIN "},
                 {"DATE", "DATE"}, {"TIME", "TIME"},  {"STAMP", "TSTM"},  {"NTEXT", "CHAR"}, {"NPACKED", "PACK"}};
  spec.options.columnHeaders = headers;
  return spec;
}

TEST_P(RunQuery, EveryFieldTypeLandsAsItsCellKind) {
  Write("ALLTYPES.QDX", AllTypes(true));
  SheetSession session;
  ASSERT_TRUE(session.open());
  session.active().select({2, 2, 1, 1});  // B3
  const auto result = session.run("fExecQuery", Choose("All types with headers"));
  ASSERT_TRUE(result.ran) << result.error;
  EXPECT_EQ(result.value, 1);
  // The streamed text is evaluated only when the check fails, so front() is reached only when a
  // message exists.
  EXPECT_TRUE(session.messages().empty()) << session.messages().front();
  const sheet::Sheet& s = session.active();
  const std::vector<std::string> headers = {"TEXT", "ZONED", "PACKED", "BIN2", "BIN4",
                                            "DATE", "TIME",  "STAMP",  "NTEXT", "NPACKED"};
  // The header row lies across row 2 from column 1 (B3), and the records start on the row below
  // it.
  for (std::size_t c = 0; c < headers.size(); ++c) EXPECT_EQ(s.cell(2, 1 + c), Cell::Text(headers[c]));
  // Texts keep their blanks, numbers are numbers, a 2-byte binary is an
  // integer, dates and times are texts.
  EXPECT_EQ(s.cell(3, 1), Cell::Text("Müller" + std::string(14, ' ')));
  EXPECT_EQ(s.cell(3, 2), Cell::Number(12345.67));
  EXPECT_EQ(s.cell(3, 3), Cell::Number(-123456.789));
  // The same binary field types give different cell kinds: the 2-byte field becomes an Integer,
  // while the 4-byte field becomes a Number.
  EXPECT_EQ(s.cell(3, 4), Cell::Integer(-32768));
  EXPECT_EQ(s.cell(3, 5), Cell::Number(2147483647));
  EXPECT_EQ(s.cell(4, 5), Cell::Number(-2147483648.0)) << "a 4-byte binary reads signed";
  EXPECT_EQ(s.cell(3, 6).kind, CellKind::Text);
  EXPECT_EQ(s.cell(3, 6).text.substr(0, 10), "2024-02-29");
  EXPECT_EQ(s.cell(3, 7).kind, CellKind::Text);
  EXPECT_EQ(s.cell(3, 8).kind, CellKind::Text);
  EXPECT_EQ(s.cell(3, 9), Cell::Text("£ ¢ | !   "));
  EXPECT_EQ(s.cell(3, 10), Cell::Number(-99999));
  EXPECT_EQ(s.cell(4, 1), Cell::Text("[brackets] {braces} "));
  EXPECT_EQ(s.cell(4, 2), Cell::Number(-0.01));
  EXPECT_EQ(s.cell(5, 4), Cell::Integer(0));
  // Header in row 2 and records in rows 3 to 5, so row 6 stays empty.
  EXPECT_TRUE(s.cell(6, 1).empty()) << "three records";
  // Column 11 is past the ten fields placed from column 1.
  EXPECT_TRUE(s.cell(3, 11).empty());
  EXPECT_EQ(session.host().statusText(), "") << "the status bar is given back";
}

TEST_P(RunQuery, SelectionLimitsTheRows) {
  struct Case {
    bool headers;
    sheet::Area selection;
    int lastRowWritten;
  };
  Write("ALLTYPES.QDX", AllTypes(false));
  Write("ALLTYPESH.QDX", AllTypes(true));
  // A selection of several rows limits the rows written, and a single cell is only the start. With
  // {0,1,0,3} and headers, row 0 holds the header and row 1 one record. {4,5,0,0} without headers
  // gets two records. The single cell {7,7,2,2} gets all three records, in rows 7 to 9.
  for (const Case& c : {Case{true, {0, 1, 0, 3}, 1}, Case{false, {4, 5, 0, 0}, 5}, Case{false, {7, 7, 2, 2}, 9}}) {
    SheetSession session;
    ASSERT_TRUE(session.open());
    session.active().select(c.selection);
    ASSERT_TRUE(session.run("fExecQuery", Choose(c.headers ? "All types with headers" : "All types")).ran);
    const int column = c.selection.firstColumn;
    EXPECT_FALSE(session.active().cell(c.lastRowWritten, column).empty()) << c.lastRowWritten;
    EXPECT_TRUE(session.active().cell(c.lastRowWritten + 1, column).empty()) << c.lastRowWritten;
  }
}

// Rows past the sheet's last row are counted and the run says how many:
// near the bottom of the sheet, so that few rows are placed. The rows do
// not depend on the link: socket only.
TEST_P(RunQuery, RowsPastTheSheetAreCountedAndSaid) {
  // The rows do not depend on the link, so the case runs only over the socket.
  if (std::string(GetParam()) != nvclient::kSocketSystem) GTEST_SKIP() << "the same rows over either link";
  addintest::WriteStatement(home_->path() / "queries" / "TAIL.QDX", "Tail", 0x40, 1, GetParam(),
                            "SELECT ID FROM NORVDEMO/BIGFILE WHERE ID <= 30");
  SheetSession session;
  ASSERT_TRUE(session.open());
  // The header lands on kMaxRows-10, which leaves nine rows for IDs 1 to 9. The remaining 30 - 9 =
  // 21 rows are the number the message gives, and the last row holds 9.
  session.active().select({sheet::kMaxRows - 10, sheet::kMaxRows - 10, 0, 0});
  ASSERT_TRUE(session.run("fExecQuery", Choose("Tail")).ran);
  ASSERT_EQ(session.messages().size(), 1u);
  EXPECT_EQ(session.messages()[0], "21 rows did not fit the sheet (16,384 rows) and were left out.");
  EXPECT_EQ(session.active().cell(sheet::kMaxRows - 10, 0), Cell::Text("ID"));
  EXPECT_EQ(session.active().cell(sheet::kMaxRows - 1, 0), Cell::Number(9));
}

TEST_P(RunQuery, HeadersWithAndWithoutNoPrefix) {
  const std::string statement =
      "SELECT T1.COUNTRY, SUM(T2.AMOUNT) FROM QGPL/CUSTOMER T1, QGPL/ORDERS T2 WHERE T1.CUSNUM = T2.CUSNUM "
      "GROUP BY T1.COUNTRY ORDER BY T1.COUNTRY";
  for (const bool noPrefix : {false, true}) {
    const std::string description = noPrefix ? "Join without prefix" : "Join with prefix";
    // The 0x10 bit is set only for the no-prefix file, and that is the only difference between the
    // two files.
    addintest::WriteStatement(home_->path() / "queries" / (noPrefix ? "JOINNP.QDX" : "JOIN.QDX"), description,
                              0x40 | (noPrefix ? 0x10 : 0), 2, GetParam(), statement);
    SheetSession session;
    ASSERT_TRUE(session.open());
    ASSERT_TRUE(session.run("fExecQuery", Choose(description)).ran);
    EXPECT_TRUE(session.messages().empty()) << session.messages().front();
    // Without the prefix, the second header drops "T2." from the column expression.
    EXPECT_EQ(session.active().cell(0, 1), Cell::Text(noPrefix ? "SUM(AMOUNT)" : "SUM(T2.AMOUNT)"));
    EXPECT_EQ(session.active().cell(1, 0), Cell::Text("CH"));
    EXPECT_EQ(session.active().cell(1, 1), Cell::Number(150000));
  }
}

QuerySpec BigFileUpTo(int last) {
  QuerySpec spec;
  spec.description = "Big file up to " + std::to_string(last);
  spec.file = "NORVDEMO/BIGFILE";
  spec.fields = {{"ID", "BIN "}, {"CODE", "CHAR"}};
  spec.options.columnHeaders = true;
  // Conditions are keyed by catalog index: 0 here is ID, the first field.
  spec.conditions = {{0, {composer::ConditionOperator::LessOrEqual, false, composer::kConstant, false, std::to_string(last)}}};  // ID <= last
  return spec;
}

TEST_P(RunQuery, EscOffersToStopAndCanGoOn) {
  Write("BIG25.QDX", BigFileUpTo(25));
  struct Case {
    int answer;
    int records;
  };
  // IDOK at the question stops the transfer after 8 records. IDCANCEL goes on to all 25 records.
  for (const Case& c : {Case{platform::IDOK, 8}, Case{platform::IDCANCEL, 25}}) {
    SheetSession session;
    ASSERT_TRUE(session.open());
    session.host().pressEscapeAtQuery(1);
    session.ui().answerNext(c.answer);
    ASSERT_TRUE(session.run("fExecQuery", Choose("Big file up to 25")).ran);
    ASSERT_FALSE(session.messages().empty());
    EXPECT_EQ(session.messages()[0], "Do you want to stop the transfer?");
    // The header takes row 0 and the IDs start at 1, so ID n sits in row n of column A.
    EXPECT_EQ(session.active().cell(c.records, 0), Cell::Number(c.records));
    EXPECT_TRUE(session.active().cell(c.records + 1, 0).empty());
    // Stopping adds no further message after the question.
    EXPECT_EQ(session.messages().size(), 1u) << session.messages().back();
  }
}

TEST_P(RunQuery, ParameterQueryAsksForItsValue) {
  QuerySpec spec;
  spec.description = "Customers of a country";
  spec.file = "QGPL/CUSTOMER";
  spec.fields = {{"CUSNUM", "ZONE"}, {"NAME", "CHAR"}, {"COUNTRY", "CHAR"}};
  // Catalog index 2 is COUNTRY. The condition is a parameter named "Country", so running the query
  // asks for its value.
  spec.conditions = {{2, {composer::ConditionOperator::Equal, false, composer::kParameter, false, "Country"}}};
  Write("BYCOUNTRY.QDX", spec);
  {
    SheetSession session;
    ASSERT_TRUE(session.open());
    // Control 1008 is the first value edit of the prompt, and the transcript shows the name in the
    // matching static 1002. No headers are set, so the first customer lands in row 0.
    ASSERT_TRUE(session.run("fExecQuery", Choose(spec.description) + "dialog PARAMTWODLG\nset 1008 GB\nclick 1\n").ran);
    EXPECT_NE(session.transcript().find("static 1002 \"Country\""), std::string::npos) << session.transcript();
    EXPECT_EQ(session.active().cell(0, 0), Cell::Number(1002));
    EXPECT_EQ(session.active().cell(1, 0), Cell::Number(1006));
    EXPECT_TRUE(session.active().cell(2, 0).empty());
  }
  {
    SheetSession session;
    ASSERT_TRUE(session.open());
    // Button 2 cancels the prompt. The run then writes nothing, and the engine module is no longer
    // loaded afterwards.
    ASSERT_TRUE(session.run("fExecQuery", Choose(spec.description) + "dialog PARAMTWODLG\nclick 2\n").ran);
    EXPECT_TRUE(session.active().cell(0, 0).empty()) << "cancelled: the sheet stays as it was";
    EXPECT_EQ(platform::GetModuleHandle("Q32TFW.DLL"), nullptr) << "the engine is released";
  }
}

TEST_P(RunQuery, RefusedStatementLeavesTheSheetUntouched) {
  addintest::WriteStatement(home_->path() / "queries" / "BAD.QDX", "Refused", 0x40, 1, GetParam(),
                            "SELECT NOSUCH FROM QGPL/CUSTOMER");
  SheetSession session;
  ASSERT_TRUE(session.open());
  // The kept cell shows that a refused statement writes nothing, not even a header.
  session.active().set(0, 0, Cell::Text("keep"));
  ASSERT_TRUE(session.run("fExecQuery", Choose("Refused")).ran);
  ASSERT_EQ(session.ui().messageBoxes().size(), 1u);
  EXPECT_EQ(session.ui().messageBoxes()[0].caption, "Norvane");
  // The message carries the host's refusal, which names the unknown field.
  EXPECT_NE(session.messages()[0].find("NOSUCH"), std::string::npos) << session.messages()[0];
  EXPECT_EQ(session.active().cell(0, 0), Cell::Text("keep"));
  // Only the cell set before the run is in use.
  EXPECT_EQ(session.active().usedRows(), 1);
}

TEST_P(RunQuery, BestFitAfterANormalEnd) {
  QuerySpec spec = AllTypes(true);
  spec.description = "Fitted";
  // The TEXT value is 20 characters ("Müller" plus 14 blanks), so column A grows past the standard
  // width while the BIN2 column shrinks.
  spec.options.autoCellWidth = true;
  Write("FITTED.QDX", spec);
  SheetSession session;
  ASSERT_TRUE(session.open());
  ASSERT_TRUE(session.run("fExecQuery", Choose("Fitted")).ran);
  EXPECT_GT(session.active().width(0), sheet::kStandardWidth) << "a 20-character text column";
  EXPECT_LT(session.active().width(3), sheet::kStandardWidth) << "BIN2 is narrow";
}

TEST_P(RunQuery, NothingHappensWithoutAQuery) {
  Write("ALLTYPES.QDX", AllTypes(false));
  // Only two lines, while the add-in reads four, so the chosen file yields no query.
  home_->write("queries/BROKEN.QDX", "\"Broken\"\r\n64\r\n");
  struct Case {
    const char* why;
    std::string dialogs;
  };
  // Cancel, close and a malformed file must each end the run with no message, no rows and an empty
  // status bar.
  for (const Case& c : {Case{"cancelled", "dialog SelectDlg\nclick 2\n"}, Case{"closed", "dialog SelectDlg\nclose\n"},
                        Case{"malformed file", Choose("Broken")}}) {
    SheetSession session;
    ASSERT_TRUE(session.open());
    ASSERT_TRUE(session.run("fExecQuery", c.dialogs).ran) << c.why;
    EXPECT_TRUE(session.messages().empty()) << c.why;
    EXPECT_EQ(session.active().usedRows(), 0) << c.why;
    EXPECT_EQ(session.host().statusText(), "") << c.why;
  }
}

TEST_P(RunQuery, NoActiveSheet) {
  SheetSession session;
  ASSERT_TRUE(session.open());
  // With an empty workbook there is no active sheet, so the command stops before any dialog is
  // shown.
  session.host().replaceWorkbook(sheet::Workbook::Empty());
  ASSERT_TRUE(session.run("fExecQuery").ran);
  ASSERT_EQ(session.messages().size(), 1u);
  EXPECT_EQ(session.messages()[0], "There is no active worksheet. Open or activate a worksheet first.");
}

TEST_P(RunQuery, SelectionDialogListsFoldersDrivesAndDescriptions) {
  Write("ALLTYPES.QDX", AllTypes(false));
  const std::filesystem::path queries = home_->path() / "queries";
  // A folder with a dot in its name, two queries sharing a description, and
  // entries that are no query files: a FIFO (which blocks a reader that
  // waits for a writer) and a link to an endless device.
  std::filesystem::create_directories(queries / "v1.2");
  addintest::WriteStatement(queries / "v1.2" / "INNER.QDX", "Inner query", 0, 1, GetParam(),
                            "SELECT CUSNUM FROM QGPL/CUSTOMER");
  addintest::WriteStatement(queries / "v1.2" / "TWIN.QDX", "Inner query", 0, 1, GetParam(),
                            "SELECT CUSNUM FROM QGPL/CUSTOMER WHERE CUSNUM > 1001");
  // The suite shares one home across tests and both parameters, and mkfifo and create_symlink fail
  // when the name already exists, so both names are removed first.
  std::filesystem::remove(queries / "STALL.QDX");
  std::filesystem::remove(queries / "ZERO.QDX");
  ASSERT_EQ(mkfifo((queries / "STALL.QDX").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", queries / "ZERO.QDX");
  SheetSession session;
  ASSERT_TRUE(session.open());
  // Into the sub-folder (after "[..]") and run the query there.
  ASSERT_TRUE(session.run("fExecQuery", "dialog SelectDlg\ndblclick 1005 1\nselect-text 1006 Inner query  (INNER.QDX)\nclick 1\n").ran);
  const std::string& shown = session.transcript();
  // The FIFO and the link to /dev/zero are listed by name, and the dialog still fills and closes
  // without blocking on them.
  for (const std::string& expected : {std::string("\"[..]\""), std::string("\"v1.2\""), std::string("\"/\""),
                                      "\"" + queries.string() + "\"", std::string("\"STALL.QDX\""),
                                      std::string("\"ZERO.QDX\""), std::string("\"Inner query  (TWIN.QDX)\"")}) {
    EXPECT_NE(shown.find(expected), std::string::npos) << expected << " in\n" << shown;
  }
  // Options 0 means no header row, so the first CUSNUM, 1001, lands in A1.
  EXPECT_EQ(session.active().cell(0, 0), Cell::Number(1001));
  // The next run in the session starts where the person left the dialog,
  // and "[..]" goes back up.
  session.active().select({0, 0, 2, 2});
  // No dblclick is needed, because the dialog reopens in v1.2, where the last run left it.
  ASSERT_TRUE(session.run("fExecQuery", "dialog SelectDlg\nselect-text 1006 Inner query  (TWIN.QDX)\nclick 1\n").ran);
  // TWIN's condition CUSNUM > 1001 makes 1002 its first row.
  EXPECT_EQ(session.active().cell(0, 2), Cell::Number(1002));
  // dblclick on item 0 ("[..]") goes back up, where "All types" can be selected. Button 2 then
  // cancels without running it.
  ASSERT_TRUE(session.run("fExecQuery", "dialog SelectDlg\ndblclick 1005 0\nselect-text 1006 All types\nclick 2\n").ran);
  EXPECT_NE(session.transcript().find("select-text 1006 \"All types\""), std::string::npos);
}

TEST_P(RunQuery, AResultWiderThanTheSheetStopsAtItsLastColumn) {
  std::string columns = "CUSNUM";
  // 260 copies of one column, 4 more than the sheet's 256 columns.
  for (int i = 1; i < 260; ++i) columns += ", CUSNUM";
  addintest::WriteStatement(home_->path() / "queries" / "WIDE.QDX", "Too wide", 0x40, 260, GetParam(),
                            "SELECT " + columns + " FROM QGPL/CUSTOMER");
  SheetSession session;
  ASSERT_TRUE(session.open());
  // Rows 0 to 2 limit the result to the header and two records. That puts the second customer,
  // 1002, in row 2.
  session.active().select({0, 2, 0, 0});
  ASSERT_TRUE(session.run("fExecQuery", Choose("Too wide")).ran);
  ASSERT_EQ(session.messages().size(), 1u);
  if (std::string(GetParam()) == nvclient::kAppcSystem) {
    // The transfer server carries fewer fields than that: its refusal.
    EXPECT_NE(session.messages()[0].find("CPF5029"), std::string::npos) << session.messages()[0];
    EXPECT_EQ(session.active().usedRows(), 0);
    return;
  }
  // Over the socket the first 256 columns are placed, up to index 255, and a message says the rest
  // were left out.
  EXPECT_NE(session.messages()[0].find("more columns than the sheet holds"), std::string::npos);
  EXPECT_EQ(session.active().cell(0, 255), Cell::Text("CUSNUM"));
  EXPECT_EQ(session.active().cell(2, 255), Cell::Number(1002));
  EXPECT_EQ(session.active().usedColumns(), 256);
}

TEST_P(RunQuery, AStatementLongerThanItsBufferIsNotRun) {
  // The statement field is one blank, SELECT and 4100 blanks, 4107 characters in all, which is
  // over the 4096 the message names. WriteStatement could not write it, since it pads to 4096.
  home_->write("queries/LONG.QDX", "\"Too long\"\r\n0,10,1,120\r\n\"" + std::string(GetParam()) + "\"\r\n\" SELECT" +
                                       std::string(4100, ' ') + "\"\r\n");
  SheetSession session;
  ASSERT_TRUE(session.open());
  ASSERT_TRUE(session.run("fExecQuery", Choose("Too long")).ran);
  ASSERT_EQ(session.messages().size(), 1u);
  EXPECT_NE(session.messages()[0].find("longer than 4096 characters"), std::string::npos);
  EXPECT_EQ(session.active().usedRows(), 0);
}

// Every test runs twice, once for each stream, and GetParam gives the system name.
INSTANTIATE_TEST_SUITE_P(BothStreams, RunQuery, ::testing::Values(nvclient::kSocketSystem, nvclient::kAppcSystem));

}  // namespace
