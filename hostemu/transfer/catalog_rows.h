// The rows an EXTRACT request lists, with the layouts callers read: names
// qualified the way they are typed ("LIB/FILE(MEMBER)") with their texts at
// fixed positions, and one 272-byte record per field.
#pragma once

#include <vector>

#include "storage/database.h"
#include "transfer/request_text.h"

namespace hostemu::transfer {

struct CatalogListing {
  std::vector<storage::FieldDef> columns;
  std::vector<storage::Row> rows;
};

CatalogListing ListCatalog(storage::Database& db, const ExtractText& request);

}  // namespace hostemu::transfer
