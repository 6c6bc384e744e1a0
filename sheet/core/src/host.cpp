/*
 * Stands in for the spreadsheet program towards add-ins loaded as modules. The constructor
 * installs a callback, so every call an add-in makes reaches dispatch, which checks the argument
 * count against a table and routes the call to a handler working on the workbook, the menu bar,
 * toolbars, registrations or defined names. Values handed back to an add-in are allocated here and
 * tracked in allocations_ until the add-in returns them with xlFree or the host is destroyed.
 * Add-in code runs only with its add-in pushed on running_ (open, close, commands), which is what
 * xlGetName reads. Changes to cells, bars and the status line are reported to the observer when
 * one is set.
 */
#include "sheet/host.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/codepage.h"
#include "xlcall32_host.h"

namespace sheet {

namespace {

// The only menu bar there is: GET.BAR() gives this id, and menu calls naming any other bar get
// #VALUE!.
constexpr int kWorksheetMenuBar = 1;
// Characters added to the longest text when a column is fitted: the cell's
// margins in the standard font.
constexpr double kFitPadding = 0.71;

// Strips the flag bits such as xlbitDLLFree, so only the value's type is compared.
int Type(const XLOPER& v) { return v.xltype & xltypeMask; }
// An omitted argument and an empty value both count as not given.
bool Missing(const XLOPER& v) { return Type(v) == xltypeMissing || Type(v) == xltypeNil; }

// Texts are counted strings: the first byte holds the length (0..255) and the characters follow
// with no terminator, so "\3abc" reads as "abc"; any other type or a null pointer reads as empty.
std::string AnsiOf(const XLOPER& v) {
  if (Type(v) != xltypeStr || v.val.str == nullptr) return {};
  return std::string(v.val.str + 1, static_cast<unsigned char>(v.val.str[0]));
}

std::string Utf8Of(const XLOPER& v) { return platform::AnsiToUtf8(AnsiOf(v)); }

// Numbers and integers convert directly and TRUE gives 1; a text counts only when the whole of it,
// trailing spaces aside, is a finite number, so "12 " gives 12 while "12x", "" and "inf" give
// nothing.
std::optional<double> NumberOf(const XLOPER& v) {
  switch (Type(v)) {
    case xltypeNum: return v.val.num;
    case xltypeInt: return v.val.w;
    case xltypeBool: return v.val.xbool ? 1.0 : 0.0;
    case xltypeStr: {
      std::string text = AnsiOf(v);
      char* end = nullptr;
      const char* begin = text.c_str();
      double value = std::strtod(begin, &end);
      while (end && *end == ' ') ++end;
      if (end == begin || !end || *end != '\0' || !std::isfinite(value)) return std::nullopt;
      return value;
    }
    default: return std::nullopt;
  }
}

// The text of a table entry (menus, toolbars): texts as they are, numbers written out.
std::string EntryText(const XLOPER& v) {
  if (Type(v) == xltypeStr) return Utf8Of(v);
  if (Type(v) == xltypeBool) return v.val.xbool ? "TRUE" : "FALSE";
  if (auto n = NumberOf(v)) return NumberText(*n);
  return {};
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Menu names match without regard to case or the accelerator mark.
bool SameMenuName(std::string_view a, std::string_view b) {
  // Drops every '&' and upper-cases the rest, so "&File" and "FILE" compare equal.
  auto plain = [](std::string_view s) {
    std::string out;
    for (char c : s)
      if (c != '&') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  };
  return plain(a) == plain(b);
}

// Each setter does nothing for a null result, so handlers can pass the add-in's result pointer
// without checking it.
void SetNum(LPXLOPER r, double value) {
  if (!r) return;
  r->xltype = xltypeNum;
  r->val.num = value;
}
void SetBool(LPXLOPER r, bool value) {
  if (!r) return;
  r->xltype = xltypeBool;
  r->val.xbool = value ? 1 : 0;
}
void SetErr(LPXLOPER r, int code) {
  if (!r) return;
  r->xltype = xltypeErr;
  r->val.err = static_cast<uint16_t>(code);
}
// Truncates to 16 bits; coerce checks the range -32768..32767 before using it.
void SetInt(LPXLOPER r, int value) {
  if (!r) return;
  r->xltype = xltypeInt;
  r->val.w = static_cast<int16_t>(value);
}

// The value a cell gives an add-in, texts excepted (they need storage).
Cell CellOf(const XLOPER& v) {
  // Types with no cell value, such as references, arrays and missing arguments, become an empty
  // cell; texts are converted from the code page to UTF-8.
  switch (Type(v)) {
    case xltypeNum: return Cell::Number(v.val.num);
    case xltypeInt: return Cell::Integer(v.val.w);
    case xltypeStr: return Cell::Text(Utf8Of(v));
    case xltypeBool: return Cell::Logical(v.val.xbool != 0);
    case xltypeErr: return Cell::Error(v.val.err);
    default: return Cell();
  }
}

// Installed by the constructor with the host as context, so every add-in call lands in that host's
// dispatch.
int HostDispatch(void* context, int xlfn, LPXLOPER result, int count, LPXLOPER args[]) {
  return static_cast<SheetHost*>(context)->dispatch(xlfn, result, count, args);
}

// A function the host serves and the argument counts it accepts.
struct Arity {
  int xlfn, min, max;
};
constexpr Arity kArities[] = {
    {xlFree, 0, 30},         {xlCoerce, 1, 2},        {xlSet, 1, 2},           {xlSheetId, 0, 1},
    {xlSheetNm, 1, 1},       {xlAbort, 0, 1},         {xlGetHwnd, 0, 0},       {xlGetName, 0, 0},
    {xlEnableXLMsgs, 0, 0},  {xlDisableXLMsgs, 0, 0}, {xlfSetName, 1, 2},      {xlfSelection, 0, 0},
    {xlfRegister, 1, 30},    {xlfAddMenu, 2, 3},      {xlfDeleteMenu, 2, 2},   {xlfGetBar, 0, 3},
    {xlfAddToolbar, 1, 2},   {xlfDeleteToolbar, 1, 1}, {xlfGetToolbar, 1, 2},  {xlcShowToolbar, 1, 7},
    {xlcAlert, 1, 3},        {xlcMessage, 1, 2},      {xlcColumnWidth, 0, 5},  {xlcSelect, 1, 2},
    {xlcFormatNumber, 1, 1}, {xlcDefineName, 2, 7},   {xlfNames, 0, 3},        {xlfGetName, 1, 2},
};

}  // namespace

// Starts with three built-in menus, which deleteMenu refuses to remove, then installs the callback
// so the add-ins' calls reach this object.
SheetHost::SheetHost() {
  for (const char* name : {"&File", "&Tools", "&Help"}) menuBar_.push_back({name, {}, true, {}});
  XlcallSetHost(&HostDispatch, this);
}

// Closes add-ins last to first, so each gets xlAutoClose while its calls are still served; only
// then is the callback removed and every block the add-ins still hold freed.
SheetHost::~SheetHost() {
  while (!addIns_.empty()) closeAt(addIns_.size() - 1);
  XlcallSetHost(nullptr, nullptr);
  for (void* block : allocations_) std::free(block);
}

// Sheets, selection and query records all come from the new book; the observer hears of it as a
// change of cells.
void SheetHost::replaceWorkbook(Workbook book) {
  book_ = std::move(book);
  notifyCells();
}

void SheetHost::notifyCells() {
  if (observer_) observer_->cellsChanged();
}

int SheetHost::dispatch(int xlfn, LPXLOPER result, int count, LPXLOPER args[]) {
  const Arity* arity = std::find_if(std::begin(kArities), std::end(kArities), [&](const Arity& a) { return a.xlfn == xlfn; });
  if (arity == std::end(kArities)) return xlretInvXlfn;
  if (count < arity->min || count > arity->max) return xlretInvCount;
  switch (xlfn) {
    case xlFree: return free(count, args);
    case xlCoerce: return coerce(result, count, args);
    case xlSet: return set(count, args);
    case xlSheetId: return sheetId(result, count, args);
    case xlSheetNm: return sheetName(result, count, args);
    case xlAbort: return abort(result, count, args);
    case xlGetHwnd: return getHwnd(result);
    case xlGetName: return getName(result);
    // Both only set the flag that records whether messages are enabled.
    case xlEnableXLMsgs:
    case xlDisableXLMsgs:
      messagesEnabled_ = xlfn == xlEnableXLMsgs;
      return xlretSuccess;
    case xlfSetName: return setName(result, count, args);
    case xlfSelection: return selection(result);
    case xlfRegister: return registerProcedure(result, count, args);
    case xlfAddMenu: return addMenu(result, count, args);
    case xlfDeleteMenu: return deleteMenu(result, count, args);
    case xlfGetBar: return getBar(result, count, args);
    case xlfAddToolbar: return addToolbar(result, count, args);
    case xlfDeleteToolbar: return deleteToolbar(result, count, args);
    case xlfGetToolbar: return getToolbar(result, count, args);
    case xlcShowToolbar: return showToolbar(result, count, args);
    case xlcAlert: return alert(result, count, args);
    case xlcMessage: return message(result, count, args);
    case xlcColumnWidth: return columnWidth(result, count, args);
    case xlcSelect: return select(result, args);
    case xlcFormatNumber: return formatNumber(result, args);
    case xlcDefineName: return defineName(result, args);
    case xlfNames: return names(result, count, args);
    case xlfGetName: return nameDefinition(result, args);
  }
  // Reached only for a function listed in the arity table that the switch does not handle.
  return xlretInvXlfn;
}

// --- storage handed to add-ins ---------------------------------------------

char* SheetHost::newString(std::string_view ansi) {
  // Texts longer than 255 bytes are cut, as the length byte holds no more: a 300-byte text keeps
  // its first 255. The block is length plus one bytes, with no terminator.
  std::size_t length = std::min<std::size_t>(ansi.size(), 255);
  auto* block = static_cast<char*>(std::malloc(length + 1));
  block[0] = static_cast<char>(length);
  std::memcpy(block + 1, ansi.data(), length);
  allocations_.insert(block);
  return block;
}

XLOPER* SheetHost::newArray(std::size_t count) {
  // Zero-filled, so each item starts as type 0 until a handler sets it; a count of 0 still gets a
  // one-item block.
  auto* block = static_cast<XLOPER*>(std::calloc(std::max<std::size_t>(count, 1), sizeof(XLOPER)));
  allocations_.insert(block);
  return block;
}

XLMREF* SheetHost::newMref() {
  auto* block = static_cast<XLMREF*>(std::calloc(1, sizeof(XLMREF)));
  allocations_.insert(block);
  return block;
}

// Erasing from allocations_ before freeing also makes a second xlFree of the same block do
// nothing.
void SheetHost::release(void* block) {
  // Only what this host allocated: a value the add-in built itself is left alone.
  if (block && allocations_.erase(block)) std::free(block);
}

// Frees what an earlier result pointed to: a text, a reference's XLMREF, or an array together with
// the texts in it; numbers and other values hold nothing to free.
int SheetHost::free(int count, LPXLOPER args[]) {
  for (int i = 0; i < count; ++i) {
    XLOPER& v = *args[i];
    switch (Type(v)) {
      case xltypeStr: release(v.val.str); break;
      case xltypeRef: release(v.val.mref.lpmref); break;
      case xltypeMulti:
        // Only an array this host made is walked; its texts are freed first, while the array that
        // points to them still exists.
        if (allocations_.count(v.val.array.lparray)) {
          // Items are counted as rows times columns: a 3 by 4 array has 12, read row by row.
          std::size_t n = std::size_t{v.val.array.rows} * v.val.array.columns;
          for (std::size_t k = 0; k < n; ++k)
            if (Type(v.val.array.lparray[k]) == xltypeStr) release(v.val.array.lparray[k].val.str);
          release(v.val.array.lparray);
        }
        break;
      default: break;
    }
  }
  return xlretSuccess;
}

// --- cells -----------------------------------------------------------------

Sheet* SheetHost::referencedSheet(const XLOPER& ref, Area& area) {
  // A single reference (SRef) always means the active sheet; a multiple reference names its sheet
  // by id, 0 meaning the active sheet, and only its first area is used. The area comes back
  // through the out parameter, and the sheet only when Area::valid accepts that area.
  const XLREF* r = nullptr;
  Sheet* sheet = nullptr;
  if (Type(ref) == xltypeSRef) {
    sheet = book_.activeSheet();
    r = &ref.val.sref.ref;
  } else if (Type(ref) == xltypeRef && ref.val.mref.lpmref && ref.val.mref.lpmref->count >= 1) {
    sheet = ref.val.mref.idSheet ? book_.findSheet(ref.val.mref.idSheet) : book_.activeSheet();
    r = &ref.val.mref.lpmref->reftbl[0];
  }
  if (!sheet || !r) return nullptr;
  area = Area{r->rwFirst, r->rwLast, r->colFirst, r->colLast};
  return area.valid() ? sheet : nullptr;
}

// xlSet(reference, value): no value clears the area, an array fills it from its top-left corner,
// and a single value goes into every cell. For a 3 by 3 area and a 2 by 2 array, the third row and
// third column get #N/A.
int SheetHost::set(int count, LPXLOPER args[]) {
  Area area;
  Sheet* sheet = referencedSheet(*args[0], area);
  if (!sheet) return xlretInvXloper;
  if (count < 2 || Missing(*args[1])) {
    sheet->clear(area);
  } else if (Type(*args[1]) == xltypeMulti) {
    const auto& a = args[1]->val.array;
    if (!a.lparray) return xlretInvXloper;
    for (int r = area.firstRow; r <= area.lastRow; ++r)
      for (int c = area.firstColumn; c <= area.lastColumn; ++c) {
        // i and j index the array row by row: item i * columns + j.
        int i = r - area.firstRow, j = c - area.firstColumn;
        // Cells beyond the array get #N/A, as an array entered into a larger range does.
        sheet->set(r, c, i < a.rows && j < a.columns ? CellOf(a.lparray[i * a.columns + j]) : Cell::Error(xlerrNA));
      }
  } else {
    int type = Type(*args[1]);
    // Any other type, such as a reference or a missing value nested here, is refused rather than
    // stored.
    if (type != xltypeNum && type != xltypeInt && type != xltypeStr && type != xltypeBool && type != xltypeErr)
      return xlretInvXloper;
    Cell value = CellOf(*args[1]);
    for (int r = area.firstRow; r <= area.lastRow; ++r)
      for (int c = area.firstColumn; c <= area.lastColumn; ++c) sheet->set(r, c, value);
  }
  // Each form notifies once, after all its cells are set.
  notifyCells();
  return xlretSuccess;
}

// xlCoerce(value, type mask): a reference is read first, and an area of more than one cell becomes
// an array of its values. Otherwise the value is given in its own type when the mask allows it or
// no mask is given, else converted in a fixed order of preference.
int SheetHost::coerce(LPXLOPER result, int count, LPXLOPER args[]) {
  const XLOPER& source = *args[0];
  Cell value;
  if (Type(source) == xltypeSRef || Type(source) == xltypeRef) {
    Area area;
    Sheet* sheet = referencedSheet(source, area);
    if (!sheet) return xlretInvXloper;
    if (area.firstRow != area.lastRow || area.firstColumn != area.lastColumn) {
      // An area becomes an array of its values.
      int rows = area.lastRow - area.firstRow + 1, columns = area.lastColumn - area.firstColumn + 1;
      // The array and its texts are host allocations that the add-in gives back with xlFree.
      XLOPER* array = newArray(std::size_t(rows) * columns);
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
          XLOPER& item = array[r * columns + c];
          const Cell& cell = sheet->cell(area.firstRow + r, area.firstColumn + c);
          switch (cell.kind) {
            case CellKind::Empty: item.xltype = xltypeNil; break;
            case CellKind::Number: SetNum(&item, cell.number); break;
            // Integer cells keep the 16-bit integer type they were set with.
            case CellKind::Integer: SetInt(&item, static_cast<int>(cell.number)); break;
            case CellKind::Logical: SetBool(&item, cell.number != 0); break;
            case CellKind::Error: SetErr(&item, static_cast<int>(cell.number)); break;
            case CellKind::Text:
              item.xltype = xltypeStr;
              item.val.str = newString(platform::Utf8ToAnsi(cell.text));
              break;
          }
        }
      // With no result to fill, the array just built is freed at once, along the same path as
      // xlFree.
      if (!result) {
        XLOPER temporary{};
        temporary.xltype = xltypeMulti;
        temporary.val.array = {array, static_cast<uint16_t>(rows), static_cast<uint16_t>(columns)};
        LPXLOPER freed[] = {&temporary};
        free(1, freed);
        return xlretSuccess;
      }
      result->xltype = xltypeMulti;
      result->val.array = {array, static_cast<uint16_t>(rows), static_cast<uint16_t>(columns)};
      return xlretSuccess;
    }
    // A single cell is read as it stands and then converted like a plain value.
    value = sheet->cell(area.firstRow, area.firstColumn);
  } else {
    value = CellOf(source);
    if (Type(source) == xltypeMissing || Type(source) == xltypeNil) value = Cell();
  }

