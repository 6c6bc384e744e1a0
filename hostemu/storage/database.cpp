/*
 * Keeps the host catalog and data in one SQLite database. Catalog tables hold libraries, files,
 * their fields by position, members and users, and each member's records live in their own table
 * named after the member's id, with one column per field. Numeric fields are stored as INTEGER or
 * REAL and all others as TEXT; RowCursor turns stored columns back into host Values using the
 * field descriptions, and RowInserter prepares one INSERT and holds a transaction until commit.
 * Multi-step writes run inside a Transaction that also takes a turn in the shared WriterQueue.
 * Every failure surfaces as a HostError carrying a host message id.
 */
#include "storage/database.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "storage/decimal.h"
#include "storage/host_codec.h"
#include "storage/sqlite_util.h"

namespace hostemu::storage {
namespace {

// Created inside the data directory given to Database::open.
constexpr const char* kDatabaseFile = "host.sqlite";
constexpr int kMaxRecordLength = 32766;

// Every error leaves this file as a HostError built from a message id, its text and an optional
// help text.
[[noreturn]] void fail(std::string id, std::string text, std::string help = {}) {
  throw HostError({std::move(id), std::move(text), std::move(help)});
}

[[noreturn]] void libraryNotFound(const std::string& library) {
  fail("CPF9810", "Library " + library + " not found.", "The library does not exist on the host.");
}

[[noreturn]] void fileNotFound(const std::string& library, const std::string& file) {
  fail("CPF9812", "File " + file + " in library " + library + " not found.",
       "The file does not exist in the library.");
}

// An empty member name means the file's first member, so the message shows it as *FIRST.
[[noreturn]] void memberNotFound(const MemberRef& m) {
  fail("CPF9815", "Member " + (m.member.empty() ? std::string("*FIRST") : m.member) + " file " +
                      m.file + " in library " + m.library + " not found.",
       "The file has no such member.");
}

void requireName(const std::string& name, const std::string& what) {
  if (!isValidHostName(name))
    fail("CPD0078", "Value '" + name + "' for " + what + " not a valid name.",
         "Names are 1 to 10 characters A-Z, 0-9, _, #, @, $ and do not start with a digit or _.");
}

// Numbers that fit a 64-bit integer exactly are kept as integers; numbers
// with decimals are kept as REAL, exact to 15 significant digits.
bool storesAsInteger(const FieldDef& f) {
  // Eighteen digits always fit in a signed 64-bit integer, so PACKED 18,0 is stored as INTEGER
  // while PACKED 19,0 and PACKED 5,2 are stored as REAL.
  if (f.type == HostType::Binary) return f.decimals == 0;
  return f.decimals == 0 && f.digits <= 18;
}

std::string columnType(const FieldDef& f) {
  if (!f.isNumeric()) return "TEXT";
  return storesAsInteger(f) ? "INTEGER" : "REAL";
}

// Adds quotes without doubling any inside, so it expects names that already passed requireName
// when the file was created.
std::string sqlIdentifier(const std::string& checkedName) { return "\"" + checkedName + "\""; }

// The table is named after the member's row id rather than its name, so it stays unique across
// libraries and files.
std::string tableName(long long memberId) { return "mbr_" + std::to_string(memberId); }

// Packed length is digits / 2 + 1 bytes: 7 digits gives 4 and 6 digits also gives 4. Zoned takes
// one byte per digit.
void checkField(const FieldDef& f) {
  requireName(f.name, "field name");
  bool ok = true;
  switch (f.type) {
    case HostType::Char: ok = f.length >= 1 && f.length <= kMaxRecordLength; break;
    case HostType::Zoned:
      ok = f.digits >= 1 && f.digits <= 31 && f.length == f.digits; break;
    case HostType::Packed:
      ok = f.digits >= 1 && f.digits <= 31 && f.length == f.digits / 2 + 1; break;
    case HostType::Binary: ok = (f.length == 2 || f.length == 4); break;
    case HostType::Date: ok = f.length == 10; break;
    case HostType::Time: ok = f.length == 8; break;
    case HostType::Timestamp: ok = f.length == 26; break;
  }
  if (f.isNumeric()) ok = ok && f.decimals >= 0 && f.decimals <= f.digits;
  if (!ok) fail("CPF7302", "File not created: field " + f.name + " has an invalid length or decimals.");
}

// Rejects an empty field list and any repeated name. The sum of the field lengths is the record
// length and may not exceed 32766.
void checkFields(const std::vector<FieldDef>& fields) {
  if (fields.empty()) fail("CPF7302", "File not created: it has no fields.");
  std::set<std::string> names;
  int length = 0;
  for (const FieldDef& f : fields) {
    checkField(f);
    if (!names.insert(f.name).second) fail("CPF7302", "File not created: field " + f.name + " appears twice.");
    length += f.length;
  }
  if (length > kMaxRecordLength) fail("CPF7302", "File not created: record length above 32766.");
}

// These special library values all mean "search every library" in files(); none of them is looked
// up as a real library.
bool isAllLibraries(const std::string& library) {
  return library == "*LIBL" || library == "*USRLIBL" || library == "*ALL" || library == "*ALLUSR" ||
         library == "*CURLIB";
}

// An empty pattern or *ALL matches every name. "CUST*" matches any name starting with CUST, and
// "*" alone matches everything; any other pattern needs an exact match.
bool matchesPattern(const std::string& name, const std::string& pattern) {
  if (pattern.empty() || pattern == "*ALL") return true;
  if (pattern.back() == '*') return name.rfind(pattern.substr(0, pattern.size() - 1), 0) == 0;
  return name == pattern;
}

// A decimal without a point is bound as a 64-bit integer, and one with a point as a double, which
// holds about 15 significant digits. Text kinds are copied by SQLite (SQLITE_TRANSIENT), so v may
// be destroyed after the call.
void bindValue(sqlite3_stmt* s, int index, const Value& v) {
  int rc = SQLITE_OK;
  switch (v.kind) {
    case Value::Kind::Null: rc = sqlite3_bind_null(s, index); break;
    case Value::Kind::Integer: rc = sqlite3_bind_int64(s, index, v.integer); break;
    case Value::Kind::Decimal:
      if (v.text.find('.') == std::string::npos)
        rc = sqlite3_bind_int64(s, index, std::strtoll(v.text.c_str(), nullptr, 10));
      else
        rc = sqlite3_bind_double(s, index, std::strtod(v.text.c_str(), nullptr));
      break;
    default:
      rc = sqlite3_bind_text(s, index, v.text.data(), static_cast<int>(v.text.size()), SQLITE_TRANSIENT);
  }
  if (rc != SQLITE_OK) throwSqliteError(sqlite3_db_handle(s), "binding a value");
}

// Binds a value already normalised for its field in the column's storage
// form.
void bindFieldValue(sqlite3_stmt* s, int index, const FieldDef& f, const Value& v) {
  // A decimal bound for a column stored as INTEGER is parsed and bound as an int64, so the column
  // gets an integer rather than text. The text must parse, because the result of parseDecimal is
  // dereferenced unchecked.
  if (!v.isNull() && f.isNumeric() && v.kind == Value::Kind::Decimal && storesAsInteger(f)) {
    sqlite3_bind_int64(s, index, scaledInteger(*parseDecimal(v.text)));
    return;
  }
  bindValue(s, index, v);
}

// The integer's decimal text with `decimals` zero decimals: "-12.00".
std::string decimalFromInteger(std::int64_t v, int decimals) {
  std::string text = std::to_string(v);
  if (decimals > 0) {
    text.push_back('.');
    text.append(static_cast<std::size_t>(decimals), '0');
  }
  return text;
}

// A stored integer is taken as a whole number: an INTEGER result of 1200 read for PACKED 31,2
// becomes "1200.00", not 12.00. Binary fields without decimals come back as integer Values.
Value numberFromColumn(sqlite3_stmt* s, int i, const FieldDef& f) {
  const bool integral = f.type == HostType::Binary && f.decimals == 0;
  switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER: {
      const std::int64_t v = sqlite3_column_int64(s, i);
      return integral ? Value::ofInteger(v) : Value::ofDecimal(decimalFromInteger(v, f.decimals));
    }
    case SQLITE_FLOAT: {
      const double d = sqlite3_column_double(s, i);
      // A REAL result read into an integral field is rounded to the nearest integer, so 2.5
      // becomes 3.
      if (integral) return Value::ofInteger(static_cast<std::int64_t>(std::llround(d)));
      return Value::ofDecimal(formatDouble(d, f.decimals));
    }
    // Text or blob results are parsed as decimals, and an unparseable one falls back to a default
    // DecimalNumber. resize pads or cuts the fraction to the field's decimals, so "3.14159" read
    // for 2 decimals becomes 3.14.
    default: {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
      auto n = parseDecimal(t ? t : "");
      if (!n) n = DecimalNumber{};
      n->fractionDigits.resize(static_cast<std::size_t>(f.decimals), '0');
      if (integral) return Value::ofInteger(scaledInteger(*n));
      return Value::ofDecimal(formatDecimal(*n));
    }
  }
}

// Reads column i into `out`, reusing its text's room: a result's rows are
// read into the same Row over and over.
void readColumn(sqlite3_stmt* s, int i, const FieldDef& f, Value& out) {
  if (sqlite3_column_type(s, i) == SQLITE_NULL) {
    out = Value::null();
    return;
  }
  if (f.isNumeric()) {
    out = numberFromColumn(s, i, f);
    return;
  }
  // The text pointer is fetched before the byte count, which is the order SQLite requires for the
  // count to match that text. Assigning into out.text reuses its buffer.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
  out.text.assign(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
  out.integer = 0;
  switch (f.type) {
    case HostType::Date: out.kind = Value::Kind::Date; break;
    case HostType::Time: out.kind = Value::Kind::Time; break;
    case HostType::Timestamp: out.kind = Value::Kind::Timestamp; break;
    default: out.kind = Value::Kind::String;
  }
}

// Column order must match the SELECT in Database::fields: name, type, length, digits, decimals,
// ccsid, nullable, text. The stored type is the integer that createFile wrote for the enum.
FieldDef fieldFromRow(Statement& s) {
  FieldDef f;
  f.name = s.text(0);
  f.type = static_cast<HostType>(s.integer(1));
  f.length = static_cast<int>(s.integer(2));
  f.digits = static_cast<int>(s.integer(3));
  f.decimals = static_cast<int>(s.integer(4));
  f.ccsid = static_cast<int>(s.integer(5));
  f.nullable = s.integer(6) != 0;
  f.text = s.text(7);
  return f;
}

int recordLength(const std::vector<FieldDef>& fields) {
  int length = 0;
  for (const FieldDef& f : fields) length += f.length;
  return length;
}

// NOMUTEX leaves the connection unserialized, so one Database must not be used by two threads at
// once. sqlite3_open_v2 can hand back a handle even on failure, and it is closed here; a null
// handle means allocation failed.
sqlite3* openConnection(const std::string& path) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    std::string why = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    fail("SQL0901", "SQL system error.", "Cannot open the host database " + path + ": " + why);
  }
  return db;
}

}  // namespace

