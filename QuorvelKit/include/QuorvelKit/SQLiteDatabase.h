// A thin read-only wrapper around one SQLite connection.
//
// It opens a database read-only, runs statement texts, hands each result row to
// a handler and turns every SQLite failure into a SQLiteError. It never writes,
// never binds parameters and never keeps a statement open between calls.
// Not safe for use from two threads at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "QuorvelKit/SQLiteError.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quorvel {

class SQLiteDatabase {
 public:
  // A view of the current row of a statement being stepped; valid only during
  // the handler call that receives it. Column indexes are zero-based.
  class Row {
   public:
    explicit Row(sqlite3_stmt* statement) : statement_(statement) {}
    // The column as a 64-bit integer; NULL reads as 0.
    std::int64_t integerColumn(int index) const;
    // The column's UTF-8 text up to its first NUL, invalid sequences replaced by
    // U+FFFD; absent for NULL.
    std::optional<std::string> textColumn(int index) const;
    // A copy of the column's bytes; absent for NULL and for a zero-length blob.
    std::optional<std::string> blobColumn(int index) const;

   private:
    sqlite3_stmt* statement_;
  };

  using RowHandler = std::function<void(const Row&)>;

  // Opens the database file at `path` read-only (no create bit, default VFS).
  // Throws SQLiteError "Cannot open database: <detail>"; nothing is left open.
  explicit SQLiteDatabase(const std::filesystem::path& path);
  ~SQLiteDatabase();
  SQLiteDatabase(const SQLiteDatabase&) = delete;
  SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

  // Prepares `sql`, calls `handler` for each row and finalizes the statement on
  // every path. A prepare or step failure throws SQLiteError with SQLite's own
  // message; an exception from the handler stops the loop and is passed on.
  void query(const std::string& sql, const RowHandler& handler) const;

  // The column names of `table` (a fixed table name of the program; it is not
  // quoted). A table that does not exist gives the empty set.
  std::set<std::string> columnNames(const std::string& table) const;

 private:
  sqlite3* handle_ = nullptr;
};

}  // namespace quorvel