  // A wanted value of 0 means no mask: the value comes in its own type. Only the type bits of the
  // given number count.
  int wanted = 0;
  if (count >= 2 && !Missing(*args[1])) {
    auto mask = NumberOf(*args[1]);
    if (!mask) return xlretInvXloper;
    wanted = static_cast<int>(*mask) & xltypeMask;
  }
  // A text result for a non-text cell is its General display text; with no result pointer nothing
  // is written.
  auto give = [&](const Cell& cell, int type) -> int {
    if (!result) return xlretSuccess;
    switch (type) {
      case xltypeNum: SetNum(result, cell.number); break;
      case xltypeInt: SetInt(result, static_cast<int>(cell.number)); break;
      case xltypeBool: SetBool(result, cell.number != 0); break;
      case xltypeErr: SetErr(result, static_cast<int>(cell.number)); break;
      case xltypeStr:
        result->xltype = xltypeStr;
        result->val.str = newString(platform::Utf8ToAnsi(cell.kind == CellKind::Text ? cell.text : DisplayText(cell)));
        break;
      default: result->xltype = xltypeNil; break;
    }
    return xlretSuccess;
  };
  static const std::map<CellKind, int> kNatural = {
      {CellKind::Empty, xltypeNil},  {CellKind::Number, xltypeNum},   {CellKind::Integer, xltypeInt},
      {CellKind::Text, xltypeStr},   {CellKind::Logical, xltypeBool}, {CellKind::Error, xltypeErr}};
  int natural = kNatural.at(value.kind);
  // Own type first: a number asked for with a mask of number or text stays a number.
  if (wanted == 0 || (wanted & natural)) return give(value, natural);
  if (value.kind == CellKind::Error) return xlretFailed;  // an error converts to nothing else
  // Conversions, in the order a host prefers them.
  std::optional<double> number;
  // The text is rebuilt as a counted code-page string, cut to 255 bytes, so NumberOf applies its
  // rule that all of it must be a finite number.
  if (value.kind == CellKind::Text) {
    XLOPER text{};
    std::string ansi = platform::Utf8ToAnsi(value.text);
    std::string counted(1, static_cast<char>(std::min<std::size_t>(ansi.size(), 255)));
    counted += ansi.substr(0, 255);
    text.xltype = xltypeStr;
    // text borrows counted's buffer, which lives until the end of this block, past its only use in
    // the NumberOf call.
    text.val.str = counted.data();
    number = NumberOf(text);
    std::string upper = Upper(value.text);
    // The texts TRUE and FALSE, in any case, become a logical value only when the mask asks for
    // one.
    if ((wanted & xltypeBool) && (upper == "TRUE" || upper == "FALSE")) return give(Cell::Logical(upper == "TRUE"), xltypeBool);
  } else {
    number = value.number;  // empty cells count as 0
  }
  // After the own type, the order is number, then integer, then text, then logical; the first
  // allowed type the value can take is given.
  if (wanted & xltypeNum && number) return give(Cell::Number(*number), xltypeNum);
  if (wanted & xltypeInt && number) {
    // Rounds half away from zero, so 2.5 gives 3, and fails outside 16 bits: 40000 gives
    // xlretFailed rather than a wrapped value.
    double rounded = std::round(*number);
    if (rounded < -32768 || rounded > 32767) return xlretFailed;
    return give(Cell::Integer(static_cast<int>(rounded)), xltypeInt);
  }
  // Any value that is not an error has a text: an empty cell gives the empty text, a number its
  // display text.
  if (wanted & xltypeStr) return give(value.kind == CellKind::Empty ? Cell::Text("") : value, xltypeStr);
  // A number becomes a logical value by being non-zero: 0 gives FALSE, 0.5 TRUE.
  if (wanted & xltypeBool && number) return give(Cell::Logical(*number != 0), xltypeBool);
  // A text that is not a number, asked for only as number, integer or logical, ends here.
  return xlretFailed;
}

// Gives a reference that holds only the sheet's id, for the active sheet, a sheet named by text,
// or the sheet of a reference.
int SheetHost::sheetId(LPXLOPER result, int count, LPXLOPER args[]) {
  Sheet* sheet = nullptr;
  if (count == 0 || Missing(*args[0])) {
    sheet = book_.activeSheet();
  } else if (Type(*args[0]) == xltypeStr) {
    std::string name = Utf8Of(*args[0]);
    // "[Book]Sheet" or the sheet name alone.
    if (auto close = name.find(']'); close != std::string::npos) name = name.substr(close + 1);
    // Text up to the first ']' has been dropped, so "[Book1]Data" looks up Data, with case ignored
    // by findSheet.
    sheet = book_.findSheet(name);
  } else {
    Area area;
    sheet = referencedSheet(*args[0], area);
  }
  if (!sheet) return xlretFailed;
  if (result) {
    result->xltype = xltypeRef;
    // A null lpmref makes a reference that names the sheet but no cells.
    result->val.mref.lpmref = nullptr;
    result->val.mref.idSheet = sheet->id();
  }
  return xlretSuccess;
}

// The name comes back as "[title]sheet", for example "[Book1]Sheet1", converted to the code page
// and cut to 255 bytes.
int SheetHost::sheetName(LPXLOPER result, int count, LPXLOPER args[]) {
  const XLOPER& ref = *args[0];
  Sheet* sheet = nullptr;
  if (Type(ref) == xltypeRef)
    sheet = ref.val.mref.idSheet ? book_.findSheet(ref.val.mref.idSheet) : book_.activeSheet();
  else if (Type(ref) == xltypeSRef)
    sheet = book_.activeSheet();
  // An argument that is not a reference, or a sheet id not found, is refused.
  if (!sheet) return xlretInvXloper;
  if (result) {
    result->xltype = xltypeStr;
    result->val.str = newString(platform::Utf8ToAnsi("[" + book_.title() + "]" + sheet->name()));
  }
  return xlretSuccess;
}

// Gives the active sheet's selection as a one-area reference whose XLMREF the add-in gives back
// with xlFree. The casts to 16-bit rows and 8-bit columns hold for areas within 16384 rows and 256
// columns.
int SheetHost::selection(LPXLOPER result) {
  Sheet* sheet = book_.activeSheet();
  if (!sheet) return xlretFailed;
  if (!result) return xlretSuccess;
  const Area& s = sheet->selection();
  XLMREF* mref = newMref();
  mref->count = 1;
  mref->reftbl[0] = XLREF{static_cast<uint16_t>(s.firstRow), static_cast<uint16_t>(s.lastRow),
                          static_cast<uint8_t>(s.firstColumn), static_cast<uint8_t>(s.lastColumn)};
  result->xltype = xltypeRef;
  result->val.mref.lpmref = mref;
  result->val.mref.idSheet = sheet->id();
  return xlretSuccess;
}

// COLUMN.WIDTH(width, reference, standard, type): without a reference it works on the columns of
// the selection. Type 1 hides a column (width 0), type 2 shows a hidden one at the standard width,
// and type 3 fits it; any other type applies the standard flag, else the width.
int SheetHost::columnWidth(LPXLOPER result, int count, LPXLOPER args[]) {
  Area area;
  Sheet* sheet = nullptr;
  if (count >= 2 && !Missing(*args[1])) {
    sheet = referencedSheet(*args[1], area);
    if (!sheet) return xlretInvXloper;
  } else {
    sheet = book_.activeSheet();
    if (!sheet) return xlretFailed;
    area = sheet->selection();
  }
  bool standard = count >= 3 && Type(*args[2]) == xltypeBool && args[2]->val.xbool;
  // A type that is not a number counts as 0, the plain setting.
  int type = count >= 4 && !Missing(*args[3]) ? static_cast<int>(NumberOf(*args[3]).value_or(0)) : 0;
  std::optional<double> width = count >= 1 ? NumberOf(*args[0]) : std::nullopt;
  for (int c = area.firstColumn; c <= area.lastColumn; ++c) {
    switch (type) {
      case 1: sheet->setWidth(c, 0); break;  // hide
      case 2: if (sheet->width(c) == 0) sheet->setWidth(c, kStandardWidth); break;
      case 3: {
        // Best fit: the widest text among the area's rows (an empty column keeps its width).
        double widest = sheet->widestText(c, area.firstRow, area.lastRow);
        // A widest text of 10 digit widths gives a width of 10.71.
        if (widest > 0) sheet->setWidth(c, widest + kFitPadding);
        break;
      }
      default:
        // setWidth clamps, so 300 becomes 255. With neither the standard flag nor a width, the
        // call fails on the first column, before anything has changed.
        if (standard) sheet->setWidth(c, kStandardWidth);
        else if (width) sheet->setWidth(c, *width);
        else return xlretInvXloper;
    }
  }
  // Width changes are reported to the observer as a change of cells.
  notifyCells();
  SetBool(result, true);
  return xlretSuccess;
}

// SELECT(reference): the selection of the active sheet becomes the area.
int SheetHost::select(LPXLOPER result, LPXLOPER args[]) {
  Area area;
  Sheet* sheet = referencedSheet(*args[0], area);
  // Only a reference on the active sheet can be selected; one on another sheet is refused rather
  // than switching sheets.
  if (!sheet || sheet != book_.activeSheet()) return xlretInvXloper;
  sheet->select(area);
  notifyCells();
  SetBool(result, true);
  return xlretSuccess;
}

// FORMAT.NUMBER(format text): the selected cells show in that format.
int SheetHost::formatNumber(LPXLOPER result, LPXLOPER args[]) {
  Sheet* sheet = book_.activeSheet();
  if (!sheet) return xlretFailed;
  if (Type(*args[0]) != xltypeStr) return xlretInvXloper;
  // The format goes to the whole selection and stays on those cells through later value changes; a
  // later format over the same cells wins.
  sheet->formatArea(sheet->selection(), Utf8Of(*args[0]));
  notifyCells();
  SetBool(result, true);
  return xlretSuccess;
}

// --- workbook names: the records of query runs ---------------------------
//
// The workbook keeps the names an add-in defines over an array of texts in
// the form of a query record (sheet, range, query file, system, options,
// NAME=VALUE...), hidden, as "NorvaneQueryN" in the order made; a run into
// the place of an earlier record takes its name over.

int SheetHost::defineName(LPXLOPER result, LPXLOPER args[]) {
  // DEFINE.NAME(name, texts): the name text is not kept. The row of texts must parse as a query
  // record whose sheet exists, case ignored, and the record is then stored, taking over any
  // earlier record for the same sheet and first cell.
  const XLOPER& definition = *args[1];
  // Only a single row of texts is accepted; a column or table of them is refused.
  if (Type(*args[0]) != xltypeStr || Type(definition) != xltypeMulti || definition.val.array.rows != 1)
    return xlretInvXloper;
  std::vector<std::string> texts;
  for (int i = 0; i < definition.val.array.columns; ++i) {
    const XLOPER& text = definition.val.array.lparray[i];
    // Each item must be a text: one number in the row refuses the whole definition.
    if (Type(text) != xltypeStr) return xlretInvXloper;
    texts.push_back(Utf8Of(text));
  }
  std::optional<QueryRecord> record = QueryRecordOf(texts);
  if (!record || !book_.findSheet(record->sheet)) return xlretInvXloper;
  book_.rememberQuery(std::move(*record));
  SetBool(result, true);
  return xlretSuccess;
}

// NAMES(document, type): type 1 lists visible names, and the host has none, so it gives #N/A;
// types 2 and 3 list the names QueryRangeName gives for indexes 0 to the record count minus one,
// in one row.
int SheetHost::names(LPXLOPER result, int count, LPXLOPER args[]) {
  // Type 1 (the default) lists visible names only; the records are hidden.
  const std::optional<double> type = count >= 2 && !Missing(*args[1]) ? NumberOf(*args[1]) : std::optional<double>(1);
  if (!type) return xlretInvXloper;
  // A type other than 2 or 3 also lists nothing and gives #N/A.
  const std::size_t listed = *type == 2 || *type == 3 ? book_.queries().size() : 0;
  if (!result) return xlretSuccess;
  if (listed == 0) {
    SetErr(result, xlerrNA);
    return xlretSuccess;
  }
  XLOPER* array = newArray(listed);
  for (std::size_t i = 0; i < listed; ++i) {
    array[i].xltype = xltypeStr;
    array[i].val.str = newString(QueryRangeName(i));
  }
  result->xltype = xltypeMulti;
  result->val.array = {array, 1, static_cast<uint16_t>(listed)};
  return xlretSuccess;
}

// GET.NAME(name): finds the record whose QueryRangeName matches the name, case ignored, and gives
// its texts (sheet, range, query file, system, options, NAME=VALUE...) as a one-row array; an
// unknown name gives #NAME?.
int SheetHost::nameDefinition(LPXLOPER result, LPXLOPER args[]) {
  if (Type(*args[0]) != xltypeStr) return xlretInvXloper;
  const std::string name = Upper(Utf8Of(*args[0]));
  const auto& records = book_.queries();
  std::size_t index = 0;
  while (index < records.size() && Upper(QueryRangeName(index)) != name) ++index;
  if (!result) return xlretSuccess;
  if (index == records.size()) {
    SetErr(result, xlerrName);
    return xlretSuccess;
  }
  const std::vector<std::string> texts = QueryRecordTexts(records[index]);
  XLOPER* array = newArray(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    array[i].xltype = xltypeStr;
    array[i].val.str = newString(platform::Utf8ToAnsi(texts[i]));
  }
  result->xltype = xltypeMulti;
  result->val.array = {array, 1, static_cast<uint16_t>(texts.size())};
  return xlretSuccess;
}

// --- interface services ----------------------------------------------------

int SheetHost::abort(LPXLOPER result, int count, LPXLOPER args[]) {
  // ABORT(FALSE) clears a pending escape and gives FALSE; any other call lets the observer take
  // input, then reports whether an escape is pending.
  if (count == 1 && Type(*args[0]) == xltypeBool && !args[0]->val.xbool) {
    escape_ = false;  // the add-in goes on: the condition is cleared
    SetBool(result, false);
    return xlretSuccess;
  }
  if (observer_) observer_->pollInput();
  // An escape can be made to happen on a given query: with escapeAtQuery_ at 3, the third ABORT()
  // query of a command gives TRUE. call resets the count for each command.
  if (escapeAtQuery_ > 0 && ++abortQueries_ == escapeAtQuery_) escape_ = true;
  SetBool(result, escape_);
  return xlretSuccess;
}

int SheetHost::getName(LPXLOPER result) {
  // Gives the path of the add-in on top of running_, so it works only while xlAutoOpen,
  // xlAutoClose or a command started by call is running.
  if (running_.empty()) return xlretFailed;
  if (result) {
    result->xltype = xltypeStr;
    result->val.str = newString(platform::Utf8ToAnsi(running_.back()->path.string()));
  }
  return xlretSuccess;
}

int SheetHost::getHwnd(LPXLOPER result) {
  // No window fails; otherwise only the low 16 bits of the handle fit the integer result.
  if (mainWindow_ == 0) return xlretFailed;
  SetInt(result, static_cast<int16_t>(mainWindow_ & 0xFFFF));
  return xlretSuccess;
}

// SET.NAME(name, value): names are kept upper-cased, so case never matters. Without a value the
// name is deleted both as a defined value and as a registered function name; the registration
// itself stays, under its id.
int SheetHost::setName(LPXLOPER result, int count, LPXLOPER args[]) {
  if (Type(*args[0]) != xltypeStr) return xlretInvXloper;
  std::string name = Upper(Utf8Of(*args[0]));
  if (count == 1 || Missing(*args[1])) {
    // The name alone deletes it, whatever it named.
    definedNames_.erase(name);
    for (auto& r : registrations_)
      if (Upper(r.name) == name) r.name.clear();
  } else {
    // The value is kept as a cell, so a reference or an array becomes an empty cell.
    definedNames_[name] = CellOf(*args[1]);
  }
  SetBool(result, true);
  return xlretSuccess;
}

// REGISTER(module, procedure, type text, name, ..., macro type, category): the module must be an
// open add-in, found by path or file name, and the procedure is looked up by its code-page name.
// The result is a new registration id, or #VALUE! when either is not found.
int SheetHost::registerProcedure(LPXLOPER result, int count, LPXLOPER args[]) {
  // A missing argument, or one that is not a text, reads as empty.
  auto text = [&](int i) { return i < count ? Utf8Of(*args[i]) : std::string(); };
  if (count < 2 || Type(*args[0]) != xltypeStr || Type(*args[1]) != xltypeStr) return xlretInvXloper;
  AddIn* addIn = findAddIn(std::filesystem::path(text(0)));
  void* address = addIn ? platform::GetProcAddress(addIn->module, AnsiOf(*args[1]).c_str()) : nullptr;
  if (!address) {
    SetErr(result, xlerrValue);
    return xlretSuccess;
  }
  Registration reg;
  reg.id = nextRegistrationId_++;
  reg.module = addIn->path;
  reg.address = address;
  reg.procedure = text(1);
  reg.typeText = text(2);
  reg.name = text(3);
  // The macro type defaults to 1; runCommand runs only type 2. The argument at index 4 is not
  // read.
  reg.macroType = count > 5 ? static_cast<int>(NumberOf(*args[5]).value_or(1)) : 1;
  reg.category = text(6);
  // A name registered again points at the new procedure.
  if (!reg.name.empty())
    for (auto& r : registrations_)
      if (Upper(r.name) == Upper(reg.name)) r.name.clear();
  // Registrations are appended with growing ids, and at most one of them still holds a given name.
  registrations_.push_back(reg);
  SetNum(result, reg.id);
  return xlretSuccess;
}

// Registrations whose name was cleared by a later registration or by SET.NAME are skipped.
const Registration* SheetHost::findName(std::string_view name) const {
  std::string wanted = Upper(name);
  for (const auto& r : registrations_)
    if (!r.name.empty() && Upper(r.name) == wanted) return &r;
  return nullptr;
}

// --- menus and toolbars ----------------------------------------------------

int SheetHost::findMenu(const XLOPER& menu) const {
  // A menu is found by name, ignoring case and '&', or by its 1-based position, else -1: on a
  // fresh host, position 2 is "&Tools".
  if (Type(menu) == xltypeStr) {
    std::string name = Utf8Of(menu);
    for (std::size_t i = 0; i < menuBar_.size(); ++i)
      if (SameMenuName(menuBar_[i].name, name)) return static_cast<int>(i);
    return -1;
  }
  auto position = NumberOf(menu);
  if (position && *position >= 1 && *position <= static_cast<double>(menuBar_.size())) return static_cast<int>(*position) - 1;
  return -1;
}

// GET.BAR() gives the bar id; GET.BAR(bar, menu, command) gives the 1-based position of the menu
// or of a command in it, #N/A when either is not found, and #VALUE! for another bar or fewer than
// three arguments.
int SheetHost::getBar(LPXLOPER result, int count, LPXLOPER args[]) {
  if (count == 0) {
    SetNum(result, kWorksheetMenuBar);
    return xlretSuccess;
  }
  if (count < 3 || NumberOf(*args[0]).value_or(0) != kWorksheetMenuBar) {
    SetErr(result, xlerrValue);
    return xlretSuccess;
  }
  int menu = findMenu(*args[1]);
  if (menu < 0) {
    SetErr(result, xlerrNA);
    return xlretSuccess;
  }
  const XLOPER& command = *args[2];
  // A number 0, not the text "0", asks for the menu itself.
  if (Type(command) != xltypeStr && NumberOf(command).value_or(-1) == 0) {
    SetNum(result, menu + 1);  // the menu itself
    return xlretSuccess;
  }
  const auto& items = menuBar_[menu].items;
  // Commands match by name as menus do, or by 1-based position: position 3 is found only in a menu
  // of at least three commands.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (Type(command) == xltypeStr ? SameMenuName(items[i].name, Utf8Of(command))
                                   : NumberOf(command).value_or(0) == static_cast<double>(i + 1)) {
      SetNum(result, static_cast<double>(i + 1));
      return xlretSuccess;
    }
  SetErr(result, xlerrNA);
  return xlretSuccess;
}

