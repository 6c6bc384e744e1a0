// Host SQL to SQLite. The host dialect that clients send: LIB/FILE and
// LIB/FILE(MEMBER) names, correlation names (T1, T2 ... by position when
// none is written), the join markers *INNER (inner join, as is a list
// without marker) and *PARTOUT (keeps the rows of the first file without a
// match, other files' fields filled with their default values), WHERE,
// GROUP BY, HAVING, ORDER BY, a trailing FOR FETCH ONLY / FOR READ ONLY,
// aggregate functions and constants.
//
// Every name is checked against the catalog and written into the SQLite
// text only in its checked form; every constant is bound, never pasted.
// Failures throw storage::HostError: SQL0104 (syntax), SQL0204 (file, member
// or library not found), SQL0205/SQL0206 (column), SQL0203 (ambiguous),
// SQL0122 (grouping), SQL0180/SQL0181 (date/time constant).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "storage/database.h"
#include "storage/host_types.h"
#include "storage/overrides.h"

namespace hostemu::sql {

struct TranslatedQuery {
  std::string sqliteText;
  std::vector<storage::Value> parameters;  // bound to ?1, ?2 ... in order
  // One description per result column: name (the field name, the AS name,
  // or the expression's text cut to 30 characters), host type, length,
  // digits, decimals, CCSID, nullability, text.
  std::vector<storage::FieldDef> columns;
};

// Translates a host SELECT. A FROM object naming a member reads that
// member; one without a member reads the session's override for the file,
// else the file's first member.
TranslatedQuery translateSelect(storage::Database& db, std::string_view hostSql,
                                const storage::Overrides& overrides = {});

// Translates and runs a host SELECT.
storage::RowCursor runSelect(storage::Database& db, std::string_view hostSql,
                             const storage::Overrides& overrides = {});

// "INSERT INTO LIB/FILE[(MEMBER)] [(F1, F2 ...)] VALUES (?, ? ...)": the
// target member (override applied) and the fields the markers stand for, in
// order. Only parameter markers are accepted as values.
struct TranslatedInsert {
  storage::MemberRef target;  // resolved, member filled in
  std::vector<storage::FieldDef> fields;
};
TranslatedInsert translateInsert(storage::Database& db, std::string_view hostSql,
                                 const storage::Overrides& overrides = {});

}  // namespace hostemu::sql
