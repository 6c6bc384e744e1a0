// Parameters of a statement: names in square brackets that the user
// answers before the query runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace addin {

inline constexpr std::size_t kParameterNameShown = 50;
inline constexpr std::size_t kParameterValueLimit = 99;
inline constexpr std::size_t kStatementLimit = 4095;

struct ParameterSlot {
  std::string name;
  std::string value;
};

// One slot per "[...]" in the statement, in order. A "[" without a
// following "]" starts no parameter.
std::vector<ParameterSlot> FindParameters(const std::string& statement);

// Replaces every bracketed name by the value of its slot, slots taken in
// order; the search for the next "[" starts after the inserted value, so a
// value may itself hold brackets. nullopt when the result would be longer
// than `limit` characters.
std::optional<std::string> SubstituteParameters(const std::string& statement,
                                                const std::vector<ParameterSlot>& slots,
                                                std::size_t limit = kStatementLimit);

}  // namespace addin
