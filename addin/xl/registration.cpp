/*
 * Registers the add-in's six commands, its menu and its toolbar with the spreadsheet program
 * through the C API. FillTables must run first: it turns the constant rows into counted strings,
 * with the length in the first byte. Register, TableValue and AutoClose pass these strings by
 * pointer, so they must stay alive and unchanged. AutoOpen registers every row and adds the menu
 * and toolbar only when they are absent, and AutoClose takes them away again. AutoRegister and
 * AddInManagerInfo answer through a static XLOPER, so each call overwrites the previous answer.
 */
#include "xl/registration.h"

#include <array>
#include <cctype>
#include <string>

#include "core/resources.h"
#include "xl/frame.h"
#include "xl/xl_call.h"

namespace addin::xl {
namespace {

// Procedure, type text, function text, argument text, macro type,
// category, shortcut: six commands without arguments returning a logical.
constexpr std::array<std::array<const char*, 7>, 6> kRegistrationRows = {{
    {"fCompose", "A", "fCompose", "", "2", "Nvd400", ""},
    {"fExecQuery", "A", "fExecQuery", "", "2", "Nvd400", ""},
    {"fShowDialog", "A", "fShowDialog", "", "2", "Nvd400", ""},
    {"OptionsDlg", "A", "OptionsDlg", "", "2", "Nvd400", ""},
    {"fWizardHelp", "A", "fWizardHelp", "", "2", "Nvd400", ""},
    {"fRefresh", "A", "fRefresh", "", "2", "Nvd400", ""},
}};

// Menu rows: name string, command, status-bar string.
struct MenuRow {
  uint32_t name;
  const char* command;
  uint32_t status;
};
constexpr std::array<MenuRow, 8> kMenuRows = {{{100, "", 101},
                                                {112, "fCompose", 113},
                                                {102, "fExecQuery", 103},
                                                {116, "fRefresh", 117},
                                                {104, "", 105},
                                                {106, "OptionsDlg", 107},
                                                {108, "fWizardHelp", 109},
                                                {110, "fShowDialog", 111}}};

// Tools: id, command, enabled, face, status-bar string, tool tip string
// (0: a blank text, for the gaps).
struct ToolRow {
  const char* id;
  const char* command;
  const char* enabled;
  const char* face;
  uint32_t status;
  uint32_t tip;
};
constexpr std::array<ToolRow, 5> kToolRows = {{{"194", "fCompose", "TRUE", "", 120, 121},
                                               {"0", "", "", "", 0, 0},
                                               {"206", "fExecQuery", "TRUE", "download.bmp", 122, 123},
                                               {"0", "", "", "", 0, 0},
                                               {"172", "OptionsDlg", "TRUE", "", 126, 127}}};

// Texts from XlRes32 are cut to this many characters before they become counted strings: a
// 60-character status text keeps its first 49.
constexpr std::size_t kMenuNameLimit = 19;
constexpr std::size_t kStatusLimit = 49;

// The tables as counted strings, filled at process attach.
std::array<std::array<std::string, 7>, kRegistrationRows.size()> g_registration;
std::array<std::array<std::string, 5>, kMenuRows.size()> g_menu;
std::array<std::array<std::string, 9>, 5> g_toolbar;

// Id 0 marks a gap and gives a single blank without asking XlRes32. Any other id gives its string
// cut to limit characters.
std::string Limited(uint32_t id, std::size_t limit) {
  if (id == 0) return CountedString(" ");
  return CountedString(Text(id).substr(0, limit));
}

// An array value over counted strings held in a table.
template <std::size_t Rows, std::size_t Columns>
class TableValue {
 public:
  // Each cell points into the buffer of a string in table, so the table must outlive this value
  // and its strings must not change meanwhile. Cells run row by row, so row r, column c sits at r
  // * Columns + c. array_ points at this object's own cells_, so a copy would still point at the
  // original's.
  explicit TableValue(std::array<std::array<std::string, Columns>, Rows>& table) {
    for (std::size_t r = 0; r < Rows; ++r) {
      for (std::size_t c = 0; c < Columns; ++c) {
        XLOPER& cell = cells_[r * Columns + c];
        cell.xltype = xltypeStr;
        cell.val.str = table[r][c].data();
      }
    }
    array_.xltype = xltypeMulti;
    array_.val.array.lparray = cells_.data();
    array_.val.array.rows = Rows;
    array_.val.array.columns = Columns;
  }
  XLOPER* get() { return &array_; }

