/*
 * Encodes code points to UTF-8 and decodes strictly, turning each malformed sequence into a single
 * kInvalid that consumes exactly one byte. Decoding reads the length from the lead byte, builds
 * the value from the continuation bytes, then rejects overlong forms, surrogates and values beyond
 * U+10FFFF.
 */
#include "utf8.h"

namespace platform::utf8 {

// U+00E9 falls in the two-byte range: 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
void Append(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// cursor must be below text.size(). It moves past the lead byte first, so every failure leaves it
// exactly one byte on.
char32_t Next(std::string_view text, std::size_t& cursor) {
  auto lead = static_cast<unsigned char>(text[cursor++]);
  if (lead < 0x80) return lead;
  // Continuation bytes 0x80 to 0xBF give length 0 and fail as lead bytes, as do leads above 0xF4.
  int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || cursor + static_cast<std::size_t>(length - 1) > text.size()) return kInvalid;
  // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. E2 82 AC
  // builds 0x2, then 0x82, then 0x20AC.
  char32_t code = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    auto next = static_cast<unsigned char>(text[cursor + static_cast<std::size_t>(i) - 1]);
    if ((next & 0xC0) != 0x80) return kInvalid;
    code = (code << 6) | (next & 0x3F);
  }
  // The smallest value each length may encode: C0 80 decodes to 0, which is below 0x80, so it is
  // refused as overlong.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return kInvalid;
  cursor += static_cast<std::size_t>(length - 1);
  return code;
}

}  // namespace platform::utf8
