/*
 * Wraps SQLite calls so that every failure becomes a HostError SQL0901 carrying SQLite's message.
 * Statement owns one prepared statement from preparing to finalizing, with chainable binds and a
 * step that tells a row from completion. Transaction opens an immediate transaction, or a
 * savepoint when one is already open, and rolls back in its destructor unless commit ran first.
 */
#include "storage/sqlite_util.h"

namespace hostemu::storage {

void throwSqliteError(sqlite3* db, std::string_view what) {
  throw HostError({"SQL0901", "SQL system error.",
                   std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory")});
}

void execute(sqlite3* db, const std::string& sql) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    throwSqliteError(db, "executing a storage statement");
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr) !=
      SQLITE_OK) {
    // A failed prepare may leave a null statement, which finalize accepts.
    sqlite3_finalize(statement_);
    throwSqliteError(db, "preparing a statement");
  }
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may go away before the
  // statement runs.
  if (sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK)
    throwSqliteError(db_, "binding a value");
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) throwSqliteError(db_, "binding a value");
  return *this;
}

Statement& Statement::bindBlob(int index, const void* data, int size) {
  if (sqlite3_bind_blob(statement_, index, data, size, SQLITE_TRANSIENT) != SQLITE_OK)
    throwSqliteError(db_, "binding a value");
  return *this;
}

Statement& Statement::bindNull(int index) {
  if (sqlite3_bind_null(statement_, index) != SQLITE_OK) throwSqliteError(db_, "binding a value");
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throwSqliteError(db_, "running a statement");
}

void Statement::reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

std::string Statement::text(int column) const {
  const auto* p = sqlite3_column_text(statement_, column);
  // The length comes from sqlite3_column_bytes, taken after the text, so embedded zero bytes are
  // kept; a NULL column gives an empty string.
  return p ? std::string(reinterpret_cast<const char*>(p),
                         static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
           : std::string();
}

sqlite3_stmt* Statement::release() {
  sqlite3_stmt* s = statement_;
  // The destructor then finalizes null, leaving the statement to its new owner.
  statement_ = nullptr;
  return s;
}

// Inside a transaction already open (a session's unit of work) a
// transaction is a savepoint of it: its commit keeps the changes for the
// outer transaction to commit or roll back, its rollback undoes only its own.
Transaction::Transaction(sqlite3* db, WriterQueue* writers) : db_(db), nested_(sqlite3_get_autocommit(db) == 0) {
  // Only an outermost transaction queues, and it takes its turn before BEGIN IMMEDIATE asks SQLite
  // for the write lock, so writers of this process reach SQLite in queue order.
  if (!nested_ && writers != nullptr) turn_ = writers->take();
  execute(db, nested_ ? "SAVEPOINT nested_change" : "BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  if (!open_) return;
  if (nested_) {
    // ROLLBACK TO keeps the savepoint on the stack, so RELEASE is still needed to drop it.
    sqlite3_exec(db_, "ROLLBACK TO nested_change", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "RELEASE nested_change", nullptr, nullptr, nullptr);
  } else {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

void Transaction::commit() {
  execute(db_, nested_ ? "RELEASE nested_change" : "COMMIT");
  // This is reached only when the commit succeeded; if it throws, open_ stays true and the
  // destructor rolls back.
  open_ = false;
  turn_.release();
}

}  // namespace hostemu::storage
