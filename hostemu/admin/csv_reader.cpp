/*
 * Reads one record per next() call, character by character through get(), which counts newlines so
 * that a record's first line is known even when quoted fields span lines. recordLine_ is set
 * before any reading, and fail() reports that line.
 */
#include "admin/csv_reader.h"

namespace hostemu::admin {

int CsvReader::get() {
  const int c = in_.get();
  if (c == '\n') ++line_;
  return c;
}

void CsvReader::fail(const std::string& what) const {
  throw CsvError("line " + std::to_string(recordLine_) + ": " + what);
}

std::optional<std::vector<std::string>> CsvReader::next() {
  if (in_.peek() == std::char_traits<char>::eof()) return std::nullopt;
  recordLine_ = line_;
  std::vector<std::string> fields(1);
  bool quoted = false;      // inside a quoted field
  bool afterQuote = false;  // a quoted field has just closed
  for (int c = get();; c = get()) {
    if (c == std::char_traits<char>::eof()) {
      if (quoted) fail("a quoted field is not closed");
      return fields;
    }
    if (quoted) {
      if (c != '"') {
        fields.back() += static_cast<char>(c);
      } else if (in_.peek() == '"') {
        fields.back() += static_cast<char>(get());
      } else {
        quoted = false;
        afterQuote = true;
      }
      continue;
    }
    if (c == ',') {
      fields.emplace_back();
      afterQuote = false;
    } else if (c == '\n') {
      return fields;
    } else if (c == '\r' && in_.peek() == '\n') {
      continue;
    } else if (afterQuote) {
      fail("text after the closing quote of field " + std::to_string(fields.size()));
    } else if (c == '"' && fields.back().empty()) {
      quoted = true;
    } else {
      fields.back() += static_cast<char>(c);
    }
  }
}

}  // namespace hostemu::admin
