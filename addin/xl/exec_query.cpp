// fExecQuery: a saved query run into the active sheet.
#include <algorithm>
#include <string>
#include <vector>

#include "core/host_transfer.h"
#include "core/parameters.h"
#include "core/query_run.h"
#include "core/row_source.h"
#include "core/resources.h"
#include "xl/commands.h"
#include "xl/exec_query.h"
#include "xl/frame.h"
#include "xl/select_dialog.h"
#include "xl/substitution_report.h"
#include "xl/xl_call.h"
#include "platform/codepage.h"
#include "settings/settings.h"

namespace addin::xl {
namespace {

void SetCell(int row, int column, const CellValue& value) {
  Call(xlSet, nullptr, {Value::Cell(row, column), ValueOf(value)});
}

// The selection's first and last row and first column; false without one.
bool ReadSelection(Placement& p) {
  const std::optional<XLREF> area = SelectedArea();
  if (!area) return false;
  p.firstRow = area->rwFirst;
  p.lastRow = area->rwLast;
  p.firstColumn = area->colFirst;
  p.lastColumn = area->colLast;
  return true;
}

// Places the rows of a run into the sheet below the selection's first
// cell: headers first when the query asks for them, values left to right.
class SheetSink : public RowSink {
 public:
  SheetSink(Placement& p, const QueryHeader& header)
      : p_(p), headers_(header.optionBits & kOptionColumnHeaders), noPrefix_(header.optionBits & kOptionNoPrefix) {}

  bool columns(const std::vector<ColumnEntry>& entries) override {
    p_.columns = static_cast<int>(entries.size());
    entries_ = entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const int column = p_.firstColumn + static_cast<int>(i);
      if (column > kLastSheetColumn) {
        p_.beyondSheet = true;
      } else if (headers_) {
        SetCell(p_.firstRow, column, HeaderText(entries[i].name, noPrefix_));
      }
    }
    Call(xlDisableXLMsgs, nullptr);
    if (p_.beyondSheet) Alert(Text(strings::kTooManyColumns), 0);
    return true;
  }

  bool row(std::span<const FieldValue> values) override {
    for (std::size_t i = 0; i < values.size(); ++i) {
      const int column = p_.firstColumn + static_cast<int>(i);
      // A null value empties its cell (Missing clears it); a type the
      // add-in does not place leaves the cell as it was.
      if (column <= kLastSheetColumn && (values[i].null || !std::holds_alternative<EmptyCell>(values[i].value)))
        SetCell(p_.currentRow, column, values[i].value);
    }
    ++p_.currentRow;
    return true;
  }

  // Every tenth row: progress, and Esc offers to stop.
  bool keepGoing(uint64_t) override {
    const int placed = p_.currentRow - p_.firstRow;
    if (placed % 10 != 9) return true;
    ShowStatus(TheResources().format(strings::kProgressRow, placed + 1));
    return !StopAsked();
  }

  const std::vector<ColumnEntry>& entries() const { return entries_; }

 private:
  Placement& p_;
  std::vector<ColumnEntry> entries_;
  bool headers_;
  bool noPrefix_;
};

void FitColumns(int columnCount, int firstColumn) {
  const int lastColumn = std::min(firstColumn + std::max(columnCount, 1) - 1, kLastSheetColumn);
  Call(xlcColumnWidth, nullptr,
       {Value::Number(0), Value::Area(0, kLastSheetRow, firstColumn, lastColumn), Value::Logical(false),
        Value::Number(3)});
}

// Number formats for the rows placed, column by column, as the output
// options ask (FORMAT.NUMBER works on the selection, which is put back).
void FormatColumns(const std::vector<ColumnEntry>& entries, const settings::OutputOptions& output, int firstDataRow,
                   const Placement& p) {
  if (p.currentRow <= firstDataRow || (!output.formats && !output.dates)) return;
  bool formatted = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const int column = p.firstColumn + static_cast<int>(i);
    const std::string format = ColumnNumberFormat(entries[i].type, entries[i].decimals, output.formats, output.dates);
    if (column > kLastSheetColumn || format.empty()) continue;
    Call(xlcSelect, nullptr, {Value::Area(firstDataRow, p.currentRow - 1, column, column)});
    Call(xlcFormatNumber, nullptr, {Value::Text(format)});
    formatted = true;
  }
  if (formatted) Call(xlcSelect, nullptr, {Value::Area(p.firstRow, p.lastRow, p.firstColumn, p.lastColumn)});
}

}  // namespace

