/*
 * Turns five stored option indexes into the OPTIONS clause by looking each one up in its word
 * table. ConvOptions keeps the values and their clause together whenever they are loaded from or
 * saved to the settings.
 */
#include "core/conv_options.h"

#include <array>
#include <span>

namespace addin {
namespace {

constexpr std::array<const char*, 7> kTimeFormats = {"USA", "ISO", "EUR", "JIS", "HMS", "DDS", "DFT"};
constexpr std::array<const char*, 6> kTimeSeparators = {"':'", "'.'", "','", "' '", "NUL", "DFT"};
constexpr std::array<const char*, 10> kDateFormats = {"USA", "ISO", "EUR", "JIS", "MDY",
                                                      "DMY", "YMD", "JUL", "DDS", "DFT"};
constexpr std::array<const char*, 7> kDateSeparators = {"'/'", "'-'", "'.'", "','", "' '", "NUL", "DFT"};

// Any index outside the table, negative ones included, is replaced by the default index for that
// position, so every lookup stays inside the table.
const char* Word(std::span<const char* const> words, int index, int position) {
  if (index < 0 || static_cast<std::size_t>(index) >= words.size()) {
    index = settings::kConvOptionDefaults[position];
  }
  return words[static_cast<std::size_t>(index)];
}

}  // namespace

std::string ComposeOptionsClause(const settings::ConvOptionIndexes& values) {
  // Any non-zero first value, negative ones included, gives IGNDECERR(Y); values 1,1,0,1,1 give
  // TIMFMT(ISO) TIMSEP('.') DATFMT(USA) DATSEP('-').
  std::string clause = values[0] == 0 ? " OPTIONS IGNDECERR(N) TIMFMT(" : " OPTIONS IGNDECERR(Y) TIMFMT(";
  clause += Word(kTimeFormats, values[1], 1);
  clause += ") TIMSEP(";
  clause += Word(kTimeSeparators, values[2], 2);
  clause += ") DATFMT(";
  clause += Word(kDateFormats, values[3], 3);
  clause += ") DATSEP(";
  clause += Word(kDateSeparators, values[4], 4);
  clause += ")";
  return clause;
}

ConvOptions LoadConvOptions() {
  ConvOptions options;
  options.values = settings::ReadConvOptions();
  options.clause = ComposeOptionsClause(options.values);
  return options;
}

// The values and clause in memory change even when writing the setting fails; only the return
// value tells.
bool SaveConvOptions(ConvOptions& options, const settings::ConvOptionIndexes& values) {
  options.values = values;
  options.clause = ComposeOptionsClause(values);
  return settings::WriteConvOptions(values);
}

}  // namespace addin
