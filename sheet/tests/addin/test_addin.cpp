// A small add-in for the host's end-to-end tests: registers commands, a menu
// and a toolbar the way add-ins do, and fills the selection with typed cells.
#include <cstring>
#include <string>

#include "platform/dialog.h"
#include "platform/resource.h"
#include "platform/window.h"
#include "xlcall32.h"

namespace {

// Counted strings built on the stack for one call.
struct Str {
  // Holds a length byte and up to 255 characters, cutting longer texts; value.val.str points into
  // this buffer, so a copied XLOPER is valid only while the Str lives.
  char buffer[256];
  XLOPER value{};
  explicit Str(const char* text) {
    std::size_t n = std::strlen(text);
    if (n > 255) n = 255;
    buffer[0] = static_cast<char>(n);
    std::memcpy(buffer + 1, text, n);
    value.xltype = xltypeStr;
    value.val.str = buffer;
  }
  // Lets &procedure in an Excel4 argument list pass the XLOPER rather than the Str.
  LPXLOPER operator&() { return &value; }
};
XLOPER Num(double n) { XLOPER v{}; v.xltype = xltypeNum; v.val.num = n; return v; }
XLOPER Int(int n) { XLOPER v{}; v.xltype = xltypeInt; v.val.w = static_cast<int16_t>(n); return v; }
XLOPER Bool(bool b) { XLOPER v{}; v.xltype = xltypeBool; v.val.xbool = b; return v; }
XLOPER Cell(int row, int column) {
  XLOPER v{};
  v.xltype = xltypeSRef;
  v.val.sref.count = 1;
  v.val.sref.ref = XLREF{uint16_t(row), uint16_t(row), uint8_t(column), uint8_t(column)};
  return v;
}

// Procedure name and function text for each command, used by both xlAutoOpen and xlAutoClose.
const char* kCommands[][2] = {{"TestFill", "TestFill"}, {"TestAsk", "TestAsk"}};
const char* kMenu = "&Testing";
const char* kToolbar = "Testing";

void Set(int row, int column, XLOPER value) {
  XLOPER ref = Cell(row, column);
  Excel4(xlSet, nullptr, 2, &ref, &value);
}

// Only an xltypeRef answer is accepted, and only its first area is kept; the host-allocated value
// is given back with xlFree after the area is copied.
bool Selection(XLREF& area) {
  XLOPER selection{};
  if (Excel4(xlfSelection, &selection, 0) != xlretSuccess || selection.xltype != xltypeRef) return false;
  area = selection.val.mref.lpmref->reftbl[0];
  Excel4(xlFree, nullptr, 1, &selection);
  return true;
}

char typed[256];

// Button 1 copies edit control 100 into typed and ends the dialog with 1; button 2 ends it with 0.
intptr_t AskProc(platform::HWND dialog, uint32_t message, platform::WPARAM wParam, platform::LPARAM) {
  if (message == platform::WM_COMMAND && platform::LOWORD(wParam) == 1) {
    platform::GetDlgItemText(dialog, 100, typed, sizeof typed);
    platform::EndDialog(dialog, 1);
    return 1;
  }
  if (message == platform::WM_COMMAND && platform::LOWORD(wParam) == 2) {
    platform::EndDialog(dialog, 0);
    return 1;
  }
  return 0;
}

constexpr platform::DialogControl kAskControls[] = {
    {-1, platform::ControlKind::Static, {7, 9, 40, 8}, "&Text:"},
    {100, platform::ControlKind::Edit, {50, 7, 100, 12}, "", platform::WS_TABSTOP | platform::WS_BORDER},
    {1, platform::ControlKind::DefPushButton, {46, 30, 50, 14}, "OK", platform::WS_TABSTOP},
    {2, platform::ControlKind::PushButton, {100, 30, 50, 14}, "Cancel", platform::WS_TABSTOP},
};
// TestAsk loads this template as "TestDlg"; the 4 is the number of entries in kAskControls.
constexpr platform::DialogTemplate kTemplates[] = {
    {"TestDlg", "Test", "MS Sans Serif", 8, {0, 0, 157, 51},
     platform::WS_POPUP | platform::WS_CAPTION | platform::WS_SYSMENU | platform::DS_MODALFRAME, kAskControls, 4},
};

}  // namespace

NV_DIALOG_TEMPLATES(kTemplates)

