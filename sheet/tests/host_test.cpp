// The host's answers to Excel4 calls, made the way an add-in makes them.
#include <gtest/gtest.h>

#include <deque>

#include "cell_printer.h"
#include "sheet/host.h"

namespace sheet {
namespace {

// Values an add-in builds on its stack, with their counted strings kept alive.
class Values {
 public:
  // An add-in string is counted: its first byte is the length, then the characters, with no
  // terminator. Storing it in a deque keeps earlier strings' data pointers valid as more are
  // added.
  XLOPER str(std::string_view ansi) {
    auto& s = texts_.emplace_back(1, static_cast<char>(ansi.size()));
    s += ansi;
    XLOPER v{};
    v.xltype = xltypeStr;
    v.val.str = s.data();
    return v;
  }
  static XLOPER num(double n) { XLOPER v{}; v.xltype = xltypeNum; v.val.num = n; return v; }
  // The value is cut to 16 bits, the width of an integer XLOPER.
  static XLOPER integer(int n) { XLOPER v{}; v.xltype = xltypeInt; v.val.w = static_cast<int16_t>(n); return v; }
  static XLOPER boolean(bool b) { XLOPER v{}; v.xltype = xltypeBool; v.val.xbool = b; return v; }
  static XLOPER missing() { XLOPER v{}; v.xltype = xltypeMissing; return v; }
  // Arguments follow XLREF order: first row, last row, first column, last column.
  static XLOPER sref(int r1, int r2, int c1, int c2) {
    XLOPER v{};
    v.xltype = xltypeSRef;
    v.val.sref.count = 1;
    v.val.sref.ref = XLREF{uint16_t(r1), uint16_t(r2), uint8_t(c1), uint8_t(c2)};
    return v;
  }
 private:
  std::deque<std::string> texts_;
};

std::string Text(const XLOPER& v) {
  // The length byte is read as unsigned, so lengths 128..255 stay positive.
  return v.xltype == xltypeStr ? std::string(v.val.str + 1, static_cast<unsigned char>(v.val.str[0])) : "<not a text>";
}

// ui is declared before scopedUi, so it exists when scopedUi installs it and outlives it. Each
// test's Excel4 calls act on this fixture's host.
class HostTest : public ::testing::Test {
 protected:
  SheetHost host;
  Values v;
  platform::ScriptedUiProvider ui;
  platform::ScopedUiProvider scopedUi{ui};
};

TEST_F(HostTest, UnknownNumbersAndWrongCountsAnswerAsAHostDoes) {
  XLOPER result{};
  // An unknown number gets xlretInvXlfn, even with the command flag set.
  EXPECT_EQ(Excel4(12345, &result, 0), xlretInvXlfn);
  EXPECT_EQ(Excel4(xlCommand | 999, &result, 0), xlretInvXlfn);
  XLOPER a = Values::num(1);
  EXPECT_EQ(Excel4(xlfSelection, &result, 1, &a), xlretInvCount);
  EXPECT_EQ(Excel4(xlSet, &result, 0), xlretInvCount);
  XLOPER text = v.str("x");
  // A text as the target of xlSet gives xlretInvXloper.
  EXPECT_EQ(Excel4(xlSet, nullptr, 2, &text, &a), xlretInvXloper);  // not a reference
}

TEST_F(HostTest, SetAndCoerceKeepKindsAndConvertTextsAtTheBoundary) {
  XLOPER cell = Values::sref(2, 2, 1, 1);
  // Stored as UTF-8 in the sheet, given back in the add-in's encoding.
  XLOPER cafe = v.str("caf\xE9  ");  // Windows-1252, trailing blanks kept
  ASSERT_EQ(Excel4(xlSet, nullptr, 2, &cell, &cafe), xlretSuccess);
  EXPECT_EQ(host.workbook().sheet(0).cell(2, 1), Cell::Text("café  "));

  XLOPER back{};
  ASSERT_EQ(Excel4(xlCoerce, &back, 1, &cell), xlretSuccess);
  EXPECT_EQ(Text(back), "caf\xE9  ");
  // xlCoerce allocated the string; xlFree hands it back to the host.
  Excel4(xlFree, nullptr, 1, &back);

  struct Row { XLOPER value; Cell stored; int coercedType; };
  // Each kind keeps its own type through the sheet: an integer comes back as xltypeInt, not as a
  // number.
  const Row rows[] = {
      {Values::integer(-1), Cell::Integer(-1), xltypeInt},
      {Values::num(4294967295.0), Cell::Number(4294967295.0), xltypeNum},
      {Values::boolean(true), Cell::Logical(true), xltypeBool},
  };
  for (const Row& r : rows) {
    XLOPER value = r.value;
    ASSERT_EQ(Excel4(xlSet, nullptr, 2, &cell, &value), xlretSuccess);
    EXPECT_EQ(host.workbook().sheet(0).cell(2, 1), r.stored);
    XLOPER read{};
    ASSERT_EQ(Excel4(xlCoerce, &read, 1, &cell), xlretSuccess);
    EXPECT_EQ(read.xltype, r.coercedType);
  }

  // Target types.
  XLOPER twelve = v.str(" 12");
  XLOPER toInt = Values::integer(xltypeInt);
  XLOPER asInt{};
  // A second argument names the target type: " 12" becomes the integer 12 despite the blank, and
  // "abc" cannot, so xlretFailed.
  ASSERT_EQ(Excel4(xlCoerce, &asInt, 2, &twelve, &toInt), xlretSuccess);
  EXPECT_EQ(asInt.xltype, xltypeInt);
  EXPECT_EQ(asInt.val.w, 12);
  XLOPER words = v.str("abc");
  EXPECT_EQ(Excel4(xlCoerce, &asInt, 2, &words, &toInt), xlretFailed);
  XLOPER number = Values::num(2.5);
  XLOPER toStr = Values::integer(xltypeStr);
  XLOPER asStr{};
  ASSERT_EQ(Excel4(xlCoerce, &asStr, 2, &number, &toStr), xlretSuccess);
  EXPECT_EQ(Text(asStr), "2.5");
  Excel4(xlFree, nullptr, 1, &asStr);

  // An empty cell reads as nil; a missing value clears.
  XLOPER missing = Values::missing();
  ASSERT_EQ(Excel4(xlSet, nullptr, 2, &cell, &missing), xlretSuccess);
  XLOPER empty{};
  ASSERT_EQ(Excel4(xlCoerce, &empty, 1, &cell), xlretSuccess);
  EXPECT_EQ(empty.xltype, xltypeNil);
}

TEST_F(HostTest, ArraysFillAreasAndAreasReadAsArrays) {
  XLOPER items[] = {Values::num(1), v.str("two"), Values::boolean(false), Values::integer(4)};
  XLOPER array{};
  array.xltype = xltypeMulti;
  // Items are taken row by row: items[1] goes to (0,1) and items[3] to (1,1). The area's third row
  // has no item and gets #N/A.
  array.val.array = {items, 2, 2};
  XLOPER area = Values::sref(0, 2, 0, 1);  // one row more than the array
  ASSERT_EQ(Excel4(xlSet, nullptr, 2, &area, &array), xlretSuccess);
  const Sheet& s = host.workbook().sheet(0);
  EXPECT_EQ(s.cell(0, 1), Cell::Text("two"));
  EXPECT_EQ(s.cell(1, 1), Cell::Integer(4));
  EXPECT_EQ(s.cell(2, 0), Cell::Error(xlerrNA));

  XLOPER read{};
  ASSERT_EQ(Excel4(xlCoerce, &read, 1, &area), xlretSuccess);
  ASSERT_EQ(read.xltype, xltypeMulti);
  // Reading the area gives its full 3 rows, with the #N/A row included.
  EXPECT_EQ(read.val.array.rows, 3);
  EXPECT_EQ(Text(read.val.array.lparray[1]), "two");
  EXPECT_EQ(Excel4(xlFree, nullptr, 1, &read), xlretSuccess);
  // Giving back a value the add-in built itself is harmless.
  EXPECT_EQ(Excel4(xlFree, nullptr, 1, &array), xlretSuccess);
}

// Query runs leave their records as hidden names over a row of texts; a run
// into the same place takes its record over, and malformed ones are refused.
TEST_F(HostTest, HiddenNamesOverTextsKeepQueryRecords) {
  // Defines a hidden name whose value is a one-row array of texts. The host turns it into a query
  // record; the two missing arguments fill the places before the hidden flag.
  auto define = [&](std::vector<XLOPER> texts) {
    XLOPER array{};
    array.xltype = xltypeMulti;
    array.val.array = {texts.data(), 1, static_cast<uint16_t>(texts.size())};
    XLOPER name = v.str("NorvaneQuery"), hidden = Values::boolean(true), missing = Values::missing();
    XLOPER result{};
    return Excel4(xlcDefineName, &result, 5, &name, &array, &missing, &missing, &hidden);
  };
  const std::string query = "/data/qu\xE9ries/by number.QDX";  // Windows-1252 at the boundary
  // Six texts: sheet, range, query file, system, a comma-separated text and a name=value pair. A
  // fifth-place-only definition, as in the second call, is also taken.
  ASSERT_EQ(define({v.str("Sheet1"), v.str("C8:E9"), v.str(query), v.str(""), v.str("1,0,1,0"), v.str("Number=3002")}),
            xlretSuccess);
  ASSERT_EQ(define({v.str("Sheet1"), v.str("A1:B4"), v.str("/q/all.QDX"), v.str("DEV"), v.str("0,0,0,0")}), xlretSuccess);
  ASSERT_EQ(define({v.str("Sheet1"), v.str("C8:E12"), v.str(query), v.str(""), v.str("1,0,1,0"), v.str("Number=3005")}),
            xlretSuccess);
  const auto& records = host.workbook().queries();
  // The third call has the same sheet, start cell and query file as the first and replaces it in
  // place. C8:E12 becomes rows 7..11, columns 2..4, and "Number=3005" becomes one pair.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], (QueryRecord{"Sheet1", {7, 11, 2, 4}, "/data/quéries/by number.QDX", "", "1,0,1,0", {{"Number", "3005"}}}));
  EXPECT_EQ(records[1].system, "DEV");

  struct Bad { const char* why; std::vector<XLOPER> texts; };
  const Bad bad[] = {
      {"too few texts", {v.str("Sheet1"), v.str("A1")}},
      {"no such sheet", {v.str("Sheet9"), v.str("A1"), v.str("/q.QDX"), v.str(""), v.str("")}},
      {"not a range", {v.str("Sheet1"), v.str("A0"), v.str("/q.QDX"), v.str(""), v.str("")}},
      {"no query file", {v.str("Sheet1"), v.str("A1"), v.str(""), v.str(""), v.str("")}},
      {"not a text", {v.str("Sheet1"), v.str("A1"), Values::num(1), v.str(""), v.str("")}},
  };
  // Each malformed definition gives xlretInvXloper and adds no record.
  for (const Bad& b : bad) EXPECT_EQ(define(b.texts), xlretInvXloper) << b.why;
  EXPECT_EQ(records.size(), 2u);

  // Read back as the hidden names NorvaneQuery1.. and their texts.
  XLOPER missing = Values::missing(), hiddenToo = Values::integer(3), visibleOnly = Values::integer(1);
  XLOPER names{};
  // Type 1 lists visible names only; with every record's name hidden, the answer is an error
  // value.
  ASSERT_EQ(Excel4(xlfNames, &names, 2, &missing, &visibleOnly), xlretSuccess);
  EXPECT_EQ(names.xltype, xltypeErr);
  ASSERT_EQ(Excel4(xlfNames, &names, 2, &missing, &hiddenToo), xlretSuccess);
  ASSERT_EQ(names.xltype, xltypeMulti);
  // Two records give one row of two names, numbered from 1 in record order.
  ASSERT_EQ(names.val.array.columns, 2);
  EXPECT_EQ(Text(names.val.array.lparray[1]), "NorvaneQuery2");
  Excel4(xlFree, nullptr, 1, &names);
  XLOPER first = v.str("norvanequery1"), definition{};
  // Lookup ignores case. The definition comes back as the six texts, with the query file in the
  // same bytes as sent.
  ASSERT_EQ(Excel4(xlfGetName, &definition, 1, &first), xlretSuccess);
  ASSERT_EQ(definition.xltype, xltypeMulti);
  ASSERT_EQ(definition.val.array.columns, 6);
  EXPECT_EQ(Text(definition.val.array.lparray[2]), query);
  EXPECT_EQ(Text(definition.val.array.lparray[5]), "Number=3005");
  Excel4(xlFree, nullptr, 1, &definition);
  XLOPER unknown = v.str("NorvaneQuery3");
  // A name past the records still succeeds as a call but answers with an error value.
  ASSERT_EQ(Excel4(xlfGetName, &definition, 1, &unknown), xlretSuccess);
  EXPECT_EQ(definition.xltype, xltypeErr);
}

TEST_F(HostTest, SelectionSheetIdAndMainWindow) {
  host.workbook().sheet(0).select(Area{4, 9, 2, 3});
  XLOPER selection{};
  ASSERT_EQ(Excel4(xlfSelection, &selection, 0), xlretSuccess);
  ASSERT_EQ(selection.xltype, xltypeRef);
  const XLREF& r = selection.val.mref.lpmref->reftbl[0];
  // The reference carries the selection's rows and columns and the id of the active sheet.
  EXPECT_EQ(std::tuple(r.rwFirst, r.rwLast, r.colFirst, r.colLast), std::tuple(4, 9, 2, 3));
  EXPECT_EQ(selection.val.mref.idSheet, host.workbook().sheet(0).id());
  Excel4(xlFree, nullptr, 1, &selection);

  XLOPER id{};
  ASSERT_EQ(Excel4(xlSheetId, &id, 0), xlretSuccess);
  EXPECT_EQ(id.val.mref.idSheet, host.workbook().sheet(0).id());
  host.replaceWorkbook(Workbook::Empty());
  // An empty workbook has no active sheet to name.
  EXPECT_EQ(Excel4(xlSheetId, &id, 0), xlretFailed);  // no active sheet

  XLOPER hwnd{};
  EXPECT_EQ(Excel4(xlGetHwnd, &hwnd, 0), xlretFailed);  // no window
  host.setMainWindow(0x12345);
  ASSERT_EQ(Excel4(xlGetHwnd, &hwnd, 0), xlretSuccess);
  // Only the low 16 bits of the window handle fit in val.w: 0x12345 becomes 0x2345.
  EXPECT_EQ(static_cast<uint16_t>(hwnd.val.w), 0x2345);
  XLOPER name{};
  EXPECT_EQ(Excel4(xlGetName, &name, 0), xlretFailed);  // no add-in is calling
}

TEST_F(HostTest, MenusAreFoundAddedAndDeletedByName) {
  XLOPER bar = Values::integer(1), menuName = v.str("Norvane"), zero = Values::integer(0);
  XLOPER found{};
  // Looking up a menu by name on bar 1 answers an error value until it exists, and its position
  // afterwards.
  ASSERT_EQ(Excel4(xlfGetBar, &found, 3, &bar, &menuName, &zero), xlretSuccess);
  EXPECT_EQ(found.xltype, xltypeErr);

  // Three rows of five columns. The first row names the menu and holds its status text in column
  // 3. Items follow with their command; "-" is a separator.
  XLOPER rows[] = {v.str("&Norvane"), v.str(""),      v.str(""), v.str("Host data"), v.str(""),
                   v.str("&Run..."),  v.str("fRun"),  v.str(""), v.str("Run it"),    v.str(""),
                   v.str("-"),        v.str(""),      v.str(""), v.str(""),          v.str("")};
  XLOPER table{};
  table.xltype = xltypeMulti;
  table.val.array = {rows, 3, 5};
  XLOPER barNumber = Values::num(1), position = Values::num(10);
  XLOPER added{};
  ASSERT_EQ(Excel4(xlfAddMenu, &added, 3, &barNumber, &table, &position), xlretSuccess);
  // Position 10 lies past the three built-in menus, so the menu goes last at 4.
  EXPECT_EQ(added.val.num, 4);  // after File, Tools and Help
  ASSERT_EQ(host.menuBar().size(), 4u);
  EXPECT_EQ(host.menuBar()[3].items[0].command, "fRun");
  EXPECT_EQ(host.menuBar()[3].statusText, "Host data");

  ASSERT_EQ(Excel4(xlfGetBar, &found, 3, &bar, &menuName, &zero), xlretSuccess);
  EXPECT_EQ(found.xltype, xltypeNum);
  EXPECT_EQ(found.val.num, 4);
  XLOPER deleted{};
  ASSERT_EQ(Excel4(xlfDeleteMenu, &deleted, 2, &bar, &menuName), xlretSuccess);
  EXPECT_EQ(deleted.xltype, xltypeBool);
  // Deleting answers TRUE once, then an error value when the menu is gone.
  ASSERT_EQ(Excel4(xlfDeleteMenu, &deleted, 2, &bar, &menuName), xlretSuccess);
  EXPECT_EQ(deleted.xltype, xltypeErr);
  EXPECT_EQ(host.menuBar().size(), 3u);
}

TEST_F(HostTest, ToolbarsWithToolsGapsAndFaces) {
  XLOPER one = Values::integer(1), name = v.str("Norvane");
  XLOPER got{};
  ASSERT_EQ(Excel4(xlfGetToolbar, &got, 2, &one, &name), xlretSuccess);
  EXPECT_EQ(got.xltype, xltypeErr);

  std::vector<XLOPER> tools;
  auto row = [&](const char* id, const char* command, const char* face, const char* tip) {
    // Nine texts per tool: id, command, an empty text, "TRUE" only when there is a command, face,
    // tip, two empty texts, tip again.
    for (const char* text : {id, command, "", command[0] ? "TRUE" : "", face, tip, "", "", tip}) tools.push_back(v.str(text));
  };
  row("194", "fCompose", "", "Compose");
  // Id 0 with no command adds a gap between tools.
  row("0", "", "", " ");
  row("206", "fExecQuery", "download.bmp", "Run");
  XLOPER table{};
  table.xltype = xltypeMulti;
  table.val.array = {tools.data(), 3, 9};
  XLOPER ok{};
  ASSERT_EQ(Excel4(xlfAddToolbar, &ok, 2, &name, &table), xlretSuccess);
  XLOPER visible = Values::boolean(true), top = Values::integer(1), m = Values::missing(), f = Values::boolean(false),
         z = Values::integer(0);
  // Seven arguments show the toolbar; the second, TRUE, makes it visible.
  ASSERT_EQ(Excel4(xlcShowToolbar, &ok, 7, &name, &visible, &top, &m, &m, &f, &z), xlretSuccess);
  ASSERT_EQ(host.toolbars().size(), 1u);
  const Toolbar& bar = host.toolbars()[0];
  EXPECT_TRUE(bar.visible);
  EXPECT_EQ(bar.tools[2].face, "download.bmp");
  EXPECT_EQ(bar.tools[1].id, 0);

  ASSERT_EQ(Excel4(xlfGetToolbar, &got, 2, &one, &name), xlretSuccess);
  ASSERT_EQ(got.xltype, xltypeMulti);
  EXPECT_EQ(got.val.array.columns, 3);
  // Asking with 1 gives the tool ids as numbers, one per column: 194, 0, 206.
  EXPECT_EQ(got.val.array.lparray[2].val.num, 206);
  Excel4(xlFree, nullptr, 1, &got);

  ASSERT_EQ(Excel4(xlfDeleteToolbar, &ok, 1, &name), xlretSuccess);
  EXPECT_EQ(ok.xltype, xltypeBool);
  ASSERT_EQ(Excel4(xlfDeleteToolbar, &ok, 1, &name), xlretSuccess);
  EXPECT_EQ(ok.xltype, xltypeErr);
}

TEST_F(HostTest, AlertsGoThroughTheUiProviderAndOkCancelTellsTheAnswer) {
  XLOPER text = v.str("Stop the run?"), okCancel = Values::num(1), notice = Values::num(0);
  XLOPER answer{};
  // Only the next alert gets the scripted Cancel; the second ok/cancel alert answers TRUE.
  ui.answerNext(platform::IDCANCEL);
  ASSERT_EQ(Excel4(xlcAlert, &answer, 2, &text, &okCancel), xlretSuccess);
  EXPECT_FALSE(answer.val.xbool);
  ASSERT_EQ(Excel4(xlcAlert, &answer, 2, &text, &okCancel), xlretSuccess);
  EXPECT_TRUE(answer.val.xbool);
  ASSERT_EQ(Excel4(xlcAlert, &answer, 2, &text, &notice), xlretSuccess);
  auto shown = ui.messageBoxes();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].caption, kHostTitle);
  // Type 1 shows OK and Cancel, type 0 OK alone; every box carries the host's title.
  EXPECT_EQ(shown[0].buttons(), platform::MB_OKCANCEL);
  EXPECT_EQ(shown[2].buttons(), platform::MB_OK);
}

