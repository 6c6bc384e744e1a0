// Small RAII helpers over the SQLite C API for the storage layer. Texts are
// bound as parameters, never pasted into statements.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "storage/host_types.h"
#include "storage/writer_queue.h"

namespace hostemu::storage {

// The host message for a failure of SQLite itself.
[[noreturn]] void throwSqliteError(sqlite3* db, std::string_view what);

// Runs statements that take no parameters (schema changes, transactions).
void execute(sqlite3* db, const std::string& sql);

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, std::int64_t value);
  Statement& bindInt(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bindBlob(int index, const void* data, int size);
  Statement& bindNull(int index);
  // true while a row is available; throws on failure.
  bool step();
  void run() {
    while (step()) {
    }
  }
  void reset();

  std::string text(int column) const;
  std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
  sqlite3_stmt* get() { return statement_; }
  // Hands the prepared statement over (to a RowCursor).
  sqlite3_stmt* release();

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

// Begins an immediate transaction and rolls it back unless committed.
class Transaction {
 public:
  // An outermost transaction first takes its turn among the writers of
  // `writers` (when given); the turn goes back once it has committed or
  // rolled back.
  explicit Transaction(sqlite3* db, WriterQueue* writers = nullptr);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  sqlite3* db_;
  bool nested_;
  bool open_ = true;
  WriterQueue::Turn turn_;
};

}  // namespace hostemu::storage
