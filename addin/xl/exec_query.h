// A query run into the active sheet from a cell: fExecQuery's placement,
// which Refresh uses again for each recorded run.
#pragma once

#include "core/query_run.h"
#include "core/substitutions.h"
#include "xl/run_record.h"

namespace addin::xl {

struct Placement {
  int firstRow = 0;
  int lastRow = 0;
  int firstColumn = 0;
  int lastColumn = 0;
  int currentRow = 0;
  int columns = 0;           // described by the host
  bool beyondSheet = false;  // a column past the sheet's last one
  SubstitutedCells substituted;
};

// What the rows of a run filled, from its first cell.
SheetArea FilledArea(const Placement& p);

// Runs the query (the engine loaded, the conversion options in the module
// state) into the active sheet from the placement's first cell, with the
// record's output options, parameter values (asked for unless every one is
// there) and system, and records it. True when rows were placed: all of
// them, or those before the person stopped the run.
bool RunTransfer(const QueryHeader& header, RunRecord& record, Placement& p);

}  // namespace addin::xl
