/*
 * Writes a query run into the workbook as a hidden name over a one-row array of counted strings,
 * and reads such names back as RecordedRun values. AreaText and ParseAreaText convert between
 * SheetArea and the A1-style text kept in the second cell, with ColumnLetters and ParseCell doing
 * each corner. RecordedRuns keeps the hidden names that begin with kRecordName and drops any whose
 * texts do not read as a record.
 */
#include "xl/run_record.h"

#include <algorithm>
#include <cctype>

#include "core/query_run.h"
#include "xl/xl_call.h"

namespace addin::xl {
namespace {

constexpr const char* kRecordName = "NorvaneQuery";
constexpr std::size_t kFixedTexts = 5;  // sheet, range, query file, system, options

// "A", ..., "Z", "AA", ... for a 0-based column.
std::string ColumnLetters(int column) {
  std::string letters;
  // Letters are built from the right with no zero digit. Column 27 gives n = 28, then B with n =
  // 1, then A, so AB.
  for (int n = column + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return letters;
}

// "B3" (letters, then a row number) within the sheet; row and column 0-based.
std::optional<std::pair<int, int>> ParseCell(const std::string& text) {
  std::size_t i = 0;
  int column = 0;
  // At most two letters and five digits are read. A character left over, a missing part or a cell
  // past the sheet's last row or column gives nullopt. B3 gives column 2 and row 3, returned
  // 0-based and row first as (2, 1).
  while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])) && i < 2)
    column = column * 26 + (std::toupper(static_cast<unsigned char>(text[i++])) - 'A' + 1);
  int row = 0;
  const std::size_t digits = i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i - digits < 5) row = row * 10 + (text[i++] - '0');
  if (i != text.size() || column == 0 || row == 0 || column - 1 > kLastSheetColumn || row - 1 > kLastSheetRow)
    return std::nullopt;
  return std::pair{row - 1, column - 1};
}

// The texts of a result that is an array of texts, in ANSI.
std::vector<std::string> TextsOf(const XLOPER& value) {
  std::vector<std::string> texts;
  if ((value.xltype & xltypeMask) != xltypeMulti || !value.val.array.lparray) return texts;
  const std::size_t count = static_cast<std::size_t>(value.val.array.rows) * value.val.array.columns;
  for (std::size_t i = 0; i < count; ++i) {
    const CellValue cell = CellValueOf(value.val.array.lparray[i]);
    // A cell that is not text becomes an empty string, so each text keeps its position.
    texts.push_back(std::holds_alternative<std::string>(cell) ? std::get<std::string>(cell) : std::string());
  }
  return texts;
}

std::optional<RecordedRun> RecordedRunOf(const std::string& name, const std::vector<std::string>& texts) {
  if (texts.size() < kFixedTexts) return std::nullopt;
  const std::optional<SheetArea> area = ParseAreaText(texts[1]);
  // A record needs the five fixed texts, a range that parses, and a non-empty sheet and query
  // file.
  if (!area || texts[0].empty() || texts[2].empty()) return std::nullopt;
  RecordedRun run{name, texts[0], texts[1], *area, {texts[2], texts[3], settings::ParseOutputOptions(texts[4]), {}}};
  for (std::size_t i = kFixedTexts; i < texts.size(); ++i) {
    // Split at the first '=': A=1=2 gives name A and value 1=2. A text with no '=', or one that
    // starts with it, is dropped.
    const std::size_t equals = texts[i].find('=');
    if (equals != std::string::npos && equals > 0)
      run.record.parameters.push_back({texts[i].substr(0, equals), texts[i].substr(equals + 1)});
  }
  return run;
}

}  // namespace

std::string AreaText(const SheetArea& area) {
  return ColumnLetters(area.firstColumn) + std::to_string(area.firstRow + 1) + ":" + ColumnLetters(area.lastColumn) +
         std::to_string(area.lastRow + 1);
}

std::optional<SheetArea> ParseAreaText(const std::string& text) {
  const std::size_t colon = text.find(':');
  const auto first = ParseCell(text.substr(0, colon));
  const auto last = colon == std::string::npos ? first : ParseCell(text.substr(colon + 1));
  if (!first || !last) return std::nullopt;
  // Corners are ordered, so E12:C8 reads as C8:E12. Without a colon the whole text is one cell,
  // used for both corners.
  return SheetArea{std::min(first->first, last->first), std::max(first->first, last->first),
                   std::min(first->second, last->second), std::max(first->second, last->second)};
}

std::string ActiveSheetName() {
  Result selection, name;
  if (Call(xlfSelection, selection.get()) != xlretSuccess ||
      CallWith(xlSheetNm, name.get(), {selection.get()}) != xlretSuccess || name.type() != xltypeStr)
    return {};
  const std::string text = std::get<std::string>(CellValueOf(*name));
  const std::size_t close = text.find(']');
  return close == std::string::npos ? text : text.substr(close + 1);
}

void RecordRun(const RunRecord& record, const SheetArea& area) {
  if (record.queryFile.empty()) return;
  std::vector<std::string> texts = {ActiveSheetName(), AreaText(area), record.queryFile, record.system,
                                    settings::FormatOutputOptions(record.output)};
  std::vector<std::string> named;
  for (const ParameterSlot& slot : record.parameters) {
    if (std::find(named.begin(), named.end(), slot.name) != named.end()) continue;  // asked for once
    named.push_back(slot.name);
    texts.push_back(slot.name + "=" + slot.value);
  }
  // The cells point into these buffers, so counted must live until xlcDefineName returns. Texts
  // longer than kCountedStringLimit are cut.
  std::vector<std::string> counted;
  for (const std::string& text : texts) counted.push_back(CountedString(text));
  std::vector<XLOPER> cells(counted.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    cells[i].xltype = xltypeStr;
    cells[i].val.str = counted[i].data();
  }
  XLOPER definition{};
  definition.xltype = xltypeMulti;
  definition.val.array.lparray = cells.data();
  definition.val.array.rows = 1;
  definition.val.array.columns = static_cast<uint16_t>(cells.size());
  Value name = Value::Text(kRecordName), hidden = Value::Logical(true), missing = Value::Missing();
  CallWith(xlcDefineName, nullptr, {name.get(), &definition, missing.get(), missing.get(), hidden.get()});
}

std::vector<RecordedRun> RecordedRuns() {
  std::vector<RecordedRun> runs;
  Result names;
  Call(xlfNames, names.get(), {Value::Missing(), Value::Integer(2)});  // 2: hidden names
  for (const std::string& name : TextsOf(*names)) {
    // A prefix test: NorvaneQuery3 passes, while a name holding the prefix further in does not.
    if (name.rfind(kRecordName, 0) != 0) continue;
    Result definition;
    Call(xlfGetName, definition.get(), {Value::Text(name)});
    if (auto run = RecordedRunOf(name, TextsOf(*definition))) runs.push_back(std::move(*run));
  }
  return runs;
}

}  // namespace addin::xl
