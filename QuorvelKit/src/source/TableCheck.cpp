#include "source/TableCheck.h"

#include <string>

#include "QuorvelKit/SQLiteDatabase.h"

namespace quorvel::detail {

namespace {

// The names the library's statements read, as SQLite matches names: ASCII
// letters in either case.
constexpr const char* kReadTables =
    "lower(t.name) IN ('handle', 'chat', 'chat_handle_join', 'chat_message_join', 'message',\n"
    "  'message_attachment_join', 'attachment')";

std::string kindOf(const std::string& type) {
  if (type == "view") return "a view";
  if (type == "virtual") return "a virtual table";
  if (type == "shadow") return "a shadow table";
  return "of type \u201C" + type + "\u201D";
}

[[noreturn]] void refuse(const std::string& what) {
  throw SQLiteError("The Messages database cannot be read: " + what +
                    ". The database is damaged or was not written by Messages.");
}

}  // namespace

void requireTables(const SQLiteDatabase& database) {
  database.query(std::string("SELECT t.name, t.type FROM pragma_table_list AS t\n"
                             "WHERE t.type != 'table' AND ") +
                     kReadTables + "\nLIMIT 1",
                 [](const SQLiteDatabase::Row& row) {
                   refuse("\u201C" + row.textColumn(0).value_or("") + "\u201D is " +
                          kindOf(row.textColumn(1).value_or("")) + ", not a table");
                 });
  // A column computed each time it is read (a virtual generated column) can
  // hide as much work in one step as a view in many.
  database.query(std::string("SELECT t.name, c.name FROM pragma_table_list AS t, pragma_table_xinfo(t.name) AS c\n"
                             "WHERE t.type = 'table' AND c.hidden = 2 AND ") +
                     kReadTables + "\nLIMIT 1",
                 [](const SQLiteDatabase::Row& row) {
                   refuse("the column \u201C" + row.textColumn(1).value_or("") + "\u201D of \u201C" +
                          row.textColumn(0).value_or("") + "\u201D is computed when it is read");
                 });
}

}  // namespace quorvel::detail
