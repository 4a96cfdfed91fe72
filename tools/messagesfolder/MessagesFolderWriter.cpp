/*
 * Creates chat.db with SQLite inside a fixture folder and fills it through one prepared INSERT per
 * table, with the statements chosen at construction by schema kind. The constructor runs the
 * schema script and makes every statement through prepare(), which records it in statements_. Each
 * add() binds a row's fields and steps the statement through run(), which resets it for the next
 * row, then writes that row's join-table rows. Callers may group many add() calls between begin()
 * and commit() and end a bulk load with finishWithIndexes(). close() finalizes the statements
 * before closing the handle and is called again by the destructor, while writeFolderAtomically()
 * and generateFolder() build a whole folder under a temporary sibling name and then move it into
 * place.
 */
#include "MessagesFolderWriter.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "SQLiteWriting.h"
#include "Schema.h"

namespace quorvel::fixtures {

namespace {

// Binds a blob, or SQL NULL when the optional is empty; SQLITE_TRANSIENT makes SQLite copy the
// bytes, so the string need not outlive the statement step.
void bindBlob(sqlite3_stmt* s, int index, const std::optional<std::string>& value) {
  if (value) {
    sqlite3_bind_blob(s, index, value->data(), static_cast<int>(value->size()), SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_null(s, index);
  }
}

// Makes a GUID-shaped string from a fixed prefix and the row ID zero-padded to twelve digits, e.g.
// kind "A0000000" and rowID 42 give "A0000000-0000-4000-8000-000000000042", so distinct row IDs
// give distinct values for the UNIQUE guid columns.
std::string guidFor(const char* kind, std::int64_t rowID) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s-0000-4000-8000-%012lld", kind, static_cast<long long>(rowID));
  return buffer;
}

}  // namespace

MessagesFolderWriter::MessagesFolderWriter(std::filesystem::path folder, SchemaKind schema, bool wal)
    : folder_(std::move(folder)), schema_(schema) {
  std::filesystem::create_directories(folder_);
  const auto path = folder_ / "chat.db";
  // Any earlier chat.db is deleted so the schema script below runs on an empty file instead of
  // failing on tables that already exist.
  std::filesystem::remove(path);
  check(db_, sqlite3_open(path.c_str(), &db_), "open");
  if (wal) {
    exec("PRAGMA journal_mode=WAL");
    // Keep every row in the -wal file until the writer goes, as a live database does.
    exec("PRAGMA wal_autocheckpoint=0");
  }
  // The two scripts differ in tables and columns: the legacy one has no
  // chat_recoverable_message_join table and no message_date column, which is why the statements
  // below are chosen by schema.
  exec(schema_ == SchemaKind::current ? kCurrentSchema : kLegacySchema);

  // Every statement goes through prepare() so close() can finalize it; the country of every handle
  // written here is 'US'.
  insertHandle_ = prepare("INSERT INTO handle (ROWID, id, service, country) VALUES (?, ?, ?, 'US')");
  insertChat_ = prepare(
      "INSERT INTO chat (ROWID, guid, style, chat_identifier, service_name, room_name, display_name)"
      " VALUES (?, ?, ?, ?, ?, ?, ?)");
  insertChatHandle_ = prepare("INSERT INTO chat_handle_join (chat_id, handle_id) VALUES (?, ?)");
  if (schema_ == SchemaKind::current) {
    // Current layout: 27 placeholders plus a literal 1 for is_finished, so placeholder 20 is
    // is_sent; add() binds by these positions and must change along with this column list.
    insertMessage_ = prepare(
        "INSERT INTO message (ROWID, guid, text, attributedBody, handle_id, service, date, is_from_me,"
        " item_type, group_title, group_action_type, other_handle, associated_message_guid,"
        " associated_message_type, is_audio_message, associated_message_emoji, date_edited,"
        " date_retracted, destination_caller_id, is_finished, is_sent, message_summary_info, payload_data,"
        " error, date_delivered, date_read, expressive_send_style_id, thread_originator_guid)"
        " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,1,?,?,?,?,?,?,?,?)");
    // Only the current schema gets insertRecoverable_; under the legacy one it stays null, and
    // add() throws when a row asks for it.
    insertChatMessage_ = prepare("INSERT INTO chat_message_join (chat_id, message_id, message_date) VALUES (?, ?, ?)");
    insertRecoverable_ =
        prepare("INSERT INTO chat_recoverable_message_join (chat_id, message_id, delete_date) VALUES (?, ?, ?)");
  } else {
    // Legacy layout lacks the emoji, edit, retraction and caller ID columns, so is_sent is
    // placeholder 16 here, four lower than in the current layout, and the list ends at
    // expressive_send_style_id.
    insertMessage_ = prepare(
        "INSERT INTO message (ROWID, guid, text, attributedBody, handle_id, service, date, is_from_me,"
        " item_type, group_title, group_action_type, other_handle, associated_message_guid,"
        " associated_message_type, is_audio_message, is_finished, is_sent, message_summary_info,"
        " payload_data, error, date_delivered, date_read, expressive_send_style_id)"
        " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,1,?,?,?,?,?,?,?)");
    insertChatMessage_ = prepare("INSERT INTO chat_message_join (chat_id, message_id) VALUES (?, ?)");
  }
  // transfer_state is a literal 5 for every attachment row written here.
  insertAttachment_ = prepare(
      "INSERT INTO attachment (ROWID, guid, original_guid, filename, transfer_name, mime_type, uti,"
      " total_bytes, transfer_state) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 5)");
  insertMessageAttachment_ = prepare("INSERT INTO message_attachment_join (message_id, attachment_id) VALUES (?, ?)");
}

MessagesFolderWriter::~MessagesFolderWriter() { close(); }

// Statements must be finalized before sqlite3_close, which otherwise refuses with SQLITE_BUSY;
// clearing the list and nulling db_ make a second call, such as the destructor's after an explicit
// close(), do nothing.
void MessagesFolderWriter::close() {
  for (auto* statement : statements_) sqlite3_finalize(statement);
  statements_.clear();
  if (db_ != nullptr) sqlite3_close(db_);
  db_ = nullptr;
}

// A length of -1 tells SQLite to read the SQL up to its terminator; the statement is appended to
// statements_ so close() finalizes it.
sqlite3_stmt* MessagesFolderWriter::prepare(const char* sql) {
  sqlite3_stmt* statement = nullptr;
  check(db_, sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr), "prepare");
  statements_.push_back(statement);
  return statement;
}

