// .xlsx through libxlsxwriter: every cell keeps its kind (numbers as numbers,
// texts as texts, logical values, errors as a formula of the error with the
// error as its value), column widths, the selection and the active sheet.
#include <xlsxwriter.h>

#include <map>

#include "platform/file_replacement.h"
#include "sheet/files.h"
#include "xlsx_query_part.h"

namespace sheet {

namespace {

constexpr std::size_t kMaxXlsxText = 32767;  // characters of one cell in the format

// One format of the workbook per number format text and boldness.
class NumberFormats {
 public:
  explicit NumberFormats(lxw_workbook* wb) : wb_(wb) {}
  lxw_format* operator()(const std::string& text, bool bold) {
    if (text.empty() && !bold) return nullptr;
    lxw_format*& format = formats_[{text, bold}];
    if (!format) {
      format = workbook_add_format(wb_);
      if (!text.empty()) format_set_num_format(format, text.c_str());
      if (bold) format_set_bold(format);
    }
    return format;
  }

 private:
  lxw_workbook* wb_;
  std::map<std::pair<std::string, bool>, lxw_format*> formats_;  // owned by the workbook
};

lxw_error WriteCell(lxw_worksheet* ws, int row, int column, const Cell& cell, lxw_format* format) {
  switch (cell.kind) {
    case CellKind::Empty:
      return LXW_NO_ERROR;
    case CellKind::Number:
    case CellKind::Integer:
      return worksheet_write_number(ws, row, column, cell.number, format);
    case CellKind::Text:
      if (cell.text.empty()) return worksheet_write_string(ws, row, column, "", nullptr);
      return worksheet_write_string(ws, row, column, cell.text.c_str(), format);
    case CellKind::Logical:
      return worksheet_write_boolean(ws, row, column, cell.number != 0, nullptr);
    case CellKind::Error: {
      std::string error = DisplayText(cell);
      return worksheet_write_formula_str(ws, row, column, ("=" + error).c_str(), nullptr, error.c_str());
    }
  }
  return LXW_NO_ERROR;
}

std::string WriteSheet(lxw_worksheet* ws, const Sheet& sheet, NumberFormats& formats) {
  for (const auto& [column, width] : sheet.widths())
    worksheet_set_column(ws, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column), width, nullptr);
  const Area& s = sheet.selection();
  worksheet_set_selection(ws, s.firstRow, s.firstColumn, s.lastRow, s.lastColumn);
  if (sheet.frozenRows() > 0) worksheet_freeze_panes(ws, static_cast<lxw_row_t>(sheet.frozenRows()), 0);
  const int columns = sheet.usedColumns();
  for (int r = 0; r < sheet.usedRows(); ++r)
    for (int c = 0; c < columns; ++c) {
      const Cell& cell = sheet.cell(r, c);
      if (cell.kind == CellKind::Text && cell.text.size() > kMaxXlsxText)
        return "cell " + sheet.name() + "!" + CellName(r, c) + " holds more than 32767 characters";
      if (lxw_error e = WriteCell(ws, r, c, cell, formats(sheet.numberFormat(r, c), sheet.bold(r, c))); e != LXW_NO_ERROR)
        return "cell " + sheet.name() + "!" + CellName(r, c) + ": " + lxw_strerror(e);
    }
  return {};
}

// "='Sheet 1'!$A$1:$C$9" for a defined name.
std::string RangeFormula(const QueryRecord& record) {
  std::string sheetName;
  for (char c : record.sheet) sheetName += c == '\'' ? std::string("''") : std::string(1, c);
  const Area& a = record.range;
  const auto absolute = [](int row, int column) { return "$" + ColumnName(column) + "$" + std::to_string(row + 1); };
  return "='" + sheetName + "'!" + absolute(a.firstRow, a.firstColumn) + ":" + absolute(a.lastRow, a.lastColumn);
}

}  // namespace

std::string WriteQueryPart(lxw_workbook* wb, const std::vector<QueryRecord>& records) {
  if (records.empty()) return {};
  Sheet texts(kQuerySheetName, 0);
  WriteQueryRecords(records, texts);
  lxw_worksheet* ws = workbook_add_worksheet(wb, kQuerySheetName);
  if (!ws) return "cannot add the sheet " + std::string(kQuerySheetName);
  NumberFormats none(wb);
  if (std::string error = WriteSheet(ws, texts, none); !error.empty()) return error;
  worksheet_hide(ws);
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].range.valid()) workbook_define_name(wb, QueryRangeName(i).c_str(), RangeFormula(records[i]).c_str());
  }
  return {};
}

FileResult WriteXlsx(const std::filesystem::path& path, const Workbook& book) {
  if (book.sheetCount() == 0) return {false, "the workbook has no sheet"};
  // Written beside the target under a name of its own and renamed over it,
  // so a failed save never leaves half a file where the old one was.
  std::string error;
  auto replacement = platform::FileReplacement::Begin(path, &error);
  if (!replacement) return {false, error};
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;  // rows go out as they are written
  lxw_workbook* wb = workbook_new_opt(replacement->temporaryPath().c_str(), &options);
  if (!wb) return {false, "cannot write " + path.string()};
  NumberFormats formats(wb);
  for (std::size_t i = 0; i < book.sheetCount() && error.empty(); ++i) {
    const Sheet& sheet = book.sheet(i);
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.name().c_str());
    if (!ws) {
      error = "cannot add the sheet " + sheet.name();
      break;
    }
    if (i == book.activeIndex()) worksheet_activate(ws);
    error = WriteSheet(ws, sheet, formats);
  }
  if (error.empty()) error = WriteQueryPart(wb, book.queries());
  lxw_error closed = workbook_close(wb);
  if (error.empty() && closed != LXW_NO_ERROR) error = std::string("cannot write the file: ") + lxw_strerror(closed);
  if (!error.empty()) return {false, path.string() + ": " + error};
  if (!replacement->commit(&error)) return {false, error};
  return {true, {}};
}

}  // namespace sheet
