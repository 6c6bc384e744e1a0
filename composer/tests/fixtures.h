// Queries the composer tests share: the two worked examples, built through
// the editing operations as the pages would build them.
#pragma once

#include <string>

#include "composer/query_model.h"

namespace composer::testing {

// QGPL/CUSTOMER with CUSNUM (ZONE), NAME (CHAR) and BALANCE (PACK);
// CUSNUM and NAME selected; NAME LIKE 'A%'; sorted on NAME; Column Headers
// and Automatic Cell Width Adjustment; system HOSTA.
QueryModel CustomerQuery();

// QGPL/CUSTOMER joined with QGPL/ORDERS: CUSNUM, NAME, SUM(AMOUNT); a
// parameter on ORDDAT; HAVING SUM(AMOUNT) > 1000; sorted on the sum,
// descending; Column Headers; Strict Join.
QueryModel OrdersQuery();

// A catalog field for the fixtures: name, type, description.
CatalogField Field(int16_t fileIndex, const std::string& name, const std::string& type,
                   const std::string& description = "");

using Cond = ConditionOperator;
ConditionInput Constant(ConditionOperator op, const std::string& value, bool negate = false, bool orConnector = false);
ConditionInput Parameter(ConditionOperator op, const std::string& name);

}  // namespace composer::testing
