// Text between the UTF-8 that storage keeps and the host's EBCDIC code
// pages, by CCSID (37 unless a file or field says otherwise), through the
// platform's code page tables. A character the CCSID cannot hold becomes the
// EBCDIC substitute 0x3F; callers that must not lose it check first
// (holdsText) or count (Substitutions).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "storage/host_types.h"

namespace hostemu::storage {

inline constexpr std::uint8_t kEbcdicBlank = 0x40;
inline constexpr std::uint8_t kEbcdicSubstitute = 0x3F;

// The code page of a host CCSID; CCSID 37's for one without a table (a
// CCSID is checked where it is set: isHostCcsid).
const platform::CodePage& hostCodePage(int ccsid);
// Whether the CCSID is a single-byte EBCDIC code page the host keeps texts in.
bool isHostCcsid(int ccsid);

std::vector<std::uint8_t> utf8ToEbcdic(std::string_view utf8, int ccsid = kHostCcsid);
// The same, appended to `out` (no buffer of its own); answers the number of
// characters, which is the number of bytes appended.
std::size_t appendUtf8AsEbcdic(std::string_view utf8, std::vector<std::uint8_t>& out, int ccsid = kHostCcsid,
                               platform::Substitutions* substitutions = nullptr);
std::string ebcdicToUtf8(const std::uint8_t* data, std::size_t size, int ccsid = kHostCcsid);

// The 1-based position of the first character the CCSID cannot hold, 0
// when it holds them all.
std::size_t firstCharacterNotHeld(std::string_view utf8, int ccsid);

// Number of characters (code points) in a UTF-8 text: the bytes it takes in
// a single-byte host field. Malformed bytes count one each.
std::size_t hostCharacterCount(std::string_view utf8);

}  // namespace hostemu::storage
