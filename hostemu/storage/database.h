// The host's database in one SQLite file below the data directory: the
// catalog (libraries, files, record formats, fields, members) and the rows
// of every member, each member in a table of its own.
//
// One Database is one SQLite connection: use one per thread (each server
// connection opens its own). Failures a client should see are thrown as
// HostError with the host's message id and texts.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/host_types.h"
#include "storage/overrides.h"
#include "storage/writer_queue.h"

struct sqlite3;
struct sqlite3_stmt;

namespace hostemu::storage {

enum class FileKind { Physical, Source };

struct LibraryInfo {
  std::string name;
  std::string text;
};

struct FileInfo {
  std::string library;
  std::string name;
  FileKind kind = FileKind::Physical;
  std::string text;
  std::string recordFormat;     // name of its (only) record format
  std::string publicAuthority;  // "*ALL", "*CHANGE", "*USE", "*EXCLUDE" or empty
  int recordLength = 0;         // bytes of one record in host form (ISO dates)
  int memberCount = 0;
};

struct MemberInfo {
  std::string name;
  std::string text;
  long long rowCount = 0;
};

struct RecordFormatInfo {
  std::string name;
  std::string text;
  int fieldCount = 0;
  int recordLength = 0;
};

// What a new file looks like. An empty `member` gives the file a first
// member named like the file (the host's default); `createMember` false
// creates the file without members.
struct FileSpec {
  std::string library;
  std::string name;
  FileKind kind = FileKind::Physical;
  std::vector<FieldDef> fields;
  std::string text;
  std::string publicAuthority;
  std::string recordFormat;  // empty: the file name
  bool createMember = true;
  std::string member;
  std::string memberText;
};

// Which files a listing returns.
enum class FileSelection { All, PhysicalOnly };

class RowCursor;
class RowInserter;
class Transaction;

class Database {
 public:
  // Opens (creating when missing) the database of a data directory.
  static std::unique_ptr<Database> open(const std::filesystem::path& dataDir);
  // A private in-memory database, for tests.
  static std::unique_ptr<Database> openInMemory();
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  bool isEmpty();  // no libraries and no users yet

  // Libraries, in library-list order.
  void createLibrary(const std::string& name, const std::string& text);
  std::vector<LibraryInfo> libraries();
  std::optional<LibraryInfo> library(const std::string& name);

  // Files of a library. `library` may be a special value "*LIBL",
  // "*USRLIBL", "*ALL" or "*ALLUSR" (every library); `namePattern` is empty
  // or "*ALL" (all), a name, or a generic name ending in "*" ("CUST*").
  std::vector<FileInfo> files(const std::string& library, FileSelection selection,
                              const std::string& namePattern = {});
  std::optional<FileInfo> file(const std::string& library, const std::string& name);
  // Resolves an unqualified file name through the library list; nullopt
  // when no library holds it.
  std::optional<FileInfo> findInLibraryList(const std::string& name);
  std::vector<FieldDef> fields(const std::string& library, const std::string& file);
  std::vector<RecordFormatInfo> recordFormats(const std::string& library, const std::string& file);

  void createFile(const FileSpec& spec);
  // A source file: SRCSEQ ZONED(6,2), SRCDAT ZONED(6,0), SRCDTA CHAR(n - 12).
  void createSourceFile(const std::string& library, const std::string& name, int recordLength,
                        const std::string& text, const std::string& publicAuthority,
                        const std::string& member, const std::string& memberText);
  void deleteFile(const std::string& library, const std::string& name);

  // Members, in the order they were added.
  std::vector<MemberInfo> members(const std::string& library, const std::string& file);
  void addMember(const MemberRef& member, const std::string& text);
  void clearMember(const MemberRef& member);
  void removeMember(const MemberRef& member);
  // Resolves a reference to an existing member (an empty member name means
  // the first member); throws CPF9812 / CPF9815 / CPF9810 when missing.
  MemberRef resolveMember(const MemberRef& member);
  // The SQLite table holding a resolved member's rows (a generated name,
  // never derived from client text).
  std::string memberTable(const MemberRef& member);

  // All rows of a member, in arrival order.
  RowCursor readMember(const MemberRef& member);
  // Inserts rows into a member; `fieldNames` empty means every field in
  // order. Fields not named get their default (null when null-capable).
  RowInserter inserter(const MemberRef& member, const std::vector<std::string>& fieldNames = {});
  void insertRows(const MemberRef& member, const std::vector<Row>& rows,
                  const std::vector<std::string>& fieldNames = {});

  // Runs a statement whose text was built from checked names only and whose
  // constants are bound; `columns` describe the result.
  RowCursor query(const std::string& sqliteText, const std::vector<Value>& parameters,
                  std::vector<FieldDef> columns);

  sqlite3* handle() { return db_; }

  // A unit of work: the changes made until it ends become visible to other
  // connections together (commit) or not at all (rollback, or the
  // connection closing). Other writers wait for it (up to the busy timeout).
  void beginUnitOfWork();
  void endUnitOfWork(bool commit);
  bool inUnitOfWork() const;

 private:
  Database(sqlite3* db, std::shared_ptr<WriterQueue> writers);
  friend class RowInserter;
  void createSchema();
  long long fileId(const std::string& library, const std::string& file);
  long long memberId(const MemberRef& member);
  void createMemberTable(long long memberId, const std::vector<FieldDef>& fields);

  sqlite3* db_;
  // Writers of the same file in this process take turns (writer_queue.h);
  // a unit of work holds its turn from its start to its commit or rollback.
  std::shared_ptr<WriterQueue> writers_;
  WriterQueue::Turn unitTurn_;
};

// Streams result rows; values come typed by the column descriptions.
class RowCursor {
 public:
  RowCursor(sqlite3_stmt* statement, std::vector<FieldDef> columns);
  RowCursor(RowCursor&& other) noexcept;
  RowCursor& operator=(RowCursor&&) = delete;
  ~RowCursor();
  const std::vector<FieldDef>& columns() const { return columns_; }
  // Fills `row` with the next row; false at the end, and on every call
  // after it.
  bool next(Row& row);

 private:
  sqlite3_stmt* statement_;
  std::vector<FieldDef> columns_;
};

// Inserts rows in one transaction with one prepared statement; commit()
// makes them durable, destruction without commit() rolls them back.
class RowInserter {
 public:
  RowInserter(Database& db, const MemberRef& member, const std::vector<std::string>& fieldNames);
  RowInserter(RowInserter&& other) noexcept;
  RowInserter& operator=(RowInserter&&) = delete;
  ~RowInserter();
  const std::vector<FieldDef>& fields() const { return fields_; }
  void insert(const Row& row);  // values in the order of fields()
  void commit();

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
  std::vector<FieldDef> fields_;
  std::unique_ptr<Transaction> transaction_;
};

}  // namespace hostemu::storage
