// CSV, RFC 4180: fields separated by commas, records by CRLF (LF and CR
// accepted on reading), fields with commas, quotes or line breaks quoted,
// quotes doubled. Kinds survive a round trip: a quoted field is always a
// text, an unquoted one is a number only in the plain form a number is
// written in (no leading zeros, so "00123" stays a text), TRUE/FALSE are
// logical values, #N/A and the other error texts errors.
#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/codepage.h"
#include "platform/file_replacement.h"
#include "sheet/row_writer.h"
#include "sheet/files.h"

namespace sheet {

namespace {

constexpr std::size_t kMaxCsvBytes = 512u << 20;

bool ValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = text[i];
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

// The plain decimal form: optional '-', digits without a leading zero (a
// single 0 allowed), optional fraction, optional exponent.
bool PlainNumber(std::string_view f) {
  std::size_t i = 0;
  if (i < f.size() && f[i] == '-') ++i;
  std::size_t start = i;
  while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i]))) ++i;
  if (i == start || (f[start] == '0' && i - start > 1)) return false;
  if (i < f.size() && f[i] == '.') {
    std::size_t fraction = ++i;
    while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i]))) ++i;
    if (i == fraction) return false;
  }
  if (i < f.size() && (f[i] == 'e' || f[i] == 'E')) {
    ++i;
    if (i < f.size() && (f[i] == '-' || f[i] == '+')) ++i;
    std::size_t exponent = i;
    while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i]))) ++i;
    if (i == exponent) return false;
  }
  return i == f.size();
}

Cell UnquotedCell(std::string_view field) {
  if (field.empty()) return Cell();
  if (PlainNumber(field)) {
    Cell number = Cell::Number(std::strtod(std::string(field).c_str(), nullptr));
    if (number.kind == CellKind::Number) return number;
  }
  if (field == "TRUE") return Cell::Logical(true);
  if (field == "FALSE") return Cell::Logical(false);
  if (auto code = ErrorCode(field); code && field == ErrorText(*code)) return Cell::Error(*code);
  return Cell::Text(std::string(field));
}

void AppendField(std::string& out, const Cell& cell, const std::string& format, bool raw) {
  switch (cell.kind) {
    case CellKind::Empty:
      return;
    case CellKind::Number:
      // A date keeps the text of its format (ISO when given so); any
      // other number every digit it has.
      if (format.find("yy") != std::string::npos || format.find("hh") != std::string::npos)
        out += DisplayText(cell, format);
      else
        AppendCsvNumber(out, cell.number);
      return;
    case CellKind::Text:
      AppendCsvText(out, cell.text, raw);
      return;
    default:
      out += DisplayText(cell);
  }
}

}  // namespace

bool LooksLikeFormula(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

void AppendCsvText(std::string& out, std::string_view utf8, bool raw) {
  std::string guarded;
  if (!raw && LooksLikeFormula(utf8)) {
    guarded = "'" + std::string(utf8);
    utf8 = guarded;
  }
  // Quoted whenever the bare text would read back as something else.
  const bool quote = utf8.find_first_of(",\"\r\n") != std::string_view::npos || UnquotedCell(utf8).kind != CellKind::Text;
  if (!quote) {
    out += utf8;
    return;
  }
  out += '"';
  for (const char c : utf8) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void AppendCsvNumber(std::string& out, double value) {
  // Plain decimal, never an exponent: 100000, not 1e+05.
  char buffer[400];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  out.append(buffer, ec == std::errc() ? end : buffer);
}

std::string CsvText(const Sheet& sheet, bool raw) {
  std::string out;
  int columns = sheet.usedColumns();
  for (int r = 0; r < sheet.usedRows(); ++r) {
    for (int c = 0; c < columns; ++c) {
      if (c) out += ',';
      AppendField(out, sheet.cell(r, c), sheet.numberFormat(r, c), raw);
    }
    out += "\r\n";
  }
  return out;
}

FileResult ReadCsvText(std::string_view text, Workbook& book) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::string converted;
  if (!ValidUtf8(text)) {
    // Not UTF-8: a file from the spreadsheet program's own code page.
    converted = platform::AnsiToUtf8(text);
    text = converted;
  }
  Workbook result = Workbook::Empty();
  Sheet& sheet = result.addSheet("Sheet1");
  int row = 0, column = 0;
  std::size_t i = 0;
  auto fail = [&](const std::string& why) { return FileResult{false, why}; };
  while (i < text.size()) {
    if (row >= kMaxRows) return fail("more than " + std::to_string(kMaxRows) + " rows");
    if (column >= kMaxColumns) return fail("line " + std::to_string(row + 1) + " has more than 256 fields");
    Cell value;
    if (text[i] == '"') {
      std::string field;
      std::size_t j = i + 1;
      for (;;) {
        if (j >= text.size()) return fail("line " + std::to_string(row + 1) + ": a quoted field is not closed");
        if (text[j] == '"') {
          if (j + 1 < text.size() && text[j + 1] == '"') {
            field += '"';
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        field += text[j++];
      }
      if (j < text.size() && text[j] != ',' && text[j] != '\r' && text[j] != '\n')
        return fail("line " + std::to_string(row + 1) + ": text after a closing quote");
      value = Cell::Text(std::move(field));
      i = j;
    } else {
      std::size_t end = text.find_first_of(",\r\n", i);
      if (end == std::string_view::npos) end = text.size();
      std::string_view field = text.substr(i, end - i);
      if (field.find('"') != std::string_view::npos)
        return fail("line " + std::to_string(row + 1) + ": a quote inside an unquoted field");
      value = UnquotedCell(field);
      i = end;
    }
    sheet.set(row, column, std::move(value));
    if (i < text.size() && text[i] == ',') {
      ++column;
      ++i;
      if (i == text.size()) break;
      continue;
    }
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
    ++row;
    column = 0;
  }
  book = std::move(result);
  return {true, {}};
}

FileResult ReadCsv(const std::filesystem::path& path, Workbook& book) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {false, "cannot open " + path.string()};
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxCsvBytes) return {false, path.string() + " is too large for a sheet"};
  std::ostringstream data;
  data << in.rdbuf();
  FileResult result = ReadCsvText(data.str(), book);
  if (!result.ok) return {false, path.string() + ": " + result.error};
  book.setTitle(path.filename().string());
  if (ValidSheetName(path.stem().string())) book.sheet(0).rename(path.stem().string());
  return result;
}

FileResult WriteCsv(const std::filesystem::path& path, const Workbook& book, bool raw) {
  const Sheet* sheet = book.activeSheet();
  if (!sheet) return {false, "the workbook has no sheet"};
  std::string error;
  auto replacement = platform::FileReplacement::Begin(path, &error);
  if (!replacement || !replacement->write(CsvText(*sheet, raw), &error) || !replacement->commit(&error))
    return {false, error};
  return {true, {}};
}

}  // namespace sheet