TEST_F(HostTest, StatusBarAndEscape) {
  XLOPER yes = Values::boolean(true), no = Values::boolean(false), text = v.str("Reading row 10");
  // TRUE with a text sets the status bar; FALSE alone gives it back empty.
  ASSERT_EQ(Excel4(xlcMessage, nullptr, 2, &yes, &text), xlretSuccess);
  EXPECT_EQ(host.statusText(), "Reading row 10");
  ASSERT_EQ(Excel4(xlcMessage, nullptr, 1, &no), xlretSuccess);
  EXPECT_EQ(host.statusText(), "");

  XLOPER pressed{};
  // With no argument xlAbort only asks whether Escape was pressed.
  ASSERT_EQ(Excel4(xlAbort, &pressed, 0), xlretSuccess);
  EXPECT_FALSE(pressed.val.xbool);
  host.pressEscape();
  Excel4(xlAbort, &pressed, 0);
  EXPECT_TRUE(pressed.val.xbool);
  Excel4(xlAbort, &pressed, 0);
  EXPECT_TRUE(pressed.val.xbool);  // asking does not clear it
  // An argument of FALSE clears the pressed state.
  Excel4(xlAbort, nullptr, 1, &no);
  Excel4(xlAbort, &pressed, 0);
  EXPECT_FALSE(pressed.val.xbool);
}

