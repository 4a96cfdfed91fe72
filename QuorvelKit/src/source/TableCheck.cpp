#include "source/TableCheck.h"

#include "QuorvelKit/SQLiteDatabase.h"
#include "support/Unicode.h"

namespace quorvel::detail {

namespace {

// "lower(t.name) IN ('a', 'b')" for the names given.
std::string nameIn(std::initializer_list<std::string_view> tables) {
  std::string condition = "lower(t.name) IN (";
  for (std::string_view table : tables) {
    // Every name after the first gets a separator, since the condition ends in '(' only before the
    // first name.
    if (condition.back() != '(') condition += ", ";
    condition += "'" + lowercased(table) + "'";
  }
  return condition + ")";
}

std::string kindOf(const std::string& type) {
  if (type == "view") return "a view";
  if (type == "virtual") return "a virtual table";
  if (type == "shadow") return "a shadow table";
  // Types other than the three named are quoted as SQLite reports them.
  return "of type \u201C" + type + "\u201D";
}

}  // namespace

std::optional<std::string> nonTableReason(const SQLiteDatabase& database,
                                          std::initializer_list<std::string_view> tables) {
  std::optional<std::string> reason;
  const std::string names = nameIn(tables);
  database.query(
      "SELECT t.name, t.type FROM pragma_table_list AS t\nWHERE t.type != 'table' AND " + names + "\nLIMIT 1",
      [&](const SQLiteDatabase::Row& row) {
        // LIMIT 1 runs this handler at most once, so the reason names a single offending table.
        reason = "\u201C" + row.textColumn(0).value_or("") + "\u201D is " + kindOf(row.textColumn(1).value_or("")) +
                 ", not a table";
      });
  if (reason) return reason;
  // A column computed each time it is read (a virtual generated column) can
  // hide as much work in one step as a view in many.
  database.query(
      "SELECT t.name, c.name FROM pragma_table_list AS t, pragma_table_xinfo(t.name) AS c\n"
      "WHERE t.type = 'table' AND c.hidden = 2 AND " +
          names + "\nLIMIT 1",
      [&](const SQLiteDatabase::Row& row) {
        reason = "the column \u201C" + row.textColumn(1).value_or("") + "\u201D of \u201C" +
                 row.textColumn(0).value_or("") + "\u201D is computed when it is read";
      });
  return reason;
}

void requireTables(const SQLiteDatabase& database) {
  const std::optional<std::string> reason =
      nonTableReason(database, {"handle", "chat", "chat_handle_join", "chat_message_join", "message",
                                "message_attachment_join", "attachment", "chat_recoverable_message_join"});
  if (reason) {
    throw SQLiteError("The Messages database cannot be read: " + *reason +
                      ". The database is damaged or was not written by Messages.");
  }
}

}  // namespace quorvel::detail
