// Rows written straight into a file as they arrive, without a workbook in
// memory: every row into .csv, up to the format's 1,048,576 rows into .xlsx
// (libxlsxwriter's constant-memory mode). The file is replaced whole when
// it is finished; a writer dropped before that leaves the old file as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sheet/workbook.h"

namespace sheet {

struct StreamValue {
  enum class Kind : uint8_t { Empty, Number, Text };
  Kind kind = Kind::Empty;
  double number = 0;
  // Text: UTF-8. Number: its exact decimal text when known ("-12.50"), written
  // to .csv as it is; else the number is written in the shortest plain form.
  std::string_view text;
};

struct RowFileOptions {
  int firstRow = 0;     // where the first row goes (0-based)
  int firstColumn = 0;
  bool fitWidths = false;  // .xlsx: columns as wide as their longest text
  // .csv: texts beginning with = + - @, a tab or a carriage return are
  // written with a leading apostrophe, so that a spreadsheet program does
  // not run them as formulas; raw writes them as they are.
  bool csvRaw = false;
  // .xlsx: the first row written is a header row, bold and frozen in view.
  bool styleHeader = false;
  std::string sheetName = "Sheet1";
};

inline constexpr uint64_t kXlsxRows = 1048576;
inline constexpr std::size_t kXlsxTextLimit = 32767;  // characters of one cell in the format

class RowFileWriter {
 public:
  // By extension (.csv or .xlsx); null with `error` set when the file
  // cannot be started.
  static std::unique_ptr<RowFileWriter> Open(const std::filesystem::path& path, const RowFileOptions& options,
                                             std::string* error);
  virtual ~RowFileWriter() = default;
  // Rows the file takes from its first row on.
  virtual uint64_t capacity() const = 0;
  // .xlsx: the number format of each column's numbers from the next row on
  // ("0.00", "yyyy-mm-dd"; empty: General). A .csv file has none: it keeps
  // each number's exact text.
  virtual void formatColumns(std::vector<std::string> formats) { (void)formats; }
  // .xlsx: keeps the record of the query that fills the file, for a refresh;
  // its sheet and range are the rows written (a .csv file keeps none).
  virtual void recordQuery(QueryRecord record) { (void)record; }
  // Appends one row; false with `error` when it cannot be written.
  virtual bool row(std::span<const StreamValue> values, std::string* error) = 0;
  // Finishes the file and puts it in place of the old one.
  virtual bool finish(std::string* error) = 0;
};

// One .csv field: a text quoted when it would read back as anything else
// (and guarded against formulas unless raw), a number in plain decimal.
void AppendCsvText(std::string& out, std::string_view utf8, bool raw);
void AppendCsvNumber(std::string& out, double value);
// Whether a text would start a formula in a spreadsheet program.
bool LooksLikeFormula(std::string_view text);

}  // namespace sheet
