// Feeds arbitrary statement texts to the host SQL translator and runs what
// it accepts: every failure must be a host message, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sql/translate.h"

namespace {

using namespace hostemu::storage;

// Built once on first call and shared by every input; QGPL holds CUSTOMER with all seven field
// kinds, and ORDERS.
Database& catalog() {
  static auto db = [] {
    auto d = Database::openInMemory();
    d->createLibrary("QGPL", "");
    FileSpec spec;
    spec.library = "QGPL";
    spec.name = "CUSTOMER";
    spec.fields = {FieldDef::zoned("CUSNUM", 6, 0), FieldDef::character("NAME", 20),
                   FieldDef::packed("CREDIT", 9, 2), FieldDef::date("SINCE").orNull(),
                   FieldDef::time("AT"), FieldDef::timestamp("TS"), FieldDef::binary("B", 2)};
    d->createFile(spec);
    // Member M2 of CUSTOMER is created with no rows; the one row goes to the default member.
    d->addMember({"QGPL", "CUSTOMER", "M2"}, "");
    // The row has a quote inside a string, a null date and a negative binary, so these cases reach
    // the reader.
    d->insertRows({"QGPL", "CUSTOMER", ""},
                  {{Value::ofInteger(1), Value::ofString("A'b"), Value::ofDecimal("1.50"), Value::null(),
                    Value::ofTime("10:00:00"), Value::ofTimestamp("2024-01-01 00:00:00.000000"), Value::ofInteger(-1)}});
    spec.name = "ORDERS";
    spec.fields = {FieldDef::zoned("CUSNUM", 6, 0), FieldDef::packed("AMOUNT", 11, 2)};
    d->createFile(spec);
    return d;
  }();
  return *db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Overrides overrides;
  // The override points ORDERS at CUSTOMER member M2, so statements naming ORDERS go through
  // override resolution.
  overrides.set("QGPL", "ORDERS", {"QGPL", "CUSTOMER", "M2"});
  try {
    RowCursor cursor = hostemu::sql::runSelect(catalog(), text, overrides);
    Row row;
    // At most 50 rows are read, so a huge result cannot slow one input.
    for (int i = 0; i < 50 && cursor.next(row); ++i) {
    }
  } catch (const HostError&) {
  }
  try {
    // The same text is tried as an insert whatever the select did.
    hostemu::sql::translateInsert(catalog(), text, overrides);
  } catch (const HostError&) {
  }
  return 0;
}
