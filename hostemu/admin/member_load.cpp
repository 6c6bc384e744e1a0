/*
 * Turns field-list text such as "AMT PACKED(9,2) NULL" into field definitions and LIB/FILE(MEMBER)
 * text into a member reference, then loads CSV rows into that member. LoadCsvIntoMember reads and
 * converts every row before touching the database, so a bad value or a wrong value count fails
 * with nothing changed. It then creates the library, file or member as needed, refuses an existing
 * file with other fields or a member that already holds rows, and, if inserting fails, deletes the
 * file or member this load created. CSV and conversion errors are rethrown as LoadError naming the
 * line.
 */
#include "admin/member_load.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "admin/csv_reader.h"
#include "storage/ebcdic.h"
#include "storage/host_codec.h"

namespace hostemu::admin {
namespace {

using storage::FieldDef;
using storage::HostType;
using storage::Value;

// Strips spaces and tabs only; all-blank text gives an empty string.
std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// Splits at commas outside parentheses.
std::vector<std::string> SplitItems(std::string_view text) {
  // The depth count keeps commas inside parentheses, so "A CHAR(5), B PACKED(9,2)" splits into "A
  // CHAR(5)" and " B PACKED(9,2)". Empty text yields one empty item, and a trailing comma yields
  // an empty last item; ParseFieldList rejects both.
  std::vector<std::string> items(1);
  int depth = 0;
  for (char c : text) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      items.emplace_back();
    } else {
      items.back() += c;
    }
  }
  return items;
}

// Each comma-separated argument, once trimmed, must be wholly an int, so "9, 2" passes while ""
// and "9x" throw. from_chars accepts a leading minus, which leaves negatives to MakeField's range
// checks.
std::vector<int> ParseArguments(std::string_view args, const std::string& item) {
  std::vector<int> numbers;
  for (const std::string& part : SplitItems(args)) {
    const std::string digits = Trim(part);
    int value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
      throw LoadError("field \"" + item + "\": \"" + digits + "\" is not a number");
    numbers.push_back(value);
  }
  return numbers;
}

void RequireRange(bool ok, const std::string& item, const std::string& rule) {
  if (!ok) throw LoadError("field \"" + item + "\": " + rule);
}

FieldDef MakeField(const std::string& name, const std::string& type, const std::vector<int>& a,
                   const std::string& item) {
  // Unknown types are caught before the argument counts are checked, so they get the list of
  // types.
  static const std::string_view kTypes[] = {"CHAR", "ZONED", "PACKED", "BINARY", "DATE", "TIME", "TIMESTAMP"};
  if (std::find(std::begin(kTypes), std::end(kTypes), type) == std::end(kTypes))
    throw LoadError("field \"" + item + "\": unknown type \"" + type +
                    "\" (CHAR, ZONED, PACKED, BINARY, DATE, TIME, TIMESTAMP)");
  // Builds the count message: ZONED with three numbers gives "ZONED needs up to 2 number(s) in
  // parentheses", and DATE(5) gives "DATE takes no length".
  const auto arity = [&](std::size_t low, std::size_t high) {
    RequireRange(a.size() >= low && a.size() <= high, item,
                 type + (high == 0 ? " takes no length" : " needs " + std::string(low == high ? "" : "up to ") +
                                                             std::to_string(high) + " number(s) in parentheses"));
  };
  if (type == "CHAR") {
    arity(1, 1);
    RequireRange(a[0] >= 1 && a[0] <= 32766, item, "CHAR length must be 1 to 32766");
    return FieldDef::character(name, a[0]);
  }
  if (type == "ZONED" || type == "PACKED") {
    arity(1, 2);
    // The decimals default to 0, so ZONED(7) is seven digits with none after the point.
    const int decimals = a.size() == 2 ? a[1] : 0;
    RequireRange(a[0] >= 1 && a[0] <= 31 && decimals >= 0 && decimals <= a[0], item,
                 type + " needs 1 to 31 digits and no more decimals than digits");
    return type == "ZONED" ? FieldDef::zoned(name, a[0], decimals) : FieldDef::packed(name, a[0], decimals);
  }
  if (type == "BINARY") {
    arity(1, 2);
    const int decimals = a.size() == 2 ? a[1] : 0;
    // BINARY(4,2) passes; BINARY(2,5) is refused, because a 2-byte field allows at most 4
    // decimals.
    RequireRange((a[0] == 2 || a[0] == 4) && decimals >= 0 && decimals <= (a[0] == 2 ? 4 : 9), item,
                 "BINARY is 2 or 4 bytes, with at most 4 or 9 decimals");
    return FieldDef::binary(name, a[0], decimals);
  }
  // Only DATE, TIME and TIMESTAMP reach here, since kTypes was already checked, so the last return
  // is TIMESTAMP.
  arity(0, 0);
  if (type == "DATE") return FieldDef::date(name);
  if (type == "TIME") return FieldDef::time(name);
  return FieldDef::timestamp(name);
}

