// Whether a request only reads: its first word, after blanks, is SELECT,
// as the engine itself decides a request's kind. Callers that run requests
// from documents people pass around (query files) or from other programs
// (the select API) use it to refuse anything that could change host data
// before the engine is called. Header only: those callers load the engine
// at run time.
#pragma once

#include <cctype>
#include <string_view>

namespace tfreq {

inline bool IsSelectRequest(std::string_view request) {
  constexpr std::string_view kSelect = "SELECT";
  const std::size_t start = request.find_first_not_of(' ');
  if (start == std::string_view::npos || request.size() - start < kSelect.size()) return false;
  for (std::size_t i = 0; i < kSelect.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(request[start + i])) != kSelect[i]) return false;
  }
  // SELECTX is a name, not the keyword.
  const std::size_t after = start + kSelect.size();
  if (after == request.size()) return true;
  const unsigned char next = static_cast<unsigned char>(request[after]);
  return !(std::isalnum(next) || next == '_' || next == '$' || next == '#' || next == '@');
}

}  // namespace tfreq
