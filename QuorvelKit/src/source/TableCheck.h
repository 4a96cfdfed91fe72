// The check that the names a reader's statements read are tables.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {
class SQLiteDatabase;
}

namespace quorvel::detail {

// Why one of `tables` (names the program fixes, matched as SQLite matches
// names: ASCII letters in either case) cannot be read as a table: it is a
// view or a virtual table, or has a column computed when it is read; either
// can hide work or memory without end behind a plain SELECT. A sentence such
// as "“message” is a view, not a table"; nothing when every one present is a
// plain table (a missing name is left to the statement that reads it).
// Throws SQLiteError when the schema cannot be read.
std::optional<std::string> nonTableReason(const SQLiteDatabase& database,
                                          std::initializer_list<std::string_view> tables);

// Throws SQLiteError "The Messages database cannot be read: <reason>. …" when
// nonTableReason finds one among the names that the library's statements read
// (handle, chat, chat_handle_join, chat_message_join, message,
// message_attachment_join, attachment, chat_recoverable_message_join).
void requireTables(const SQLiteDatabase& database);

}  // namespace quorvel::detail
