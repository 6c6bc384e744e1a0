/*
 * Holds the in-memory workbook model: cells and their kinds, the text a cell shows under a number
 * format, A1-style cell and area names, and sheets stored as ragged rows of cells that are trimmed
 * after every clear so their used size stays exact. A sheet keeps number formats as an ordered
 * list of areas where the latest match wins, plus bold areas, column widths and a selection. Query
 * records are turned into rows of text under a fixed header and read back from them. A Workbook
 * owns its sheets, gives each a new id and resolves any clash in sheet names.
 */
#include "sheet/workbook.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace sheet {

namespace {

// Returned by reference for any position outside the stored rows, so reads never grow the sheet.
const Cell kEmptyCell;

struct ErrorName {
  int code;
  const char* text;
};
// The error values of the call interface and their cell texts.
constexpr ErrorName kErrors[] = {{0, "#NULL!"}, {7, "#DIV/0!"}, {15, "#VALUE!"}, {23, "#REF!"},
                                 {29, "#NAME?"}, {36, "#NUM!"},  {42, "#N/A"}};

// ASCII only; bytes of other characters pass through unchanged, so comparisons of names beyond
// ASCII are exact.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// UTF-8 code points, for widths measured in characters.
std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

// How wide a character shows in the standard font, in widths of the digit 0:
// capitals are wider, i, l and punctuation narrower. Close enough for a
// best fit that neither cuts a header nor wastes half the column.
double CharacterWidth(unsigned char c) {
  if (c >= '0' && c <= '9') return 1.0;
  if (c == 'M' || c == 'W') return 1.6;
  if (c == 'I' || c == 'J') return 0.6;
  if (c >= 'A' && c <= 'Z') return 1.3;
  if (c == 'm' || c == 'w') return 1.4;
  if (c == 'i' || c == 'j' || c == 'l' || c == '.' || c == ',' || c == ':' || c == ';' || c == '\'' || c == '!' ||
      c == '|' || c == ' ')
    return 0.5;
  if (c == 'f' || c == 't' || c == 'r' || c == '-' || c == '(' || c == ')') return 0.7;
  if (c >= 0x80) return 1.1;  // the first byte of a character beyond ASCII
  return 0.95;
}

}  // namespace

double TextWidth(std::string_view text) {
  // Continuation bytes (top bits 10) are skipped, so each multi-byte character adds a single
  // width.
  double width = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) width += CharacterWidth(c);
  return width;
}

Cell Cell::Number(double value) {
  // Infinity and NaN become the error with code 36, which the table shows as #NUM!.
  if (!std::isfinite(value)) return Error(36);
  Cell cell;
  cell.kind = CellKind::Number;
  // -0.0 compares equal to 0, so it is stored as +0.0.
  cell.number = value == 0 ? 0.0 : value;  // no negative zero in a cell
  return cell;
}

Cell Cell::Integer(int value) {
  Cell cell;
  cell.kind = CellKind::Integer;
  cell.number = value;
  return cell;
}

Cell Cell::Text(std::string utf8) {
  Cell cell;
  cell.kind = CellKind::Text;
  cell.text = std::move(utf8);
  return cell;
}

Cell Cell::Logical(bool value) {
  Cell cell;
  cell.kind = CellKind::Logical;
  cell.number = value ? 1 : 0;
  return cell;
}

Cell Cell::Error(int code) {
  Cell cell;
  cell.kind = CellKind::Error;
  // A code that is not in kErrors falls back to 15, so a stored error always has a text.
  cell.number = ErrorText(code).empty() ? 15 : code;
  return cell;
}

std::string NumberText(double value) {
  char buffer[64];
  // to_chars with no precision gives the shortest text that reads back as the same double; "0" is
  // only a fallback if the buffer is too small.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::string ErrorText(int code) {
  for (const ErrorName& e : kErrors)
    if (e.code == code) return e.text;
  return {};
}