// ADD.MENU(bar, table, before): the table's first row names the menu, with its status text in
// column 4; each further row is a command whose name, macro and status text come from columns 1, 2
// and 4. The result is the menu's 1-based position.
int SheetHost::addMenu(LPXLOPER result, int count, LPXLOPER args[]) {
  const XLOPER& table = *args[1];
  if (NumberOf(*args[0]).value_or(0) != kWorksheetMenuBar || Type(table) != xltypeMulti || !table.val.array.lparray ||
      table.val.array.rows < 1 || table.val.array.columns < 1) {
    SetErr(result, xlerrValue);
    return xlretSuccess;
  }
  const auto& a = table.val.array;
  auto entry = [&](int row, int column) {
    // Columns past the table's width read as empty, so a two-column table gives no status texts.
    return column < a.columns ? EntryText(a.lparray[row * a.columns + column]) : std::string();
  };
  Menu menu;
  menu.name = entry(0, 0);
  menu.statusText = entry(0, 3);
  for (int r = 1; r < a.rows; ++r) menu.items.push_back({entry(r, 0), entry(r, 1), entry(r, 3)});
  std::size_t at = menuBar_.size();
  if (count >= 3 && !Missing(*args[2])) {
    // A before-menu that is not found leaves the new menu at the end.
    int before = findMenu(*args[2]);
    if (before >= 0) at = static_cast<std::size_t>(before);
  }
  // Positions past the end (the add-ins ask for 10) append.
  menuBar_.insert(menuBar_.begin() + static_cast<std::ptrdiff_t>(at), std::move(menu));
  if (observer_) observer_->barsChanged();
  // On a fresh host with three menus and no before-menu, the new menu gets position 4.
  SetNum(result, static_cast<double>(at + 1));
  return xlretSuccess;
}