std::unique_ptr<Database> Database::open(const std::filesystem::path& dataDir) {
  std::error_code ec;
  // Errors from creating the directory are ignored; if the directory is unusable, opening the
  // database fails with SQL0901 instead.
  std::filesystem::create_directories(dataDir, ec);
  const auto path = dataDir / kDatabaseFile;
  std::unique_ptr<Database> db(new Database(openConnection(path.string()), WriterQueue::ForFile(path)));
  // WAL lets readers go on while one writer writes; synchronous=NORMAL syncs less often than the
  // default.
  execute(db->db_, "PRAGMA journal_mode=WAL");
  execute(db->db_, "PRAGMA synchronous=NORMAL");
  db->createSchema();
  return db;
}

std::unique_ptr<Database> Database::openInMemory() {
  // An in-memory database shares nothing with other connections, so it gets its own writer queue
  // and skips the journal settings.
  std::unique_ptr<Database> db(new Database(openConnection(":memory:"), std::make_shared<WriterQueue>()));
  db->createSchema();
  return db;
}

Database::Database(sqlite3* db, std::shared_ptr<WriterQueue> writers) : db_(db), writers_(std::move(writers)) {
  // Writers of other processes are waited for as long as our own.
  sqlite3_busy_timeout(db_, static_cast<int>(WriterQueue::kLongestWait.count()));
  // Extended result codes give throwSqliteError the precise failure, for example which constraint
  // kind failed.
  sqlite3_extended_result_codes(db_, 1);
}