// Example: a Unix time 60 seconds after the 2001 reference gives 60 under the legacy schema and
// 60000000000 under the current one.
std::int64_t MessagesFolderWriter::storedDate(std::int64_t unixSeconds) const {
  return schema_ == SchemaKind::current ? appleNanos(unixSeconds) : appleSeconds(unixSeconds);
}

namespace {

// Steps the statement once, then resets it and clears its bindings, so the next add() starts from
// all-NULL parameters and an optional left unset cannot inherit the previous row's value.
void run(sqlite3* db, sqlite3_stmt* statement, const char* what) {
  check(db, sqlite3_step(statement), what);
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
}

}  // namespace

void MessagesFolderWriter::add(const HandleRow& row) {
  sqlite3_bind_int64(insertHandle_, 1, row.rowID);
  bindText(insertHandle_, 2, row.id);
  bindText(insertHandle_, 3, row.service);
  run(db_, insertHandle_, "insert handle");
}

void MessagesFolderWriter::add(const ChatRow& row) {
  // Style 43 is treated as a group: its GUID uses ";+;" instead of ";-;" and room_name gets the
  // identifier, while any other style stores NULL there.
  const bool group = row.style == 43;
  sqlite3_bind_int64(insertChat_, 1, row.rowID);
  // Example: service "iMessage", identifier "chat7", style 43 and rowID 3 give
  // "iMessage;+;chat7#3"; the "#rowID" suffix keeps the UNIQUE guid distinct when two chats share
  // service and identifier.
  bindText(insertChat_, 2, row.service + (group ? ";+;" : ";-;") + row.identifier + "#" + std::to_string(row.rowID));
  sqlite3_bind_int64(insertChat_, 3, row.style);
  bindText(insertChat_, 4, row.identifier);
  bindText(insertChat_, 5, row.service);
  bindText(insertChat_, 6, group ? std::optional<std::string>(row.identifier) : std::nullopt);
  bindText(insertChat_, 7, row.displayName);
  run(db_, insertChat_, "insert chat");
  // Join rows follow the chat insert, one per handle ID in order; a repeated handle ID violates
  // UNIQUE (chat_id, handle_id).
  for (auto handleID : row.handleIDs) {
    sqlite3_bind_int64(insertChatHandle_, 1, row.rowID);
    sqlite3_bind_int64(insertChatHandle_, 2, handleID);
    run(db_, insertChatHandle_, "insert chat_handle_join");
  }
}

