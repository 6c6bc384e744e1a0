// A text of exactly N characters, as query files hold names, descriptions
// and values: a longer value is cut, a shorter one padded with blanks on the
// right. Keeping the padded form in the model makes a model read from a file
// compare equal to the one that wrote it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace composer {

// Blanks removed from both ends (only blanks: a NUL or TAB is content).
std::string_view TrimBlanks(std::string_view text);

template <std::size_t N>
class FixedText {
 public:
  static constexpr std::size_t kWidth = N;

  FixedText() : text_(N, ' ') {}
  FixedText(std::string_view value) : text_(value.substr(0, std::min(value.size(), N))) {  // NOLINT: implicit by design
    text_.resize(N, ' ');
  }
  FixedText(const char* value) : FixedText(std::string_view(value)) {}  // NOLINT
  FixedText(const std::string& value) : FixedText(std::string_view(value)) {}  // NOLINT

  const std::string& str() const { return text_; }
  std::string_view trimmed() const { return TrimBlanks(text_); }

  bool operator==(const FixedText&) const = default;

 private:
  std::string text_;
};

}  // namespace composer