NV_EXPORT int32_t xlAutoOpen() {
  // REGISTER takes the add-in's file name, the procedure, type "A", the function text, an empty
  // argument text, macro type 2 and the category; the host-allocated name is freed once after the
  // loop.
  XLOPER name{};
  Excel4(xlGetName, &name, 0);
  for (auto& row : kCommands) {
    Str procedure(row[0]), type("A"), function(row[1]), args(""), category("Testing");
    XLOPER macroType = Num(2);
    Excel4(xlfRegister, nullptr, 7, &name, &procedure, &type, &function, &args, &macroType, &category);
  }
  Excel4(xlFree, nullptr, 1, &name);

  // An error value from xlfGetBar means the menu is missing, so the menu is added only when it is
  // absent.
  XLOPER bar = Int(1), zero = Int(0), found{};
  Str menu(kMenu);
  Excel4(xlfGetBar, &found, 3, &bar, &menu, &zero);
  if (found.xltype == xltypeErr) {
    Str items[] = {Str(kMenu), Str(""), Str(""), Str("Testing commands"), Str(""),
                   Str("&Fill"), Str("TestFill"), Str(""), Str("Fills the selection"), Str(""),
                   Str("&Ask..."), Str("TestAsk"), Str(""), Str("Asks for a text"), Str("")};
    XLOPER values[15];
    for (int i = 0; i < 15; ++i) values[i] = items[i].value;
    XLOPER table{};
    table.xltype = xltypeMulti;
    // The fields are lparray, rows and columns: 3 rows of 5, with the menu title row first and
    // then one row per command.
    table.val.array = {values, 3, 5};
    XLOPER one = Num(1), position = Num(10);
    Excel4(xlfAddMenu, nullptr, 3, &one, &table, &position);
  }
  Str toolbar(kToolbar);
  XLOPER tools{}, one = Int(1);
  // An error value means the toolbar is missing, so it is built and shown; otherwise the returned
  // value is only given back with xlFree.
  Excel4(xlfGetToolbar, &tools, 2, &one, &toolbar);
  if (tools.xltype == xltypeErr) {
    const char* rows[2][9] = {{"206", "TestFill", "", "TRUE", "download.bmp", "Fill", "", "", "Fill the selection"},
                              {"172", "TestAsk", "", "TRUE", "", "Ask", "", "", "Ask for a text"}};
    Str texts[18] = {Str(rows[0][0]), Str(rows[0][1]), Str(rows[0][2]), Str(rows[0][3]), Str(rows[0][4]), Str(rows[0][5]),
                     Str(rows[0][6]), Str(rows[0][7]), Str(rows[0][8]), Str(rows[1][0]), Str(rows[1][1]), Str(rows[1][2]),
                     Str(rows[1][3]), Str(rows[1][4]), Str(rows[1][5]), Str(rows[1][6]), Str(rows[1][7]), Str(rows[1][8])};
    XLOPER values[18];
    for (int i = 0; i < 18; ++i) values[i] = texts[i].value;
    XLOPER table{};
    table.xltype = xltypeMulti;
    table.val.array = {values, 2, 9};
    Excel4(xlfAddToolbar, nullptr, 2, &toolbar, &table);
    XLOPER visible = Bool(true), top = Int(1);
    Excel4(xlcShowToolbar, nullptr, 3, &toolbar, &visible, &top);
  } else {
    Excel4(xlFree, nullptr, 1, &tools);
  }
  return 1;
}

// Each function text goes to xlfSetName without a definition; the menu and toolbar are deleted
// only when the lookups find them.
NV_EXPORT int32_t xlAutoClose() {
  for (auto& row : kCommands) {
    Str function(row[1]);
    Excel4(xlfSetName, nullptr, 1, &function);
  }
  XLOPER bar = Int(1), zero = Int(0), found{};
  Str menu(kMenu);
  Excel4(xlfGetBar, &found, 3, &bar, &menu, &zero);
  if (found.xltype != xltypeErr) Excel4(xlfDeleteMenu, nullptr, 2, &bar, &menu);
  Str toolbar(kToolbar);
  XLOPER tools{}, one = Int(1);
  Excel4(xlfGetToolbar, &tools, 2, &one, &toolbar);
  if (tools.xltype != xltypeErr) {
    Excel4(xlFree, nullptr, 1, &tools);
    Excel4(xlfDeleteToolbar, nullptr, 1, &toolbar);
  }
  return 1;
}

NV_EXPORT LPXLOPER xlAddInManagerInfo(LPXLOPER action) {
  // The first byte, 11, is the length of "Test Add-in"; both values are static so the returned
  // pointer outlives the call.
  static char name[] = "\x0bTest Add-in";
  static XLOPER result;
  XLOPER asInt{}, type = Int(xltypeInt);
  // Only an action that coerces to the integer 1 gets the name; anything else gets the xlerrValue
  // error.
  Excel4(xlCoerce, &asInt, 2, action, &type);
  if (asInt.xltype == xltypeInt && asInt.val.w == 1) {
    result.xltype = xltypeStr;
    result.val.str = name;
  } else {
    result.xltype = xltypeErr;
    result.val.err = xlerrValue;
  }
  return &result;
}

