// Translation between the host's code page, EBCDIC CCSID 37, and the two
// workstation code pages: OEM 437 (what the router calls ASCII) and
// Windows-1252 (ANSI). Some characters have no counterpart on the other
// side (C1 controls, box drawing, Greek letters, the euro sign, ...): they
// become the target's substitute character (0x3F in EBCDIC, 0x1A in the
// workstation code pages) and the conversion reports where the first one
// was, 1-based, as the router's conversions do.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ebcdic {

enum class Direction { EbcdicToOem, OemToEbcdic, EbcdicToAnsi, AnsiToEbcdic };

using ByteTable = std::array<uint8_t, 256>;

constexpr uint8_t kEbcdicSubstitute = 0x3F;
constexpr uint8_t kWorkstationSubstitute = 0x1A;

// The 256-byte table of a direction (index: source byte).
const ByteTable& Table(Direction direction);
// Whether a source byte has a counterpart in the target code page.
bool HasCounterpart(Direction direction, uint8_t source);

// CCSID 37 holds exactly the 256 characters of Latin-1 (Unicode U+0000 to
// U+00FF) in another order: every host byte is one Unicode character and
// back, with nothing lost. The host stand-in keeps its texts in Unicode
// through these.
uint8_t ToLatin1(uint8_t ebcdic);
uint8_t FromLatin1(uint8_t latin1);

// Converts `length` bytes (source and target may be the same buffer).
// Returns 0 when every byte had a counterpart, else the 1-based position of
// the first that had none; `missing` (may be null) receives how many had
// none.
std::size_t Convert(Direction direction, const uint8_t* source, uint8_t* target, std::size_t length,
                    std::size_t* missing = nullptr);

}  // namespace ebcdic
