// The record a query run leaves in the workbook, so that Refresh can run it
// again into the same place: a hidden name (DEFINE.NAME) over a row of
// texts: sheet, range ("C8:E12"), query file, system, output options, then
// NAME=VALUE per parameter. The spreadsheet keeps them as "NorvaneQueryN",
// one per place (a run into the place of an earlier one takes it over), and
// saves them with the workbook, where the shell's refresh reads them too.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/parameters.h"
#include "settings/settings.h"

namespace addin::xl {

// A rectangle of the sheet, 0-based and inclusive.
struct SheetArea {
  int firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
};

struct RunRecord {
  std::string queryFile;  // ANSI; empty: the run is not recorded
  std::string system;     // chosen over the query's own; empty: its own
  settings::OutputOptions output;
  std::vector<ParameterSlot> parameters;  // the values the run was given
};

// A record read back from the workbook.
struct RecordedRun {
  std::string name;   // "NorvaneQuery1"
  std::string sheet;
  std::string range;  // as recorded
  SheetArea area;
  RunRecord record;
};

// "C8:E12" and back; nullopt for a text that is not a range of the sheet.
std::string AreaText(const SheetArea& area);
std::optional<SheetArea> ParseAreaText(const std::string& text);

// The active sheet's name without its book ("[Book1]Sheet1" -> "Sheet1").
std::string ActiveSheetName();

// Records a run that filled `area` of the active sheet.
void RecordRun(const RunRecord& record, const SheetArea& area);

// Every record of the active workbook, in the order made; records that do
// not read as one are left out.
std::vector<RecordedRun> RecordedRuns();

}  // namespace addin::xl
