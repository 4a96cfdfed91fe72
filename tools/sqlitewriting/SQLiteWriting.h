// What the fixture writers share when they fill an SQLite database: a result
// check that throws with SQLite's message, and binding an optional text.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace quorvel::fixtures {

inline void check(sqlite3* db, int result, const char* what) {
  if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
  }
}

inline void bindText(sqlite3_stmt* s, int index, const std::optional<std::string>& value) {
  if (value) {
    sqlite3_bind_text(s, index, value->data(), static_cast<int>(value->size()), SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_null(s, index);
  }
}

}  // namespace quorvel::fixtures
