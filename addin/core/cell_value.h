// A cell's value as the add-in moves it between records and the sheet,
// apart from how the spreadsheet program represents it.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace addin {

struct EmptyCell {
  bool operator==(const EmptyCell&) const = default;
};
struct ErrorCell {
  int code = 0;
  bool operator==(const ErrorCell&) const = default;
};
// A value of a kind the add-in does not convert (an array, a reference).
struct OtherCell {
  bool operator==(const OtherCell&) const = default;
};

// Integer (a 2-byte binary field, or an integer a sheet hands back), number,
// text (single-byte ANSI), logical value.
using CellValue = std::variant<EmptyCell, int32_t, double, std::string, bool, ErrorCell, OtherCell>;

}  // namespace addin
