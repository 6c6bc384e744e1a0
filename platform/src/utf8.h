// UTF-8 encoding and decoding shared by the code-page conversions and the
// automation strings, so that both read and write the same bytes.
#pragma once

#include <string>
#include <string_view>

namespace platform::utf8 {

// What a malformed sequence decodes to.
inline constexpr char32_t kInvalid = 0xFFFD;

// Appends one code point (up to U+10FFFF) in UTF-8.
void Append(std::string& out, char32_t code);

// Decodes the character at the cursor and advances past it; a malformed
// sequence (stray continuation, truncated, overlong, surrogate, beyond
// U+10FFFF) is one invalid byte: kInvalid, the cursor one byte on.
char32_t Next(std::string_view text, std::size_t& cursor);

}  // namespace platform::utf8
