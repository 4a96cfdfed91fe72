// The check that the names the Messages source reads are tables.
#pragma once

namespace quorvel {
class SQLiteDatabase;
}

namespace quorvel::detail {

// Throws SQLiteError when one of the names that the library's statements read
// (handle, chat, chat_handle_join, chat_message_join, message,
// message_attachment_join, attachment) is a view or a virtual table, or has
// a column computed when it is read: either can hide work without end behind
// a plain SELECT. A missing name is left to the statement that reads it.
void requireTables(const SQLiteDatabase& database);

}  // namespace quorvel::detail
