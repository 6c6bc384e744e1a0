// fExecQuery: a saved query run into the active sheet.
#include <algorithm>

#include "core/host_transfer.h"
#include "core/query_run.h"
#include "core/row_source.h"
#include "core/resources.h"
#include "xl/commands.h"
#include "xl/frame.h"
#include "xl/select_dialog.h"
#include "xl/xl_call.h"

namespace addin::xl {
namespace {

struct Placement {
  int firstRow = 0;
  int lastRow = 0;
  int firstColumn = 0;
  int currentRow = 0;
  int columns = 0;           // described by the host
  bool beyondSheet = false;  // a column past the sheet's last one
};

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
  return true;
}

// Esc: asks whether to stop; true when the user chose to.
bool StopAsked() {
  Result pressed;
  Call(xlAbort, pressed.get());
  if (pressed.type() != xltypeBool || (*pressed).val.xbool == 0) return false;
  if (Alert(Text(strings::kStopAsk), 1)) {
    RestoreStatus();
    return true;
  }
  Call(xlAbort, nullptr, {Value::Logical(false)});
  return false;
}

// Places the rows of a run into the sheet below the selection's first
// cell: headers first when the query asks for them, values left to right.
class SheetSink : public RowSink {
 public:
  SheetSink(Placement& p, const QueryHeader& header)
      : p_(p), headers_(header.optionBits & kOptionColumnHeaders), noPrefix_(header.optionBits & kOptionNoPrefix) {}

  bool columns(const std::vector<ColumnEntry>& entries) override {
    p_.columns = static_cast<int>(entries.size());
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
      if (column <= kLastSheetColumn && !std::holds_alternative<EmptyCell>(values[i].value))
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

 private:
  Placement& p_;
  bool headers_;
  bool noPrefix_;
};

void FitColumns(int columnCount, int firstColumn) {
  const int lastColumn = std::min(firstColumn + std::max(columnCount, 1) - 1, kLastSheetColumn);
  Call(xlcColumnWidth, nullptr,
       {Value::Number(0), Value::Area(0, kLastSheetRow, firstColumn, lastColumn), Value::Logical(false),
        Value::Number(3)});
}

void RunTransfer(const QueryHeader& header, Placement& p) {
  ShowStatus(Text(strings::kWorking));
  QueryRunRequest run;
  run.header = header;
  if (header.optionBits & kOptionHasParameters) {
    std::string working = header.statement;
    working.resize(kRequestBufferSize, '\0');
    if (ShowTwoParam(working.data()) != 1) return;
    run.header.statement = working.c_str();
  }
  run.optionsClause = State().options.clause;
  run.owner = [] {
    State().helpOwner = FindMainWindow();
    return State().helpOwner;
  };
  run.textLimit = kCellTextLimit;
  const bool headers = header.optionBits & kOptionColumnHeaders;
  p.currentRow = headers ? p.firstRow + 1 : p.firstRow;
  // The sheet ends at its last row: rows past it are counted and reported.
  // A selected area of more than one row ends the run where it ends.
  run.rowLimit = static_cast<uint64_t>(std::max(kLastSheetRow - p.currentRow + 1, 0));
  if (p.firstRow != p.lastRow && p.lastRow < kLastSheetRow)
    run.fetchLimit = static_cast<uint64_t>(std::max(p.lastRow - p.currentRow + 1, 1));
  SheetSink sink(p, header);
  const QueryRunOutcome outcome = RunQueryRows(TheTransferEngine(), run, sink);
  switch (outcome.end) {
    case RowsEnd::Refused:
      Alert(outcome.message, 0);
      return;
    case RowsEnd::NotStarted:
      Call(xlDisableXLMsgs, nullptr);
      return;
    case RowsEnd::Failed:
      Alert(Text(strings::kTransferFailed), 1);
      break;
    case RowsEnd::Done:
    case RowsEnd::Stopped:
      if (header.optionBits & kOptionAutoCellWidth) FitColumns(std::max<int>(header.columnCount, p.columns), p.firstColumn);
      break;
  }
  if (outcome.rowsLeftOut > 0) Alert(TheResources().format(strings::kRowsLeftOut, static_cast<long>(outcome.rowsLeftOut)), 0);
  if (outcome.textsCut > 0) Alert(TheResources().format(strings::kTextsCut, outcome.textsCut), 0);
}

}  // namespace

int32_t ExecQuery() {
  {
    Result sheet;
    if (Call(xlSheetId, sheet.get()) != xlretSuccess) {
      Alert(Text(strings::kNoActiveSheet), 1);
      return 1;
    }
  }
  QueryHeader header;
  const std::string path = SelectQueryFile();
  if (!path.empty()) {
    const QueryFileRead read = ReadQueryFile(path, header);
    if (read == QueryFileRead::StatementTooLong) Alert(Text(strings::kStatementTooLong), 0);
    header.optionBits = read == QueryFileRead::Ok ? static_cast<int16_t>(header.optionBits + 1) : 0;
  }
  State().options = LoadConvOptions();
  if (header.optionBits & kOptionRead) {
    if (!TheTransferEngine().load()) {
      Alert(Text(strings::kEngineNotLoadable), 0);
      RestoreStatus();
      Call(xlDisableXLMsgs, nullptr);
      return 1;
    }
    Placement placement;
    if (ReadSelection(placement)) RunTransfer(header, placement);
    TheTransferEngine().unload(true);
  }
  RestoreStatus();
  return 1;
}

}  // namespace addin::xl