// close_v2 waits to close until every statement still held by a RowCursor or RowInserter has been
// finalized.
Database::~Database() { sqlite3_close_v2(db_); }

// The statements use IF NOT EXISTS, so reopening an existing database leaves it unchanged.
// foreign_keys is a per-connection setting and must be on for the ON DELETE CASCADE clauses to
// remove a file's fields and members rows.
void Database::createSchema() {
  execute(db_, "PRAGMA foreign_keys=ON");
  // The host's LIKE distinguishes upper and lower case.
  execute(db_, "PRAGMA case_sensitive_like=ON");
  execute(db_,
          "CREATE TABLE IF NOT EXISTS libraries(id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL,"
          " text TEXT NOT NULL DEFAULT '');"
          "CREATE TABLE IF NOT EXISTS files(id INTEGER PRIMARY KEY,"
          " library_id INTEGER NOT NULL REFERENCES libraries(id), name TEXT NOT NULL,"
          " kind INTEGER NOT NULL, text TEXT NOT NULL, record_format TEXT NOT NULL,"
          " authority TEXT NOT NULL, UNIQUE(library_id, name));"
          "CREATE TABLE IF NOT EXISTS fields(file_id INTEGER NOT NULL REFERENCES files(id)"
          " ON DELETE CASCADE, position INTEGER NOT NULL, name TEXT NOT NULL, type INTEGER NOT NULL,"
          " length INTEGER NOT NULL, digits INTEGER NOT NULL, decimals INTEGER NOT NULL,"
          " ccsid INTEGER NOT NULL, nullable INTEGER NOT NULL, text TEXT NOT NULL,"
          " PRIMARY KEY(file_id, position));"
          "CREATE TABLE IF NOT EXISTS members(id INTEGER PRIMARY KEY, file_id INTEGER NOT NULL"
          " REFERENCES files(id) ON DELETE CASCADE, name TEXT NOT NULL, text TEXT NOT NULL,"
          " UNIQUE(file_id, name));"
          "CREATE TABLE IF NOT EXISTS users(name TEXT PRIMARY KEY, salt BLOB NOT NULL,"
          " iterations INTEGER NOT NULL, stored_key BLOB NOT NULL, server_key BLOB NOT NULL);");
}

