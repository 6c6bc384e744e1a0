// The end of a command that wrote or sent substitute characters: said on the
// status bar, where it stays, and in a message.
#pragma once

#include "core/substitutions.h"

namespace addin::xl {

void ReportSubstitutions(const SubstitutedCells& cells);

}  // namespace addin::xl