int SheetHost::deleteMenu(LPXLOPER result, int count, LPXLOPER args[]) {
  int menu = NumberOf(*args[0]).value_or(0) == kWorksheetMenuBar ? findMenu(*args[1]) : -1;
  // The built-in File, Tools and Help menus cannot be deleted; menus after the deleted one move up
  // one position.
  if (menu < 0 || menuBar_[menu].builtIn) {
    SetErr(result, xlerrValue);
    return xlretSuccess;
  }
  menuBar_.erase(menuBar_.begin() + menu);
  if (observer_) observer_->barsChanged();
  SetBool(result, true);
  return xlretSuccess;
}

// Toolbar names compare without regard to case; the pointer stays valid only until toolbars_
// changes.
Toolbar* SheetHost::findToolbar(std::string_view name) {
  for (auto& t : toolbars_)
    if (Upper(t.name) == Upper(name)) return &t;
  return nullptr;
}

// ADD.TOOLBAR(name, tools): makes the toolbar when the name is new and appends each tool row, so
// adding to an existing toolbar extends it rather than replacing its tools.
int SheetHost::addToolbar(LPXLOPER result, int count, LPXLOPER args[]) {
  std::string name = EntryText(*args[0]);
  // A second argument must be a tool table or omitted; anything else gives #VALUE!.
  if (name.empty() || (count == 2 && Type(*args[1]) != xltypeMulti && !Missing(*args[1]))) {
    SetErr(result, xlerrValue);
    return xlretSuccess;
  }
  Toolbar* bar = findToolbar(name);
  if (!bar) {
    toolbars_.push_back({name, {}, false, 1});
    bar = &toolbars_.back();
  }
  if (count == 2 && Type(*args[1]) == xltypeMulti && args[1]->val.array.lparray) {
    const auto& a = args[1]->val.array;
    auto entry = [&](int row, int column) {
      return column < a.columns ? EntryText(a.lparray[row * a.columns + column]) : std::string();
    };
    for (int r = 0; r < a.rows; ++r) {
      Tool tool;
      // Tool rows give the id in column 1 (atoi, so a non-number text gives 0), the command in 2,
      // enabled in 4 (only FALSE disables), the face in 5, the status text in 6 and the tip in 9.
      tool.id = std::atoi(entry(r, 0).c_str());
      tool.command = entry(r, 1);
      tool.enabled = Upper(entry(r, 3)) != "FALSE";
      tool.face = entry(r, 4);
      tool.statusText = entry(r, 5);
      tool.tip = entry(r, 8);
      bar->tools.push_back(tool);
    }
  }
  if (observer_) observer_->barsChanged();
  SetBool(result, true);
  return xlretSuccess;
}

