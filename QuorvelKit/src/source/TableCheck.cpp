#include "source/TableCheck.h"

#include <string>

#include "QuorvelKit/SQLiteDatabase.h"

namespace quorvel::detail {

namespace {

std::string kindOf(const std::string& type) {
  if (type == "view") return "a view";
  if (type == "virtual") return "a virtual table";
  if (type == "shadow") return "a shadow table";
  return "of type \u201C" + type + "\u201D";
}

}  // namespace

void requireTables(const SQLiteDatabase& database) {
  // Names match as SQLite matches them: ASCII letters in either case.
  const std::string statement =
      "SELECT name, type FROM pragma_table_list\n"
      "WHERE type != 'table' AND lower(name) IN ('handle', 'chat', 'chat_handle_join', 'chat_message_join',\n"
      "  'message', 'message_attachment_join', 'attachment')\n"
      "LIMIT 1";
  database.query(statement, [](const SQLiteDatabase::Row& row) {
    throw SQLiteError("The Messages database cannot be read: \u201C" + row.textColumn(0).value_or("") + "\u201D is " +
                      kindOf(row.textColumn(1).value_or("")) +
                      ", not a table. The database is damaged or was not written by Messages.");
  });
}

}  // namespace quorvel::detail
