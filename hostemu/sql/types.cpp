/*
 * Builds the host field descriptions that SQL results carry. Constants, arithmetic results and
 * aggregates are described either as 4-byte binary or as packed decimal. Integral operands (binary
 * without decimals) keep an integer result, and anything else widens to packed. packedType clamps
 * digits to 1..31 and decimals to 0..digits, so every derived description stays a valid packed
 * field.
 */
#include "sql/types.h"

#include <algorithm>

#include "storage/decimal.h"

namespace hostemu::sql {

using storage::FieldDef;
using storage::HostType;

storage::FieldDef packedType(int digits, int decimals) {
  digits = std::clamp(digits, 1, kMaxDigits);
  return FieldDef::packed("", digits, std::clamp(decimals, 0, digits));
}

storage::FieldDef integerType() { return FieldDef::binary("", 4); }

storage::FieldDef charType(int length) { return FieldDef::character("", std::max(length, 1)); }

bool isIntegral(const FieldDef& f) { return f.type == HostType::Binary && f.decimals == 0; }

bool isTextual(const FieldDef& f) { return !f.isNumeric(); }

// "12" binds as an integer and is BINARY 4; "12.50" is PACKED 4,2; "1234567890" has ten integer
// digits and no point, so it becomes PACKED 10,0.
FieldDef numberConstantType(const std::string& literal, storage::Value& value) {
  const auto number = storage::parseDecimal(literal);
  const int intDigits = number ? static_cast<int>(number->integerDigits.size()) : 0;
  const int decimals = number ? static_cast<int>(number->fractionDigits.size()) : 0;
  if (!number || intDigits + decimals > kMaxDigits)
    throw storage::HostError({"SQL0103", "Numeric constant " + literal + " not valid.",
                              "A numeric constant has at most 31 digits."});
  const bool hasPoint = literal.find('.') != std::string::npos;
  if (!hasPoint && intDigits <= 9) {
    value = storage::Value::ofInteger(storage::scaledInteger(*number));
    return integerType();
  }
  value = storage::Value::ofDecimal(storage::formatDecimal(*number));
  return packedType(std::max(intDigits + decimals, 1), decimals);
}

FieldDef sumType(const FieldDef& a, const FieldDef& b) {
  if (isIntegral(a) && isIntegral(b)) return integerType();
  const int decimals = std::max(a.decimals, b.decimals);
  // One extra whole digit holds the carry. For PACKED 5,2 + PACKED 7,0, decimals is 2 and whole is
  // max(3, 7) + 1 = 8, giving PACKED 10,2.
  const int whole = std::max(a.digits - a.decimals, b.digits - b.decimals) + 1;
  return packedType(whole + decimals, decimals);
}

FieldDef productType(const FieldDef& a, const FieldDef& b) {
  if (isIntegral(a) && isIntegral(b)) return integerType();
  return packedType(a.digits + b.digits, a.decimals + b.decimals);
}

FieldDef quotientType(const FieldDef& a, const FieldDef& b) {
  if (isIntegral(a) && isIntegral(b)) return integerType();
  // The quotient always gets the full 31 digits and at least two decimals: PACKED 7,0 / PACKED 5,1
  // is PACKED 31,2.
  return packedType(kMaxDigits, std::max({a.decimals, b.decimals, 2}));
}

FieldDef aggregateType(const std::string& function, const FieldDef& argument) {
  FieldDef t = argument;
  // SUM of PACKED 9,2 is PACKED 31,2; AVG of PACKED 5,2 is PACKED 7,4; any other name leaves the
  // argument's description as it is.
  if (function == "SUM")
    t = packedType(kMaxDigits, argument.decimals);
  else if (function == "AVG")
    t = packedType(argument.digits + 2, argument.decimals + 2);
  t.nullable = true;
  return t;
}

}  // namespace hostemu::sql