// Fills 25 records (a header row first) from the selection's top-left cell,
// stopping at the selection's last row when more than one row is selected;
// progress every tenth row, Esc offers to stop.
NV_EXPORT int32_t TestFill() {
  XLOPER id{};
  // Without a sheet id the alert is shown and 1 is still returned; a failed selection returns 0,
  // which nvsheet-run counts as a failure.
  if (Excel4(xlSheetId, &id, 0) != xlretSuccess) {
    Str text("No sheet");
    XLOPER type = Num(1);
    Excel4(xlcAlert, nullptr, 2, &text, &type);
    return 1;
  }
  XLREF area{};
  if (!Selection(area)) return 0;
  int row = area.rwFirst, column = area.colFirst;
  const char* headers[] = {"ROW", "HALF", "CODE", "FLAG"};
  for (int c = 0; c < 4; ++c) {
    Str header(headers[c]);
    Set(row, column + c, header.value);
  }
  for (int record = 1; record <= 25; ++record) {
    ++row;
    // A multi-row selection caps the records: for A1:D5 (rows 0 to 4) the headers fill row 0 and
    // records 1 to 4 fill rows 1 to 4, while record 5 would reach row 5, so the loop stops. A
    // one-row selection gets all 25.
    if (area.rwLast != area.rwFirst && row > area.rwLast) break;
    Set(row, column, Int(record));
    // Record 3 gives 3, 4.5, the text "00123" with its leading zeros, and FALSE.
    Set(row, column + 1, Num(record * 1.5));
    Str code("00123");
    Set(row, column + 2, code.value);
    Set(row, column + 3, Bool(record % 2 == 0));
    // At records 10 and 20 the count is shown and Esc is checked; a true answer to the alert stops
    // the fill, otherwise xlAbort with FALSE clears the Esc state before the next check.
    if (record % 10 == 0) {
      std::string progress = "Record " + std::to_string(record);
      Str text(progress.c_str());
      XLOPER yes = Bool(true);
      Excel4(xlcMessage, nullptr, 2, &yes, &text);
      XLOPER pressed{};
      Excel4(xlAbort, &pressed, 0);
      if (pressed.val.xbool) {
        Str question("Stop filling?");
        XLOPER okCancel = Num(1), answer{};
        Excel4(xlcAlert, &answer, 2, &question, &okCancel);
        if (answer.val.xbool) break;
        XLOPER no = Bool(false);
        Excel4(xlAbort, nullptr, 1, &no);
      }
    }
  }
  // The call applies to the four filled columns over all 16384 rows.
  XLOPER width = Num(0), no = Bool(false), fit = Num(3);
  XLOPER columns{};
  columns.xltype = xltypeSRef;
  columns.val.sref.count = 1;
  columns.val.sref.ref = XLREF{0, 16383, uint8_t(column), uint8_t(column + 3)};
  Excel4(xlcColumnWidth, nullptr, 4, &width, &columns, &no, &fit);
  XLOPER off = Bool(false);
  Excel4(xlcMessage, nullptr, 1, &off);
  return 1;
}

// Asks for a text in a dialog and writes it into the selection's top-left cell.
NV_EXPORT int32_t TestAsk() {
  XLREF area{};
  if (!Selection(area)) return 0;
  // The module is found from TestAsk's own address so that "TestDlg" comes from this library; the
  // owner is the XLMAIN window that nvsheet-run creates.
  platform::ModuleHandle self = platform::ModuleFromAddress(reinterpret_cast<const void*>(&TestAsk));
  platform::HWND owner = platform::FindWindow("XLMAIN", nullptr);
  typed[0] = '\0';
  Excel4(xlEnableXLMsgs, nullptr, 0);
  intptr_t result = platform::DialogBoxParam(self, "TestDlg", owner, &AskProc, 0);
  Excel4(xlDisableXLMsgs, nullptr, 0);
  // Only OK ends the dialog with 1; Cancel leaves the cell unchanged.
  if (result == 1) {
    Str text(typed);
    Set(area.rwFirst, area.colFirst, text.value);
  }
  return 1;
}

// Exported but not registered by the add-in: reached only when the host registers it.
NV_EXPORT int32_t TestHidden() {
  // Writes to A1 of the active sheet whatever is selected; nvsheet-run reaches it with --register
  // TestHidden after the --addin.
  Str text("hidden");
  Set(0, 0, text.value);
  return 1;
}

// The send command, exported and never registered: the program offers it
// in its own menus. Marks the selection it was run on.
NV_EXPORT int32_t fExportData() {
  XLREF area{};
  if (!Selection(area)) return 0;
  // For a selection of B2:D5 the 0-based mark is "sent 1,1-4,3", and it is written into B2.
  const std::string mark = "sent " + std::to_string(area.rwFirst) + "," + std::to_string(area.colFirst) + "-" +
                           std::to_string(area.rwLast) + "," + std::to_string(area.colLast);
  Str text(mark.c_str());
  Set(area.rwFirst, area.colFirst, text.value);
  return 1;
}