// A trailing "CCSID n" of a field item: the field's CCSID, taken off the
// text; `fallback` when there is none.
int TakeCcsid(std::string& text, const std::string& item, int fallback) {
  // Takes the last " CCSID " in the upper-cased text, and 7 is its length: "NAME CHAR(10) CCSID
  // 37" yields 37 and leaves "NAME CHAR(10)".
  const auto at = text.rfind(" CCSID ");
  if (at == std::string::npos) return fallback;
  const std::string number = Trim(text.substr(at + 7));
  int ccsid = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), ccsid);
  if (error != std::errc() || end != number.data() + number.size() || !storage::isHostCcsid(ccsid))
    throw LoadError("field \"" + item + "\": CCSID " + number + " is not a single-byte EBCDIC CCSID of this host");
  text = Trim(text.substr(0, at));
  return ccsid;
}

FieldDef ParseFieldItem(const std::string& item, int defaultCcsid) {
  std::string text = storage::upperAscii(item);
  bool nullable = false;
  // The text is upper-cased, so "null" works as well; size > 5 requires something before " NULL".
  if (text.size() > 5 && text.ends_with(" NULL")) {
    nullable = true;
    text = Trim(text.substr(0, text.size() - 5));
  }
  // NULL is stripped first, so the CCSID must come before it, as in "... CCSID 37 NULL".
  const int ccsid = TakeCcsid(text, item, defaultCcsid);
  const auto space = text.find_first_of(" \t");
  if (space == std::string::npos) throw LoadError("field \"" + item + "\": a name and a type are needed");
  const std::string name = text.substr(0, space);
  std::string type = Trim(text.substr(space));
  std::vector<int> args;
  if (const auto open = type.find('('); open != std::string::npos) {
    if (type.back() != ')') throw LoadError("field \"" + item + "\": the type's parenthesis is not closed");
    // The arguments are the text between the first "(" and the closing ")": "PACKED(9,2)" gives 9
    // and 2.
    args = ParseArguments(std::string_view(type).substr(open + 1, type.size() - open - 2), item);
    type = Trim(type.substr(0, open));
  }
  if (!storage::isValidHostName(name))
    throw LoadError("field \"" + item + "\": \"" + name +
                    "\" is not a host name (1-10 of A-Z 0-9 _ # @ $, not starting with a digit or _)");
  FieldDef field = MakeField(name, type, args, item);
  field.nullable = nullable;
  // Only CHAR keeps a CCSID. Another type is refused only when its CCSID differs from the default,
  // because naming the default cannot be told apart from naming none.
  if (field.type == storage::HostType::Char) {
    field.ccsid = ccsid;
  } else if (ccsid != defaultCcsid) {
    throw LoadError("field \"" + item + "\": only CHAR fields have a CCSID");
  }
  return field;
}

Value ValueFromText(const FieldDef& field, const std::string& text) {
  // An empty cell is null for a nullable field and the field's default otherwise; character text
  // keeps its blanks, while the other types are trimmed.
  if (text.empty()) return field.nullable ? Value::null() : storage::defaultValue(field);
  switch (field.type) {
    case HostType::Char: return Value::ofString(text);
    case HostType::Zoned:
    case HostType::Packed:
    case HostType::Binary: return Value::ofDecimal(Trim(text));
    case HostType::Date: return Value::ofDate(Trim(text));
    case HostType::Time: return Value::ofTime(Trim(text));
    case HostType::Timestamp: return Value::ofTimestamp(Trim(text));
  }
  return Value::null();
}

// The record counts as a header when it has one cell per field and each trimmed, upper-cased cell
// equals that field's name, in order.
bool IsHeader(const std::vector<std::string>& record, const std::vector<FieldDef>& fields) {
  if (record.size() != fields.size()) return false;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (storage::upperAscii(Trim(record[i])) != fields[i].name) return false;
  }
  return true;
}

std::vector<storage::Row> ReadRows(std::istream& csv, const std::vector<FieldDef>& fields) {
  std::vector<storage::Row> rows;
  CsvReader reader(csv);
  try {
    while (auto record = reader.next()) {
      if (rows.empty() && reader.recordLine() == 1 && IsHeader(*record, fields)) continue;
      const std::string where = "line " + std::to_string(reader.recordLine());
      if (record->size() != fields.size())
        throw LoadError(where + ": " + std::to_string(record->size()) + " values, the file has " +
                        std::to_string(fields.size()) + " fields");
      storage::Row row;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        try {
          // A storage HostError is rethrown with the line, the field name and the raw cell.
          row.push_back(storage::normaliseForField(fields[i], ValueFromText(fields[i], (*record)[i])));
        } catch (const storage::HostError& e) {
          throw LoadError(where + ", field " + fields[i].name + " (\"" + (*record)[i] + "\"): " + e.message().text);
        }
      }
      rows.push_back(std::move(row));
    }
  } catch (const CsvError& e) {
    // CsvError's message already names the line; rewrapping it lets callers catch LoadError alone.
    throw LoadError(e.what());
  }
  return rows;
}

