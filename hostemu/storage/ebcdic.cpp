/*
 * Converts between UTF-8 text and single-byte EBCDIC through the platform code page of a CCSID,
 * falling back to the page of kHostCcsid for a CCSID that isHostCcsid rejects. hostCodePage caches
 * the last page looked up on each thread. appendUtf8AsEbcdic decodes one code point at a time and
 * writes exactly one byte for each, reporting malformed or unmappable characters to an optional
 * Substitutions. utf8ToEbcdic and firstCharacterNotHeld are thin wrappers over it, and
 * hostCharacterCount counts code points with the same decoder.
 */
#include "storage/ebcdic.h"

namespace hostemu::storage {
namespace {

// A decoded code point is at most 21 bits, so this value cannot collide with a real one.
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
  // A sequence cut off by the end of the text fails with only its lead byte consumed.
  if (i + static_cast<std::size_t>(extra) > text.size()) return kBadCodePoint;
  for (int k = 0; k < extra; ++k) {
    const auto cont = static_cast<std::uint8_t>(text[i + static_cast<std::size_t>(k)]);
    // i has not moved past the bad byte, so the next call starts at it: "\xC3A" gives one bad
    // character, then 'A'.
    if ((cont & 0xC0) != 0x80) return kBadCodePoint;
    cp = (cp << 6) | (cont & 0x3F);
  }
  i += static_cast<std::size_t>(extra);
  return cp;
}

}  // namespace

bool isHostCcsid(int ccsid) {
  const platform::CodePage* page = platform::CodePage::Find(ccsid);
  return page && page->ebcdic();
}

const platform::CodePage& hostCodePage(int ccsid) {
  // The pages of the latest CCSID asked for: every character of every text
  // field passes here, nearly always in the same CCSID.
  thread_local int lastCcsid = 0;
  thread_local const platform::CodePage* lastPage = nullptr;
  // The null check forces a lookup on a thread's first call even when the CCSID asked for is 0,
  // the initial lastCcsid.
  if (ccsid != lastCcsid || !lastPage) {
    // A rejected CCSID is cached under its own number but served with the default page.
    lastPage = isHostCcsid(ccsid) ? platform::CodePage::Find(ccsid) : platform::CodePage::Find(kHostCcsid);
    lastCcsid = ccsid;
  }
  return *lastPage;
}

std::size_t appendUtf8AsEbcdic(std::string_view utf8, std::vector<std::uint8_t>& out, int ccsid,
                               platform::Substitutions* substitutions) {
  const platform::CodePage& page = hostCodePage(ccsid);
  const std::size_t start = out.size();
  out.resize(start + utf8.size());  // never more bytes than the text has
  std::uint8_t* next = out.data() + start;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    // ASCII, nearly every character of every text field, needs no decoding.
    const std::uint32_t cp = lead < 0x80 ? (++i, lead) : nextCodePoint(utf8, i);
    ++characters;
    std::uint8_t byte = kEbcdicSubstitute;
    // characters has already been incremented, so it is the 1-based position of the substituted
    // character; the byte written stays 0x3F.
    if ((cp == kBadCodePoint || !page.fromUnicode(cp, byte)) && substitutions) substitutions->add(characters);
    *next++ = byte;
  }
  out.resize(start + characters);
  return characters;
}

std::vector<std::uint8_t> utf8ToEbcdic(std::string_view utf8, int ccsid) {
  std::vector<std::uint8_t> out;
  out.reserve(utf8.size());
  appendUtf8AsEbcdic(utf8, out, ccsid);
  return out;
}

std::string ebcdicToUtf8(const std::uint8_t* data, std::size_t size, int ccsid) {
  return hostCodePage(ccsid).toUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
}

// Only the substitution positions are wanted; the converted bytes in scratch are discarded.
std::size_t firstCharacterNotHeld(std::string_view utf8, int ccsid) {
  std::vector<std::uint8_t> scratch;
  platform::Substitutions substitutions;
  appendUtf8AsEbcdic(utf8, scratch, ccsid, &substitutions);
  return substitutions.first;
}

std::size_t hostCharacterCount(std::string_view utf8) {
  std::size_t count = 0;
  // nextCodePoint consumes one byte on failure, which is why each malformed byte counts as one
  // character.
  for (std::size_t i = 0; i < utf8.size(); ++count) nextCodePoint(utf8, i);
  return count;
}

}  // namespace hostemu::storage
