// fExecQuery: a saved query run into the active sheet.
#include <algorithm>

#include "core/host_transfer.h"
#include "core/query_run.h"
#include "core/resources.h"
#include "core/substitutions.h"
#include "platform/codepage.h"
#include "xl/commands.h"
#include "xl/frame.h"
#include "xl/select_dialog.h"
#include "xl/substitution_report.h"
#include "xl/xl_call.h"

namespace addin::xl {
namespace {

struct Placement {
  int firstRow = 0;
  int lastRow = 0;
  int firstColumn = 0;
  int currentRow = 0;
  long textsCut = 0;
  SubstitutedCells substituted;
  bool beyondSheet = false;  // a column past the sheet's last one
};

// What FetchRecord answers when a substitute was refused (any result but 0
// and 1 ends the loop as a failure).
constexpr uint32_t kSubstituteRefused = TF_RC_TEXT_CONVERSION_WARNING;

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

// 0: a record placed; 1: no more; else the engine's failing result. A text
// warning still delivers the record: the substitute it holds is counted.
// When substitutes are refused, the first ends the run before its row is
// written.
uint32_t FetchRecord(TransferContext& context, Placement& p) {
  const uint32_t rc = context.getRecord();
  if (rc == TF_RC_NO_MORE_DATA) return 1;
  if (rc != TF_RC_OK && rc != TF_RC_TEXT_CONVERSION_WARNING) return rc;
  const std::span<const uint8_t> record{context.request(), static_cast<std::size_t>(kRequestBufferSize)};
  const long sheetRow = p.currentRow + 1;
  const long before = p.substituted.count();
  const NoteSubstitution note = [&](std::size_t entry) { p.substituted.add(sheetRow, context.columns()[entry].name); };
  if (platform::RefuseSubstitutions()) {
    long ignored = 0;
    PlaceRecord(context.columns(), record, p.firstColumn, [](int, const CellValue&) {}, ignored, note);
    if (p.substituted.count() > before) {
      RefuseSubstitution(strings::kRunRefusesSubstitute, p.substituted.firstRow(), p.substituted.firstField());
      return kSubstituteRefused;
    }
  }
  PlaceRecord(
      context.columns(), record, p.firstColumn,
      [&p](int column, const CellValue& value) {
        if (column <= kLastSheetColumn) SetCell(p.currentRow, column, value);
      },
      p.textsCut, platform::RefuseSubstitutions() ? NoteSubstitution{} : note);
  return 0;
}

uint32_t RecordLoop(TransferContext& context, Placement& p) {
  uint32_t stop = 0;
  while (stop == 0) {
    const int placed = p.currentRow - p.firstRow;
    if (placed % 10 == 9) {
      ShowStatus(TheResources().format(strings::kProgressRow, placed + 1));
      if (StopAsked()) stop = 1;
    }
    if (stop == 0) {
      stop = FetchRecord(context, p);
      ++p.currentRow;
    }
    if (p.firstRow != p.lastRow && p.currentRow > p.lastRow) stop = 1;
    if (p.currentRow > kLastSheetRow) stop = 1;
  }
  return stop;
}

void FitColumns(int columnCount, int firstColumn) {
  const int lastColumn = std::min(firstColumn + std::max(columnCount, 1) - 1, kLastSheetColumn);
  Call(xlcColumnWidth, nullptr,
       {Value::Number(0), Value::Area(0, kLastSheetRow, firstColumn, lastColumn), Value::Logical(false),
        Value::Number(3)});
}

void RunTransfer(const QueryHeader& header, Placement& p) {
  ShowStatus(Text(strings::kWorking));
  std::string statement = header.statement;
  if (header.optionBits & kOptionHasParameters) {
    std::string working = statement;
    working.resize(kRequestBufferSize, '\0');
    if (ShowTwoParam(working.data()) != 1) return;
    statement = working.c_str();
  }
  TransferContext context(TheTransferEngine(), TransferMode::Query, [] {
    State().helpOwner = FindMainWindow();
    return State().helpOwner;
  });
  const bool headers = header.optionBits & kOptionColumnHeaders;
  const bool noPrefix = header.optionBits & kOptionNoPrefix;
  const int32_t started = context.start(
      header.columnCount, header.systemName, statement, State().options.clause,
      [&](std::size_t i, const ColumnEntry& entry) {
        const int column = p.firstColumn + static_cast<int>(i);
        if (column > kLastSheetColumn) {
          p.beyondSheet = true;
        } else if (headers) {
          SetCell(p.firstRow, column, HeaderText(entry.name, noPrefix));
        }
      });
  p.currentRow = headers ? p.firstRow + 1 : p.firstRow;
  Call(xlDisableXLMsgs, nullptr);
  if (started != 0) return;
  if (p.beyondSheet) Alert(Text(strings::kTooManyColumns), 0);
  const uint32_t stop = RecordLoop(context, p);
  if (stop == kSubstituteRefused) {
    // Said already, with the cell.
  } else if (stop != 1) {
    Alert(Text(strings::kTransferFailed), 1);
  } else if (header.optionBits & kOptionAutoCellWidth) {
    FitColumns(std::max<int>(header.columnCount, static_cast<int>(context.columns().size())), p.firstColumn);
  }
  if (p.textsCut > 0) Alert(TheResources().format(strings::kTextsCut, p.textsCut), 0);
  context.end();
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
    if (placement.substituted.count() > 0 && !platform::RefuseSubstitutions()) {
      ReportSubstitutions(placement.substituted);
      return 1;
    }
  }
  RestoreStatus();
  return 1;
}

}  // namespace addin::xl