// True only when there are no libraries and no users.
bool Database::isEmpty() {
  Statement s(db_, "SELECT (SELECT COUNT(*) FROM libraries) + (SELECT COUNT(*) FROM users)");
  s.step();
  return s.integer(0) == 0;
}

void Database::createLibrary(const std::string& name, const std::string& text) {
  requireName(name, "library name");
  // The UNIQUE constraint on libraries.name also rejects a duplicate, but this check produces the
  // host message CPF2111 first.
  if (library(name)) fail("CPF2111", "Library " + name + " already exists.");
  Statement(db_, "INSERT INTO libraries(name, text) VALUES(?, ?)").bind(1, name).bind(2, text).run();
}

std::vector<LibraryInfo> Database::libraries() {
  Statement s(db_, "SELECT name, text FROM libraries ORDER BY id");
  std::vector<LibraryInfo> out;
  while (s.step()) out.push_back({s.text(0), s.text(1)});
  return out;
}

std::optional<LibraryInfo> Database::library(const std::string& name) {
  Statement s(db_, "SELECT name, text FROM libraries WHERE name = ?");
  s.bind(1, name);
  if (!s.step()) return std::nullopt;
  return LibraryInfo{s.text(0), s.text(1)};
}

// ?1 turns off the library filter for the special library values, and ?3 limits the list to kind
// 0, physical files. The name pattern is applied in C++.
std::vector<FileInfo> Database::files(const std::string& library, FileSelection selection,
                                      const std::string& namePattern) {
  const bool all = isAllLibraries(library);
  if (!all && !this->library(library)) libraryNotFound(library);
  Statement s(db_,
              "SELECT l.name, f.name FROM files f JOIN libraries l ON l.id = f.library_id"
              " WHERE (?1 OR l.name = ?2) AND (?3 = 0 OR f.kind = 0) ORDER BY l.id, f.name");
  s.bindInt(1, all ? 1 : 0).bind(2, library).bindInt(3, selection == FileSelection::PhysicalOnly ? 1 : 0);
  // Names are collected first, and file() is called afterwards for each one, because each call
  // runs its own queries.
  std::vector<std::pair<std::string, std::string>> names;
  while (s.step())
    if (matchesPattern(s.text(1), namePattern)) names.emplace_back(s.text(0), s.text(1));
  std::vector<FileInfo> out;
  for (const auto& [lib, name] : names) out.push_back(*file(lib, name));
  return out;
}

