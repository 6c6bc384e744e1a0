// fRefresh: every query run recorded in the active workbook runs again
// into its range.
#include <algorithm>
#include <filesystem>
#include <string>
#include <strings.h>
#include <vector>

#include "core/host_transfer.h"
#include "core/query_run.h"
#include "core/resources.h"
#include "platform/codepage.h"
#include "xl/commands.h"
#include "xl/exec_query.h"
#include "xl/frame.h"
#include "xl/run_record.h"
#include "xl/substitution_report.h"
#include "xl/xl_call.h"

namespace addin::xl {
namespace {

// Empties what the old range held that the new result no longer fills:
// the rows below it and the columns beside it.
void ClearLeftOver(const SheetArea& old, const SheetArea& now) {
  if (old.lastRow > now.lastRow)
    Call(xlSet, nullptr, {Value::Area(now.lastRow + 1, old.lastRow, old.firstColumn, old.lastColumn)});
  if (old.lastColumn > now.lastColumn)
    Call(xlSet, nullptr, {Value::Area(old.firstRow, std::min(now.lastRow, old.lastRow), now.lastColumn + 1, old.lastColumn)});
}

// Runs one record again from the first cell of its range; a query file
// that moved is named and its range left as it was.
void RefreshRun(RecordedRun& run, SubstitutedCells& substituted) {
  const std::string where = run.name + " (" + run.sheet + "!" + run.range + ")";
  const std::string file = platform::AnsiToUtf8(run.record.queryFile);
  QueryHeader header;
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error) || ReadQueryFile(file, header) != QueryFileRead::Ok) {
    Alert(TheResources().format(strings::kQueryFileGone, {run.record.queryFile, where}), 0);
    return;
  }
  header.optionBits = static_cast<int16_t>(header.optionBits | kOptionRead);
  if (!run.record.system.empty()) header.systemName = run.record.system;
  Placement placement;
  placement.firstRow = placement.lastRow = run.area.firstRow;
  placement.firstColumn = placement.lastColumn = run.area.firstColumn;
  Call(xlcSelect, nullptr, {Value::Cell(run.area.firstRow, run.area.firstColumn)});
  if (RunTransfer(header, run.record, placement)) ClearLeftOver(run.area, FilledArea(placement));
  const SubstitutedCells& here = placement.substituted;
  substituted.add(here.firstRow(), here.firstField(), here.count());
}

}  // namespace

int32_t RefreshQueries() {
  if (!ActiveSheetOrSaid()) return 1;
  std::vector<RecordedRun> runs = RecordedRuns();
  if (runs.empty()) {
    Alert(Text(strings::kNothingToRefresh), 2);
    return 1;
  }
  State().options = LoadConvOptions();
  if (!EngineLoadedOrSaid()) return 1;
  const std::string active = ActiveSheetName();
  SubstitutedCells substituted;
  for (RecordedRun& run : runs) {
    // Cells reach the active sheet only.
    if (strcasecmp(run.sheet.c_str(), active.c_str()) != 0)
      Alert(TheResources().format(strings::kRecordOnAnotherSheet, {run.name, run.sheet}), 2);
    else
      RefreshRun(run, substituted);
  }
  TheTransferEngine().unload(true);
  if (substituted.count() > 0) {
    ReportSubstitutions(substituted);  // stays on the status bar
    return 1;
  }
  RestoreStatus();
  return 1;
}

}  // namespace addin::xl
