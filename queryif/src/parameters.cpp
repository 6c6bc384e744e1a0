/*
 * Finds placeholders by scanning for the opening delimiter. CountParameters, ParameterLabels and
 * PutValuesIn all take the i-th opening delimiter as parameter i, so an opening delimiter with no
 * closing one still counts, and its label runs to the end of the text. PutValuesIn works on a copy
 * and moves its search past each inserted value. When a value stands in a %VALUES list, it first
 * expands that value and then checks each replacement and the whole result against the fixed
 * sizes.
 */
#include "parameters.h"

#include <algorithm>

namespace nvdxl32 {
namespace {

constexpr std::string_view kValuesKeyword = "%VALUES";
// "%VALUES", two characters (normally " ("), the apostrophe, the delimiter.
constexpr size_t kListLeadIn = 10;

// Where the placeholder opened at `open` ends: just after its closing
// delimiter, or the end of the text when none follows.
size_t PlaceholderEnd(std::string_view text, size_t open, Delimiters delimiters) {
  // The search starts after the opening character, so a pair made of one character closes at its
  // next occurrence: "|a|" ends at 3.
  size_t close = text.find(delimiters.close, open + 1);
  return close == std::string_view::npos ? text.size() : close + 1;
}

}  // namespace

Delimiters DelimitersFrom(const char* text) {
  if (!text || !text[0]) return {};
  // A single character serves as both the opening and the closing delimiter.
  return {text[0], text[1] ? text[1] : text[0]};
}

size_t CountParameters(std::string_view text, Delimiters delimiters) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), delimiters.open));
}

std::vector<std::string> ParameterLabels(std::string_view text, Delimiters delimiters) {
  std::vector<std::string> labels;
  for (size_t open = text.find(delimiters.open); open != std::string_view::npos;
       open = text.find(delimiters.open, open + 1)) {
    size_t close = text.find(delimiters.close, open + 1);
    // For "[Code] x", open is 0 and close is 5, which gives substr(1, 4), "Code".
    std::string_view label = text.substr(open + 1, (close == std::string_view::npos ? text.size() : close) - open - 1);
    labels.emplace_back(label.substr(0, kMaxLabel));
  }
  return labels;
}

bool IsListValue(std::string_view text, size_t open) {
  // Checking open >= kListLeadIn first keeps open − 1 and open − 10 inside the text.
  return open >= kListLeadIn && text[open - 1] == '\'' && text.substr(open - kListLeadIn).starts_with(kValuesKeyword);
}

std::string ExpandList(std::string_view value) {
  std::string expanded;
  for (char c : value) {
    // Example: "a;b" becomes "a'' ''b".
    if (c == ';')
      expanded += "'' ''";
    else
      expanded += c;
  }
  return expanded;
}

Substitution PutValuesIn(std::string_view text, Delimiters delimiters, const std::vector<std::string>& values,
                         const std::vector<std::string>& labels) {
  std::string result(text);
  size_t parameter = 0;
  // The loop stops when the values run out, and any later placeholders stay as they are.
  for (size_t open = result.find(delimiters.open); open != std::string::npos && parameter < values.size();
       open = result.find(delimiters.open, open)) {
    const std::string& value = values[parameter];
    std::string replacement = IsListValue(result, open) ? ExpandList(value) : value;
    if (replacement.size() > kMaxReplacement) {
      std::string label = parameter < labels.size() ? labels[parameter] : std::to_string(parameter + 1);
      return {std::nullopt, "The value of \"" + label + "\" is too long: with its list expanded it has " +
                                std::to_string(replacement.size()) + " characters, at most " +
                                std::to_string(kMaxReplacement) + " fit."};
    }
    size_t end = PlaceholderEnd(result, open, delimiters);
    result.replace(open, end - open, replacement);
    // For "[A]-[B]" with "x" and "y", the result is first "x-[B]", and the search goes on from 1,
    // finding "[B]" at 2.
    open += replacement.size();
    ++parameter;
  }
  // The total is checked only after every replacement.
  if (result.size() > kMaxText) {
    return {std::nullopt, "With these values the statement would have " + std::to_string(result.size()) +
                              " characters; at most " + std::to_string(kMaxText) +
                              " fit. Shorten the values and try again."};
  }
  return {std::move(result), {}};
}

}  // namespace nvdxl32