std::optional<FileInfo> Database::file(const std::string& library, const std::string& name) {
  Statement s(db_,
              "SELECT f.id, f.kind, f.text, f.record_format, f.authority,"
              " (SELECT COUNT(*) FROM members m WHERE m.file_id = f.id)"
              " FROM files f JOIN libraries l ON l.id = f.library_id WHERE l.name = ? AND f.name = ?");
  s.bind(1, library).bind(2, name);
  if (!s.step()) return std::nullopt;
  FileInfo info;
  info.library = library;
  info.name = name;
  // Kind 0 is stored for physical files, and any other value reads back as Source.
  info.kind = s.integer(1) == 0 ? FileKind::Physical : FileKind::Source;
  info.text = s.text(2);
  info.recordFormat = s.text(3);
  info.publicAuthority = s.text(4);
  info.memberCount = static_cast<int>(s.integer(5));
  // The record length is not stored; it is summed from the fields each time, which runs fileId a
  // second time.
  info.recordLength = recordLength(fields(library, name));
  return info;
}

// Libraries are searched in creation order, and the first one holding the file wins.
std::optional<FileInfo> Database::findInLibraryList(const std::string& name) {
  for (const LibraryInfo& lib : libraries())
    if (auto f = file(lib.name, name)) return f;
  return std::nullopt;
}

// Never returns without a row: a missing library is reported with CPF9810, and an existing library
// without the file with CPF9812.
long long Database::fileId(const std::string& library, const std::string& file) {
  Statement s(db_, "SELECT f.id FROM files f JOIN libraries l ON l.id = f.library_id"
                   " WHERE l.name = ? AND f.name = ?");
  s.bind(1, library).bind(2, file);
  if (s.step()) return s.integer(0);
  if (!this->library(library)) libraryNotFound(library);
  fileNotFound(library, file);
}

std::vector<FieldDef> Database::fields(const std::string& library, const std::string& file) {
  Statement s(db_, "SELECT name, type, length, digits, decimals, ccsid, nullable, text FROM fields"
                   " WHERE file_id = ? ORDER BY position");
  s.bind(1, static_cast<std::int64_t>(fileId(library, file)));
  std::vector<FieldDef> out;
  while (s.step()) out.push_back(fieldFromRow(s));
  return out;
}

std::vector<RecordFormatInfo> Database::recordFormats(const std::string& library,
                                                      const std::string& file) {
  const auto info = this->file(library, file);
  // When the file is missing, fileId throws, so info is never dereferenced empty. The result is
  // always a single record format.
  if (!info) fileId(library, file);  // throws the right message
  return {{info->recordFormat, info->text, static_cast<int>(fields(library, file).size()),
           info->recordLength}};
}

// Name, library, duplicate and field checks run before the transaction starts. The file row is
// inserted by selecting the library id by name, and last_insert_rowid then gives the new file id.
void Database::createFile(const FileSpec& spec) {
  requireName(spec.name, "file name");
  if (!library(spec.library)) libraryNotFound(spec.library);
  if (file(spec.library, spec.name))
    fail("CPF5813", "File " + spec.name + " in library " + spec.library + " already exists.");
  checkFields(spec.fields);
  const std::string format = spec.recordFormat.empty() ? spec.name : spec.recordFormat;
  requireName(format, "record format name");
  Transaction tx(db_, writers_.get());
  Statement insert(db_, "INSERT INTO files(library_id, name, kind, text, record_format, authority)"
                        " SELECT id, ?, ?, ?, ?, ? FROM libraries WHERE name = ?");
  insert.bind(1, spec.name).bindInt(2, spec.kind == FileKind::Physical ? 0 : 1).bind(3, spec.text);
  insert.bind(4, format).bind(5, spec.publicAuthority).bind(6, spec.library).run();
  const auto id = static_cast<std::int64_t>(sqlite3_last_insert_rowid(db_));
  Statement field(db_, "INSERT INTO fields VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    const FieldDef& f = spec.fields[i];
    // Positions start at 0, and fields() returns the fields in this order.
    field.bind(1, id).bindInt(2, static_cast<int>(i)).bind(3, f.name).bindInt(4, static_cast<int>(f.type));
    field.bindInt(5, f.length).bindInt(6, f.digits).bindInt(7, f.decimals).bindInt(8, f.ccsid);
    field.bindInt(9, f.nullable ? 1 : 0).bind(10, f.text).run();
    field.reset();
  }
  // The first member is named after the file unless one is given. It is added inside the same
  // transaction, and commit comes last, so a failing member leaves the transaction uncommitted.
  if (spec.createMember)
    addMember({spec.library, spec.name, spec.member.empty() ? spec.name : spec.member}, spec.memberText);
  tx.commit();
}

