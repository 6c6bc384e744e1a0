// The workbook model: sheets of typed cells, the selection and column widths,
// kept within the limits of the spreadsheet the add-ins were written for
// (16384 rows, 256 columns).
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sheet {

constexpr int kMaxRows = 16384;
constexpr int kMaxColumns = 256;
constexpr double kStandardWidth = 8.43;  // characters of the standard font
constexpr double kMaxWidth = 255.0;
constexpr std::size_t kMaxSheetName = 31;

enum class CellKind : uint8_t { Empty, Number, Integer, Text, Logical, Error };

// One cell. Texts are UTF-8; errors carry their code (xlerrNA, ...).
struct Cell {
  CellKind kind = CellKind::Empty;
  double number = 0;  // Number and Integer values, Logical 0/1, Error code
  std::string text;   // Text only

  static Cell Number(double value);  // a value that is not finite becomes #NUM!
  static Cell Integer(int value);
  static Cell Text(std::string utf8);
  static Cell Logical(bool value);
  static Cell Error(int code);

  bool empty() const { return kind == CellKind::Empty; }
  bool operator==(const Cell&) const = default;
};

// The text a person sees in the cell ("General" number format).
std::string DisplayText(const Cell& cell);
// The text of a number cell in a number format: "0", "0.00" (decimal places
// as zeros) or a date and time format of the tokens yyyy mm dd hh mm ss
// ("yyyy-mm-dd hh:mm:ss"; mm after hh is minutes). Other cells, and a format
// not of this kind, show as DisplayText.
std::string DisplayText(const Cell& cell, std::string_view format);
// How wide a text shows in the standard font, in widths of the digit 0
// (capitals wider, i, l and punctuation narrower), for best fits.
double TextWidth(std::string_view utf8);
// Shortest text that reads back as the same double ("0.1", "12345678901234567").
std::string NumberText(double value);
// "#N/A" for xlerrNA ...; empty for an unknown code.
std::string ErrorText(int code);
// The code of an error text, or nothing.
std::optional<int> ErrorCode(std::string_view text);

// Column letters "A".."IV" and cell names "B3" (0-based row and column).
std::string ColumnName(int column);
std::string CellName(int row, int column);
// Parses "B3" / "$B$3" (case-insensitive) within the sheet's limits.
std::optional<std::pair<int, int>> ParseCellName(std::string_view name);

// A rectangle of cells, 0-based and inclusive.
struct Area {
  int firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
  bool valid() const;
  bool operator==(const Area&) const = default;
};
// Parses "A1" or "A1:C9" (either corner order).
std::optional<Area> ParseArea(std::string_view text);
std::string AreaName(const Area& area);

class Sheet {
 public:
  Sheet(std::string name, uint32_t id);

  const std::string& name() const { return name_; }
  void rename(std::string name) { name_ = std::move(name); }
  uint32_t id() const { return id_; }

  // Cells outside the limits read as empty and cannot be set (false).
  const Cell& cell(int row, int column) const;
  bool set(int row, int column, Cell value);
  void clear(const Area& area);
  // One past the last row / column holding a cell (0 when the sheet is empty).
  int usedRows() const { return static_cast<int>(rows_.size()); }
  int usedColumns() const;
  // Width of the widest display text among the column's cells in rows
  // first..last, in widths of the digit 0 of the standard font (0 when none).
  double widestText(int column, int firstRow, int lastRow) const;

  // Number formats given to areas of cells (FORMAT.NUMBER): a cell shows
  // in the format of the last area given that holds it, else in General.
  // The format stays with the cell when its value changes.
  void formatArea(const Area& area, std::string format);
  const std::string& numberFormat(int row, int column) const;
  // The text a person sees in the cell, in its number format.
  std::string displayText(int row, int column) const;
  // Bold cells (a header row), and the rows kept in view above the rest.
  void setBold(const Area& area);
  bool bold(int row, int column) const;
  int frozenRows() const { return frozenRows_; }
  void setFrozenRows(int rows) { frozenRows_ = std::clamp(rows, 0, kMaxRows); }

  double width(int column) const;
  void setWidth(int column, double width);  // clamped to 0..255
  const std::map<int, double>& widths() const { return widths_; }

  const Area& selection() const { return selection_; }
  bool select(const Area& area);  // false for an area outside the limits

 private:
  void trim();

  std::string name_;
  uint32_t id_;
  std::vector<std::vector<Cell>> rows_;  // rows_[r] holds columns 0..size-1
  std::map<int, double> widths_;         // only widths other than the standard
  std::vector<std::pair<Area, std::string>> formats_;  // in the order given
  std::vector<Area> bold_;
  int frozenRows_ = 0;
  Area selection_;
};

// A query run into the workbook, kept so that it can be run again into the
// same place (a refresh): which query file, with which parameter values,
// system and output options, filled which range.
struct QueryRecord {
  std::string sheet;      // the sheet's name
  Area range;             // the header row (when the query has one) and the rows
  std::string queryFile;  // the path it ran from
  std::string system;     // chosen at the run; empty: the query's own
  std::string options;    // the output options as NVD.INI keeps them ("1,0,1,1")
  std::vector<std::pair<std::string, std::string>> parameters;  // name, value
  bool operator==(const QueryRecord&) const = default;
};

// In an .xlsx file the records travel as a hidden sheet of texts, one row
// each below a header row (name, sheet, range, query file, system,
// options, then NAME=VALUE per parameter), and each range as a defined name.
inline constexpr const char* kQuerySheetName = "NorvaneQueries";
std::string QueryRangeName(std::size_t index);  // "NorvaneQuery1", ...
// The hidden sheet's texts for the records, and the records read back from
// such a sheet (rows that do not make a record are left out).
void WriteQueryRecords(const std::vector<QueryRecord>& records, Sheet& sheet);
std::vector<QueryRecord> ReadQueryRecords(const Sheet& sheet);
// One record as the texts of its row after the name (sheet, range, query
// file, system, options, NAME=VALUE...), and back: the form an add-in
// gives it in (DEFINE.NAME of a hidden name over an array of texts).
std::vector<std::string> QueryRecordTexts(const QueryRecord& record);
std::optional<QueryRecord> QueryRecordOf(const std::vector<std::string>& texts);

class Workbook {
 public:
  Workbook();  // one empty sheet, "Sheet1"

  // An empty workbook (no sheet), for readers that add their own.
  static Workbook Empty();

  std::size_t sheetCount() const { return sheets_.size(); }
  Sheet& sheet(std::size_t index) { return *sheets_[index]; }
  const Sheet& sheet(std::size_t index) const { return *sheets_[index]; }
  Sheet* findSheet(uint32_t id);
  Sheet* findSheet(std::string_view name);  // case-insensitive
  // Adds a sheet; an unusable or taken name gets "SheetN" instead.
  Sheet& addSheet(std::string_view name);

  Sheet* activeSheet();
  const Sheet* activeSheet() const;
  std::size_t activeIndex() const { return active_; }
  void activate(std::size_t index);

  std::vector<QueryRecord>& queries() { return queries_; }
  const std::vector<QueryRecord>& queries() const { return queries_; }
  // Keeps a record, one per place: a run into the place (sheet and first
  // cell) of an earlier one takes over its record.
  void rememberQuery(QueryRecord record);

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }

 private:
  std::vector<std::unique_ptr<Sheet>> sheets_;
  std::size_t active_ = 0;
  uint32_t nextId_ = 1;
  std::string title_ = "Book1";
  std::vector<QueryRecord> queries_;
};

// A sheet name the file formats accept: 1..31 characters, none of []:*?/\ .
bool ValidSheetName(std::string_view name);

}  // namespace sheet