TEST_F(HostTest, BestFitMeasuresTheCellTextsOfTheArea) {
  Sheet& s = host.workbook().sheet(0);
  s.set(0, 1, Cell::Text("00123"));
  // Row 9000 lies inside the reference, so the number 12 is measured too.
  s.set(9000, 1, Cell::Number(12));
  s.set(0, 2, Cell::Text("MMMMM"));   // capitals are wider than digits
  s.set(0, 4, Cell::Text("iiiii"));   // and i narrower
  s.set(0, 5, Cell::Text("ééééé"));   // counted by characters, not bytes
  s.setWidth(3, 20);
  XLOPER width = Values::num(0), rows = Values::sref(0, 16383, 1, 5), no = Values::boolean(false), fit = Values::num(3);
  // Arguments: width 0, the area's columns B..F, FALSE, and 3 for best fit. Each column gets the
  // width of its widest cell text.
  ASSERT_EQ(Excel4(xlcColumnWidth, nullptr, 4, &width, &rows, &no, &fit), xlretSuccess);
  // "00123" fits in about 5.71.
  EXPECT_NEAR(s.width(1), 5.71, 0.01);
  EXPECT_GT(s.width(2), s.width(1) + 2);
  EXPECT_LT(s.width(4), s.width(1) - 2);
  // Five é take ten bytes in UTF-8 but are measured as five characters.
  EXPECT_LT(s.width(5), 8);
  EXPECT_DOUBLE_EQ(s.width(3), 20);  // nothing to measure: unchanged

  // Only the rows of the reference count.
  XLOPER top = Values::sref(0, 0, 1, 1);
  // The longer text is in row 5, outside a reference that covers row 0 only, so the width stays at
  // 5.71.
  s.set(5, 1, Cell::Text("a much longer text below"));
  ASSERT_EQ(Excel4(xlcColumnWidth, nullptr, 4, &width, &top, &no, &fit), xlretSuccess);
  EXPECT_NEAR(s.width(1), 5.71, 0.01);
}

}  // namespace
}  // namespace sheet