void Database::createSourceFile(const std::string& library, const std::string& name,
                                int recordLength, const std::string& text,
                                const std::string& publicAuthority, const std::string& member,
                                const std::string& memberText) {
  // SRCSEQ (zoned 6,2) and SRCDAT (zoned 6,0) take 6 bytes each, so a record length of 92 leaves
  // SRCDTA 80 characters, and at least 13 leaves SRCDTA one character.
  if (recordLength <= 12 || recordLength > kMaxRecordLength)
    fail("CPF7302", "File " + name + " not created in library " + library + ".",
         "A source file needs a record length of 13 to 32766.");
  FileSpec spec;
  spec.library = library;
  spec.name = name;
  spec.kind = FileKind::Source;
  spec.fields = {FieldDef::zoned("SRCSEQ", 6, 2), FieldDef::zoned("SRCDAT", 6, 0),
                 FieldDef::character("SRCDTA", recordLength - 12)};
  spec.text = text;
  spec.publicAuthority = publicAuthority;
  spec.member = member;
  spec.memberText = memberText;
  createFile(spec);
}

// Member tables are dropped one by one, because no foreign key reaches them. Deleting the files
// row then cascades to its fields and members rows.
void Database::deleteFile(const std::string& library, const std::string& name) {
  const auto id = static_cast<std::int64_t>(fileId(library, name));
  Transaction tx(db_, writers_.get());
  Statement s(db_, "SELECT id FROM members WHERE file_id = ?");
  s.bind(1, id);
  while (s.step()) execute(db_, "DROP TABLE " + tableName(s.integer(0)));
  Statement(db_, "DELETE FROM files WHERE id = ?").bind(1, id).run();
  tx.commit();
}

// Each member's row count comes from a separate COUNT(*) on its table, so the cost grows with both
// members and rows.
std::vector<MemberInfo> Database::members(const std::string& library, const std::string& file) {
  Statement s(db_, "SELECT id, name, text FROM members WHERE file_id = ? ORDER BY id");
  s.bind(1, static_cast<std::int64_t>(fileId(library, file)));
  std::vector<MemberInfo> out;
  while (s.step()) {
    Statement count(db_, "SELECT COUNT(*) FROM " + tableName(s.integer(0)));
    count.step();
    out.push_back({s.text(1), s.text(2), count.integer(0)});
  }
  return out;
}

// Non-nullable fields get NOT NULL, so an insert that leaves one out fails unless it supplies a
// default, as RowInserter does.
void Database::createMemberTable(long long memberId, const std::vector<FieldDef>& fields) {
  std::string sql = "CREATE TABLE " + tableName(memberId) + "(";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    sql += (i ? ", " : "") + sqlIdentifier(fields[i].name) + " " + columnType(fields[i]);
    if (!fields[i].nullable) sql += " NOT NULL";
  }
  execute(db_, sql + ")");
}

// Not wrapped in a transaction of its own; called from createFile, it runs inside that
// transaction. The new row's id names the member's table.
void Database::addMember(const MemberRef& member, const std::string& text) {
  requireName(member.member, "member name");
  const auto file = static_cast<std::int64_t>(fileId(member.library, member.file));
  Statement exists(db_, "SELECT 1 FROM members WHERE file_id = ? AND name = ?");
  exists.bind(1, file).bind(2, member.member);
  if (exists.step())
    fail("CPF5812", "Member " + member.member + " already exists in file " + member.file +
                        " in library " + member.library + ".");
  const auto fields = this->fields(member.library, member.file);
  Statement(db_, "INSERT INTO members(file_id, name, text) VALUES(?, ?, ?)")
      .bind(1, file).bind(2, member.member).bind(3, text).run();
  createMemberTable(sqlite3_last_insert_rowid(db_), fields);
}

