// Workbook files: .xlsx (written with libxlsxwriter, read over libzip and
// libxml2) and .csv (RFC 4180, UTF-8). Readers never trust their input: a
// damaged or hostile file gives an error text, never a crash.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "sheet/workbook.h"

namespace sheet {

struct FileResult {
  bool ok = false;
  std::string error;  // for a person: what is wrong with which file
};

// By extension (.xlsx or .csv, case-insensitive).
FileResult LoadWorkbook(const std::filesystem::path& path, Workbook& book);
// Files are replaced whole: a failed save leaves the old file as it was.
// A .csv guards texts that would start a formula (row_writer.h) unless raw.
FileResult SaveWorkbook(const std::filesystem::path& path, const Workbook& book, bool csvRaw = false);

FileResult ReadXlsx(const std::filesystem::path& path, Workbook& book);
// The same from bytes in memory (fuzzing, tests).
FileResult ReadXlsxBytes(std::string_view bytes, Workbook& book);
FileResult WriteXlsx(const std::filesystem::path& path, const Workbook& book);

// One sheet: the active one is written; reading gives a workbook of one sheet.
FileResult ReadCsv(const std::filesystem::path& path, Workbook& book);
FileResult ReadCsvText(std::string_view text, Workbook& book);
FileResult WriteCsv(const std::filesystem::path& path, const Workbook& book, bool raw = false);
std::string CsvText(const Sheet& sheet, bool raw = false);

}  // namespace sheet
