// The pieces of sending a range to a host file member that do not talk to
// the spreadsheet program: the target, the REPLACE statement and the
// records built from cell values.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/cell_value.h"
#include "core/host_transfer.h"

namespace addin {

// What the user named in the export dialog.
struct ExportTarget {
  std::string system;  // 8 characters at most
  std::string library;
  std::string file;
  std::string member;
  std::string memberText;  // 50 characters at most
  bool createMember = false;
};

// A host object or field name: letters, digits, '_', '$', '#', '@', not
// beginning with a digit or '_', at most `limit` characters. A library may
// also be a special value such as *LIBL or *CURLIB.
bool IsHostName(const std::string& name, std::size_t limit);
bool IsLibraryName(const std::string& name);
inline constexpr std::size_t kFieldNameLimit = 30;
inline constexpr std::size_t kObjectNameLimit = 10;

// "REPLACE A, B INTO LIB/DATA(M1) CRTFILE(NO) CRTMBR(YES) MBRTEXT('Sales')";
// apostrophes of the member text are doubled so that it stays one quoted
// text. The names must have been checked with IsHostName before.
std::string ComposeReplaceStatement(const std::vector<std::string>& fieldNames, const ExportTarget& target);

// Why a record could not be built, and for which field (0-based entry).
struct RecordFault {
  enum Kind { DoesNotFit, ErrorValue, RecordTooLong } kind = DoesNotFit;
  std::size_t field = 0;
};

// Texts of a record cut to fit their fields: how many, and the first
// (0-based entry).
struct RecordCuts {
  long count = 0;
  std::size_t firstField = 0;
};

// Builds one record into `record` from the cells of one row, walking the
// column entries; `cellAt(i)` gives the cell of entry i. An empty cell sends
// blanks into a text field and zero into a number field. A number that does
// not fit its field, an error value or a record longer than `record` is
// refused, and nothing of the record may be sent. A text longer than its
// field, or holding a zero byte (where the host's text ends), is cut to
// what arrives and counted in `cuts`.
std::optional<RecordFault> BuildRecord(const std::vector<ColumnEntry>& columns,
                                       const std::function<CellValue(std::size_t)>& cellAt,
                                       std::span<uint8_t> record, RecordCuts* cuts = nullptr);

// The text a number takes in a character field: "%f" when it has a
// fractional part, else the integer.
std::string NumberText(double value);

}  // namespace addin
