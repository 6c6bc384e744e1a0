// Parameter placeholders in a statement text: an opening delimiter, a
// label, and the next closing delimiter ("[Code]" by default). The prompt
// asks for one value per opening delimiter and puts the values in; other
// callers that run saved queries can use the same rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nvdxl32 {

struct Delimiters {
  char open = '[';
  char close = ']';
};

// Fixed sizes of the prompt: the texts are cut (labels, titles) or refused
// (anything that would change what the statement says) beyond them.
inline constexpr size_t kMaxLabel = 49;
inline constexpr size_t kMaxValue = 254;
inline constexpr size_t kMaxReplacement = 503;
inline constexpr size_t kMaxText = 4095;
inline constexpr size_t kMaxTitle = 79;

// The first two characters of the argument, or "[" and "]" when it is null
// or empty (a single character opens and closes alike).
Delimiters DelimitersFrom(const char* text);

// The number of parameters: the number of opening delimiters.
size_t CountParameters(std::string_view text, Delimiters delimiters);

// The labels, in text order: the characters between each opening delimiter
// and the next closing delimiter (or the end of the text), cut to
// kMaxLabel characters.
std::vector<std::string> ParameterLabels(std::string_view text, Delimiters delimiters);

// Whether the placeholder at `open` stands in a %VALUES list: the character
// before it is an apostrophe and the text 10 characters before it begins
// with "%VALUES".
bool IsListValue(std::string_view text, size_t open);

// A list value as inserted: every ";" becomes "'' ''".
std::string ExpandList(std::string_view value);

struct Substitution {
  std::optional<std::string> text;  // the text with every value in, when it fits
  std::string problem;              // otherwise why not, for the user
};

// Replaces each placeholder (the i-th opening delimiter with values[i]) by
// its value, list values expanded. The search goes on after each inserted
// value, so a value holding a delimiter is taken as typed. Refuses (no
// text) a replacement longer than kMaxReplacement characters or a result
// longer than kMaxText.
Substitution PutValuesIn(std::string_view text, Delimiters delimiters, const std::vector<std::string>& values,
                         const std::vector<std::string>& labels);

}  // namespace nvdxl32
