// The end of a command that wrote or sent substitute characters: said on the
// status bar, where it stays, and in a message; and, when substitutes are
// refused, the refusal naming the cell.
#pragma once

#include <cstdint>
#include <string>

#include "core/substitutions.h"

namespace addin::xl {

void ReportSubstitutions(const SubstitutedCells& cells);
// `text` is kRunRefusesSubstitute or kSendRefusesSubstitute.
void RefuseSubstitution(uint32_t text, long sheetRow, const std::string& field);

}  // namespace addin::xl
