// Filling the host stand-in with one's own data: a field list in host terms
// ("NAME CHAR(10), AMT PACKED(9,2)") and the rows of a CSV file loaded into a
// new member, all or nothing.
#pragma once

#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "storage/database.h"

namespace hostemu::admin {

class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses "NAME TYPE[(n[,d])] [CCSID n] [NULL], ..." with the types CHAR(n),
// ZONED(p[,d]), PACKED(p[,d]), BINARY(2|4[,d]), DATE, TIME, TIMESTAMP.
// CHAR fields keep their texts in `ccsid` unless the item names its own.
// Throws LoadError naming the item that is wrong.
std::vector<storage::FieldDef> ParseFieldList(std::string_view text, int ccsid = storage::kHostCcsid);

// "LIB/FILE" or "LIB/FILE(MEMBER)"; the member defaults to the file's name.
// Throws LoadError for anything else.
storage::MemberRef ParseMemberName(std::string_view text);

struct LoadSummary {
  long long rows = 0;
  bool createdLibrary = false;
  bool createdFile = false;
  bool createdMember = false;
};

// Loads the CSV rows into the member: creates the library when missing, the file with `fields` when
// it does not exist (an existing file must have exactly these fields) and
// the member when missing; a member that already holds rows is refused. A
// first row naming the fields is taken as a header. Every row is checked
// against its field types before anything is written; a bad row is named
// by its line. Empty cells are null in null-capable fields, else the
// field's default (blanks, zero).
LoadSummary LoadCsvIntoMember(storage::Database& db, const storage::MemberRef& member,
                              const std::vector<storage::FieldDef>& fields, std::istream& csv);

}  // namespace hostemu::admin