std::optional<int> ErrorCode(std::string_view text) {
  // Matching ignores case, so "#n/a" gives 42.
  for (const ErrorName& e : kErrors)
    if (EqualNoCase(text, e.text)) return e.code;
  return std::nullopt;
}

std::string DisplayText(const Cell& cell) {
  switch (cell.kind) {
    case CellKind::Empty:
      return {};
    case CellKind::Number: {
      // Up to 11 significant digits, like the General format's column of 11.
      char buffer[40];
      // %G switches to an exponent for large or tiny values; 1/3 shows as 0.33333333333 and 1e15
      // as 1E+15.
      std::snprintf(buffer, sizeof buffer, "%.11G", cell.number);
      return buffer;
    }
    case CellKind::Integer:
      // The value was stored from an int, so the cast returns it exactly.
      return std::to_string(static_cast<int>(cell.number));
    case CellKind::Text:
      return cell.text;
    case CellKind::Logical:
      return cell.number != 0 ? "TRUE" : "FALSE";
    case CellKind::Error:
      return ErrorText(static_cast<int>(cell.number));
  }
  return {};
}

namespace {

// A date and time format's text for a serial day (1900 date system).
std::optional<std::string> CalendarText(double serial, std::string_view format) {
  // Only formats that contain "yy" or "hh" count as dates or times; any other format falls through
  // to the decimal or general display.
  if (format.find("yy") == std::string_view::npos && format.find("hh") == std::string_view::npos) return std::nullopt;
  if (!(serial >= 0 && serial < 2958466)) return std::nullopt;
  // Rounded to the second, as a date format without fractions shows it.
  const long long seconds = std::llround(serial * 86400.0);
  long long days = seconds / 86400 - 25569;  // days from 1970-01-01
  const int secondOfDay = static_cast<int>(seconds % 86400);
  // Civil date from days (Howard Hinnant's algorithm).
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(static_cast<long long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0));
  std::string text;
  bool afterHours = false;
  char number[16];
  // Tokens are matched left to right, and any other character is copied as it is, so "yyyy-mm-dd
  // hh:mm" keeps its dashes, space and colon.
  for (std::size_t i = 0; i < format.size();) {
    const auto token = [&](std::string_view t) { return format.substr(i, t.size()) == t; };
    int value = -1, width = 2;
    std::size_t length = 2;
    if (token("yyyy")) {
      value = year, width = 4, length = 4;
    } else if (token("dd")) {
      value = day;
    } else if (token("hh")) {
      value = secondOfDay / 3600, afterHours = true;
    } else if (token("mm")) {
      // "mm" means minutes only once "hh" has been seen earlier in the format, and the month
      // otherwise; with serial 1.5, "hh:mm" gives "12:00".
      value = afterHours ? secondOfDay / 60 % 60 : month;
    } else if (token("ss")) {
      value = secondOfDay % 60;
    }
    if (value < 0) {
      text += format[i++];
      continue;
    }
    std::snprintf(number, sizeof number, "%0*d", width, value);
    text += number;
    i += length;
  }
  return text;
}

// The number with `decimals` places, rounded half away from zero as
// spreadsheets show it (on the decimal digits, so 12.5 shows as 13 and
// 1.2345 as 1.235); what rounds to zero shows as 0, never -0.00.
std::string FixedText(double value, int decimals) {
  // Formatting three extra digits and then rounding by hand avoids printf's binary rounding; 12.5
  // with 0 decimals prints "12.500", the digit after the cut is '5', "12" becomes "13".
  constexpr int kGuard = 3;  // digits beyond the shown ones that decide the rounding
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals + kGuard, std::fabs(value));
  std::string digits = buffer;
  // This is the first of the guard digits, which is the digit just after the last one shown.
  bool up = digits[digits.size() - kGuard] >= '5';
  digits.resize(digits.size() - kGuard);
  if (decimals == 0) digits.pop_back();  // the point
  // Carries right to left and skips the point; 9.99 with 1 decimal gives "9.9", then "0.0", then a
  // leading 1 is inserted, so the result is "10.0".
  for (std::size_t i = digits.size(); up && i-- > 0;) {
    if (digits[i] == '.') continue;
    if (digits[i] != '9') {
      ++digits[i];
      up = false;
    } else {
      digits[i] = '0';
    }
  }
  if (up) digits.insert(digits.begin(), '1');
  // With no digits but 0 and the point, the value rounded to zero and loses its sign.
  const bool zero = digits.find_first_not_of("0.") == std::string::npos;
  return value < 0 && !zero ? "-" + digits : digits;
}

}  // namespace