SheetArea FilledArea(const Placement& p) {
  return {p.firstRow, std::max(p.currentRow - 1, p.firstRow), p.firstColumn,
          std::min(p.firstColumn + std::max(p.columns, 1) - 1, kLastSheetColumn)};
}

bool RunTransfer(const QueryHeader& header, RunRecord& record, Placement& p) {
  ShowStatus(Text(strings::kWorking));
  QueryRunRequest run;
  run.header = header;
  if (header.optionBits & kOptionHasParameters && !AnswerParameters(run.header.statement, record.parameters))
    return false;
  run.optionsClause = State().options.clause;
  run.owner = [] {
    State().helpOwner = FindMainWindow();
    return State().helpOwner;
  };
  run.textLimit = kCellTextLimit;
  const settings::OutputOptions& output = record.output;
  run.form = MakeRecordForm(output, State().options.values);
  const bool headers = header.optionBits & kOptionColumnHeaders;
  p.currentRow = headers ? p.firstRow + 1 : p.firstRow;
  // The sheet ends at its last row: rows past it are counted and reported.
  // A selected area of more than one row ends the run where it ends.
  run.rowLimit = static_cast<uint64_t>(std::max(kLastSheetRow - p.currentRow + 1, 0));
  if (p.firstRow != p.lastRow && p.lastRow < kLastSheetRow)
    run.fetchLimit = static_cast<uint64_t>(std::max(p.lastRow - p.currentRow + 1, 1));
  run.firstRowNumber = static_cast<std::size_t>(p.currentRow) + 1;
  SheetSink sink(p, header);
  const QueryRunOutcome outcome = RunQueryRows(TheTransferEngine(), run, sink);
  p.substituted = outcome.substituted;
  bool placed = false;
  switch (outcome.end) {
    case RowsEnd::Refused:
      Alert(outcome.message, 0);
      return false;
    case RowsEnd::NotStarted:
      Call(xlDisableXLMsgs, nullptr);
      return false;
    case RowsEnd::Failed:
      Alert(Text(strings::kTransferFailed), 1);
      break;
    case RowsEnd::Done:
    case RowsEnd::Stopped:
      FormatColumns(sink.entries(), output, headers ? p.firstRow + 1 : p.firstRow, p);
      if (header.optionBits & kOptionAutoCellWidth) FitColumns(std::max<int>(header.columnCount, p.columns), p.firstColumn);
      RecordRun(record, FilledArea(p));
      placed = true;
      break;
  }
  if (outcome.rowsLeftOut > 0) Alert(TheResources().format(strings::kRowsLeftOut, static_cast<long>(outcome.rowsLeftOut)), 0);
  if (outcome.textsCut > 0) Alert(TheResources().format(strings::kTextsCut, outcome.textsCut), 0);
  return placed;
}

int32_t ExecQuery() {
  if (!ActiveSheetOrSaid()) return 1;
  QueryHeader header;
  RunRecord record;
  record.output = settings::ReadOutputOptions();
  const ChosenQuery chosen = SelectQueryFile();
  if (!chosen.path.empty()) {
    const QueryFileRead read = ReadQueryFile(chosen.path, header);
    // Texts cross to the spreadsheet in its code page, at most 255 at a
    // time: a path that does not survive that is not recorded, since a
    // record naming another file would be worse than none.
    const std::string ansi = platform::Utf8ToAnsi(chosen.path);
    if (ansi.size() <= kCountedStringLimit && platform::AnsiToUtf8(ansi) == chosen.path) record.queryFile = ansi;
    // The system chosen in the dialog; the file itself is not changed.
    const std::size_t blank = chosen.system.find_first_not_of(' ');
    if (blank != std::string::npos) {
      const std::string system = chosen.system.substr(blank, chosen.system.find_last_not_of(' ') + 1 - blank);
      if (system != header.systemName) record.system = system;
      header.systemName = system;
    }
    if (read == QueryFileRead::StatementTooLong) Alert(Text(strings::kStatementTooLong), 0);
    header.optionBits = read == QueryFileRead::Ok ? static_cast<int16_t>(header.optionBits + 1) : 0;
  }
  State().options = LoadConvOptions();
  if (header.optionBits & kOptionRead) {
    if (!EngineLoadedOrSaid()) return 1;
    Placement placement;
    if (ReadSelection(placement)) RunTransfer(header, record, placement);
    TheTransferEngine().unload(true);
    if (placement.substituted.count() > 0) {
      ReportSubstitutions(placement.substituted);  // stays on the status bar
      return 1;
    }
  }
  RestoreStatus();
  return 1;
}

}  // namespace addin::xl
