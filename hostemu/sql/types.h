// Host field descriptions of SQL results: constants, arithmetic, aggregate
// and scalar functions.
#pragma once

#include <string>

#include "storage/host_types.h"

namespace hostemu::sql {

inline constexpr int kMaxDigits = 31;

storage::FieldDef packedType(int digits, int decimals);
storage::FieldDef integerType();  // BINARY 4
storage::FieldDef charType(int length);

// A numeric constant as written: its description and the value to bind.
// Throws SQL0103 when it has more than 31 digits.
storage::FieldDef numberConstantType(const std::string& literal, storage::Value& value);

// + and -, *, / of two numeric operands.
storage::FieldDef sumType(const storage::FieldDef& a, const storage::FieldDef& b);
storage::FieldDef productType(const storage::FieldDef& a, const storage::FieldDef& b);
storage::FieldDef quotientType(const storage::FieldDef& a, const storage::FieldDef& b);

// SUM keeps the decimals with room for 31 digits; AVG adds two decimals to
// its argument's; MIN and MAX keep their argument's type. All can be null.
storage::FieldDef aggregateType(const std::string& function, const storage::FieldDef& argument);

bool isIntegral(const storage::FieldDef& f);  // BINARY without decimals
bool isTextual(const storage::FieldDef& f);   // CHAR, DATE, TIME, TIMESTAMP

}  // namespace hostemu::sql
