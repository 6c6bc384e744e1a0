// Readable cells in test failures.
#pragma once

#include <ostream>

#include "sheet/workbook.h"

namespace sheet {
inline void PrintTo(const Cell& cell, std::ostream* out) {
  static const char* kinds[] = {"empty", "number", "integer", "text", "logical", "error"};
  *out << kinds[static_cast<int>(cell.kind)] << " " << DisplayText(cell);
}
}  // namespace sheet