// With no member name, this picks the member with the lowest id, the oldest one. ?2 is bound only
// when the named query is used.
long long Database::memberId(const MemberRef& member) {
  const auto file = static_cast<std::int64_t>(fileId(member.library, member.file));
  Statement s(db_, member.member.empty()
                       ? "SELECT id FROM members WHERE file_id = ?1 ORDER BY id LIMIT 1"
                       : "SELECT id FROM members WHERE file_id = ?1 AND name = ?2");
  s.bind(1, file);
  if (!member.member.empty()) s.bind(2, member.member);
  if (!s.step()) memberNotFound(member);
  return s.integer(0);
}

// Returns the same reference with the actual member name filled in, so an empty member becomes the
// file's first member by name.
MemberRef Database::resolveMember(const MemberRef& member) {
  Statement s(db_, "SELECT name FROM members WHERE id = ?");
  s.bind(1, static_cast<std::int64_t>(memberId(member)));
  s.step();
  return {member.library, member.file, s.text(0)};
}

std::string Database::memberTable(const MemberRef& member) { return tableName(memberId(member)); }

void Database::clearMember(const MemberRef& member) {
  execute(db_, "DELETE FROM " + memberTable(member));
}

// Dropping the table and deleting the catalog row run in one transaction, so neither happens
// without the other.
void Database::removeMember(const MemberRef& member) {
  const auto id = static_cast<std::int64_t>(memberId(member));
  Transaction tx(db_, writers_.get());
  execute(db_, "DROP TABLE " + tableName(id));
  Statement(db_, "DELETE FROM members WHERE id = ?").bind(1, id).run();
  tx.commit();
}

// ORDER BY rowid returns records in insertion order. The prepared statement is released to the
// cursor, which finalizes it.
RowCursor Database::readMember(const MemberRef& member) {
  const MemberRef m = resolveMember(member);
  auto columns = fields(m.library, m.file);
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + sqlIdentifier(columns[i].name);
  sql += " FROM " + memberTable(m) + " ORDER BY rowid";
  Statement s(db_, sql);
  return RowCursor(s.release(), std::move(columns));
}

RowInserter Database::inserter(const MemberRef& member, const std::vector<std::string>& fieldNames) {
  return RowInserter(*this, member, fieldNames);
}

// All rows go in under the inserter's single transaction, committed after the last row. If any
// insert throws, the inserter is destroyed uncommitted.
void Database::insertRows(const MemberRef& member, const std::vector<Row>& rows,
                          const std::vector<std::string>& fieldNames) {
  RowInserter in(*this, member, fieldNames);
  for (const Row& row : rows) in.insert(row);
  in.commit();
}

// Parameters are bound to ?1, ?2 ... in vector order. The columns given describe how each result
// column is read back.
RowCursor Database::query(const std::string& sqliteText, const std::vector<Value>& parameters,
                          std::vector<FieldDef> columns) {
  Statement s(db_, sqliteText);
  for (std::size_t i = 0; i < parameters.size(); ++i)
    bindValue(s.get(), static_cast<int>(i) + 1, parameters[i]);
  return RowCursor(s.release(), std::move(columns));
}

RowCursor::RowCursor(sqlite3_stmt* statement, std::vector<FieldDef> columns)
    : statement_(statement), columns_(std::move(columns)) {}

// The moved-from cursor gives up its statement, so only one destructor finalizes it; finalizing
// null does nothing.
RowCursor::RowCursor(RowCursor&& other) noexcept
    : statement_(other.statement_), columns_(std::move(other.columns_)) {
  other.statement_ = nullptr;
}

RowCursor::~RowCursor() { sqlite3_finalize(statement_); }

// The row is resized to the column count and its Values are overwritten, so a caller can pass the
// same Row for every call.
bool RowCursor::next(Row& row) {
  if (!statement_) return false;
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_DONE) {
    // Stepping a finished statement again would start the query over:
    // the statement goes now, and every later call answers "no more rows".
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    return false;
  }
  if (rc != SQLITE_ROW) throwSqliteError(sqlite3_db_handle(statement_), "reading rows");
  row.resize(columns_.size());
  for (std::size_t i = 0; i < columns_.size(); ++i)
    readColumn(statement_, static_cast<int>(i), columns_[i], row[i]);
  return true;
}