int SheetHost::deleteToolbar(LPXLOPER result, int, LPXLOPER args[]) {
  Toolbar* bar = findToolbar(EntryText(*args[0]));
  if (!bar) {
    SetErr(result, xlerrValue);
    return xlretSuccess;
  }
  // The pointer's offset from the start of the vector is the index to erase.
  toolbars_.erase(toolbars_.begin() + (bar - toolbars_.data()));
  if (observer_) observer_->barsChanged();
  SetBool(result, true);
  return xlretSuccess;
}

// GET.TOOLBAR(type, name): type 8 gives whether the toolbar is shown, type 1 its tool ids in one
// row, so tools 2 and 5 give {2,5}; another type or an unknown toolbar gives #VALUE!.
int SheetHost::getToolbar(LPXLOPER result, int count, LPXLOPER args[]) {
  int type = static_cast<int>(NumberOf(*args[0]).value_or(0));
  Toolbar* bar = count == 2 ? findToolbar(EntryText(*args[1])) : nullptr;
  if (!bar || (type != 1 && type != 8)) {
    SetErr(result, xlerrValue);
    return xlretSuccess;
  }
  if (!result) return xlretSuccess;
  if (type == 8) {
    SetBool(result, bar->visible);
    return xlretSuccess;
  }
  // The tool ids in a row; an empty toolbar gives #N/A, as there is nothing to list.
  if (bar->tools.empty()) {
    SetErr(result, xlerrNA);
    return xlretSuccess;
  }
  XLOPER* ids = newArray(bar->tools.size());
  for (std::size_t i = 0; i < bar->tools.size(); ++i) SetNum(&ids[i], bar->tools[i].id);
  result->xltype = xltypeMulti;
  result->val.array = {ids, 1, static_cast<uint16_t>(bar->tools.size())};
  return xlretSuccess;
}

