/*
 * Builds the shared test queries by driving QueryModel's editing operations in page order: files,
 * then catalog fields, selections, functions, joins, conditions and sort keys. The order matters
 * because each later call names earlier records by index. Field, Constant and Parameter fill the
 * small records those calls take.
 */
#include "fixtures.h"

namespace composer::testing {

CatalogField Field(int16_t fileIndex, const std::string& name, const std::string& type,
                   const std::string& description) {
  CatalogField field;
  field.fileIndex = fileIndex;
  field.name = name;
  field.type = type;
  field.description = description;
  return field;
}

ConditionInput Constant(ConditionOperator op, const std::string& value, bool negate, bool orConnector) {
  // Brace order follows ConditionInput's members, and the last slot holds the value text.
  return {op, negate, kConstant, orConnector, value};
}

// A parameter is never negated nor OR-linked, and its prompt name sits where a constant's value
// would.
ConditionInput Parameter(ConditionOperator op, const std::string& name) { return {op, false, kParameter, false, name}; }

QueryModel CustomerQuery() {
  QueryModel m;
  m.setDescription("Customers starting with A");
  m.setSystemName("HOSTA");
  m.setOptions({.columnHeaders = true, .noPrefix = false, .autoCellWidth = true, .noStrictJoin = false});
  m.takeOverFiles({{"QGPL/CUSTOMER", "Customer master"}});
  m.appendCatalogField(Field(0, "CUSNUM", "ZONE", "Customer number"));
  m.appendCatalogField(Field(0, "NAME", "CHAR", "Customer name"));
  m.appendCatalogField(Field(0, "BALANCE", "PACK", "Balance due"));
  // Selected fields take 0-based catalog indexes. The record condition names catalog 1 (NAME), and
  // the sort key names selected field 2, which is also NAME.
  m.addSelectedField(0);
  m.addSelectedField(1);
  m.addRecordCondition(1, Constant(Cond::Like, "A%"));
  m.addSortKey(2);
  return m;
}

QueryModel OrdersQuery() {
  QueryModel m;
  m.setDescription("Order totals");
  m.setSystemName("HOSTA");
  m.setOptions({.columnHeaders = true});
  m.takeOverFiles({{"QGPL/CUSTOMER", "Customer master"}, {"QGPL/ORDERS", "Orders"}});
  m.appendCatalogField(Field(0, "CUSNUM", "ZONE", "Customer number"));
  m.appendCatalogField(Field(0, "NAME", "CHAR", "Customer name"));
  m.appendCatalogField(Field(1, "CUSNUM", "ZONE", "Customer number"));
  m.appendCatalogField(Field(1, "ORDDAT", "DATE", "Order date"));
  m.appendCatalogField(Field(1, "AMOUNT", "PACK", "Amount"));
  m.addSelectedField(0);
  m.addSelectedField(1);
  m.addSelectedField(4);
  // Function, group condition and sort key count selected fields from 1, so 3 is AMOUNT. The
  // record condition's 3 is catalog ORDDAT.
  m.setFunction({3}, kSum);
  m.addJoin({"CUSNUM", 0, "CUSNUM", 1, JoinOperator::Equal});
  m.addRecordCondition(3, Parameter(Cond::GreaterOrEqual, "From date"));
  m.addGroupCondition(3, Constant(Cond::Greater, "1000"));
  m.addSortKey(3);
  // Flips the only sort key to descending.
  m.toggleSortDirection(1);
  return m;
}

}  // namespace composer::testing
