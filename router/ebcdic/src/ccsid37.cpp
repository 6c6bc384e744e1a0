/*
 * Converts bytes through one of four fixed tables chosen by direction, each paired with a set
 * marking source bytes that have no counterpart. Tables builds each pair once, as a function-local
 * static on first use, and Table, HasCounterpart and Convert all go through it. Convert still
 * writes the mapped byte for a missing one, while it counts them and keeps the first 1-based
 * position.
 */
#include "ebcdic/ccsid37.h"

namespace ebcdic {
namespace {

#include "ccsid37_tables.inc"

template <std::size_t N>
constexpr std::array<bool, 256> MissingSet(const std::array<uint8_t, N>& missing) {
  std::array<bool, 256> set{};
  for (uint8_t byte : missing) set[byte] = true;
  return set;
}

struct DirectionTables {
  const ByteTable& table;
  std::array<bool, 256> missing;
};

const DirectionTables& Tables(Direction direction) {
  static const DirectionTables kEbcdicOem{kEbcdicToOem, MissingSet(kEbcdicToOemMissing)};
  static const DirectionTables kOemEbcdic{kOemToEbcdic, MissingSet(kOemToEbcdicMissing)};
  static const DirectionTables kEbcdicAnsi{kEbcdicToAnsi, MissingSet(kEbcdicToAnsiMissing)};
  static const DirectionTables kAnsiEbcdic{kAnsiToEbcdic, MissingSet(kAnsiToEbcdicMissing)};
  switch (direction) {
    case Direction::EbcdicToOem: return kEbcdicOem;
    case Direction::OemToEbcdic: return kOemEbcdic;
    case Direction::EbcdicToAnsi: return kEbcdicAnsi;
    // AnsiToEbcdic falls through to the final return, which also covers any value outside the
    // enum.
    case Direction::AnsiToEbcdic: break;
  }
  return kAnsiEbcdic;
}

}  // namespace

const ByteTable& Table(Direction direction) { return Tables(direction).table; }

bool HasCounterpart(Direction direction, uint8_t source) { return !Tables(direction).missing[source]; }

std::size_t Convert(Direction direction, const uint8_t* source, uint8_t* target, std::size_t length,
                    std::size_t* missing) {
  const DirectionTables& tables = Tables(direction);
  std::size_t firstMissing = 0;
  std::size_t missingCount = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const uint8_t byte = source[i];
    if (tables.missing[byte]) {
      ++missingCount;
      // firstMissing stays 0 until a hit, so i + 1 keeps position 1 distinct from none; for
      // example, misses at indexes 0 and 3 return 1 with a count of 2.
      if (firstMissing == 0) firstMissing = i + 1;
    }
    // source[i] is read before target[i] is written, so both may point to the same buffer.
    target[i] = tables.table[byte];
  }
  if (missing != nullptr) *missing = missingCount;
  return firstMissing;
}

}  // namespace ebcdic