void MessagesFolderWriter::add(const MessageRow& row) {
  sqlite3_stmt* s = insertMessage_;
  sqlite3_bind_int64(s, 1, row.rowID);
  // An empty guid falls back to one derived from rowID with the "A0000000" prefix.
  bindText(s, 2, row.guid.empty() ? guidFor("A0000000", row.rowID) : row.guid);
  bindText(s, 3, row.text);
  bindBlob(s, 4, row.attributedBody);
  sqlite3_bind_int64(s, 5, row.handleID);
  bindText(s, 6, row.service);
  sqlite3_bind_int64(s, 7, row.date);
  sqlite3_bind_int(s, 8, row.isFromMe ? 1 : 0);
  sqlite3_bind_int64(s, 9, row.itemType);
  bindText(s, 10, row.groupTitle);
  sqlite3_bind_int64(s, 11, row.groupActionType);
  sqlite3_bind_int64(s, 12, row.otherHandle);
  bindText(s, 13, row.associatedGUID);
  sqlite3_bind_int64(s, 14, row.associatedType);
  sqlite3_bind_int(s, 15, row.isAudioMessage ? 1 : 0);
  // From placeholder 16 on, positions depend on the schema and must match the column list prepared
  // in the constructor.
  if (schema_ == SchemaKind::current) {
    bindText(s, 16, row.emoji);
    sqlite3_bind_int64(s, 17, row.dateEdited);
    sqlite3_bind_int64(s, 18, row.dateRetracted);
    bindText(s, 19, row.destinationCallerID);
    // is_sent mirrors is_from_me: a message written as from me is also marked sent.
    sqlite3_bind_int(s, 20, row.isFromMe ? 1 : 0);
    bindBlob(s, 21, row.messageSummaryInfo);
    bindBlob(s, 22, row.payloadData);
    sqlite3_bind_int64(s, 23, row.error);
    sqlite3_bind_int64(s, 24, row.dateDelivered);
    sqlite3_bind_int64(s, 25, row.dateRead);
    bindText(s, 26, row.expressiveStyle);
    bindText(s, 27, row.threadOriginatorGUID);
  } else {
    sqlite3_bind_int(s, 16, row.isFromMe ? 1 : 0);
    bindBlob(s, 17, row.messageSummaryInfo);
    bindBlob(s, 18, row.payloadData);
    sqlite3_bind_int64(s, 19, row.error);
    sqlite3_bind_int64(s, 20, row.dateDelivered);
    sqlite3_bind_int64(s, 21, row.dateRead);
    bindText(s, 22, row.expressiveStyle);
  }
  run(db_, s, "insert message");
  // Recoverable rows come after the message insert, so under the legacy schema the message row
  // already exists when this throws; under the current schema the table's CHECK rejects a
  // deleteDate of 0.
  for (auto chatID : row.recoverableChatIDs) {
    if (insertRecoverable_ == nullptr) throw std::runtime_error("this schema has no Recently Deleted table");
    sqlite3_bind_int64(insertRecoverable_, 1, chatID);
    sqlite3_bind_int64(insertRecoverable_, 2, row.rowID);
    sqlite3_bind_int64(insertRecoverable_, 3, row.deleteDate);
    run(db_, insertRecoverable_, "insert chat_recoverable_message_join");
  }
  // Under the current schema message_date copies the message's raw date; a chat ID listed twice
  // violates the (chat_id, message_id) primary key.
  for (auto chatID : row.chatIDs) {
    sqlite3_bind_int64(insertChatMessage_, 1, chatID);
    sqlite3_bind_int64(insertChatMessage_, 2, row.rowID);
    if (schema_ == SchemaKind::current) sqlite3_bind_int64(insertChatMessage_, 3, row.date);
    run(db_, insertChatMessage_, "insert chat_message_join");
  }
}

