// A reader of comma-separated records (RFC 4180): fields in double quotes
// may hold commas, line breaks and doubled quotes; lines end in CRLF or LF.
#pragma once

#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace hostemu::admin {

class CsvError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CsvReader {
 public:
  explicit CsvReader(std::istream& in) : in_(in) {}

  // The next record, or nothing at the end of the input. A blank line is a
  // record of one empty field. Throws CsvError for a quote left open or
  // text after a closing quote, naming the line.
  std::optional<std::vector<std::string>> next();

  // The line on which the last record returned began (1-based).
  int recordLine() const { return recordLine_; }

 private:
  int get();
  [[noreturn]] void fail(const std::string& what) const;

  std::istream& in_;
  int line_ = 1;
  int recordLine_ = 0;
};

}  // namespace hostemu::admin