bool SameFields(const std::vector<FieldDef>& have, const std::vector<FieldDef>& want) {
  // The four-iterator std::equal treats differing counts as unequal, and field order matters.
  return std::equal(have.begin(), have.end(), want.begin(), want.end(), [](const FieldDef& a, const FieldDef& b) {
    return a.name == b.name && a.type == b.type && a.length == b.length && a.digits == b.digits &&
           a.decimals == b.decimals && a.nullable == b.nullable && a.ccsid == b.ccsid;
  });
}

}  // namespace

std::vector<FieldDef> ParseFieldList(std::string_view text, int ccsid) {
  if (!storage::isHostCcsid(ccsid))
    throw LoadError("CCSID " + std::to_string(ccsid) + " is not a single-byte EBCDIC CCSID of this host");
  std::vector<FieldDef> fields;
  for (const std::string& raw : SplitItems(text)) {
    const std::string item = Trim(raw);
    if (item.empty()) throw LoadError("the field list has an empty item");
    FieldDef field = ParseFieldItem(item, ccsid);
    // Names are upper-cased by now, so "a" and "A" count as the same name given twice.
    for (const FieldDef& seen : fields) {
      if (seen.name == field.name) throw LoadError("field " + field.name + " is named twice");
    }
    fields.push_back(std::move(field));
  }
  return fields;
}

// "qgpl/orders" gives QGPL, ORDERS and member ORDERS; "QGPL/ORDERS(MAY)" gives member MAY. Without
// a slash, the library and file stay empty before the name check.
storage::MemberRef ParseMemberName(std::string_view text) {
  const std::string upper = storage::upperAscii(Trim(text));
  const auto slash = upper.find('/');
  storage::MemberRef ref;
  if (slash != std::string::npos) {
    ref.library = upper.substr(0, slash);
    ref.file = upper.substr(slash + 1);
  }
  if (const auto open = ref.file.find('('); open != std::string::npos && ref.file.back() == ')') {
    ref.member = ref.file.substr(open + 1, ref.file.size() - open - 2);
    ref.file.resize(open);
  } else {
    ref.member = ref.file;
  }
  for (const std::string* name : {&ref.library, &ref.file, &ref.member}) {
    if (!storage::isValidHostName(*name))
      throw LoadError("\"" + std::string(text) + "\" is not LIB/FILE or LIB/FILE(MEMBER) with host names");
  }
  return ref;
}

LoadSummary LoadCsvIntoMember(storage::Database& db, const storage::MemberRef& member,
                              const std::vector<FieldDef>& fields, std::istream& csv) {
  // All rows are read and converted before the database changes.
  const std::vector<storage::Row> rows = ReadRows(csv, fields);
  LoadSummary summary;
  if (!db.library(member.library)) {
    db.createLibrary(member.library, {});
    summary.createdLibrary = true;
  }
  // An existing file is used only if its fields match exactly, CCSID and nullability included.
  if (const auto file = db.file(member.library, member.file)) {
    if (!SameFields(db.fields(member.library, member.file), fields))
      throw LoadError(member.library + "/" + member.file + " exists with other fields");
    const auto members = db.members(member.library, member.file);
    const auto it = std::find_if(members.begin(), members.end(),
                                 [&](const storage::MemberInfo& m) { return m.name == member.member; });
    // An empty existing member is reused; a member with rows is refused rather than appended to.
    if (it != members.end() && it->rowCount > 0)
      throw LoadError("member " + member.member + " already holds " + std::to_string(it->rowCount) + " rows");
    if (it == members.end()) {
      db.addMember(member, {});
      summary.createdMember = true;
    }
  } else {
    storage::FileSpec spec;
    spec.library = member.library;
    spec.name = member.file;
    spec.fields = fields;
    spec.member = member.member;
    db.createFile(spec);
    summary.createdFile = summary.createdMember = true;
  }
  try {
    db.insertRows(member, rows);
  } catch (...) {
    // The rows were checked, so this is the storage failing: leave nothing
    // behind that this load made.
    if (summary.createdFile) db.deleteFile(member.library, member.file);
    else if (summary.createdMember) db.removeMember(member);
    throw;
  }
  // Reports the number of rows read from the CSV, not counting a skipped header.
  summary.rows = static_cast<long long>(rows.size());
  return summary;
}

}  // namespace hostemu::admin
