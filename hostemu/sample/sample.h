// The sample database that `hostemu --sample` puts into an empty data
// directory: libraries QGPL and NORVDEMO, customers and orders with several
// members, every host field type, nullable fields with nulls, texts that
// need care in EBCDIC, a source file, a 100,000-row file for throughput,
// and the user DEMO (password DEMO).
#pragma once

#include "storage/database.h"

namespace hostemu::sample {

inline constexpr long long kBigFileRows = 100000;

// Fills the database; throws storage::HostError when it is not empty.
void fillSample(storage::Database& db);

}  // namespace hostemu::sample