// SHOW.TOOLBAR(name, visible, dock, ...): the toolbar is shown unless the second argument is a
// number 0, and an unknown name gives FALSE rather than an error.
int SheetHost::showToolbar(LPXLOPER result, int count, LPXLOPER args[]) {
  Toolbar* bar = findToolbar(EntryText(*args[0]));
  if (!bar) {
    SetBool(result, false);
    return xlretSuccess;
  }
  bar->visible = count < 2 || Missing(*args[1]) || NumberOf(*args[1]).value_or(1) != 0;
  if (count >= 3 && !Missing(*args[2])) bar->dock = static_cast<int>(NumberOf(*args[2]).value_or(1));
  if (observer_) observer_->barsChanged();
  SetBool(result, true);
  return xlretSuccess;
}

// ALERT(text, type): type 1 asks OK or Cancel and gives TRUE only on OK; type 3 shows an error
// icon and any other type an information icon, and both give TRUE.
int SheetHost::alert(LPXLOPER result, int count, LPXLOPER args[]) {
  int type = count >= 2 ? static_cast<int>(NumberOf(*args[1]).value_or(2)) : 2;
  uint32_t style = type == 1 ? platform::MB_OKCANCEL | platform::MB_ICONQUESTION
                 : type == 3 ? platform::MB_OK | platform::MB_ICONERROR
                             : platform::MB_OK | platform::MB_ICONINFORMATION;
  // A text goes to the box in the code page as given; any other value is written out by EntryText
  // and converted.
  std::string text = Type(*args[0]) == xltypeStr ? AnsiOf(*args[0]) : platform::Utf8ToAnsi(EntryText(*args[0]));
  int answer = platform::MessageBox(reinterpret_cast<platform::HWND>(mainWindow_), text, kHostTitle, style);
  SetBool(result, type != 1 || answer == platform::IDOK);
  return xlretSuccess;
}

