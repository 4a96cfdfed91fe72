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
    // The column's UTF-8 text, all of its stored bytes: invalid sequences and
    // embedded NUL characters are replaced by U+FFFD, so that nothing stored
    // after a NUL is hidden; absent for NULL.
    std::optional<std::string> textColumn(int index) const;
    // The column's text as textColumn reads it, except that an embedded NUL is
    // kept as U+0000, for callers that must tell a NUL apart from a stored
    // U+FFFD (message text clean-up, file paths, identifiers that are matched).
    std::optional<std::string> textColumnKeepingNUL(int index) const;
    // A copy of the column's bytes; absent for NULL and for a zero-length blob.
    std::optional<std::string> blobColumn(int index) const;

   private:
    sqlite3_stmt* statement_;
  };

  using RowHandler = std::function<void(const Row&)>;

  // The work of this connection's statements, in steps of SQLite's virtual
  // machine: the most one statement may take, and the most any one took.
  struct Work {
    std::uint64_t budget = 0;
    std::uint64_t mostSteps = 0;
  };

  // Opens the database file at `path` read-only (no create bit, default VFS).
  // Throws SQLiteError "Cannot open database: <detail>"; nothing is left open.
  // Every statement is then bounded to a budget of 1,000 steps per database
  // page plus 100,000,000, far more than any statement of the program needs
  // on a real database, so that a damaged or hostile one cannot stall it.
  explicit SQLiteDatabase(const std::filesystem::path& path);
  ~SQLiteDatabase();
  SQLiteDatabase(const SQLiteDatabase&) = delete;
  SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

  // Prepares `sql`, calls `handler` for each row and finalizes the statement on
  // every path. A prepare or step failure throws SQLiteError with SQLite's own
  // message; an exception from the handler stops the loop and is passed on. A
  // statement that exceeds the step budget is stopped and throws SQLiteError
  // saying so.
  void query(const std::string& sql, const RowHandler& handler) const;

  // The step budget of every statement and the most steps one has taken.
  Work work() const;

  // Replaces the step budget of later statements (tests use a small one).
  void setStepBudget(std::uint64_t steps);

  // Lets SQLite read the database file through a memory map of up to `bytes`
  // (capped by SQLite's own build limit) instead of copying each page it
  // reads; only for a file nothing else writes to. Returns the size SQLite
  // took. Throws SQLiteError.
  std::int64_t mapIntoMemory(std::int64_t bytes);

  // The column names of `table` (a fixed table name of the program; it is not
  // quoted). A table that does not exist gives the empty set.
  std::set<std::string> columnNames(const std::string& table) const;

 private:
  sqlite3* handle_ = nullptr;
  // Mutable: counting the steps of a statement is not a change of the
  // database that `query` promises to leave alone.
  mutable Work work_;
};

}  // namespace quorvel
