// Text between the UTF-8 that storage keeps and CCSID 37, the host's code
// page, through the router's CCSID 37 tables (nvebcdic). CCSID 37 holds
// exactly the 256 characters of Latin-1, so every Latin-1 character
// round-trips; other characters become the EBCDIC substitute 0x3F.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ebcdic/ccsid37.h"

namespace hostemu::storage {

inline constexpr std::uint8_t kEbcdicBlank = 0x40;
inline constexpr std::uint8_t kEbcdicSubstitute = ebcdic::kEbcdicSubstitute;

std::vector<std::uint8_t> utf8ToEbcdic(std::string_view utf8);
// The same, appended to `out` (no buffer of its own); answers the number of
// characters, which is the number of bytes appended.
std::size_t appendUtf8AsEbcdic(std::string_view utf8, std::vector<std::uint8_t>& out);
std::string ebcdicToUtf8(const std::uint8_t* data, std::size_t size);

// Number of characters (code points) in a UTF-8 text: the bytes it takes in
// a single-byte host field. Malformed bytes count one each.
std::size_t hostCharacterCount(std::string_view utf8);

}  // namespace hostemu::storage