// MESSAGE(show, text): a non-zero show with a text puts it on the status line, otherwise the line
// is cleared; the observer gets the new status, where empty means cleared.
int SheetHost::message(LPXLOPER result, int count, LPXLOPER args[]) {
  bool show = NumberOf(*args[0]).value_or(0) != 0;
  status_ = show && count == 2 ? Utf8Of(*args[1]) : std::string();
  if (observer_) observer_->statusChanged(status_);
  SetBool(result, true);
  return xlretSuccess;
}

// --- add-ins and commands --------------------------------------------------

AddIn* SheetHost::findAddIn(const std::filesystem::path& path) {
  // An exact path or a bare file name matches first, so "name.xll" finds an add-in loaded from any
  // directory; otherwise the path is made canonical and compared again, and a path that cannot be
  // made canonical matches nothing.
  for (auto& a : addIns_)
    if (a.path == path || a.path.filename() == path) return &a;
  std::error_code ec;
  auto wanted = std::filesystem::weakly_canonical(path, ec);
  for (auto& a : addIns_)
    if (!ec && a.path == wanted) return &a;
  return nullptr;
}

// Loads each module once, and opening an open add-in again runs xlAutoOpen again. While xlAutoOpen
// and xlAddInManagerInfo run, the add-in is on running_, so its xlGetName and REGISTER calls find
// it. A text title from xlAddInManagerInfo(1) replaces the file name.
SheetHost::Outcome SheetHost::openAddIn(const std::filesystem::path& given) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::weakly_canonical(given, ec);
  if (ec || !std::filesystem::is_regular_file(path)) return {false, "cannot find the add-in " + given.string()};
  AddIn* addIn = findAddIn(path);
  if (!addIn) {
    platform::ModuleHandle module = platform::LoadLibrary(path.string());
    if (!module) return {false, "cannot load the add-in " + given.string() + ": " + platform::LastLoadError()};
    addIns_.push_back({path, module, path.filename().string()});
    addIn = &addIns_.back();
  }
  std::size_t index = static_cast<std::size_t>(addIn - addIns_.data());
  running_.push_back(addIn);
  if (auto autoOpen = platform::GetProc<int32_t (*)()>(addIn->module, "xlAutoOpen")) autoOpen();
  if (auto info = platform::GetProc<LPXLOPER (*)(LPXLOPER)>(addIn->module, "xlAddInManagerInfo")) {
    XLOPER action{};
    SetNum(&action, 1);
    if (LPXLOPER title = info(&action); title && Type(*title) == xltypeStr && title->val.str) {
      addIns_[index].title = Utf8Of(*title);
      auto autoFree = platform::GetProc<void (*)(LPXLOPER)>(addIn->module, "xlAutoFree");
      // A title the add-in marked xlbitDLLFree is handed back to its xlAutoFree once copied;
      // without xlAutoFree it is left as is.
      if ((title->xltype & xlbitDLLFree) && autoFree) autoFree(title);
    }
  }
  running_.pop_back();
  return {true, {}};
}

