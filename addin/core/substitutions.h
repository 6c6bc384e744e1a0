// Cells whose text lost characters on the way: a character that the target
// code page cannot hold became that page's substitute. A run counts them and
// says so at its end (or, when substitutes are refused, stops at the first).
#pragma once

#include <string>
#include <string_view>

namespace addin {

class SubstitutedCells {
 public:
  // `sheetRow` as the user sees it (1-based); `field` the host field's name
  // of the first of `cells` cells of that row.
  void add(long sheetRow, const std::string& field, long cells = 1) {
    if (cells <= 0) return;
    if (count_ == 0) {
      firstRow_ = sheetRow;
      firstField_ = field;
    }
    count_ += cells;
  }
  long count() const { return count_; }
  long firstRow() const { return firstRow_; }
  const std::string& firstField() const { return firstField_; }

 private:
  long count_ = 0;
  long firstRow_ = 0;
  std::string firstField_;
};

// Whether a workstation (OEM) text holds the OEM code page's substitute: a
// character that had no counterpart on its way from the host.
bool HoldsOemSubstitute(std::string_view oem);

}  // namespace addin
