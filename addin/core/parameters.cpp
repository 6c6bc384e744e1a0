/*
 * Pairs each "[" with the first "]" after it, the same way in both functions, so the slots
 * FindParameters returns line up in order with the brackets SubstituteParameters replaces.
 */
#include "core/parameters.h"

namespace addin {

std::vector<ParameterSlot> FindParameters(const std::string& statement) {
  std::vector<ParameterSlot> slots;
  for (std::size_t open = statement.find('['); open != std::string::npos;) {
    const std::size_t close = statement.find(']', open + 1);
    if (close == std::string::npos) break;
    slots.push_back({statement.substr(open + 1, close - open - 1), ""});
    open = statement.find('[', close + 1);
  }
  return slots;
}

std::optional<std::string> SubstituteParameters(const std::string& statement,
                                                const std::vector<ParameterSlot>& slots, std::size_t limit) {
  std::string text = statement;
  std::size_t open = text.find('[');
  for (const ParameterSlot& slot : slots) {
    if (open == std::string::npos) break;
    const std::size_t close = text.find(']', open + 1);
    if (close == std::string::npos) break;
    text.replace(open, close - open + 1, slot.value);
    // Searching on from the end of the inserted value skips any bracket the value holds; brackets
    // left over once the slots run out stay as typed.
    open = text.find('[', open + slot.value.size());
  }
  if (text.size() > limit) return std::nullopt;
  return text;
}

}  // namespace addin
