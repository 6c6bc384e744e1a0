// The conversion options of host transfers: five indexes kept in NVD.INI
// (key ConvOptions) and the OPTIONS clause they yield, which every transfer
// sends before its statement.
#pragma once

#include <string>

#include "settings/settings.h"

namespace addin {

// The clause sent as its own request ahead of each statement, blank first:
// " OPTIONS IGNDECERR(Y) TIMFMT(ISO) TIMSEP('.') DATFMT(ISO) DATSEP('-')".
// An index outside its word table takes that position's default, so a
// damaged setting never reads outside the tables.
std::string ComposeOptionsClause(const settings::ConvOptionIndexes& values);

// The five values and their clause, as the add-in keeps them between a
// load and the next transfer.
struct ConvOptions {
  settings::ConvOptionIndexes values = settings::kConvOptionDefaults;
  std::string clause = ComposeOptionsClause(settings::kConvOptionDefaults);
};

// Reads ConvOptions (runs of commas count as one separator, missing
// positions keep their defaults) and composes the clause.
ConvOptions LoadConvOptions();
// Writes the values as "%d,%d,%d,%d,%d" and recomposes the clause.
bool SaveConvOptions(ConvOptions& options, const settings::ConvOptionIndexes& values);

}  // namespace addin