 private:
  std::array<XLOPER, Rows * Columns> cells_{};
  XLOPER array_{};
};

// Passes the add-in's file name, then the seven texts of one row of g_registration, to
// xlfRegister. These are pointers into that row, so FillTables must have run. The call's return
// code comes back and result holds the program's answer.
int Register(XLOPER* fileName, std::size_t row, XLOPER* result) {
  std::vector<XLOPER*> arguments = {fileName};
  std::array<XLOPER, 7> texts{};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    texts[i].xltype = xltypeStr;
    texts[i].val.str = g_registration[row][i].data();
    arguments.push_back(&texts[i]);
  }
  return CallWith(xlfRegister, result, arguments);
}

// Whether the worksheet menu bar has the add-in's menu (xlfGetBar gives an
// error value when it does not).
bool MenuPresent(const std::string& menuName) {
  Result bar;
  Call(xlfGetBar, bar.get(), {Value::Integer(1), Value::Text(menuName), Value::Integer(0)});
  return !bar.isError();
}

bool ToolbarPresent(const std::string& toolbarName) {
  Result toolbar;
  Call(xlfGetToolbar, toolbar.get(), {Value::Integer(1), Value::Text(toolbarName)});
  return !toolbar.isError();
}

// Compares a counted string with name, ignoring case: a length byte of 8 followed by FREFRESH
// matches fRefresh. A length byte unequal to name's size fails before any character is read.
bool SameNameIgnoringCase(const unsigned char* counted, const std::string& name) {
  if (counted[0] != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::toupper(counted[i + 1]) != std::toupper(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

}  // namespace

// Fills the three tables, before any other function here uses them. Menu and tool texts come from
// XlRes32 through Limited. Columns left empty get CountedString(""), a single zero length byte.
void FillTables() {
  for (std::size_t r = 0; r < kRegistrationRows.size(); ++r) {
    for (std::size_t c = 0; c < 7; ++c) g_registration[r][c] = CountedString(kRegistrationRows[r][c]);
  }
  for (std::size_t r = 0; r < kMenuRows.size(); ++r) {
    g_menu[r] = {Limited(kMenuRows[r].name, kMenuNameLimit), CountedString(kMenuRows[r].command), CountedString(""),
                 Limited(kMenuRows[r].status, kStatusLimit), CountedString("")};
  }
  for (std::size_t r = 0; r < kToolRows.size(); ++r) {
    const ToolRow& t = kToolRows[r];
    g_toolbar[r] = {CountedString(t.id),           CountedString(t.command),
                    CountedString(""),             CountedString(t.enabled),
                    CountedString(t.face),         Limited(t.status, kStatusLimit),
                    CountedString(""),             CountedString(""),
                    Limited(t.tip, kMenuNameLimit)};
  }
}

// Registers every row even when one is refused. The menu and toolbar are added only when the
// program lacks them, so opening the add-in twice adds them once. Returns 1 in every case.
int AutoOpen() {
  Result fileName;
  Call(xlGetName, fileName.get());
  for (std::size_t row = 0; row < g_registration.size(); ++row) {
    // A refused registration does not stop the others.
    Result registered;
    Register(fileName.get(), row, registered.get());
  }
  const std::string menuName = Text(strings::kMenuName);
  if (!MenuPresent(menuName)) {
    TableValue<kMenuRows.size(), 5> menu(g_menu);
    Result added;
    CallWith(xlfAddMenu, added.get(), {Value::Number(1).get(), menu.get(), Value::Number(10).get()});
  }
  const std::string toolbarName = Text(strings::kToolbarName);
  if (!ToolbarPresent(toolbarName)) {
    TableValue<5, 9> tools(g_toolbar);
    Value name = Value::Text(toolbarName);
    Result added;
    CallWith(xlfAddToolbar, added.get(), {name.get(), tools.get()});
    Call(xlcShowToolbar, nullptr,
         {Value::Text(toolbarName), Value::Logical(true), Value::Integer(1), Value::Missing(), Value::Missing(),
          Value::Logical(false), Value::Integer(0)});
  }
  return 1;
}

int AutoClose() {
  // Column 2 of each row is the function text the command was registered under; xlfSetName given
  // only that name removes it.
  for (const auto& row : g_registration) Call(xlfSetName, nullptr, {Value::Counted(row[2])});
  const std::string menuName = Text(strings::kMenuName);
  if (MenuPresent(menuName)) {
    Result deleted;
    Call(xlfDeleteMenu, deleted.get(), {Value::Integer(1), Value::Text(menuName)});
  }
  // A toolbar the user already deleted is left alone.
  const std::string toolbarName = Text(strings::kToolbarName);
  if (ToolbarPresent(toolbarName)) {
    Result deleted;
    Call(xlfDeleteToolbar, deleted.get(), {Value::Text(toolbarName)});
  }
  return 1;
}

XLOPER* AutoRegister(const XLOPER* name) {
  // Static so the returned pointer stays valid. It is reset to #VALUE! on each call and stays so
  // when name is not a string or matches no procedure in column 0.
  static XLOPER result;
  result.xltype = xltypeErr;
  result.val.err = xlerrValue;
  if (!name || (name->xltype & xltypeMask) != xltypeStr || !name->val.str) return &result;
  const auto* counted = reinterpret_cast<const unsigned char*>(name->val.str);
  for (std::size_t row = 0; row < kRegistrationRows.size(); ++row) {
    if (!SameNameIgnoringCase(counted, kRegistrationRows[row][0])) continue;
    Result fileName;
    Call(xlGetName, fileName.get());
    Register(fileName.get(), row, &result);
    break;
  }
  return &result;
}

XLOPER* AddInManagerInfo(const XLOPER* action) {
  static std::string name = CountedString(kCaption);
  static XLOPER result;
  result.xltype = xltypeErr;
  result.val.err = xlerrValue;
  if (!action) return &result;
  Result integer;
  Value target = Value::Integer(xltypeInt);
  XLOPER* arguments[] = {const_cast<XLOPER*>(action), target.get()};
  // The action is coerced to an integer; only 1 returns the caption, while any other value or a
  // failed coercion leaves #VALUE!.
  if (Excel4v(xlCoerce, integer.get(), 2, arguments) == xlretSuccess && integer.type() == xltypeInt &&
      (*integer).val.w == 1) {
    result.xltype = xltypeStr;
    result.val.str = name.data();
  }
  return &result;
}

}  // namespace addin::xl