void MessagesFolderWriter::add(const AttachmentRow& row) {
  // The same generated GUID fills guid and original_guid, both UNIQUE NOT NULL, so attachment row
  // IDs must differ.
  const auto guid = guidFor("B0000000", row.rowID);
  sqlite3_bind_int64(insertAttachment_, 1, row.rowID);
  bindText(insertAttachment_, 2, guid);
  bindText(insertAttachment_, 3, guid);
  bindText(insertAttachment_, 4, row.filename);
  bindText(insertAttachment_, 5, row.transferName);
  bindText(insertAttachment_, 6, row.mimeType);
  bindText(insertAttachment_, 7, row.uti);
  sqlite3_bind_int64(insertAttachment_, 8, row.totalBytes);
  run(db_, insertAttachment_, "insert attachment");
  // Each linked message also gets cache_has_attachments set to 1; the UPDATE is built from an
  // integer ID, and an ID with no message row matches nothing.
  for (auto messageID : row.messageIDs) {
    sqlite3_bind_int64(insertMessageAttachment_, 1, messageID);
    sqlite3_bind_int64(insertMessageAttachment_, 2, row.rowID);
    run(db_, insertMessageAttachment_, "insert message_attachment_join");
    exec("UPDATE message SET cache_has_attachments = 1 WHERE ROWID = " + std::to_string(messageID));
  }
}

// The error text is copied into a std::string before sqlite3_free releases it; a null error
// pointer yields "unknown error".
void MessagesFolderWriter::exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error != nullptr ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error("exec: " + message);
  }
}

void MessagesFolderWriter::begin() { exec("BEGIN"); }
void MessagesFolderWriter::commit() { exec("COMMIT"); }

// Does nothing for the legacy schema, whose tables lack columns the index script names.
void MessagesFolderWriter::createIndexes() {
  if (schema_ == SchemaKind::current) exec(kCurrentIndexes);
}

// Static, so it can write outside any writer's folder; the stream is checked after the write,
// which catches a failed open as well as a failed write.
void MessagesFolderWriter::writeRaw(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::filesystem::path MessagesFolderWriter::writeFile(const std::filesystem::path& relative, const std::string& bytes) {
  const auto path = folder_ / relative;
  writeRaw(path, bytes);
  return path;
}

// Requires a transaction opened by begin(): otherwise the first COMMIT fails and exec() throws.
// The indexes then get their own transaction before the database is closed.
void MessagesFolderWriter::finishWithIndexes() {
  commit();
  begin();
  createIndexes();
  commit();
  close();
}

void writeFolderAtomically(const std::filesystem::path& folder,
                           const std::function<void(const std::filesystem::path&)>& write) {
  // The partial folder is a sibling of the target, so the final rename stays within one parent
  // directory.
  const std::filesystem::path target = std::filesystem::absolute(folder);
  std::filesystem::create_directories(target.parent_path());
  const std::filesystem::path partial = target.parent_path() / (target.filename().string() + ".partial");
  // A partial folder left by an earlier failed or interrupted run is cleared first.
  std::filesystem::remove_all(partial);
  try {
    // write receives the partial path, not the target, so everything it creates must go below that
    // path.
    write(partial);
  } catch (...) {
    // The error_code overload keeps a cleanup failure from replacing the exception rethrown below.
    std::error_code ignored;
    std::filesystem::remove_all(partial, ignored);
    throw;
  }
  // Any earlier folder at the target is removed before the rename moves the finished partial
  // folder into place.
  std::filesystem::remove_all(target);
  std::filesystem::rename(partial, target);
}

std::optional<double> generateFolder(const char* program, const std::filesystem::path& folder,
                                     const std::function<void(const std::filesystem::path&)>& write) {
  // steady_clock measures elapsed time unaffected by wall-clock changes; only std::exception is
  // caught, so other thrown types pass to the caller.
  const auto started = std::chrono::steady_clock::now();
  try {
    writeFolderAtomically(std::filesystem::absolute(folder), write);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", program, error.what());
    return std::nullopt;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace quorvel::fixtures
