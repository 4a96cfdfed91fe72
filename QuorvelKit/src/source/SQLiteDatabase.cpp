#include "QuorvelKit/SQLiteDatabase.h"

#include <sqlite3.h>

#include <cstring>

#include "support/Utf8.h"

namespace quorvel {

namespace {

// Finalizes the statement on every path out of `query`.
struct StatementGuard {
  sqlite3_stmt* statement;
  ~StatementGuard() { sqlite3_finalize(statement); }
};

}  // namespace

std::int64_t SQLiteDatabase::Row::integerColumn(int index) const {
  return sqlite3_column_int64(statement_, index);
}

std::optional<std::string> SQLiteDatabase::Row::textColumn(int index) const {
  const unsigned char* text = sqlite3_column_text(statement_, index);
  if (text == nullptr) return std::nullopt;
  const auto* chars = reinterpret_cast<const char*>(text);
  return detail::repairUtf8(std::string_view(chars, std::strlen(chars)));
}

std::optional<std::string> SQLiteDatabase::Row::blobColumn(int index) const {
  const void* bytes = sqlite3_column_blob(statement_, index);
  const int count = sqlite3_column_bytes(statement_, index);
  if (bytes == nullptr || count <= 0) return std::nullopt;
  return std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(count));
}

SQLiteDatabase::SQLiteDatabase(const std::filesystem::path& path) {
  sqlite3* connection = nullptr;
  const int result = sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr);
  if (result != SQLITE_OK) {
    std::string detail =
        connection != nullptr ? sqlite3_errmsg(connection) : "code " + std::to_string(result);
    sqlite3_close(connection);
    throw SQLiteError("Cannot open database: " + detail);
  }
  handle_ = connection;
}

SQLiteDatabase::~SQLiteDatabase() { sqlite3_close(handle_); }

void SQLiteDatabase::query(const std::string& sql, const RowHandler& handler) const {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(handle_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    throw SQLiteError(sqlite3_errmsg(handle_));
  }
  // A text of only blanks or comments prepares to no statement: it has no rows
  // (stepping nothing would be an API misuse, not a database error).
  if (statement == nullptr) return;
  StatementGuard guard{statement};
  const Row row(statement);
  while (true) {
    const int result = sqlite3_step(statement);
    if (result == SQLITE_ROW) {
      handler(row);
    } else if (result == SQLITE_DONE) {
      return;
    } else {
      throw SQLiteError(sqlite3_errmsg(handle_));
    }
  }
}

std::set<std::string> SQLiteDatabase::columnNames(const std::string& table) const {
  std::set<std::string> names;
  query("SELECT name FROM pragma_table_info('" + table + "')",
        [&](const Row& row) { names.insert(row.textColumn(0).value_or("")); });
  return names;
}

}  // namespace quorvel
