// Writes a Messages folder (chat.db and an Attachments tree) from short row
// descriptions. Used by the tests' fixtures, the demo folder generator and the
// benchmark generator; never by the product itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace quorvel::fixtures {

enum class SchemaKind {
  current,  // recent macOS: optional columns present, dates in nanoseconds
  legacy,   // macOS 10.12 and older: no optional columns, dates in seconds
};

// Seconds since 2001-01-01 UTC for a Unix time.
constexpr std::int64_t appleSeconds(std::int64_t unixSeconds) { return unixSeconds - 978307200; }
// Nanoseconds since 2001-01-01 UTC for a Unix time, as modern databases store dates.
constexpr std::int64_t appleNanos(std::int64_t unixSeconds) { return appleSeconds(unixSeconds) * 1000000000; }

struct HandleRow {
  std::int64_t rowID = 0;
  std::string id;
  std::string service = "iMessage";
};

struct ChatRow {
  std::int64_t rowID = 0;
  std::string identifier;                  // chat_identifier
  std::optional<std::string> displayName;  // group name; real databases store '' when unnamed
  std::int64_t style = 45;                 // 45 one-to-one, 43 group
  std::string service = "iMessage";
  std::vector<std::int64_t> handleIDs;  // chat_handle_join rows, in order
};

struct MessageRow {
  std::int64_t rowID = 0;
  std::string guid;  // generated from rowID when empty
  std::optional<std::string> text;
  std::optional<std::string> attributedBody;
  std::int64_t handleID = 0;
  std::optional<std::string> service = std::string("iMessage");
  std::int64_t date = 0;  // raw stored value
  bool isFromMe = false;
  std::int64_t itemType = 0;
  std::optional<std::string> groupTitle;
  std::int64_t groupActionType = 0;
  std::int64_t otherHandle = 0;
  std::optional<std::string> associatedGUID;
  std::int64_t associatedType = 0;
  std::optional<std::string> emoji;                // current schema only
  std::int64_t dateEdited = 0;                     // current schema only
  std::int64_t dateRetracted = 0;                  // current schema only
  std::optional<std::string> destinationCallerID;  // current schema only
  bool isAudioMessage = false;
  std::vector<std::int64_t> chatIDs;  // chat_message_join rows
  // The edit history and unsent parts (a binary property list, see
  // messageSummaryInfo()), and a rich-link payload the exporter never reads.
  std::optional<std::string> messageSummaryInfo;
  std::optional<std::string> payloadData;
  std::optional<std::string> threadOriginatorGUID;  // current schema only
  std::int64_t error = 0;
  std::int64_t dateDelivered = 0;
  std::int64_t dateRead = 0;
  std::optional<std::string> expressiveStyle;
  // chat_recoverable_message_join rows (current schema only): the message was
  // moved to Recently Deleted from these chats at `deleteDate`.
  std::vector<std::int64_t> recoverableChatIDs;
  std::int64_t deleteDate = 0;
};

// One version of one part in a message summary's edit history.
struct SummaryVersion {
  double date = 0;  // seconds since 2001-01-01 UTC
  std::string text;
};

// What a `message_summary_info` blob records: per part index, the versions
// oldest first (the last is the current text), and the unsent parts.
struct MessageSummaryFacts {
  std::map<int, std::vector<SummaryVersion>> editHistory;
  std::vector<std::int64_t> unsentParts;
};

struct AttachmentRow {
  std::int64_t rowID = 0;
  std::optional<std::string> filename;
  std::optional<std::string> transferName;
  std::optional<std::string> mimeType;
  std::optional<std::string> uti;
  std::int64_t totalBytes = 0;
  std::vector<std::int64_t> messageIDs;  // message_attachment_join rows
};

class MessagesFolderWriter {
 public:
  // Creates `folder` (and parents) and a new chat.db in it with the schema.
  // `wal` puts the database in WAL mode; then rows stay in chat.db-wal until
  // the writer is destroyed, like a live Messages database.
  MessagesFolderWriter(std::filesystem::path folder, SchemaKind schema, bool wal = false);
  ~MessagesFolderWriter();
  MessagesFolderWriter(const MessagesFolderWriter&) = delete;
  MessagesFolderWriter& operator=(const MessagesFolderWriter&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  SchemaKind schema() const { return schema_; }
  // The raw date value this schema stores for a Unix time.
  std::int64_t storedDate(std::int64_t unixSeconds) const;

  void add(const HandleRow& row);
  void add(const ChatRow& row);
  void add(const MessageRow& row);
  void add(const AttachmentRow& row);

  // Runs SQL as is (for rows with NULLs and broken databases).
  void exec(const std::string& sql);
  // Groups many inserts in one transaction (for large generated folders).
  void begin();
  void commit();
  // Adds the indexes a current macOS database carries (after bulk inserts is
  // faster than before). Only for the current schema.
  void createIndexes();

  // Writes a file below the folder (parents created); returns its path.
  std::filesystem::path writeFile(const std::filesystem::path& relative, const std::string& bytes);

  // Writes `bytes` to an arbitrary path (for broken databases).
  static void writeRaw(const std::filesystem::path& path, const std::string& bytes);

  // Closes the database (checkpointing WAL) early.
  void close();

  // Commits the open transaction, adds the indexes (createIndexes()) in a
  // transaction of their own and closes the database: the end of a bulk load.
  void finishWithIndexes();

 private:
  sqlite3_stmt* prepare(const char* sql);

  std::filesystem::path folder_;
  SchemaKind schema_;
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
  sqlite3_stmt* insertHandle_ = nullptr;
  sqlite3_stmt* insertChat_ = nullptr;
  sqlite3_stmt* insertChatHandle_ = nullptr;
  sqlite3_stmt* insertMessage_ = nullptr;
  sqlite3_stmt* insertChatMessage_ = nullptr;
  sqlite3_stmt* insertRecoverable_ = nullptr;
  sqlite3_stmt* insertAttachment_ = nullptr;
  sqlite3_stmt* insertMessageAttachment_ = nullptr;
};

// Builds a folder at `folder` by calling `write` on a sibling "<name>.partial"
// and renaming it into place when `write` returns, replacing any earlier folder;
// when `write` throws, the partial folder is removed and the error passed on, so
// a failed run never leaves a half-written folder behind.
void writeFolderAtomically(const std::filesystem::path& folder,
                           const std::function<void(const std::filesystem::path&)>& write);

// The body of a folder generator's main(): writeFolderAtomically() of
// `folder` (made absolute) with `write`. Returns the seconds it took, or
// nothing after printing "<program>: <error>" to stderr when `write` threw.
std::optional<double> generateFolder(const char* program, const std::filesystem::path& folder,
                                     const std::function<void(const std::filesystem::path&)>& write);

// A typed-stream archive of an NSAttributedString holding `text`, shaped like
// the attributedBody blobs Messages writes.
std::string archivedAttributedString(const std::string& text);

// A binary property list shaped like Messages' `message_summary_info`: "ec"
// (when there is a history) maps each part index to its versions, each a
// dictionary of "d" (the date) and "t" (the text as archivedAttributedString);
// "rp" (when there are unsent parts) lists them.
std::string messageSummaryInfo(const MessageSummaryFacts& facts);

}  // namespace quorvel::fixtures
