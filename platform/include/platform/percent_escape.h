// Percent escapes for texts kept one to a field in our own line-based files
// (the registry, the window list, the installation log): every control byte,
// DEL, '%' and the caller's separators become "%XX", so a field never holds
// a line break or a separator, and every byte comes back as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::string PercentEscape(std::string_view text, std::string_view separators = {});
// The text again; nothing when a '%' is not followed by two hex digits.
std::optional<std::string> PercentUnescape(std::string_view text);

}  // namespace platform
