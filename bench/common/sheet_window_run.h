// One query run into the active sheet as a person runs it in the sheet
// window: a fresh spreadsheet host with the add-in opened, its fExecQuery
// command, the Run Query dialog answered by picking a query by its
// description.
#pragma once

#include <functional>
#include <string>

namespace sheet {
class SheetHost;
}

namespace nvbench {

struct SheetWindowRun {
  bool opened = false;  // the add-in opened
  bool quiet = false;   // and the run showed no message
  double seconds = 0;   // the command's wall time
  long rows = 0;        // rows of the active sheet in use afterwards
};

// `placed`, when given, sees the host after the command and before the
// add-in closes (to save the workbook, for instance).
SheetWindowRun RunQueryInSheetWindow(const std::string& description,
                                     const std::function<void(sheet::SheetHost&)>& placed = {});

}  // namespace nvbench
