// The pieces of running a saved query into the sheet that do not talk to
// the spreadsheet program: reading the query file's first four lines, the
// header texts, and turning one fetched record into cell values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/cell_value.h"
#include "core/host_transfer.h"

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

// The text of a header cell: the field name, and with No Prefix the
// qualifier dropped (T1.CUSTNO -> CUSTNO, SUM(T1.AMOUNT) -> SUM(AMOUNT)).
std::string HeaderText(const std::string& fieldName, bool noPrefix);

// Where a record's values go: the column (first column + entry index) and
// the value. Entries of a type the add-in does not place keep their column
// and give no value.
using PlaceCell = std::function<void(int column, const CellValue& value)>;

// Called with the entry index of a text that holds a substitute character:
// one that came so from the host, or one that the sheet's code page lacks.
using NoteSubstitution = std::function<void(std::size_t entry)>;

// Turns the record at the start of `record` into cell values, walking the
// column entries. Fields beyond the end of `record` are not read. Texts
// longer than a cell holds are cut; `textsCut` counts them.
void PlaceRecord(const std::vector<ColumnEntry>& columns, std::span<const uint8_t> record, int firstColumn,
                 const PlaceCell& place, long& textsCut, const NoteSubstitution& substituted = {});

}  // namespace addin
