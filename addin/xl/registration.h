// Registration with the spreadsheet program: the commands, the menu and the
// toolbar, added when the add-in is opened and removed when it is closed.
#pragma once

#include "xlcall32.h"

namespace addin::xl {

// Process attach: the tables as counted strings, their texts from XlRes32.
void FillTables();

int AutoOpen();
int AutoClose();
XLOPER* AutoRegister(const XLOPER* name);
XLOPER* AddInManagerInfo(const XLOPER* action);

}  // namespace addin::xl