std::string DisplayText(const Cell& cell, std::string_view format) {
  if (cell.kind != CellKind::Number && cell.kind != CellKind::Integer) return DisplayText(cell);
  if (auto calendar = CalendarText(cell.number, format)) return *calendar;
  // Only formats made of zeros with at most one point are fixed-decimal, and they must start with
  // 0: "0.00" qualifies, but ".00" and "#,##0" fall back to the general display.
  const bool decimalFormat = !format.empty() && format.find_first_not_of("0.") == std::string_view::npos &&
                             format[0] == '0' && std::count(format.begin(), format.end(), '.') <= 1;
  if (!decimalFormat) return DisplayText(cell);
  const std::size_t point = format.find('.');
  const int decimals = point == std::string_view::npos ? 0 : static_cast<int>(format.size() - point - 1);
  // The count of decimals is capped at 30.
  return FixedText(cell.number, std::min(decimals, 30));
}

std::string ColumnName(int column) {
  std::string name;
  // Bijective base 26: column 0 gives "A", 25 gives "Z", and 26 gives n = 27, which is "AA".
  for (int n = column + 1; n > 0; n = (n - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  return name;
}

std::string CellName(int row, int column) { return ColumnName(column) + std::to_string(row + 1); }

std::optional<std::pair<int, int>> ParseCellName(std::string_view name) {
  std::size_t i = 0;
  if (i < name.size() && name[i] == '$') ++i;
  int column = 0;
  std::size_t letters = 0;
  // At most three letters are read, and lowercase letters count as well; "$B$3" gives column 2 and
  // row 3, so the result is the pair (2, 1).
  for (; i < name.size() && std::isalpha(static_cast<unsigned char>(name[i])) && letters < 3; ++i, ++letters)
    column = column * 26 + (Upper(name[i]) - 'A' + 1);
  if (letters == 0) return std::nullopt;
  if (i < name.size() && name[i] == '$') ++i;
  // The row needs at least one and at most five characters; every one of them must be a digit.
  if (i >= name.size() || name.size() - i > 5) return std::nullopt;
  int row = 0;
  for (; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    row = row * 10 + (name[i] - '0');
  }
  // Both are 1-based here, so the check allows exactly kMaxRows rows and kMaxColumns columns
  // before the result is turned 0-based.
  if (row < 1 || row > kMaxRows || column > kMaxColumns) return std::nullopt;
  return std::pair{row - 1, column - 1};
}

bool Area::valid() const {
  return firstRow >= 0 && firstRow <= lastRow && lastRow < kMaxRows && firstColumn >= 0 &&
         firstColumn <= lastColumn && lastColumn < kMaxColumns;
}

std::optional<Area> ParseArea(std::string_view text) {
  std::size_t colon = text.find(':');
  auto first = ParseCellName(text.substr(0, colon));
  auto last = colon == std::string_view::npos ? first : ParseCellName(text.substr(colon + 1));
  if (!first || !last) return std::nullopt;
  // The two corners may come in either order; "C5:A1" gives the same area as "A1:C5".
  return Area{std::min(first->first, last->first), std::max(first->first, last->first),
              std::min(first->second, last->second), std::max(first->second, last->second)};
}

std::string AreaName(const Area& area) {
  std::string name = CellName(area.firstRow, area.firstColumn);
  // A single cell is named without a colon, for example "B2".
  if (area.lastRow != area.firstRow || area.lastColumn != area.firstColumn)
    name += ":" + CellName(area.lastRow, area.lastColumn);
  return name;
}

bool ValidSheetName(std::string_view name) {
  // The limit counts UTF-8 characters, not bytes.
  if (name.empty() || CharacterCount(name) > kMaxSheetName) return false;
  if (name.front() == '\'' || name.back() == '\'') return false;
  return name.find_first_of("[]:*?/\\") == std::string_view::npos &&
         std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

Sheet::Sheet(std::string name, uint32_t id) : name_(std::move(name)), id_(id) {}

const Cell& Sheet::cell(int row, int column) const {
  // Reads beyond the used rows or columns return the shared empty cell.
  if (row < 0 || column < 0 || row >= usedRows()) return kEmptyCell;
  const auto& cells = rows_[row];
  return static_cast<std::size_t>(column) < cells.size() ? cells[column] : kEmptyCell;
}

bool Sheet::set(int row, int column, Cell value) {
  if (row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns) return false;
  // Setting an empty cell stores nothing; it clears a stored cell and trims, and it returns true
  // even when nothing was stored there.
  if (value.empty()) {
    if (row < usedRows() && static_cast<std::size_t>(column) < rows_[row].size()) {
      rows_[row][column] = Cell();
      trim();
    }
    return true;
  }
  // Rows and cells are grown only up to the position written, so each row stays as short as its
  // last cell.
  if (row >= usedRows()) rows_.resize(row + 1);
  auto& cells = rows_[row];
  if (static_cast<std::size_t>(column) >= cells.size()) cells.resize(column + 1);
  cells[column] = std::move(value);
  return true;
}

void Sheet::clear(const Area& area) {
  for (int r = area.firstRow; r <= area.lastRow && r < usedRows(); ++r) {
    auto& cells = rows_[r];
    for (int c = area.firstColumn; c <= area.lastColumn && static_cast<std::size_t>(c) < cells.size(); ++c)
      cells[c] = Cell();
  }
  trim();
}

// Keeps usedRows() exact: no trailing empty cells or rows.
void Sheet::trim() {
  // Row and cell trimming run together, so a row that lost its last non-empty cell can drop off
  // the end as well.
  for (auto& cells : rows_)
    while (!cells.empty() && cells.back().empty()) cells.pop_back();
  while (!rows_.empty() && rows_.back().empty()) rows_.pop_back();
}

int Sheet::usedColumns() const {
  std::size_t columns = 0;
  for (const auto& cells : rows_) columns = std::max(columns, cells.size());
  return static_cast<int>(columns);
}

double Sheet::widestText(int column, int firstRow, int lastRow) const {
  double widest = 0;
  // The width is measured from the text shown under the cell's number format, so a date column is
  // measured by its date text.
  for (int r = std::max(firstRow, 0); r <= lastRow && r < usedRows(); ++r) {
    const Cell& c = cell(r, column);
    if (!c.empty()) widest = std::max(widest, TextWidth(displayText(r, column)));
  }
  return widest;
}

void Sheet::formatArea(const Area& area, std::string format) {
  if (!area.valid()) return;
  // Areas the new one covers whole are forgotten; an area right above with
  // the same columns and format grows instead (a file read cell by cell).
  std::erase_if(formats_, [&](const auto& given) {
    const Area& a = given.first;
    return a.firstRow >= area.firstRow && a.lastRow <= area.lastRow && a.firstColumn >= area.firstColumn &&
           a.lastColumn <= area.lastColumn;
  });
  if (!formats_.empty()) {
    auto& [last, lastFormat] = formats_.back();
    // With A1:B1 formatted "0.00", a later A2:B2 in the same format only stretches that area to
    // A1:B2.
    if (lastFormat == format && last.firstColumn == area.firstColumn && last.lastColumn == area.lastColumn &&
        last.lastRow + 1 == area.firstRow) {
      last.lastRow = area.lastRow;
      return;
    }
  }
  formats_.emplace_back(area, std::move(format));
}

const std::string& Sheet::numberFormat(int row, int column) const {
  static const std::string kGeneral;
  // The scan runs backwards, so the most recently set area that covers the cell decides its
  // format.
  for (auto it = formats_.rbegin(); it != formats_.rend(); ++it) {
    const Area& a = it->first;
    if (row >= a.firstRow && row <= a.lastRow && column >= a.firstColumn && column <= a.lastColumn) return it->second;
  }
  return kGeneral;
}

void Sheet::setBold(const Area& area) {
  // An area that is already present is not added a second time; areas that overlap are all kept.
  if (area.valid() && std::find(bold_.begin(), bold_.end(), area) == bold_.end()) bold_.push_back(area);
}

bool Sheet::bold(int row, int column) const {
  return std::any_of(bold_.begin(), bold_.end(), [&](const Area& a) {
    return row >= a.firstRow && row <= a.lastRow && column >= a.firstColumn && column <= a.lastColumn;
  });
}

std::string Sheet::displayText(int row, int column) const {
  return DisplayText(cell(row, column), numberFormat(row, column));
}

double Sheet::width(int column) const {
  auto it = widths_.find(column);
  return it == widths_.end() ? kStandardWidth : it->second;
}

void Sheet::setWidth(int column, double width) {
  if (column < 0 || column >= kMaxColumns) return;
  if (!std::isfinite(width)) return;
  width = std::clamp(width, 0.0, kMaxWidth);
  // Whole pixels of the standard font (7 per character above one character,
  // 12 per character below), as files store them, so widths survive a save.
  width = width >= 1 ? std::round(width * 7) / 7 : std::round(width * 12) / 12;
  // A width that equals the standard one after rounding is erased instead of stored, so width()
  // reports the default.
  if (std::abs(width - kStandardWidth) < 0.01)
    widths_.erase(column);
  else
    widths_[column] = width;
}

bool Sheet::select(const Area& area) {
  if (!area.valid()) return false;
  selection_ = area;
  return true;
}

namespace {
constexpr const char* kQueryColumns[] = {"Name", "Sheet", "Range", "Query file", "System", "Options", "Parameters"};
constexpr int kParameterColumn = 6;
}  // namespace

std::string QueryRangeName(std::size_t index) { return "NorvaneQuery" + std::to_string(index + 1); }

std::vector<std::string> QueryRecordTexts(const QueryRecord& record) {
  // The order here matches kQueryColumns after the Name column, and QueryRecordOf reads the texts
  // back in the same order.
  std::vector<std::string> texts = {record.sheet, AreaName(record.range), record.queryFile, record.system, record.options};
  for (const auto& [name, value] : record.parameters) texts.push_back(name + "=" + value);
  return texts;
}

std::optional<QueryRecord> QueryRecordOf(const std::vector<std::string>& texts) {
  // The five fixed texts are the sheet, range, query file, system and options; every text after
  // them is a parameter.
  constexpr std::size_t kFixed = kParameterColumn - 1;  // the texts before the parameters
  if (texts.size() < kFixed) return std::nullopt;
  auto range = ParseArea(texts[1]);
  if (!range || texts[0].empty() || texts[2].empty()) return std::nullopt;
  QueryRecord r{texts[0], *range, texts[2], texts[3], texts[4], {}};
  for (std::size_t i = kFixed; i < texts.size(); ++i) {
    const std::size_t equals = texts[i].find('=');
    // A parameter text with no '=' or with an empty name is dropped; "a=b=c" gives the name "a"
    // and the value "b=c".
    if (equals != std::string::npos && equals > 0) r.parameters.emplace_back(texts[i].substr(0, equals), texts[i].substr(equals + 1));
  }
  return r;
}

void WriteQueryRecords(const std::vector<QueryRecord>& records, Sheet& sheet) {
  for (int c = 0; c < static_cast<int>(std::size(kQueryColumns)); ++c) sheet.set(0, c, Cell::Text(kQueryColumns[c]));
  // Row 0 holds the header, so records are written from row 1 until the sheet's rows run out.
  for (std::size_t i = 0; i < records.size() && i + 1 < static_cast<std::size_t>(kMaxRows); ++i) {
    const int row = static_cast<int>(i) + 1;
    sheet.set(row, 0, Cell::Text(QueryRangeName(i)));
    int column = 1;
    for (std::string& text : QueryRecordTexts(records[i]))
      if (column < kMaxColumns) sheet.set(row, column++, Cell::Text(std::move(text)));
  }
}

std::vector<QueryRecord> ReadQueryRecords(const Sheet& sheet) {
  std::vector<QueryRecord> records;
  // The header row and the Name column are skipped; reading runs to at least column 5, so the five
  // fixed texts exist even when the rows are short.
  for (int row = 1; row < sheet.usedRows(); ++row) {
    std::vector<std::string> texts;
    for (int column = 1; column < std::max(sheet.usedColumns(), kParameterColumn); ++column)
      texts.push_back(DisplayText(sheet.cell(row, column)));
    if (auto record = QueryRecordOf(texts)) records.push_back(std::move(*record));
  }
  return records;
}

void Workbook::rememberQuery(QueryRecord record) {
  // A query is identified by its sheet and the top-left corner of its range; a new record for the
  // same corner replaces the old one even when its size changed.
  auto same = std::find_if(queries_.begin(), queries_.end(), [&](const QueryRecord& r) {
    return r.sheet == record.sheet && r.range.firstRow == record.range.firstRow &&
           r.range.firstColumn == record.range.firstColumn;
  });
  if (same == queries_.end())
    queries_.push_back(std::move(record));
  else
    *same = std::move(record);
}

// A new workbook holds a sheet named Sheet1 whose id comes from nextId_.
Workbook::Workbook() { addSheet("Sheet1"); }

Workbook Workbook::Empty() {
  Workbook book;
  // The sheet made by the constructor is removed, but the id it used stays taken.
  book.sheets_.clear();
  return book;
}

Sheet* Workbook::findSheet(uint32_t id) {
  for (auto& s : sheets_)
    if (s->id() == id) return s.get();
  return nullptr;
}

Sheet* Workbook::findSheet(std::string_view name) {
  // Names are compared without regard to ASCII case, which addSheet relies on to refuse "sheet1"
  // beside "Sheet1".
  for (auto& s : sheets_)
    if (EqualNoCase(s->name(), name)) return s.get();
  return nullptr;
}

Sheet& Workbook::addSheet(std::string_view name) {
  std::string chosen(name);
  // An invalid or taken name is replaced by "Sheet<n>", counting up from the sheet count plus one;
  // with two sheets and the name "Sheet1" taken, "Sheet3" is tried first.
  for (int n = static_cast<int>(sheets_.size()) + 1; !ValidSheetName(chosen) || findSheet(chosen); ++n)
    chosen = "Sheet" + std::to_string(n);
  sheets_.push_back(std::make_unique<Sheet>(chosen, nextId_++));
  return *sheets_.back();
}

Sheet* Workbook::activeSheet() { return sheets_.empty() ? nullptr : sheets_[active_].get(); }
const Sheet* Workbook::activeSheet() const { return sheets_.empty() ? nullptr : sheets_[active_].get(); }

void Workbook::activate(std::size_t index) {
  // An index outside the sheet list is ignored, and the active sheet stays as it was.
  if (index < sheets_.size()) active_ = index;
}

}  // namespace sheet