// An empty name list means every field in file order. An unknown name fails with SQL0205, and a
// name given twice fails with SQL0121.
RowInserter::RowInserter(Database& db, const MemberRef& member,
                         const std::vector<std::string>& fieldNames)
    : db_(db.db_) {
  const MemberRef m = db.resolveMember(member);
  const auto all = db.fields(m.library, m.file);
  std::vector<std::string> names = fieldNames;
  if (names.empty())
    for (const FieldDef& f : all) names.push_back(f.name);
  // Named fields are bound from each row; the others get their default.
  std::string columns, values;
  for (const std::string& name : names) {
    const auto it = std::find_if(all.begin(), all.end(), [&](const FieldDef& f) { return f.name == name; });
    if (it == all.end())
      fail("SQL0205", "Column " + name + " not in table " + m.file + " in " + m.library + ".");
    if (std::find(fields_.begin(), fields_.end(), *it) != fields_.end())
      fail("SQL0121", "Duplicate name " + name + " not allowed in INSERT.");
    fields_.push_back(*it);
    columns += (columns.empty() ? "" : ", ") + sqlIdentifier(name);
    values += values.empty() ? "?" : ", ?";
  }
  // Unnamed nullable fields are left out and become NULL. Unnamed non-nullable ones are written
  // with their default, because their columns are NOT NULL.
  for (const FieldDef& f : all) {
    if (std::find(fields_.begin(), fields_.end(), f) != fields_.end() || f.nullable) continue;
    columns += ", " + sqlIdentifier(f.name);
    Value d = defaultValue(f);
    // Defaults are fixed texts and zeros of our own, safe to write literally.
    values += d.kind == Value::Kind::Decimal || d.kind == Value::Kind::Integer ? ", 0" : ", '" + d.text + "'";
  }
  const std::string sql = "INSERT INTO " + db.memberTable(m) + "(" + columns + ") VALUES(" + values + ")";
  Statement s(db_, sql);
  // The transaction is taken only after the INSERT prepares, so a failing prepare takes no writer
  // turn.
  transaction_ = std::make_unique<Transaction>(db_, db.writers_.get());
  statement_ = s.release();
}

RowInserter::RowInserter(RowInserter&& other) noexcept
    : db_(other.db_),
      statement_(other.statement_),
      fields_(std::move(other.fields_)),
      transaction_(std::move(other.transaction_)) {
  other.statement_ = nullptr;
}

RowInserter::~RowInserter() {
  sqlite3_finalize(statement_);
  // Finalizing first leaves no active statement when the transaction is dropped.
  transaction_.reset();  // rolls back unless committed
}

void RowInserter::insert(const Row& row) {
  if (row.size() != fields_.size())
    fail("SQL0117", "Statement inserts wrong number of values.",
         "The row has " + std::to_string(row.size()) + " values for " + std::to_string(fields_.size()) +
             " columns.");
  // Resetting before binding lets one prepared INSERT serve every row. Values bind in the order of
  // fields_, which is the order of the names given.
  sqlite3_reset(statement_);
  for (std::size_t i = 0; i < row.size(); ++i)
    bindFieldValue(statement_, static_cast<int>(i) + 1, fields_[i], normaliseForField(fields_[i], row[i]));
  if (sqlite3_step(statement_) != SQLITE_DONE) throwSqliteError(db_, "inserting a row");
}

// A second call, or a call after the inserter was moved from, does nothing.
void RowInserter::commit() {
  if (!transaction_) return;
  transaction_->commit();
  transaction_.reset();
}

// Calling it while a transaction is open does nothing. The writer turn is taken before BEGIN
// IMMEDIATE, which claims SQLite's write lock at once, and the turn is stored only after BEGIN
// succeeds.
void Database::beginUnitOfWork() {
  if (inUnitOfWork()) return;
  WriterQueue::Turn turn = writers_->take();
  execute(db_, "BEGIN IMMEDIATE");
  unitTurn_ = std::move(turn);
}

// Commits or rolls back only if a transaction is open, but the writer turn is released in either
// case.
void Database::endUnitOfWork(bool commit) {
  if (inUnitOfWork()) execute(db_, commit ? "COMMIT" : "ROLLBACK");
  unitTurn_.release();
}

// SQLite leaves autocommit mode while any transaction is open, including one begun by a
// Transaction object.
bool Database::inUnitOfWork() const { return sqlite3_get_autocommit(db_) == 0; }

}  // namespace hostemu::storage