// The entry is copied because it is erased before the module is freed. xlAutoClose runs with the
// add-in on running_; then its registrations and its entry go, and the module is unloaded last,
// once no code here calls into it.
void SheetHost::closeAt(std::size_t index) {
  AddIn addIn = addIns_[index];
  running_.push_back(&addIns_[index]);
  if (auto autoClose = platform::GetProc<int32_t (*)()>(addIn.module, "xlAutoClose")) autoClose();
  running_.pop_back();
  std::erase_if(registrations_, [&](const Registration& r) { return r.module == addIn.path; });
  addIns_.erase(addIns_.begin() + static_cast<std::ptrdiff_t>(index));
  platform::FreeLibrary(addIn.module);
}

SheetHost::Outcome SheetHost::closeAddIn(const std::filesystem::path& path) {
  AddIn* addIn = findAddIn(path);
  if (!addIn) return {false, "the add-in " + path.string() + " is not open"};
  closeAt(static_cast<std::size_t>(addIn - addIns_.data()));
  return {true, {}};
}

// Makes an exported procedure runnable by runCommand under its own name, as a command of macro
// type 2, taking the name over from any earlier registration.
SheetHost::Outcome SheetHost::registerCommand(const std::filesystem::path& path, std::string_view procedure) {
  std::error_code ec;
  AddIn* addIn = findAddIn(std::filesystem::weakly_canonical(path, ec));
  if (!addIn) return {false, "the add-in " + path.string() + " is not open"};
  std::string name(procedure);
  void* address = platform::GetProcAddress(addIn->module, name.c_str());
  if (!address) return {false, addIn->path.filename().string() + " has no procedure " + name};
  for (auto& r : registrations_)
    if (Upper(r.name) == Upper(name)) r.name.clear();
  Registration reg;
  reg.id = nextRegistrationId_++;
  reg.name = reg.procedure = name;
  reg.typeText = "A";
  reg.macroType = 2;
  reg.module = addIn->path;
  reg.address = address;
  registrations_.push_back(reg);
  return {true, {}};
}

// Only a registration of macro type 2 runs, and only while its add-in is open; registrations are
// matched to add-ins by module path.
SheetHost::CommandResult SheetHost::runCommand(std::string_view name) {
  const Registration* reg = findName(name);
  if (!reg) return {false, 0, "no command is registered as " + std::string(name)};
  if (reg->macroType != 2) return {false, 0, std::string(name) + " is a function, not a command"};
  AddIn* addIn = findAddIn(reg->module);
  if (!addIn) return {false, 0, "the add-in of " + std::string(name) + " is closed"};
  return call(addIn, reg->address);
}

// Each run starts with no escape and a fresh ABORT count, and the add-in stays on running_ for the
// call, so xlGetName gives its path. The command's return value is passed back as it is.
SheetHost::CommandResult SheetHost::call(AddIn* addIn, void* address) {
  escape_ = false;
  abortQueries_ = 0;
  auto command = reinterpret_cast<int32_t (*)()>(address);
  running_.push_back(addIn);
  int32_t value = command();
  running_.pop_back();
  return {true, value, {}};
}

// True when any open add-in exports the procedure, whether registered or not.
bool SheetHost::exportsCommand(std::string_view procedure) const {
  const std::string name(procedure);
  for (const AddIn& addIn : addIns_) {
    if (platform::GetProcAddress(addIn.module, name.c_str()) != nullptr) return true;
  }
  return false;
}

// Runs the procedure from the first open add-in, in order of opening, that exports it, with no
// registration needed.
SheetHost::CommandResult SheetHost::runExportedCommand(std::string_view procedure) {
  const std::string name(procedure);
  for (AddIn& addIn : addIns_) {
    if (void* address = platform::GetProcAddress(addIn.module, name.c_str())) return call(&addIn, address);
  }
  return {false, 0, "no open add-in has the command " + name};
}

}  // namespace sheet
