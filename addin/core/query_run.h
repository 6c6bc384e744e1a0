// The pieces of running a saved query into the sheet that do not talk to
// the spreadsheet program: reading the query file's first four lines, the
// header texts, and turning one fetched record into cell values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_value.h"
#include "core/host_transfer.h"
#include "core/output_forms.h"

namespace addin {

// Option bits of a query file as the add-in uses them.
inline constexpr int kOptionRead = 0x01;  // added after a successful read
inline constexpr int kOptionHasParameters = 0x08;
inline constexpr int kOptionNoPrefix = 0x10;
inline constexpr int kOptionAutoCellWidth = 0x20;
inline constexpr int kOptionColumnHeaders = 0x40;

// The sheet the add-in was written for: rows 0-16383, columns 0-255, cell
// texts of at most 255 characters.
inline constexpr int kLastSheetRow = 16383;
inline constexpr int kLastSheetColumn = 255;
inline constexpr std::size_t kCellTextLimit = 255;

struct QueryHeader {
  int16_t optionBits = 0;
  int16_t statementLength = 0;
  int16_t columnCount = 0;
  std::string systemName;  // at most 10 characters
  std::string statement;   // without the leading blank
};

enum class QueryFileRead { Ok, Unreadable, StatementTooLong };

// Reads lines 1 to 4 of a query file. The statement field holds at most
// 4096 characters between its quotes; a longer one is StatementTooLong.
// The path may be in Windows form (`\` separators, a drive letter) and
// is matched without regard to case.
QueryFileRead ReadQueryFile(const std::filesystem::path& path, QueryHeader& header);

// The description a query file gives on its first line: up to 200
// characters, without double quotes; empty when it has none or cannot be
// read. The path may be in Windows form, like ReadQueryFile's.
std::string QueryDescription(const std::filesystem::path& path);

// The text of a header cell: the field name, and with No Prefix the
// qualifier dropped (T1.CUSTNO -> CUSTNO, SUM(T1.AMOUNT) -> SUM(AMOUNT)).
std::string HeaderText(const std::string& fieldName, bool noPrefix);

// One field of a fetched record: the value a cell gets, and for a number
// its exact decimal text as the host holds it (a double cannot hold every
// packed value, and a file writer should not print one with an exponent).
struct FieldValue {
  CellValue value;
  std::string exact;  // numbers only; empty for texts and unplaced types
  // A text holding a substitute character: one that came so from the host,
  // or one that the workstation's ANSI code page has no place for.
  bool substituted = false;
  bool null = false;      // the host's null value (framed records only); the value is empty
  bool calendar = false;  // a date, time or timestamp read as a serial number; `exact` its ISO text
};

// Reads the record at the start of `record` into one value per column
// entry, in order (resized to the entries read). Entries of a type the
// add-in does not place give an EmptyCell; fields beyond the end of
// `record` end the reading. Texts longer than `textLimit` characters (0: no
// limit) are cut; `textsCut` counts them. `form` says whether the record is
// framed (its null values become EmptyCells), texts are trimmed and dates
// read as serial numbers.
void ReadRecord(const std::vector<ColumnEntry>& columns, std::span<const uint8_t> record, std::size_t textLimit,
                std::vector<FieldValue>& values, long& textsCut, const RecordForm& form = {});

// Whether a statement only reads: its first word is SELECT. A query file
// is a document people pass around, so running one must never change host
// data, whatever its statement says.
bool IsSelectStatement(std::string_view statement);

// Where a record's values go: the column (first column + entry index) and
// the value. Entries of a type the add-in does not place keep their column
// and give no value.
using PlaceCell = std::function<void(int column, const CellValue& value)>;

// Turns the record at the start of `record` into cell values, walking the
// column entries. Fields beyond the end of `record` are not read. Texts
// longer than a cell holds are cut; `textsCut` counts them.
void PlaceRecord(const std::vector<ColumnEntry>& columns, std::span<const uint8_t> record, int firstColumn,
                 const PlaceCell& place, long& textsCut);

}  // namespace addin
