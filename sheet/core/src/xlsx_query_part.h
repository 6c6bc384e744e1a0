// The records of the queries run into a workbook, written into an .xlsx
// package as its hidden sheet and a defined name per range (both writers).
#pragma once

#include <xlsxwriter.h>

#include <string>
#include <vector>

#include "sheet/workbook.h"

namespace sheet {

// Adds the hidden sheet and the names; an error text, or empty.
std::string WriteQueryPart(lxw_workbook* wb, const std::vector<QueryRecord>& records);

}  // namespace sheet
