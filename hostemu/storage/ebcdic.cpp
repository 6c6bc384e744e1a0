#include "storage/ebcdic.h"

namespace hostemu::storage {
namespace {

constexpr std::uint32_t kBadCodePoint = 0xFFFFFFFF;

// Decodes one UTF-8 sequence at text[i], advancing i; kBadCodePoint for a
// malformed sequence (one byte consumed).
std::uint32_t nextCodePoint(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<std::uint8_t>(text[i++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  std::uint32_t cp = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    return kBadCodePoint;
  }
  if (i + static_cast<std::size_t>(extra) > text.size()) return kBadCodePoint;
  for (int k = 0; k < extra; ++k) {
    const auto cont = static_cast<std::uint8_t>(text[i + static_cast<std::size_t>(k)]);
    if ((cont & 0xC0) != 0x80) return kBadCodePoint;
    cp = (cp << 6) | (cont & 0x3F);
  }
  i += static_cast<std::size_t>(extra);
  return cp;
}

}  // namespace

std::size_t appendUtf8AsEbcdic(std::string_view utf8, std::vector<std::uint8_t>& out) {
  // Every character of every text field passes here: the table is read once,
  // and ASCII, the common case, needs no decoding.
  static const ebcdic::ByteTable fromLatin1 = [] {
    ebcdic::ByteTable table{};
    for (int b = 0; b < 256; ++b) table[b] = ebcdic::FromLatin1(static_cast<std::uint8_t>(b));
    return table;
  }();
  const std::size_t start = out.size();
  out.resize(start + utf8.size());  // never more bytes than the text has
  std::uint8_t* next = out.data() + start;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<std::uint8_t>(utf8[i]);
    if (byte < 0x80) {
      *next++ = fromLatin1[byte];
      ++i;
      continue;
    }
    const std::uint32_t cp = nextCodePoint(utf8, i);
    *next++ = cp <= 0xFF ? fromLatin1[cp] : kEbcdicSubstitute;
  }
  const auto characters = static_cast<std::size_t>(next - (out.data() + start));
  out.resize(start + characters);
  return characters;
}

std::vector<std::uint8_t> utf8ToEbcdic(std::string_view utf8) {
  std::vector<std::uint8_t> out;
  out.reserve(utf8.size());
  appendUtf8AsEbcdic(utf8, out);
  return out;
}

std::string ebcdicToUtf8(const std::uint8_t* data, std::size_t size) {
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t latin1 = ebcdic::ToLatin1(data[i]);
    if (latin1 < 0x80) {
      out.push_back(static_cast<char>(latin1));
    } else {
      out.push_back(static_cast<char>(0xC0 | (latin1 >> 6)));
      out.push_back(static_cast<char>(0x80 | (latin1 & 0x3F)));
    }
  }
  return out;
}

std::size_t hostCharacterCount(std::string_view utf8) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < utf8.size(); ++count) nextCodePoint(utf8, i);
  return count;
}

}  // namespace hostemu::storage
